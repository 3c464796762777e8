/*
 * Fills the problem's solution table from row 1, which must already hold the initial values, up to
 * row Cond.T. Step j starts from row j and grid node j and writes row j + 1. Runge-Kutta finishes
 * each row in one visit, while Euler-Cauchy predicts the whole table first and then corrects it in
 * place. Rows, nodes and equations are indexed from 1.
 */
#include "support/reference_integrators.h"

#include <cmath>

#include "platform/precision.h"
#include "report/stop.h"
#include "report/status.h"
#include "support/reference_evaluator.h"

namespace reference {
namespace {

constexpr const char* kRungeKutta = "the Runge-Kutta step";
constexpr const char* kEulerCauchy = "the Euler-Cauchy step";
constexpr int kMaxCorrections = 10000;

double StageIncrement(const CompiledEquation& eq, Real48 x, const double* v, Extended h) {
  return StoreDouble(h * static_cast<Extended>(EvaluateEquation(eq, x, v)), kRungeKutta);
}

}  // namespace

void IntegrateRungeKutta(Problem& problem) {
  SolutionRow stage{};
  double* v = stage.data();
  const int n = problem.EquationCount;
  const int N = problem.Cond.T - 1;
  const Extended h = Widen(problem.Step);
  const Extended half = Widen(ToReal48(h / 2, kRungeKutta));
  const CompiledEquation* eq = problem.Equations.data();
  SolutionTable& y = *problem.Table;
  const GridTable& grid = *problem.XGrid;
  double K[MaxEquations + 1][5];
  for (int j = 1; j <= N; ++j) {
    const SolutionRow& row = y.Rows[j];
    for (int k = 1; k <= n; ++k) v[k] = row[k];
    // Each stage computes its increments for all equations before v is overwritten, because they
    // must all read the same stage vector.
    for (int k = 1; k <= n; ++k) K[k][1] = StageIncrement(eq[k], grid.X[j], v, h);
    const Real48 mid = ToReal48(Widen(grid.X[j]) + half, kRungeKutta);
    for (int k = 1; k <= n; ++k) v[k] = StoreDouble(static_cast<Extended>(K[k][1]) / 2 + row[k], kRungeKutta);
    for (int k = 1; k <= n; ++k) K[k][2] = StageIncrement(eq[k], mid, v, h);
    for (int k = 1; k <= n; ++k) v[k] = StoreDouble(static_cast<Extended>(K[k][2]) / 2 + row[k], kRungeKutta);
    for (int k = 1; k <= n; ++k) K[k][3] = StageIncrement(eq[k], mid, v, h);
    for (int k = 1; k <= n; ++k) v[k] = StoreDouble(static_cast<Extended>(row[k]) + K[k][3], kRungeKutta);
    for (int k = 1; k <= n; ++k) K[k][4] = StageIncrement(eq[k], grid.X[j + 1], v, h);
    SolutionRow& next = y.Rows[j + 1];
    for (int k = 1; k <= n; ++k) {
      // Weights 1, 2, 2, 1 over 6, added in a fixed order because rounding depends on it. For y' =
      // y with y = 1 and h = 1, increments 1, 1.5, 1.75 and 2.75 sum to 10.25, giving about
      // 2.7083.
      Extended sum = 2 * static_cast<Extended>(K[k][2]) + K[k][1];
      sum = sum + 2 * static_cast<Extended>(K[k][3]);
      sum = sum + K[k][4];
      next[k] = StoreDouble(sum / 6 + row[k], kRungeKutta);
    }
  }
}

void IntegrateEulerCauchy(Problem& problem) {
  const int n = problem.EquationCount;
  const int N = problem.Cond.T - 1;
  const Extended h = Widen(problem.Step);
  const Extended tolerance = Widen(problem.Tolerance);
  const CompiledEquation* eq = problem.Equations.data();
  SolutionTable& y = *problem.Table;
  const GridTable& grid = *problem.XGrid;
  for (int j = 1; j <= N; ++j)
    for (int k = 1; k <= n; ++k) {
      Extended f = EvaluateEquation(eq[k], grid.X[j], y.Rows[j].data());
      y.Rows[j + 1][k] = StoreDouble(f * h + y.Rows[j][k], kEulerCauchy);
    }
  for (int j = 1; j <= N; ++j)
    for (int k = 1; k <= n; ++k) {
      int iterations = 0;
      Extended d;
      do {
        const double previous = y.Rows[j + 1][k];
        // Row j is already final, so f1 repeats while f2 follows the newest estimate. In row j +
        // 1, components below k are corrected and those above k still predicted.
        Extended f1 = EvaluateEquation(eq[k], grid.X[j], y.Rows[j].data());
        Extended f2 = EvaluateEquation(eq[k], grid.X[j + 1], y.Rows[j + 1].data());
        y.Rows[j + 1][k] = StoreDouble((h * (f1 + f2)) / 2 + y.Rows[j][k], kEulerCauchy);
        d = std::fabs(static_cast<Extended>(y.Rows[j + 1][k]) - previous);
        // Convergence on the 10000th correction still counts; the stop needs d to miss the
        // tolerance after it.
        if (++iterations >= kMaxCorrections && !(d <= tolerance)) StopWith(Exit::NoConvergence);
      } while (!(d <= tolerance));
    }
}

}  // namespace reference
