// Euler-Cauchy predictor-corrector: explicit Euler steps over the whole grid,
//   y_{j+1} = y_j + h f(x_j, y_j),
// then, point by point, each component corrected by the trapezoidal rule
//   y_{j+1,k} = y_{j,k} + h (f_k(x_j, y_j) + f_k(x_{j+1}, y_{j+1})) / 2
// until two successive values differ by no more than the tolerance. The
// evaluator reads the table live, so component k sees the newest values of
// components 1..k-1 (Gauss-Seidel order).
#include "integrators/euler_cauchy.h"

#include <cmath>

#include "formula/evaluate.h"
#include "platform/precision.h"
#include "integrators/progress.h"
#include "report/stop.h"
#include "report/status.h"

namespace {

constexpr const char* kPlace = "the Euler-Cauchy step";

// A correction that has not settled after this many iterations never will:
// it alternates or creeps by the last digit below the tolerance.
constexpr int kMaxCorrections = 10000;

}  // namespace

void IntegrateEulerCauchy(Problem& problem) {
  const int n = problem.EquationCount;
  const std::uint16_t N = static_cast<std::uint16_t>(problem.Cond.T - 1);
  const Extended h = Widen(problem.Step);
  const Extended tolerance = Widen(problem.Tolerance);
  const CompiledEquation* eq = problem.Equations.data();
  SolutionTable& y = *problem.Table;
  const GridTable& grid = *problem.XGrid;

  ProgressState progress;
  StartProgress(progress, N);
  // Both passes can take long between two corrected points (a slow formula
  // over the whole grid, a correction that needs all its iterations): the
  // keyboard is polled inside them too.
  AbortPoll poll;

  for (int j = 1; j <= N; ++j) {
    for (int k = 1; k <= n; ++k) {
      Extended f = EvaluateEquation(eq[k], grid.X[j], y.Rows[j].data());
      y.Rows[j + 1][k] = StoreDouble(f * h + y.Rows[j][k], kPlace);
      PollUserAbortSometimes(poll);
    }
  }

  for (int j = 1; j <= N; ++j) {
    const auto point = static_cast<std::uint16_t>(j);
    for (int k = 1; k <= n; ++k) {
      int iterations = 0;
      Extended d;
      do {
        double PreviousIterate = y.Rows[j + 1][k];
        Extended f1 = EvaluateEquation(eq[k], grid.X[j], y.Rows[j].data());
        Extended f2 = EvaluateEquation(eq[k], grid.X[j + 1], y.Rows[j + 1].data());
        y.Rows[j + 1][k] = StoreDouble((h * (f1 + f2)) / 2 + y.Rows[j][k], kPlace);
        d = std::fabs(static_cast<Extended>(y.Rows[j + 1][k]) - PreviousIterate);
        if (++iterations >= kMaxCorrections && !(d <= tolerance)) StopWith(Exit::NoConvergence);
        PollUserAbortSometimes(poll);
      } while (!(d <= tolerance));
    }
    PollUserAbort();
    AdvanceProgress(progress, point);
  }
}
