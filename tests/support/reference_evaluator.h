// The plain sequential stack evaluator the programs once ran, kept as the
// reference the evaluation engine is held to bit for bit: every operand and
// result through the stack in token order, every power by ln and exp (or by
// products for a base of zero or below), every stop where the operation
// stands. Nothing in the programs uses it.
#pragma once

#include "formula/compile.h"
#include "platform/real48.h"

namespace reference {

// f(x, y) for x and a y vector indexed 1..11, stopping as the programs stop.
double EvaluateEquation(const CompiledEquation& eq, Real48 x, const double* y);

// a^b on values a Real48 holds exactly, by the ln/exp chain for a > 0.
double PowerOfWidened(long double a, long double b);

}  // namespace reference
