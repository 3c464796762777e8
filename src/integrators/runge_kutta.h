#pragma once

#include "problem/problem.h"

// Fills rows 2..T of the table by the classical fourth-order Runge-Kutta
// method.
void IntegrateRungeKutta(Problem& problem);
