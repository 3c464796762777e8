#include "formula/engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "formula/evaluate.h"
#include "formula/functions.h"
#include "formula/operand_text.h"
#include "formula/power_products.h"
#include "platform/elementary.h"
#include "platform/precision.h"

namespace {

constexpr int kX = 0;
constexpr int kNegX = 12;
constexpr std::uint16_t kConstantsBit = 1u << 15;
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000ULL;

template <class T>
struct Builder {
  T& E;
  int Registers = kEngineInputs;
  std::uint16_t InputsOf[T::kRegisters] = {};
  int LevelOf[T::kRegisters] = {};
  int NodeLevel[T::kNodes] = {};
};

template <class T>
int Constant(Builder<T>& b, double value) {
  for (int r = kEngineInputs; r < b.Registers; ++r)
    if (b.InputsOf[r] == kConstantsBit && b.LevelOf[r] == 0 &&
        std::bit_cast<std::uint64_t>(b.E.Registers[r]) == std::bit_cast<std::uint64_t>(value))
      return r;
  const int r = b.Registers++;
  b.E.Registers[r] = value;
  b.InputsOf[r] = kConstantsBit;
  return r;
}

template <class T>
bool IsConstant(const Builder<T>& b, int r) { return r >= kEngineInputs && b.LevelOf[r] == 0; }

template <class T>
bool IsZeroConstant(const Builder<T>& b, int r) { return IsConstant(b, r) && b.E.Registers[r] == 0; }

// The register of op(left, right): an equal operation already there, or a
// new one.
template <class T>
int Operation(Builder<T>& b, EngineOp op, int left, int right) {
  T& e = b.E;
  for (int i = 0; i < e.NodeCount; ++i) {
    const EngineNode& n = e.Nodes[i];
    if (n.Op == op && n.Left == left && n.Right == right) return n.Result;
  }
  const int r = b.Registers++;
  EngineNode& n = e.Nodes[e.NodeCount];
  n.Op = op;
  n.Left = static_cast<std::uint16_t>(left);
  n.Right = static_cast<std::uint16_t>(right);
  n.Result = static_cast<std::uint16_t>(r);
  n.Inputs = static_cast<std::uint16_t>(b.InputsOf[left] | b.InputsOf[right]);
  b.InputsOf[r] = n.Inputs;
  b.LevelOf[r] = 1 + std::max(b.LevelOf[left], b.LevelOf[right]);
  b.NodeLevel[e.NodeCount] = b.LevelOf[r];
  e.Registers[r] = 0;
  ++e.NodeCount;
  return r;
}

EngineOp FunctionOp(Function f) {
  switch (f) {
    case Function::Sin: return EngineOp::Sin;
    case Function::Cos: return EngineOp::Cos;
    case Function::Tan: return EngineOp::Tan;
    case Function::Ctn: return EngineOp::Ctn;
    case Function::Arc: return EngineOp::Arc;
    case Function::Abs: return EngineOp::Abs;
    case Function::Exp: return EngineOp::Exp;
    case Function::Lgn: return EngineOp::Lgn;
    case Function::Sqt: return EngineOp::Sqt;
    case Function::Sqr: return EngineOp::Sqr;
  }
  __builtin_unreachable();
}

EngineOutput Direct(const EvalStep& s) {
  EngineOutput out{};
  out.Index = s.Index;
  switch (s.Kind) {
    case StepKind::X: out.Kind = EquationValue::X; break;
    case StepKind::NegX: out.Kind = EquationValue::NegX; break;
    case StepKind::Y: out.Kind = EquationValue::Y; break;
    case StepKind::NegY: out.Kind = EquationValue::NegY; break;
    default:
      out.Kind = EquationValue::Number;
      out.Number = s.Number;
      break;
  }
  return out;
}

// One equation's steps, run on a stack of registers as the sequential
// evaluator runs them on a stack of values.
template <class T>
EngineOutput AddEquation(Builder<T>& b, const CompiledEquation& eq) {
  // A single operand is its input itself, not rounded.
  if (eq.TokenCount == 1) return Direct(eq.Steps[1]);
  int stack[MaxTokens + 1];
  int top = 0;
  for (int i = 1; i <= eq.TokenCount; ++i) {
    const EvalStep& s = eq.Steps[i];
    switch (s.Kind) {
      case StepKind::Number: stack[++top] = Constant(b, s.Number); continue;
      case StepKind::X: stack[++top] = kX; break;
      case StepKind::NegX: stack[++top] = kNegX; break;
      case StepKind::Y: stack[++top] = s.Index; break;
      case StepKind::NegY: stack[++top] = kNegX + s.Index; break;
      case StepKind::Function:
        stack[top] = Operation(b, FunctionOp(static_cast<Function>(s.Index)), stack[top], stack[top]);
        continue;
      default: {
        int left = stack[top - 1], right = stack[top];
        if (s.Swap) std::swap(left, right);
        EngineOp op = static_cast<EngineOp>(static_cast<int>(s.Kind) - static_cast<int>(StepKind::Subtract));
        // A signed zero minus v is exact in a double: no working-precision
        // step, and the rounding of its result changes nothing.
        if (op == EngineOp::Subtract && IsZeroConstant(b, left)) op = EngineOp::Negate;
        // A small natural exponent written as a number: no rounding of it at
        // run time, and the product path of the power inline.
        if (op == EngineOp::Raise && IsConstant(b, right)) {
          const double c = b.E.Registers[right];
          if (c == 1) op = EngineOp::RaiseOne;
          if (c == 2) op = EngineOp::Square;
          if (c == 3) op = EngineOp::Cube;
        }
        stack[--top] = Operation(b, op, left, right);
        continue;
      }
    }
    // x, y_m and their negations.
    const int m = stack[top] >= kNegX ? stack[top] - kNegX : stack[top];
    b.E.UsedInputs |= static_cast<std::uint16_t>(1u << m);
  }
  EngineOutput out{};
  out.Kind = EquationValue::Operation;
  out.Register = static_cast<std::uint16_t>(stack[top]);
  return out;
}

// The power's operands rounded to Real48 and its value, or false where the
// sequential path must answer: an operand at the end of the Real48 range, a
// base of zero or below with an exponent other than 1..65535, a result that
// does not fit.
[[gnu::noinline]] bool TryRaise(double l, double r, double& out) {
  constexpr std::uint64_t kReal48Limit = std::uint64_t{1023 + 126} << 52;
  if ((std::bit_cast<std::uint64_t>(l) & ~(std::uint64_t{1} << 63)) >= kReal48Limit) return false;
  if ((std::bit_cast<std::uint64_t>(r) & ~(std::uint64_t{1} << 63)) >= kReal48Limit) return false;
  // Below 2^126 neither rounding can reach the Real48 limit.
  const Extended a = RoundToReal48(l, "");
  const Extended b = RoundToReal48(r, "");
  return TryPowerOfWidened(a, b, out);
}

// Power(l, n) for n = 1, 2, 3: the base rounded to Real48 as the operator
// rounds it (an exponent of 1, 2 or 3 is its own Real48), then the product
// path, the ln/exp chain, or for a base of zero or below n - 1 products.
[[gnu::always_inline]] inline bool SmallPower(double l, int n, double& res) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  constexpr std::uint64_t kReal48Limit = std::uint64_t{1023 + 126} << 52;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(l);
  const std::uint64_t magnitude = bits & ~kSign;
  if (__builtin_expect(magnitude >= kReal48Limit, 0)) return false;
  // RoundToReal48 on the bits: below 2^-128 the value is 0; otherwise 39
  // fraction bits, a half away from zero (below 2^126 no carry reaches the
  // Real48 limit).
  const double a = magnitude < (std::uint64_t{1023 - 128} << 52)
                       ? 0.0
                       : std::bit_cast<double>((bits + (std::uint64_t{1} << 12)) & ~((std::uint64_t{1} << 13) - 1));
  if (a > 0) {
    if (__builtin_expect(PowerByProductsOf(a, n, res), 1)) return true;
    return TryPowerOfWidened(a, n, res);
  }
  double r = a;
  for (int k = 1; k < n; ++k) r = static_cast<double>(static_cast<Extended>(r) * a);
  res = r;
  return true;  // a product beyond the double range is caught as any result is
}

