// Evaluating a compiled equation, the power routine and the arithmetic stops.
#pragma once

#include <cstdint>

#include "formula/compile.h"
#include "platform/real48.h"

// f(x, y) for x and a y vector indexed 1..11. The vector is read as it stands
// at the call: the Euler-Cauchy corrector passes the table's live row.
double EvaluateEquation(const CompiledEquation& eq, Real48 x, const double* y);

// The evaluation in progress, or the last one: EvaluateEquation notes its
// inputs on entry (three stores) and nothing else, so that a tool can find a
// stop again by replaying the call with EvaluateTraced. Y points at the
// caller's vector, which a stop leaves as it was at the call.
struct EvaluationCall {
  const CompiledEquation* Equation = nullptr;
  double X = 0;
  const double* Y = nullptr;
};
extern EvaluationCall g_lastEvaluation;

// The operation a traced evaluation ran last: on a stop, the one that
// stopped. Step indexes eq.Steps (0: none ran, a single-operand equation);
// Left and Right are its operands in line order as rounded through their
// operand texts (a function's argument is Left).
struct OperationTrace {
  int Step = 0;
  double Left = 0;
  double Right = 0;
};

// EvaluateEquation with the same arithmetic and stops, noting each operation
// in `trace` before it runs.
double EvaluateTraced(const CompiledEquation& eq, double x, const double* y, OperationTrace& trace);

// a^b as a double; stops with status 16 where the power is undefined.
double Power(Real48 a, Real48 b);
// The same on values a Real48 holds exactly (the "^" operator's operands).
double PowerOfWidened(long double a, long double b);

// a^n for a Real48 value a > 0 and n = 1, 2, 3 from the exact product, when
// that provably has the bits of the ln/exp chain PowerOfWidened otherwise
// takes; false when it cannot tell (then the chain answers).
bool PowerByProducts(long double a, int n, double& out);

// PowerOfWidened where it returns a value, without a stop: false where it
// would stop or fault, and also (erring on the safe side) for a base of zero
// or below with a negative exponent.
bool TryPowerOfWidened(long double a, long double b, double& out);

[[noreturn]] void StopDivisionByZero();
[[noreturn]] void StopInvalidOperation();

// For a tool that evaluates formulas without ending the process (the formula
// checker): when a hook is set, the two stops call it instead of writing
// their report and stopping. The hook must not return (it throws). The
// evaluator itself is unchanged; only the stops look at the hook.
enum class ArithmeticStop { DivisionByZero, InvalidOperation };
using ArithmeticStopHook = void (*)(ArithmeticStop stop);
void SetArithmeticStopHook(ArithmeticStopHook hook);
