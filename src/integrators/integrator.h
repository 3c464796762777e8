// Each method of the program table bound to its integrator.
#pragma once

#include "integrators/euler_cauchy.h"
#include "integrators/runge_kutta.h"
#include "problem/problem.h"
#include "problem/programs.h"

// Fills rows 2..T of the problem's table.
using Integrator = void (*)(Problem& problem);

// Constant for a constant method, so that a program links only its own
// integrator.
constexpr Integrator IntegratorFor(Method method) {
  switch (method) {
    case Method::RungeKutta: return IntegrateRungeKutta;
    case Method::EulerCauchy: return IntegrateEulerCauchy;
  }
  return nullptr;
}