// l + r computed in the working precision and stored as a double. When the
// exponents of two normal doubles differ by at most 10, their exact sum has
// at most 64 significant bits: the working precision holds it exactly, and
// its one rounding to double is the double addition's. Otherwise (and for
// zeros and denormals, where the sum is exact too but rare) the working
// precision computes it.
[[gnu::always_inline]] inline double SumOf(double l, double r) {
  const unsigned el = static_cast<unsigned>(std::bit_cast<std::uint64_t>(l) >> 52) & 0x7FF;
  const unsigned er = static_cast<unsigned>(std::bit_cast<std::uint64_t>(r) >> 52) & 0x7FF;
  if (__builtin_expect(el - 1 < 0x7FE && er - 1 < 0x7FE && el - er + 10 <= 20, 1)) return l + r;
  return static_cast<double>(static_cast<Extended>(l) + r);
}

// l * r computed in the working precision and stored as a double. The
// working precision rounds the exact product X to 64 bits, then the store
// rounds that to 53. Every midpoint between two neighbouring doubles has 54
// bits and so is a 64-bit value: the first rounding cannot carry X across
// one, and the two roundings give the double multiplication's RN53(X)
// unless the 64-bit value is itself a midpoint. That needs the 11 bits of X
// below the double's 53 to read 0x400 (the rest rounding down) or 0x3FF
// (rounding up). So for normal operands whose product is a normal double
// away from both ends of the range (where the store's rounding position is
// the 53rd bit in both), the double product answers unless those 11 bits of
// the exact 106-bit significand product are 0x3FF or 0x400; otherwise the
// working precision computes it.
[[gnu::always_inline]] inline double ProductOf(double l, double r) {
  const std::uint64_t bl = std::bit_cast<std::uint64_t>(l), br = std::bit_cast<std::uint64_t>(r);
  const unsigned el = static_cast<unsigned>(bl >> 52) & 0x7FF, er = static_cast<unsigned>(br >> 52) & 0x7FF;
  const double p = l * r;
  const unsigned ep = static_cast<unsigned>(std::bit_cast<std::uint64_t>(p) >> 52) & 0x7FF;
  constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
  const unsigned __int128 P = static_cast<unsigned __int128>((bl & (kHidden - 1)) | kHidden) *
                              ((br & (kHidden - 1)) | kHidden);  // in [2^104, 2^106)
  const unsigned top = static_cast<unsigned>(P >> 105);        // 1: the significand has 106 bits
  const unsigned below = static_cast<unsigned>(P >> (41 + top)) & 0x7FF;
  if (__builtin_expect(el - 1 < 0x7FE && er - 1 < 0x7FE && ep - 2 < 0x7FC && below - 0x3FF > 1, 1)) return p;
  return static_cast<double>(static_cast<Extended>(l) * r);
}

