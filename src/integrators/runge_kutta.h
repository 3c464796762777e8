#pragma once

#include "run/problem.h"

// Fills rows 2..T of the table by the classical fourth-order Runge-Kutta
// method.
void IntegrateRungeKutta(Problem& problem);
