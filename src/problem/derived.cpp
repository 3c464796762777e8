#include "problem/derived.h"

#include <cmath>
#include <new>

#include "formula/evaluate.h"
#include "platform/fault.h"
#include "platform/real48.h"

namespace {

constexpr const char* kDerivingParameters = "computing the tolerance";
constexpr const char* kComputingStep = "computing the step";
constexpr const char* kBuildingGrid = "building the grid";
constexpr const char* kAllocatingGrid = "allocating the grid";
constexpr const char* kAllocatingTable = "allocating the solution table";

}  // namespace

void ClampPointCount(Conditions& cond, unsigned LowerT) {
  if (cond.T > MaxPoints) cond.T = MaxPoints;
  if (cond.T < LowerT) cond.T = static_cast<std::uint16_t>(LowerT);
}

void DeriveParameters(Problem& problem) {
  const Conditions& cond = problem.Cond;
  const Real48 ten = ToReal48(10.0L, kDerivingParameters);
  const Real48 k = ToReal48(static_cast<long double>(cond.K), kDerivingParameters);
  problem.Tolerance = ToReal48(1.0L / static_cast<long double>(Power(ten, k)), kDerivingParameters);

  problem.FieldWidth = static_cast<std::uint8_t>((cond.K + 5) % 256);

  const long double span = std::fabs(Widen(cond.NE) - Widen(cond.NB));
  problem.Step = ToReal48(span / static_cast<long double>(cond.T - 1), kComputingStep);
}

void BuildGrid(Problem& problem) {
  problem.XGrid.reset(new (std::nothrow) GridTable{});
  if (!problem.XGrid) FatalFault(FaultNoMemory, kAllocatingGrid);
  GridTable& grid = *problem.XGrid;
  grid.X[1] = problem.Cond.NB;
  const long double step = Widen(problem.Step);
  for (int i = 2; i <= problem.Cond.T; ++i)
    grid.X[i] = ToReal48(Widen(grid.X[i - 1]) + step, kBuildingGrid);
}

void AllocateTable(Problem& problem) {
  problem.Table.reset(new (std::nothrow) SolutionTable{});
  if (!problem.Table) FatalFault(FaultNoMemory, kAllocatingTable);
}