// The function's value stored as a double: sine, cosine and the
// exponential through their entries that give that double directly (the
// same bits as the extended value stored).
template <Function f>
[[gnu::always_inline]] inline bool Apply(double v, double& res) {
  if (__builtin_expect(!InDomain(f, v), 0)) return false;
  if constexpr (f == Function::Sin) {
    res = SinCRDouble(v);
  } else if constexpr (f == Function::Cos) {
    res = CosCRDouble(v);
  } else if constexpr (f == Function::Exp) {
    res = ExpCRDouble(v);
  } else {
    res = static_cast<double>(FunctionValue(f, v));
  }
  return true;
}

[[gnu::always_inline]] inline bool Finite(double v) {
  return (std::bit_cast<std::uint64_t>(v) & kInfinityBits) != kInfinityBits;
}

// A negated or absolute register value: the register holds a rounded value
// (or a constant of at most 10 digits), which its rounding reproduces when
// it is a normal double or zero; denormals go through the rounding.
[[gnu::always_inline]] inline double Unchanged(double v) {
  const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t{1} << 63);
  if (__builtin_expect(magnitude != 0 && magnitude < (std::uint64_t{1} << 52), 0)) return RoundOperand(v);
  return v;
}

}  // namespace

template <int kEquations>
void BuildEngine(EngineOf<kEquations>& engine, const CompiledEquation* equations, int count) {
  using T = EngineOf<kEquations>;
  engine = T{};
  Builder<T> b{engine};
  for (int m = 0; m <= kEngineEquations; ++m) {
    b.InputsOf[m] = static_cast<std::uint16_t>(1u << m);
    b.InputsOf[kNegX + m] = static_cast<std::uint16_t>(1u << m);
  }
  engine.EquationCount = count;
  for (int k = 1; k <= count; ++k) engine.Outputs[k] = AddEquation(b, equations[k]);
  bool read[T::kRegisters] = {};
  for (int i = 0; i < engine.NodeCount; ++i) read[engine.Nodes[i].Left] = read[engine.Nodes[i].Right] = true;
  for (int i = 0; i < engine.NodeCount; ++i) engine.Nodes[i].Operand = read[engine.Nodes[i].Result];
  // Operations in order of depth, equal operations together, so that
  // independent chains interleave; each operation's operands come before it.
  int order[T::kNodes];
  for (int i = 0; i < engine.NodeCount; ++i) order[i] = i;
  std::stable_sort(order, order + engine.NodeCount, [&](int p, int q) {
    if (b.NodeLevel[p] != b.NodeLevel[q]) return b.NodeLevel[p] < b.NodeLevel[q];
    return engine.Nodes[p].Op < engine.Nodes[q].Op;
  });
  EngineNode sorted[T::kNodes];
  for (int i = 0; i < engine.NodeCount; ++i) sorted[i] = engine.Nodes[order[i]];
  std::copy(sorted, sorted + engine.NodeCount, engine.Nodes);
  // Runs of equal operations of one depth, each run by a loop of its own
  // (none reads another's result: RunOperations rounds them all at its end).
  engine.RunCount = 0;
  for (int i = 0; i < engine.NodeCount; ++i) {
    if (i == 0 || engine.Nodes[i].Op != engine.Nodes[i - 1].Op ||
        b.NodeLevel[order[i]] != b.NodeLevel[order[i - 1]])
      engine.Runs[engine.RunCount++] = EngineRun{engine.Nodes[i].Op, static_cast<std::uint16_t>(i), 0};
    engine.Runs[engine.RunCount - 1].End = static_cast<std::uint16_t>(i + 1);
  }
  if constexpr (T::kByOperation) {
    int count = 0;
    for (int m = 0; m <= kEngineEquations; ++m) {
      engine.DependentsBegin[m] = static_cast<std::uint16_t>(count);
      for (int i = 0; i < engine.NodeCount; ++i)
        if (engine.Nodes[i].Inputs & (1u << m)) engine.Dependents[count++] = static_cast<std::uint8_t>(i);
    }
    engine.DependentsBegin[kEngineEquations + 1] = static_cast<std::uint16_t>(count);
  }
}

