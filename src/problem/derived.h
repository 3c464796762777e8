// What the conditions imply: the clamped point count, the tolerance, the
// table's field width, the step, and the grid with its storage.
#pragma once

#include <cstdint>

#include "platform/real48.h"
#include "problem/problem.h"

// T clamped to LowerT..MaxPoints (compared as unsigned).
std::uint16_t ClampedT(std::uint16_t T, unsigned LowerT);

// 1/10^K through the power routine; 0 from K = 39 on, below the smallest
// Real48.
Real48 ToleranceFor(std::uint8_t K);
// K + 5, modulo 256.
std::uint8_t FieldWidthFor(std::uint8_t K);
// |NE - NB| / (T - 1), for a clamped T.
Real48 StepFor(const Conditions& cond);
// Entries 1..T: NB, then each the previous one plus the step, rounded to
// Real48 (fatal fault 205 beyond its range).
void BuildGrid(GridTable& grid, const Conditions& cond, Real48 step);

// Tolerance, FieldWidth and Step of the problem, as above.
void DeriveParameters(Problem& problem);

// Allocates the grid, all zeros (fault 203 without memory), and builds it.
void BuildGrid(Problem& problem);

// Allocates the solution table, all zeros (fault 203 without memory).
void AllocateTable(Problem& problem);
