// Both integrators against the same methods run on the plain sequential
// evaluator (tests/support): random systems and named ones, every value of
// the table bit for bit, and the same stop where one comes, including which
// of two failing equations of one stage stops the run.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formula/compile.h"
#include "formula/evaluate.h"
#include "integrators/euler_cauchy.h"
#include "integrators/runge_kutta.h"
#include "problem/derived.h"
#include "support/random_formulas.h"
#include "support/reference_integrators.h"
#include "support/stopper.h"
#include "support/extended_literal.h"
#include "support/grid_problem.h"

namespace {

constexpr int kDivisionStop = 1001;
constexpr int kInvalidStop = 1002;

struct StopKinds {
  StopKinds() {
    SetArithmeticStopHook([](ArithmeticStop s) {
      throw Stopped{s == ArithmeticStop::DivisionByZero ? kDivisionStop : kInvalidStop};
    });
  }
  ~StopKinds() { SetArithmeticStopHook(nullptr); }
};


struct Case {
  std::vector<std::string> lines;
  std::vector<double> y0;
  Extended nb, step;
  int T;
  Extended tolerance;
};

// Runs `integrate` and `expected` on two copies of the problem; the status
// and every table entry must agree.
template <typename A, typename B>
int ExpectSameRun(const Case& c, A&& integrate, B&& expected, const char* method) {
  Problem got = MakeGridProblem(c.lines, c.y0, c.step, c.T, c.tolerance, c.nb);
  Problem want = MakeGridProblem(c.lines, c.y0, c.step, c.T, c.tolerance, c.nb);
  const int wantStatus = StatusOf([&] { expected(want); });
  const int gotStatus = StatusOf([&] { integrate(got); });
  std::string system;
  for (const std::string& l : c.lines) system.append(l).append(" | ");
  EXPECT_EQ(gotStatus, wantStatus) << method << ": " << system;
  for (int j = 1; j <= c.T; ++j)
    for (int k = 1; k <= static_cast<int>(c.lines.size()); ++k)
      if (std::memcmp(&got.Table->Rows[j][k], &want.Table->Rows[j][k], sizeof(double)) != 0) {
        ADD_FAILURE() << method << ": " << system << " row " << j << " column " << k << ": "
                      << got.Table->Rows[j][k] << " against " << want.Table->Rows[j][k];
        return wantStatus;
      }
  return wantStatus;
}

// The number of the two runs that ended without a stop.
int ExpectSameRuns(const Case& c) {
  const int a = ExpectSameRun(c, IntegrateRungeKutta, reference::IntegrateRungeKutta, "Runge-Kutta");
  const int b = ExpectSameRun(c, IntegrateEulerCauchy, reference::IntegrateEulerCauchy, "Euler-Cauchy");
  return (a == -1) + (b == -1);
}

TEST(IntegratorsReference, NamedSystems) {
  RunCapture run;
  StopKinds kinds;
  const double huge = 1.7e308;
  const Case cases[] = {
      // The ring benchmark, shortened.
      {{"sin(y2-y1)+0.3*exp(0-y3^2)-0.1*y1^3+0.05*cos(x)", "sin(y3-y2)+0.3*exp(0-y1^2)-0.1*y2^3+0.10*cos(x)",
        "sin(y1-y3)+0.3*exp(0-y2^2)-0.1*y3^3+0.15*cos(x)"},
       {-0.4, 0.1, 0.5}, 0, 0.01_x, 60, 1e-10_x},
      // Two equations fail in the first stage: the first one's store
      // overflows (205) before the second divides by zero (16).
      {{"y1", "1/x"}, {huge, 1}, 0, 2, 8, 1e-4_x},
      // The other way round: the division comes first.
      {{"1/x", "y1"}, {1, huge}, 0, 2, 8, 1e-4_x},
      // An invalid operation after a division by zero in the same stage.
      {{"y2/x", "lgn(x)"}, {1, 1}, 0, Extended(0.5), 8, 1e-4_x},
      // A stop only in a later stage or at the corrector's second point.
      {{"lgn(1-x)", "sqt(0.5-x)*y1"}, {1, 1}, 0, 0.2_x, 8, 1e-4_x},
      // Terms of x alone shared between equations, and x^2 on both sides of 0.
      {{"cos(x)*y2+x^2", "0-cos(x)*y1+x^3", "cos(x)+x^2"}, {1, 0, 0}, -1, 0.05_x, 41, 1e-8_x},
      // A corrector that does not settle: alternation for y' = -40 y.
      {{"0-40*y1"}, {1}, 0, 0.05_x, 10, 1e-12_x},
      // Overflow growing in the iteration.
      {{"y1^3"}, {2}, 0, Extended(0.5), 30, 1e-4_x},
  };
  for (const Case& c : cases) ExpectSameRuns(c);
}

TEST(IntegratorsReference, RandomSystems) {
  RunCapture run;
  StopKinds kinds;
  std::mt19937_64 rng(7441226);
  int completed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Case c;
    const int n = 1 + static_cast<int>(rng() % 5);
    for (int k = 0; k < n; ++k) {
      CompiledEquation eq;
      c.lines.push_back(random_formulas::Line(rng, n, eq));
      c.y0.push_back(rng() % 4 == 0 ? random_formulas::Value(rng) : static_cast<double>(rng() % 200) / 100 - 1);
    }
    c.nb = rng() % 3 == 0 ? 0 : static_cast<Extended>(rng() % 400) / 100 - 2;
    c.step = static_cast<Extended>(1 + rng() % 100) / 1000;
    c.T = 4 + static_cast<int>(rng() % 30);
    c.tolerance = rng() % 2 ? 1e-4_x : 1e-9_x;
    completed += ExpectSameRuns(c);
  }
  // Runs that end without a stop compare whole tables; runs that stop compare
  // the stop. Both must be common.
  EXPECT_GT(completed, 200);
  EXPECT_LT(completed, 700);
}

}  // namespace