namespace {

// Rounds the inputs that differ from the last call's (all of them after a
// declined call) and answers which changed: bit 0 x, bit m y_m, bit 15 for
// all when nothing is known.
template <class T>
unsigned RefreshInputs(T& e, double x, const double* y) {
  double* R = e.Registers;
  unsigned changed = e.Valid ? 0 : 0xFFFF;
  if (e.UsedInputs & 1) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    if (!e.Valid || bits != e.LastX) {
      e.LastX = bits;
      const double r = RoundOperand(x);
      R[kX] = r;
      R[kNegX] = -r;
      changed |= 1;
    }
  }
  for (unsigned mask = e.UsedInputs & ~1u; mask != 0; mask &= mask - 1) {
    const int m = std::countr_zero(mask);
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(y[m]);
    if (!e.Valid || bits != e.LastY[m]) {
      e.LastY[m] = bits;
      const double r = RoundOperand(y[m]);
      R[m] = r;
      R[kNegX + m] = -r;
      changed |= 1u << m;
    }
  }
  return changed;
}

// One operation's stored result into res; false where the sequential
// evaluator would stop or fault (or where its power is left to it).
template <EngineOp op>
[[gnu::always_inline]] inline bool Run(double l, double r, double& res) {
  switch (op) {
    case EngineOp::Subtract: res = SumOf(l, -r); break;
    case EngineOp::Add: res = SumOf(l, r); break;
    case EngineOp::Multiply: res = ProductOf(l, r); break;
    case EngineOp::Divide:
      if (__builtin_expect(r == 0, 0)) return false;
      res = static_cast<double>(static_cast<Extended>(l) / r);
      break;
    case EngineOp::Raise: return TryRaise(l, r, res) && Finite(res);
    case EngineOp::RaiseOne: return SmallPower(l, 1, res) && Finite(res);
    case EngineOp::Square: return SmallPower(l, 2, res) && Finite(res);
    case EngineOp::Cube: return SmallPower(l, 3, res) && Finite(res);
    case EngineOp::Negate: res = l - r; break;
    case EngineOp::Abs: res = std::fabs(l); break;
    case EngineOp::Sin: return Apply<Function::Sin>(l, res) && Finite(res);
    case EngineOp::Cos: return Apply<Function::Cos>(l, res) && Finite(res);
    case EngineOp::Tan: return Apply<Function::Tan>(l, res) && Finite(res);
    case EngineOp::Ctn: return Apply<Function::Ctn>(l, res) && Finite(res);
    case EngineOp::Arc: return Apply<Function::Arc>(l, res) && Finite(res);
    case EngineOp::Exp: return Apply<Function::Exp>(l, res) && Finite(res);
    case EngineOp::Lgn: return Apply<Function::Lgn>(l, res) && Finite(res);
    case EngineOp::Sqt: return Apply<Function::Sqt>(l, res) && Finite(res);
    // sqr is defined everywhere, and its working-precision square stored as
    // a double is the product's.
    case EngineOp::Sqr: res = ProductOf(l, l); break;
  }
  return Finite(res);
}

