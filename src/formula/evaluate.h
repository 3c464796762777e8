// Evaluating a compiled equation, the power routine and the arithmetic stops.
#pragma once

#include <cstdint>

#include "formula/compile.h"
#include "platform/real48.h"
#include "run/problem.h"

// Runge-Kutta form: x and a y vector indexed 1..11.
double EvaluateEquation(const CompiledEquation& eq, Real48 x, const double* y);

// Euler-Cauchy form: x = XGrid[j], y = row j of the table as it stands now.
double EvaluateEquation(const CompiledEquation& eq, std::uint16_t j, const GridTable& XGrid,
                        const SolutionTable& table);

// a^b as a double; stops with status 16 where the power is undefined.
double Power(Real48 a, Real48 b);
// The same on values a Real48 holds exactly (the "^" operator's operands).
double PowerOfWidened(long double a, long double b);

[[noreturn]] void StopDivisionByZero();
[[noreturn]] void StopInvalidOperation();
