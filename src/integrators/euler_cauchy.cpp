// Euler-Cauchy predictor-corrector: explicit Euler steps over the whole grid,
//   y_{j+1} = y_j + h f(x_j, y_j),
// then, point by point, each component corrected by the trapezoidal rule
//   y_{j+1,k} = y_{j,k} + h (f_k(x_j, y_j) + f_k(x_{j+1}, y_{j+1})) / 2
// until two successive values differ by no more than the tolerance. The
// evaluator reads the table live, so component k sees the newest values of
// components 1..k-1 (Gauss-Seidel order).
#include "integrators/euler_cauchy.h"

#include <cmath>

#include <new>

#include "formula/engine.h"
#include "formula/evaluate.h"
#include "platform/fault.h"
#include "platform/out_of_memory.h"
#include "platform/precision.h"
#include "integrators/progress.h"
#include "integrators/stop_place.h"
#include "report/stop.h"
#include "report/status.h"

namespace {

constexpr const char* kPlace = "the Euler-Cauchy step";

// A correction that has not settled after this many iterations never will:
// it alternates or creeps by the last digit below the tolerance.
constexpr int kMaxCorrections = 10000;

// The engines: one for the whole system (the prediction rows), and two per
// equation for the correction, one for the rows of even index and one for
// the odd: at point j the engine of row j last saw row j (as the corrector's
// f(x_j, y_j) at point j - 1), so f_k(x_j, y_j) recomputes only what the
// corrections since then changed; the engine of row j + 1, where only the
// corrected component changes between iterations, likewise. Taken from the
// heap once and kept until the process ends.
struct Engines {
  Engine System;
  EquationEngine Rows[2][MaxEquations + 1];  // [row parity][equation 1..11]
};

Engines* TakeEngines() {
  static Engines* engines = nullptr;
  if (!engines) {
    AllocationPlace place("taking the evaluation engine");
    engines = new (std::nothrow) Engines;
    if (!engines) FatalFault(FaultNoMemory, "taking the evaluation engine");
  }
  return engines;
}

EquationEngine& RowEngine(Engines* engines, int row, int k) { return engines->Rows[row % 2][k]; }

// f_k at row j (x_j as the double xj) through the engine of that row, or in
// sequential order through the evaluator where the engine declines (which
// stops where a sequential run stops).
inline double EvaluateAt(Engines* engines, const CompiledEquation* eq, const GridTable& grid,
                         const SolutionTable& y, int j, double xj, int k) {
  double f[2];
  if (TryEvaluate(RowEngine(engines, j, k), xj, y.Rows[j].data(), f)) return f[1];
  return EvaluateEquation(eq[k], grid.X[j], y.Rows[j].data());
}

// f_k(x_j, y_j) for every k through the engine, into f; false when an
// evaluation would stop (the caller then evaluates in sequential order).
inline bool EvaluateRow(Engine& system, const GridTable& grid, const SolutionTable& y, int j, double* f) {
  return TryEvaluate(system, static_cast<double>(Widen(grid.X[j])), y.Rows[j].data(), f);
}

// The prediction of row j + 1 from row j through the engine: false, with
// nothing stored, when an evaluation or a store would stop.
inline bool PredictRow(Engine& system, const GridTable& grid, SolutionTable& y, int j, int n, Extended h) {
  double f[MaxEquations + 1], next[MaxEquations + 1];
  if (!EvaluateRow(system, grid, y, j, f)) return false;
  for (int k = 1; k <= n; ++k) {
    next[k] = static_cast<double>(f[k] * h + y.Rows[j][k]);
    if (__builtin_expect(!__builtin_isfinite(next[k]), 0)) return false;
  }
  for (int k = 1; k <= n; ++k) y.Rows[j + 1][k] = next[k];
  return true;
}

}  // namespace

void IntegrateEulerCauchy(Problem& problem) {
  const int n = problem.EquationCount;
  const std::uint16_t N = static_cast<std::uint16_t>(problem.Cond.T - 1);
  const Extended h = Widen(problem.Step);
  const Extended tolerance = Widen(problem.Tolerance);
  const CompiledEquation* eq = problem.Equations.data();
  SolutionTable& y = *problem.Table;
  const GridTable& grid = *problem.XGrid;
  Engines* engines = TakeEngines();
  Engine& system = engines->System;
  BuildEngine(system, eq, n);
  for (int k = 1; k <= n; ++k) {
    BuildEngine(RowEngine(engines, 0, k), eq + (k - 1), 1);
    BuildEngine(RowEngine(engines, 1, k), eq + (k - 1), 1);
  }

  IntegrationPlace& place = g_integrationPlace;
  place = IntegrationPlace{};
  place.Pass = IntegrationPass::Prediction;

  ProgressState progress;
  StartProgress(progress, N);
  // Both passes can take long between two corrected points (a slow formula
  // over the whole grid, a correction that needs all its iterations): the
  // keyboard is polled inside them too.
  AbortPoll poll;

  for (int j = 1; j <= N; ++j) {
    place.Point = j;
    if (PredictRow(system, grid, y, j, n, h)) {
      PollUserAbortSometimes(poll);
      continue;
    }
    for (int k = 1; k <= n; ++k) {
      Extended f = EvaluateEquation(eq[k], grid.X[j], y.Rows[j].data());
      y.Rows[j + 1][k] = StoreAt(f * h + y.Rows[j][k], StoreSite::TableRow, k, kPlace);
      PollUserAbortSometimes(poll);
    }
  }

  place.Pass = IntegrationPass::Correction;
  double xNext = static_cast<double>(Widen(grid.X[1]));
  for (int j = 1; j <= N; ++j) {
    const auto point = static_cast<std::uint16_t>(j);
    place.Point = j;
    const double xj = xNext;
    xNext = static_cast<double>(Widen(grid.X[j + 1]));
    // f_k(x_j, y_j) reads row j, which no longer changes: its value is the
    // same in every iteration, found once per component, at its first
    // iteration, where the sequential run meets it first.
    for (int k = 1; k <= n; ++k) {
      int iterations = 0;
      Extended d;
      place.Equation = k;
      double f1 = 0;
      do {
        place.Iteration = iterations + 1;
        double PreviousIterate = y.Rows[j + 1][k];
        if (iterations == 0) f1 = EvaluateAt(engines, eq, grid, y, j, xj, k);
        const double f2 = EvaluateAt(engines, eq, grid, y, j + 1, xNext, k);
        y.Rows[j + 1][k] =
            StoreAt((h * (static_cast<Extended>(f1) + f2)) / 2 + y.Rows[j][k], StoreSite::TableRow, k, kPlace);
        d = Fabs(static_cast<Extended>(y.Rows[j + 1][k]) - PreviousIterate);
        if (++iterations >= kMaxCorrections && !(d <= tolerance)) StopWith(Exit::NoConvergence);
        PollUserAbortSometimes(poll);
      } while (!(d <= tolerance));
      if (iterations > place.MostIterations) {
        place.MostIterations = iterations;
        place.MostAtPoint = j;
        place.MostAtEquation = k;
      }
    }
    PollUserAbort();
    AdvanceProgress(progress, point);
  }
}