template <class T>
void WriteOutputs(const T& e, double x, const double* y, double* out) {
  for (int k = 1; k <= e.EquationCount; ++k) {
    const EngineOutput& o = e.Outputs[k];
    switch (o.Kind) {
      case EquationValue::Operation: out[k] = e.Exact[o.Register]; break;
      case EquationValue::Number: out[k] = o.Number; break;
      case EquationValue::X: out[k] = x; break;
      case EquationValue::NegX: out[k] = -x; break;
      case EquationValue::Y: out[k] = y[o.Index]; break;
      case EquationValue::NegY: out[k] = -y[o.Index]; break;
    }
  }
}

// The operations of one run, all `op`, whose inputs changed. The results
// are computed first and rounded after, in a loop of its own: the
// operations of a run are independent, and a loop of roundings alone is
// short enough for the processor to overlap many of their latency chains.
template <EngineOp op, class T>
[[gnu::noinline]] bool RunOperations(T& e, const EngineRun& run, unsigned changed) {
  double* R = e.Registers;
  // The results to round and their registers, in order (every result is
  // written, and kept only when read as an operand: no branch).
  double value[T::kNodes];
  std::uint16_t target[T::kNodes];
  int count = 0;
  for (int i = run.Begin; i < run.End; ++i) {
    const EngineNode& n = e.Nodes[i];
    if (!(n.Inputs & changed)) continue;
    double res;
    if (__builtin_expect(!Run<op>(R[n.Left], R[n.Right], res), 0)) return false;
    e.Exact[n.Result] = res;
    // A negated or absolute register value is its own rounding (Unchanged).
    if constexpr (op == EngineOp::Negate || op == EngineOp::Abs) {
      R[n.Result] = Unchanged(res);
    } else {
      value[count] = res;
      target[count] = n.Result;
      count += n.Operand;
    }
  }
  // Runs of a few results round one by one; longer ones as a batch.
  if (count < 4) {
    for (int k = 0; k < count; ++k) R[target[k]] = RoundOperand(value[k]);
  } else {
    double rounded[T::kNodes];
    RoundTo15DigitsBatch(value, rounded, count);
    for (int k = 0; k < count; ++k) R[target[k]] = rounded[k];
  }
  return true;
}

