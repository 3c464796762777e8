// The run's problem state: what the problem files set up and the integrators
// fill. Owned by RunProgram and passed by reference.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "formula/compile.h"
#include "platform/real48.h"

inline constexpr int MaxEquations = 11;
inline constexpr int MaxPoints = 744;

// One row of y values, indexed 1..11 (index 0 is unused).
using SolutionRow = std::array<double, MaxEquations + 1>;

// Rows indexed 1..744 (row 0 is unused). One block of full size.
struct SolutionTable {
  SolutionRow Rows[MaxPoints + 1];
};

// Grid abscissae indexed 1..744 (entry 0 is unused). One block of full size.
struct GridTable {
  Real48 X[MaxPoints + 1];
};

// The seven values of the conditions file, under the names the file format
// gives them.
struct Conditions {
  std::uint16_t T = 0;  // number of grid points (clamped after reading)
  Real48 NB{};          // interval start: the first grid point
  Real48 NE{};          // interval end; only |NE - NB| is used
  std::uint8_t K = 0;   // decimals in the table; the corrector's tolerance is 10^-K
  std::int16_t Y = 0;   // the value of the unknowns on the plot's horizontal axis
  std::int16_t EX = 0;  // pixels per unit along x
  std::int16_t EY = 0;  // pixels per unit along y
};

struct Problem {
  std::array<std::string, MaxEquations + 1> EquationLines;  // 1..11
  std::uint8_t EquationCount = 0;
  std::array<CompiledEquation, MaxEquations + 1> Equations;  // 1..11
  Conditions Cond;
  Real48 Step{};
  Real48 Tolerance{};
  std::uint8_t FieldWidth = 0;
  std::unique_ptr<GridTable> XGrid;
  std::unique_ptr<SolutionTable> Table;
};
