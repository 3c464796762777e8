/*
 * Computes the values that follow from the conditions and allocates the grid and the solution
 * table. The order matters: T has to be clamped before DeriveParameters divides by T - 1, and the
 * step has to be set before the grid is built from it. AllocateTable depends on neither.
 */
#include "platform/precision.h"
#include "problem/derived.h"

#include <cmath>
#include <new>

#include "formula/evaluate.h"
#include "platform/fault.h"
#include "platform/out_of_memory.h"
#include "platform/real48.h"

namespace {

constexpr const char* kDerivingParameters = "computing the tolerance";
constexpr const char* kComputingStep = "computing the step";
constexpr const char* kBuildingGrid = "building the grid";
constexpr const char* kAllocatingGrid = "allocating the grid";
constexpr const char* kAllocatingTable = "allocating the solution table";

}  // namespace

std::uint16_t ClampedT(std::uint16_t T, unsigned LowerT) {
  if (T > MaxPoints) T = MaxPoints;
  // Applied last, so LowerT wins if it exceeds MaxPoints.
  if (T < LowerT) T = static_cast<std::uint16_t>(LowerT);
  return T;
}

Real48 ToleranceFor(std::uint8_t K) {
  const Real48 ten = ToReal48(10.0, kDerivingParameters);
  const Real48 k = ToReal48(static_cast<Extended>(K), kDerivingParameters);
  return ToReal48(1.0 / static_cast<Extended>(Power(ten, k)), kDerivingParameters);
}

// Wraps for large K: 250 gives 255, 251 gives 0.
std::uint8_t FieldWidthFor(std::uint8_t K) { return static_cast<std::uint8_t>((K + 5) % 256); }

Real48 StepFor(const Conditions& cond) {
  // The absolute value makes the grid ascend even when NE is below NB: NB = 5, NE = 1 and T = 5
  // give step 1 and the points 5 to 9.
  const Extended span = Fabs(Widen(cond.NE) - Widen(cond.NB));
  return ToReal48(span / static_cast<Extended>(cond.T - 1), kComputingStep);
}

void BuildGrid(GridTable& grid, const Conditions& cond, Real48 step) {
  grid.X[1] = cond.NB;
  const Extended increment = Widen(step);
  // Each sum is rounded before the next one uses it, so rounding errors build up and the last
  // point may differ slightly from NB plus the span.
  for (int i = 2; i <= cond.T; ++i)
    grid.X[i] = ToReal48(Widen(grid.X[i - 1]) + increment, kBuildingGrid);
}

void DeriveParameters(Problem& problem) {
  problem.Tolerance = ToleranceFor(problem.Cond.K);
  problem.FieldWidth = FieldWidthFor(problem.Cond.K);
  problem.Step = StepFor(problem.Cond);
}

void BuildGrid(Problem& problem) {
  AllocationPlace place(kAllocatingGrid);
  problem.XGrid.reset(new (std::nothrow) GridTable{});
  if (!problem.XGrid) FatalFault(FaultNoMemory, kAllocatingGrid);
  BuildGrid(*problem.XGrid, problem.Cond, problem.Step);
}

void AllocateTable(Problem& problem) {
  AllocationPlace place(kAllocatingTable);
  problem.Table.reset(new (std::nothrow) SolutionTable{});
  if (!problem.Table) FatalFault(FaultNoMemory, kAllocatingTable);
}