template <class T>
bool RunOperations(T& e, const EngineRun& run, unsigned changed) {
  switch (run.Op) {
    case EngineOp::Subtract: return RunOperations<EngineOp::Subtract, T>(e, run, changed);
    case EngineOp::Add: return RunOperations<EngineOp::Add, T>(e, run, changed);
    case EngineOp::Multiply: return RunOperations<EngineOp::Multiply, T>(e, run, changed);
    case EngineOp::Divide: return RunOperations<EngineOp::Divide, T>(e, run, changed);
    case EngineOp::Raise: return RunOperations<EngineOp::Raise, T>(e, run, changed);
    case EngineOp::RaiseOne: return RunOperations<EngineOp::RaiseOne, T>(e, run, changed);
    case EngineOp::Square: return RunOperations<EngineOp::Square, T>(e, run, changed);
    case EngineOp::Cube: return RunOperations<EngineOp::Cube, T>(e, run, changed);
    case EngineOp::Negate: return RunOperations<EngineOp::Negate, T>(e, run, changed);
    case EngineOp::Sin: return RunOperations<EngineOp::Sin, T>(e, run, changed);
    case EngineOp::Cos: return RunOperations<EngineOp::Cos, T>(e, run, changed);
    case EngineOp::Tan: return RunOperations<EngineOp::Tan, T>(e, run, changed);
    case EngineOp::Ctn: return RunOperations<EngineOp::Ctn, T>(e, run, changed);
    case EngineOp::Arc: return RunOperations<EngineOp::Arc, T>(e, run, changed);
    case EngineOp::Abs: return RunOperations<EngineOp::Abs, T>(e, run, changed);
    case EngineOp::Exp: return RunOperations<EngineOp::Exp, T>(e, run, changed);
    case EngineOp::Lgn: return RunOperations<EngineOp::Lgn, T>(e, run, changed);
    case EngineOp::Sqt: return RunOperations<EngineOp::Sqt, T>(e, run, changed);
    case EngineOp::Sqr: return RunOperations<EngineOp::Sqr, T>(e, run, changed);
  }
  __builtin_unreachable();
}

