// Evaluating a compiled equation, the power routine and the arithmetic stops.
#pragma once

#include <cstdint>

#include "formula/compile.h"
#include "platform/real48.h"

// f(x, y) for x and a y vector indexed 1..11. The vector is read as it stands
// at the call: the Euler-Cauchy corrector passes the table's live row.
double EvaluateEquation(const CompiledEquation& eq, Real48 x, const double* y);

// a^b as a double; stops with status 16 where the power is undefined.
double Power(Real48 a, Real48 b);
// The same on values a Real48 holds exactly (the "^" operator's operands).
double PowerOfWidened(long double a, long double b);

// a^n for a Real48 value a > 0 and n = 1, 2, 3 from the exact product, when
// that provably has the bits of the ln/exp chain PowerOfWidened otherwise
// takes; false when it cannot tell (then the chain answers).
bool PowerByProducts(long double a, int n, double& out);

[[noreturn]] void StopDivisionByZero();
[[noreturn]] void StopInvalidOperation();

// For a tool that evaluates formulas without ending the process (the formula
// checker): when a hook is set, the two stops call it instead of writing
// their report and stopping. The hook must not return (it throws). The
// evaluator itself is unchanged; only the stops look at the hook.
enum class ArithmeticStop { DivisionByZero, InvalidOperation };
using ArithmeticStopHook = void (*)(ArithmeticStop stop);
void SetArithmeticStopHook(ArithmeticStopHook hook);
