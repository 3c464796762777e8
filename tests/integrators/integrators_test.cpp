#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula/compile.h"
#include "integrators/euler_cauchy.h"
#include "integrators/runge_kutta.h"
#include "problem/derived.h"
#include "support/stopper.h"
#include "support/extended_literal.h"
#include "support/grid_problem.h"

namespace {


double Y(const Problem& p, int j, int k) { return p.Table->Rows[j][k]; }

TEST(RungeKutta, FirstStepOfExponentialGrowth) {
  RunCapture run;
  Problem p = MakeGridProblem({"y1"}, {1.0}, 0.1_x, 4);
  IntegrateRungeKutta(p);
  // 1 + h + h^2/2 + h^3/6 + h^4/24 with h = 0.1
  EXPECT_NEAR(Y(p, 2, 1), 1.1051708333333, 1e-10);
  EXPECT_NEAR(Y(p, 4, 1), std::pow(1.1051708333333, 3), 1e-9);
  // T = 4 makes exactly three steps and fills rows 2..4 only.
  EXPECT_EQ(Y(p, 5, 1), 0.0);
}

TEST(RungeKutta, ExactForCubicRightHandSides) {
  // y' = x^3 has y = x^4/4; Simpson's rule (K2 = K3) is exact for cubics, and
  // with h = 0.5 every grid point and operand is exact.
  RunCapture run;
  Problem p = MakeGridProblem({"x*x*x", "x"}, {0.0, 1.0}, Extended(0.5), 5);
  IntegrateRungeKutta(p);
  for (int j = 1; j <= 5; ++j) {
    double x = 0.5 * (j - 1);
    EXPECT_EQ(Y(p, j, 1), x * x * x * x / 4) << j;
    EXPECT_EQ(Y(p, j, 2), 1.0 + x * x / 2) << j;
  }
}

TEST(RungeKutta, ElevenEquationsAllInUse) {
  RunCapture run;
  std::vector<std::string> lines;
  std::vector<double> y0;
  for (int k = 1; k <= 11; ++k) {
    const std::string index = std::to_string(k);
    lines.push_back(std::string("-").append(index).append("*y").append(index));
    y0.push_back(1.0);
  }
  Problem p = MakeGridProblem(lines, y0, 0.01_x, 101);
  IntegrateRungeKutta(p);
  for (int k = 1; k <= 11; ++k) EXPECT_NEAR(Y(p, 101, k), std::exp(-1.0 * k), 1e-7 * k) << k;
}

TEST(RungeKutta, OrderOfEquationsDoesNotMatter) {
  RunCapture run;
  Problem a = MakeGridProblem({"y2", "-y1"}, {1.0, 0.0}, 0.0628_x, 101);
  Problem b = MakeGridProblem({"-y2", "y1"}, {0.0, 1.0}, 0.0628_x, 101);
  IntegrateRungeKutta(a);
  IntegrateRungeKutta(b);
  for (int j = 1; j <= 101; ++j) {
    EXPECT_EQ(Y(a, j, 1), Y(b, j, 2)) << j;
    EXPECT_EQ(Y(a, j, 2), Y(b, j, 1)) << j;
  }
  EXPECT_NEAR(Y(a, 101, 1), std::cos(6.28), 1e-6);
}

TEST(RungeKutta, KeyDuringTheFirstStepStopsAfterIt) {
  RunCapture run;
  Problem p = MakeGridProblem({"y1"}, {1.0}, 0.1_x, 10);
  KeyboardSimulateForTest([] { return true; });
  EXPECT_EQ(StatusOf([&] { IntegrateRungeKutta(p); }), 8);
  EXPECT_NEAR(Y(p, 2, 1), 1.1051708333, 1e-9);  // the step was completed and stored
  EXPECT_EQ(Y(p, 3, 1), 0.0);
}

TEST(RungeKutta, DivisionByZeroMidRun) {
  RunCapture run(false);
  Problem p = MakeGridProblem({"1/(x-1)"}, {0.0}, Extended(0.25), 10);
  EXPECT_EQ(StatusOf([&] { IntegrateRungeKutta(p); }), 16);
  std::string text = run.Text();
  EXPECT_NE(text.find("\r\n\x1b[92m\aДеление на ноль!\r\nИзмените уравнения и/или границы интервала.\r\n"),
            std::string::npos);
}

TEST(EulerCauchy, IteratesOfExponentialGrowth) {
  RunCapture run;
  Problem p = MakeGridProblem({"y1"}, {1.0}, 0.1_x, 58);
  IntegrateEulerCauchy(p);
  EXPECT_NEAR(Y(p, 2, 1), 1.1052625, 1e-10);
  EXPECT_NEAR(Y(p, 3, 1), 1.2216044703125, 1e-10);
}

// A key already waiting stops the run at the first poll, at the start of the
// prediction pass: the progress line shows 0 and the abort message follows.
TEST(EulerCauchy, KeyWaitingStopsThePredictionAtOnce) {
  RunCapture run;
  Problem p = MakeGridProblem({"y1"}, {1.0}, 0.1_x, 58);
  KeyboardSimulateForTest([] { return true; });
  EXPECT_EQ(StatusOf([&] { IntegrateEulerCauchy(p); }), 8);
  EXPECT_EQ(run.Text(),
            "В данной задаче 100 процентов соответствует количеству точек!\n"
            "Задача решена в процентах на   0\nЗадача прервана по желанию пользователя!\n");
}

// A slow term: a power of a base near -1 to 65535 takes 65,534 products. The
// base depends on x and y1, so the power is computed anew at every evaluation
// (a term that cannot change is computed once for the run); times 0 it adds
// nothing.
const std::string kSlowTerm = "0*((((x-y1)-1)-x+y1)^65535)";

// Rows that the integrator has not reached keep this value.
constexpr double kUntouched = 12345.0;

// The keyboard is asked again inside a long pass: a key that comes while
// the prediction pass still runs (here at the second question) stops it
// there, with the last rows not yet predicted.
TEST(EulerCauchy, KeyDuringALongPredictionStopsIt) {
  RunCapture run;
  Problem p = MakeGridProblem({"y1+" + kSlowTerm}, {1.0}, 0.001_x, 744);
  for (int j = 2; j <= 744; ++j) p.Table->Rows[j][1] = kUntouched;
  int asked = 0;
  KeyboardSimulateForTest([&] { return ++asked >= 2; });
  EXPECT_EQ(StatusOf([&] { IntegrateEulerCauchy(p); }), 8);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Y(p, 744, 1), kUntouched) << "the prediction pass went on to its end";
  EXPECT_NE(Y(p, 2, 1), kUntouched) << "the pass had begun";
  EXPECT_EQ(run.Text(), "Задача решена в процентах на   0\nЗадача прервана по желанию пользователя!\n");
}