// One operation, dispatched in place, its result rounded at once when
// another operation reads it; false where the sequential evaluator would
// stop or fault (or where its power is left to it).
template <class T>
[[gnu::always_inline]] inline bool RunOperation(T& e, const EngineNode& n) {
  double* R = e.Registers;
  const double l = R[n.Left], r = R[n.Right];
  double res = 0;
  bool done = false;
  switch (n.Op) {
    case EngineOp::Subtract: done = Run<EngineOp::Subtract>(l, r, res); break;
    case EngineOp::Add: done = Run<EngineOp::Add>(l, r, res); break;
    case EngineOp::Multiply: done = Run<EngineOp::Multiply>(l, r, res); break;
    case EngineOp::Divide: done = Run<EngineOp::Divide>(l, r, res); break;
    case EngineOp::Raise: done = Run<EngineOp::Raise>(l, r, res); break;
    case EngineOp::RaiseOne: done = Run<EngineOp::RaiseOne>(l, r, res); break;
    case EngineOp::Square: done = Run<EngineOp::Square>(l, r, res); break;
    case EngineOp::Cube: done = Run<EngineOp::Cube>(l, r, res); break;
    case EngineOp::Sin: done = Run<EngineOp::Sin>(l, r, res); break;
    case EngineOp::Cos: done = Run<EngineOp::Cos>(l, r, res); break;
    case EngineOp::Tan: done = Run<EngineOp::Tan>(l, r, res); break;
    case EngineOp::Ctn: done = Run<EngineOp::Ctn>(l, r, res); break;
    case EngineOp::Arc: done = Run<EngineOp::Arc>(l, r, res); break;
    case EngineOp::Exp: done = Run<EngineOp::Exp>(l, r, res); break;
    case EngineOp::Lgn: done = Run<EngineOp::Lgn>(l, r, res); break;
    case EngineOp::Sqt: done = Run<EngineOp::Sqt>(l, r, res); break;
    case EngineOp::Sqr: done = Run<EngineOp::Sqr>(l, r, res); break;
    case EngineOp::Negate: done = Run<EngineOp::Negate>(l, r, res); break;
    case EngineOp::Abs: done = Run<EngineOp::Abs>(l, r, res); break;
  }
  // A result that is not finite (a NaN operand, say) declines, as in a run.
  if (__builtin_expect(!done, 0)) return false;
  e.Exact[n.Result] = res;
  // A negated or absolute register value is its own rounding (Unchanged).
  if (n.Op == EngineOp::Negate || n.Op == EngineOp::Abs) {
    R[n.Result] = Unchanged(res);
  } else if (n.Operand) {
    R[n.Result] = RoundOperand(res);
  }
  return true;
}

// A one-equation engine's operations: where one input alone changed, the
// operations that depend on it; otherwise every operation whose inputs
// changed, in list order either way.
template <class T>
bool RunByOperation(T& e, unsigned changed) {
  if (changed != 0 && (changed & (changed - 1)) == 0 && changed <= (1u << kEngineEquations)) {
    const int m = std::countr_zero(changed);
    const std::uint8_t* list = e.Dependents;
    for (int i = e.DependentsBegin[m], end = e.DependentsBegin[m + 1]; i < end; ++i)
      if (__builtin_expect(!RunOperation(e, e.Nodes[list[i]]), 0)) return false;
    return true;
  }
  if (changed == 0) return true;
  for (int i = 0; i < e.NodeCount; ++i)
    if (e.Nodes[i].Inputs & changed)
      if (__builtin_expect(!RunOperation(e, e.Nodes[i]), 0)) return false;
  return true;
}

}  // namespace

template <int kEquations>
bool TryEvaluate(EngineOf<kEquations>& e, double x, const double* y, double* out) {
  const unsigned changed = RefreshInputs(e, x, y);
  e.Valid = false;  // until every operation has run
  if constexpr (EngineOf<kEquations>::kByOperation) {
    if (__builtin_expect(!RunByOperation(e, changed), 0)) return false;
  } else {
    for (int r = 0; r < e.RunCount; ++r)
      if (__builtin_expect(!RunOperations(e, e.Runs[r], changed), 0)) return false;
  }
  e.Valid = true;
  WriteOutputs(e, x, y, out);
  return true;
}

template void BuildEngine(Engine&, const CompiledEquation*, int);
template void BuildEngine(EquationEngine&, const CompiledEquation*, int);
template bool TryEvaluate(Engine&, double, const double*, double*);
template bool TryEvaluate(EquationEngine&, double, const double*, double*);
