// The evaluation engine: the right-hand sides of a system compiled together
// into one list of operations on registers, for evaluating all of them (or
// one) at a point far faster than one stack evaluation after another, with
// the same bits.
//
// - Each operation reads its operands from registers (the rounded x and y
//   values, the constants, earlier results) and writes its result, rounded
//   through its operand text, to a register of its own.
// - Equal operations on equal operands are one (cos(x) once for the whole
//   system), and the list runs in order of depth, so independent rounding
//   chains of different equations stand next to each other and the
//   processor overlaps their latencies.
// - The registers keep their values between calls: an operation whose
//   inputs (the x and y values it depends on, compared bit for bit) are the
//   last call's is not run again, since its result would be the same.
//
// The order of the operations is not the sequential evaluator's, so a stop
// found here is not reported: TryEvaluate answers false, with nothing
// reported or written, and the caller replays the same work in sequential
// order through EvaluateEquation, which stops where the sequential run
// stops, with its report and its stop context. TryEvaluate may also decline
// work it could do (a power it leaves to the sequential path); the replay
// then simply gives the values.
#pragma once

#include <cstdint>

#include "formula/compile.h"

inline constexpr int kEngineEquations = 11;
inline constexpr int kEngineInputs = 24;  // x, y1..y11, -x, -y1..-y11

enum class EngineOp : std::uint8_t {
  Subtract,
  Add,
  Multiply,
  Divide,
  Raise,
  RaiseOne,  // "^" to a constant 1, 2 or 3, each a kind of its own
  Square,
  Cube,
  Negate,  // a signed zero minus the operand: exact, and rounding it changes nothing
  Sin,
  Cos,
  Tan,
  Ctn,
  Arc,
  Abs,     // exact, and rounding it changes nothing
  Exp,
  Lgn,
  Sqt,
  Sqr,
};

struct EngineNode {
  EngineOp Op;
  std::uint16_t Left, Right;  // operand registers in line order (Right unused by functions)
  std::uint16_t Result;       // the register this operation writes
  // The inputs it depends on: bit 0 x, bit m y_m, bit 15 constants alone.
  std::uint16_t Inputs;
  // Read by another operation: only then is its rounded result needed (an
  // equation's value is the result before the rounding).
  bool Operand;
};

// Consecutive operations of one kind and one depth in the list.
struct EngineRun {
  EngineOp Op;
  std::uint16_t Begin, End;
};

// How one equation's value is found: from the register of its last
// operation, or, for a single operand, directly from the inputs.
enum class EquationValue : std::uint8_t { Operation, Number, X, NegX, Y, NegY };
struct EngineOutput {
  EquationValue Kind;
  std::uint8_t Index;     // Y, NegY: the y index
  std::uint16_t Register;  // Operation: the last operation's result register
  double Number;
};

// An engine for up to kEquations equations: a whole system, or one equation
// (the corrector's, which needs a twelfth of the storage).
template <int kEquations>
struct EngineOf {
  static constexpr int kNodes = kEquations * MaxTokens;
  static constexpr int kRegisters = kEngineInputs + kEquations * MaxTokens;
  int EquationCount = 0;
  EngineOutput Outputs[kEquations + 1];  // 1..EquationCount
  int NodeCount = 0;
  EngineNode Nodes[kNodes];
  int RunCount = 0;
  EngineRun Runs[kNodes];
  // A one-equation engine runs its operations one by one instead of by runs
  // (a run of a single equation mostly holds one operation). For each input
  // (bit 0 x, bit m y_m), the operations that depend on it, in list order:
  // Dependents[DependentsBegin[m] .. DependentsBegin[m + 1]), so that a call
  // where that input alone changed (the corrector's iterations) visits only
  // those.
  static constexpr bool kByOperation = kEquations == 1;
  static constexpr int kDependents = kByOperation ? (kEngineEquations + 1) * kNodes : 1;
  std::uint16_t DependentsBegin[kEngineEquations + 2] = {};
  std::uint8_t Dependents[kDependents];
  static_assert(!kByOperation || kNodes <= 256, "operation indices are bytes");
  std::uint16_t UsedInputs = 0;  // bit 0 x, bit m y_m
  // The registers: rounded inputs, constants, every operation's rounded
  // result; Exact holds each operation's result before its rounding (an
  // equation's value).
  double Registers[kRegisters];
  double Exact[kRegisters];
  // The inputs of the last call that completed; Valid is false before the
  // first and after one that declined.
  bool Valid = false;
  std::uint64_t LastX = 0;
  std::uint64_t LastY[kEngineEquations + 1] = {};
};

using Engine = EngineOf<kEngineEquations>;
using EquationEngine = EngineOf<1>;

// Compiles equations[1..count] together; count is 1..kEquations.
template <int kEquations>
void BuildEngine(EngineOf<kEquations>& engine, const CompiledEquation* equations, int count);

// Evaluates every equation of the engine at x and y[1..11], into
// out[1..EquationCount]; false when it found or feared a stop (nothing
// reported: replay the work in sequential order).
template <int kEquations>
bool TryEvaluate(EngineOf<kEquations>& engine, double x, const double* y, double* out);

extern template void BuildEngine(Engine&, const CompiledEquation*, int);
extern template void BuildEngine(EquationEngine&, const CompiledEquation*, int);
extern template bool TryEvaluate(Engine&, double, const double*, double*);
extern template bool TryEvaluate(EquationEngine&, double, const double*, double*);
