#pragma once

#include "problem/problem.h"

// Fills rows 2..T of the table: explicit Euler over the whole grid, then a
// trapezoidal correction of each component, point by point.
void IntegrateEulerCauchy(Problem& problem);
