// Classical fourth-order Runge-Kutta method on the fixed grid:
//   K1 = h f(x_j, y_j), K2 = h f(x_j + h/2, y_j + K1/2),
//   K3 = h f(x_j + h/2, y_j + K2/2), K4 = h f(x_{j+1}, y_j + K3),
//   y_{j+1} = y_j + (K1 + 2 K2 + 2 K3 + K4) / 6.
// Every sum and product is done in extended precision and rounded once where
// it is stored; the stage vectors are rebuilt from row j at every stage, the
// middle abscissa is rounded to Real48 and stage 4 uses the stored grid entry.
#include "integrators/runge_kutta.h"

#include <new>

#include "formula/engine.h"
#include "formula/evaluate.h"
#include "platform/fault.h"
#include "platform/out_of_memory.h"
#include "platform/precision.h"
#include "integrators/progress.h"
#include "integrators/stop_place.h"

namespace {

constexpr const char* kPlace = "the Runge-Kutta step";

// One stage increment: the step times f(x, StageVector), stored as a double.
inline double StageIncrement(const CompiledEquation& eq, int k, Real48 x, const double* StageVector,
                             Extended h) {
  return StoreAt(h * static_cast<Extended>(EvaluateEquation(eq, x, StageVector)), StoreSite::StageIncrement, k,
                 kPlace);
}

// All increments of one stage through the engine: false, with nothing
// stored, when an evaluation or a store would stop; the caller then runs
// the stage in sequential order, which stops where it must.
inline bool EngineStage(Engine& engine, Real48 x, const double* StageVector, Extended h, int n,
                        double (*StageIncrements)[5], int stage) {
  double f[MaxEquations + 1];
  if (!TryEvaluate(engine, static_cast<double>(Widen(x)), StageVector, f)) return false;
  double K[MaxEquations + 1];
  for (int k = 1; k <= n; ++k) {
    K[k] = static_cast<double>(h * static_cast<Extended>(f[k]));
    if (__builtin_expect(!__builtin_isfinite(K[k]), 0)) return false;
  }
  for (int k = 1; k <= n; ++k) StageIncrements[k][stage] = K[k];
  return true;
}

inline double StageValue(Extended value, int k) { return StoreAt(value, StoreSite::StageVector, k, kPlace); }

// The middle abscissa as a 6-byte real; one near the end of its range is
// noted as the store that may fail.
[[gnu::cold, gnu::noinline]] Real48 MidAbscissaNearLimit(Extended mid) {
  g_integrationPlace.Store = StoreSite::MidX;
  g_integrationPlace.StoredValue = mid;
  const Real48 r = ToReal48(mid, kPlace);
  g_integrationPlace.Store = StoreSite::None;
  return r;
}
inline Real48 MidAbscissa(Extended mid) {
  if (__builtin_expect(fabsl(mid) >= 0x1p126L, 0)) return MidAbscissaNearLimit(mid);
  return ToReal48(mid, kPlace);
}

}  // namespace

void IntegrateRungeKutta(Problem& problem) {
  // The y vector the evaluator reads at each stage: taken from the heap once
  // and kept until the process ends.
  static SolutionRow* stageBlock = nullptr;
  if (!stageBlock) {
    AllocationPlace place("taking the stage vector");
    stageBlock = new (std::nothrow) SolutionRow{};
    if (!stageBlock) FatalFault(FaultNoMemory, "taking the stage vector");
  }
  double* StageVector = stageBlock->data();
  static Engine* engine = nullptr;
  if (!engine) {
    AllocationPlace place("taking the evaluation engine");
    engine = new (std::nothrow) Engine;
    if (!engine) FatalFault(FaultNoMemory, "taking the evaluation engine");
  }

  const int n = problem.EquationCount;
  const std::uint16_t N = static_cast<std::uint16_t>(problem.Cond.T - 1);
  const Extended h = Widen(problem.Step);
  const Real48 HalfStep = ToReal48(h / 2, kPlace);
  const Extended half = Widen(HalfStep);
  const CompiledEquation* eq = problem.Equations.data();
  SolutionTable& y = *problem.Table;
  const GridTable& grid = *problem.XGrid;
  // StageIncrements[k][s]: stage s of equation k, already times the step.
  double StageIncrements[MaxEquations + 1][5];
  BuildEngine(*engine, eq, n);

  IntegrationPlace& place = g_integrationPlace;
  place = IntegrationPlace{};
  place.Pass = IntegrationPass::RungeKutta;

  ProgressState progress;
  StartProgress(progress, N);
  for (int j = 1; j <= N; ++j) {
    place.Point = j;
    place.Stage = 1;
    const SolutionRow& row = y.Rows[j];
    for (int k = 1; k <= n; ++k) StageVector[k] = row[k];
    if (!EngineStage(*engine, grid.X[j], StageVector, h, n, StageIncrements, 1))
      for (int k = 1; k <= n; ++k) StageIncrements[k][1] = StageIncrement(eq[k], k, grid.X[j], StageVector, h);

    place.Stage = 2;
    const Real48 MidX = MidAbscissa(Widen(grid.X[j]) + half);
    for (int k = 1; k <= n; ++k)
      StageVector[k] = StageValue(static_cast<Extended>(StageIncrements[k][1]) / 2 + row[k], k);
    if (!EngineStage(*engine, MidX, StageVector, h, n, StageIncrements, 2))
      for (int k = 1; k <= n; ++k) StageIncrements[k][2] = StageIncrement(eq[k], k, MidX, StageVector, h);

    place.Stage = 3;
    for (int k = 1; k <= n; ++k)
      StageVector[k] = StageValue(static_cast<Extended>(StageIncrements[k][2]) / 2 + row[k], k);
    if (!EngineStage(*engine, MidX, StageVector, h, n, StageIncrements, 3))
      for (int k = 1; k <= n; ++k) StageIncrements[k][3] = StageIncrement(eq[k], k, MidX, StageVector, h);

    place.Stage = 4;
    for (int k = 1; k <= n; ++k)
      StageVector[k] = StageValue(static_cast<Extended>(row[k]) + StageIncrements[k][3], k);
    if (!EngineStage(*engine, grid.X[j + 1], StageVector, h, n, StageIncrements, 4))
      for (int k = 1; k <= n; ++k) StageIncrements[k][4] = StageIncrement(eq[k], k, grid.X[j + 1], StageVector, h);

    place.Stage = 5;
    SolutionRow& next = y.Rows[j + 1];
    for (int k = 1; k <= n; ++k) {
      Extended sum = 2 * static_cast<Extended>(StageIncrements[k][2]) + StageIncrements[k][1];
      sum = sum + 2 * static_cast<Extended>(StageIncrements[k][3]);
      sum = sum + StageIncrements[k][4];
      next[k] = StoreAt(sum / 6 + row[k], StoreSite::TableRow, k, kPlace);
    }
    PollUserAbort();
    AdvanceProgress(progress, static_cast<std::uint16_t>(j));
  }
}
