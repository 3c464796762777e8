// What the conditions imply: the clamped point count, the tolerance, the
// table's field width, the step, and the grid with its storage.
#pragma once

#include "problem/problem.h"

// T clamped to LowerT..MaxPoints.
void ClampPointCount(Conditions& cond, unsigned LowerT);

// Tolerance = 1/10^K through the power routine, FieldWidth = K + 5 (mod 256),
// Step = |NE - NB| / (T - 1), each rounded to its storage format.
void DeriveParameters(Problem& problem);

// Allocates the grid (fault 203 without memory) and fills points 1..T:
// NB, then each point from the previous one plus the step, rounded to Real48.
void BuildGrid(Problem& problem);

// Allocates the solution table, all zeros (fault 203 without memory).
void AllocateTable(Problem& problem);
