// The two integrators as they ran on the plain sequential evaluator: one
// evaluation per call, in the order the methods name them, every store
// checked where it happens. The reference the integrators are held to.
#pragma once

#include "problem/problem.h"

namespace reference {

void IntegrateRungeKutta(Problem& problem);
void IntegrateEulerCauchy(Problem& problem);

}  // namespace reference