// A correction that never settles (h * lambda / 2 = -1) with a slow formula
// takes its 10,000 iterations before status 9; a key during them stops the
// run with status 8 instead. Three points: the prediction pass is over long
// before the poll's interval, so the second question comes inside the first
// correction.
TEST(EulerCauchy, KeyDuringANonConvergingCorrectionStopsIt) {
  RunCapture run;
  const std::string line = "-16*y1+0*((((x-y1)-1)-x+y1)^999)";
  Problem unattended = MakeGridProblem({line}, {1.0}, Extended(0.125), 3);
  EXPECT_EQ(StatusOf([&] { IntegrateEulerCauchy(unattended); }), 9);

  Problem p = MakeGridProblem({line}, {1.0}, Extended(0.125), 3);
  for (int j = 2; j <= 3; ++j) p.Table->Rows[j][1] = kUntouched;
  int asked = 0;
  KeyboardSimulateForTest([&] { return ++asked >= 2; });
  EXPECT_EQ(StatusOf([&] { IntegrateEulerCauchy(p); }), 8);
  EXPECT_EQ(asked, 2);
  EXPECT_NE(Y(p, 3, 1), kUntouched) << "the prediction pass was over";
}

TEST(EulerCauchy, EquationOrderChangesCoupledResults) {
  RunCapture run;
  Problem a = MakeGridProblem({"y2", "-y1"}, {1.0, 0.0}, 0.0628_x, 101);
  Problem b = MakeGridProblem({"-y2", "y1"}, {0.0, 1.0}, 0.0628_x, 101);
  IntegrateEulerCauchy(a);
  IntegrateEulerCauchy(b);
  // Same system, components corrected in the other order (Gauss-Seidel):
  // the trajectories part visibly, while both still follow cos x roughly.
  EXPECT_GT(std::fabs(Y(a, 101, 1) - Y(b, 101, 2)), 1e-2);
  EXPECT_NEAR(Y(a, 101, 1), std::cos(6.28), 0.2);
  EXPECT_NEAR(Y(b, 101, 2), std::cos(6.28), 0.2);
}

TEST(EulerCauchy, SmallestGridShowsItsStepCount) {
  RunCapture run;
  Problem p = MakeGridProblem({"y1"}, {1.0}, 0.01_x, 58);
  IntegrateEulerCauchy(p);
  EXPECT_EQ(run.Text(),
            "В данной задаче 100 процентов соответствует количеству точек!\n"
            "Задача решена в процентах на  57");
}

TEST(EulerCauchy, AlternatingCorrectionStopsWithStatus9) {
  // h * lambda / 2 = -1 exactly: the iterate flips sign for ever.
  RunCapture run(false);
  Problem p = MakeGridProblem({"-16*y1"}, {1.0}, Extended(0.125), 58);
  EXPECT_EQ(StatusOf([&] { IntegrateEulerCauchy(p); }), 9);
  std::string text = run.Text();
  EXPECT_NE(text.find("\x1b[92m\aИтерации корректора не сходятся!\r\n"
                      "Измените уравнения и/или границы интервала.\r\n\x1b[91mНажмите"),
            std::string::npos)
      << text;
}

TEST(EulerCauchy, DivergingCorrectionOverflows) {
  // |h * lambda / 2| > 1 grows until a value no longer fits a double.
  RunCapture run;
  Problem p = MakeGridProblem({"-40*y1"}, {1.0}, Extended(0.125), 58);
  EXPECT_EQ(StatusOf([&] { IntegrateEulerCauchy(p); }), 205);
}

}  // namespace
