// The example problems: they load, their formulas mean what their README says,
// and their solutions fit the 640x480 plot.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "formula/evaluate.h"
#include "integrators/runge_kutta.h"
#include "platform/real48.h"
#include "problem/problem.h"
#include "problem/problem_files.h"
#include "support/stopper.h"
#include "platform/precision.h"

namespace {

using Rhs = std::function<double(double x, const double* y)>;

// rhs[k - 1] belongs to equation k of the .rhs file, since the vector counts from zero and the
// equations from one.
struct Example {
  const char* name;
  int equations;
  std::vector<Rhs> rhs;  // the intended right-hand sides, y indexed 1..11
};

double Sqr(double v) { return v * v; }

// The ends of the chain differ from the middle: equation 1 has 1 + sin(x) where a left neighbour
// would stand, and equation 11 has no right neighbour, so neither reads y[0] or y[12]. k is
// captured by value because the lambdas outlive the loop.
std::vector<Rhs> ChainRhs() {
  std::vector<Rhs> rhs;
  rhs.push_back([](double x, const double* y) {
    return (1 + std::sin(x) - 2 * y[1] + y[2]) * 1.5 - 0.02 * Sqr(y[1]);
  });
  for (int k = 2; k <= 10; ++k)
    rhs.push_back([k](double, const double* y) {
      return (y[k - 1] - 2 * y[k] + y[k + 1]) * 1.5 - 0.02 * Sqr(y[k]);
    });
  rhs.push_back([](double, const double* y) { return (y[10] - 2 * y[11]) * 1.5 - 0.02 * Sqr(y[11]); });
  return rhs;
}

const std::vector<Example>& Examples() {
  // chain11 must stay last, because the load test picks it with back().
  static const std::vector<Example> examples = {
      {"osc", 2,
       {[](double, const double* y) { return y[2]; }, [](double, const double* y) { return -y[1]; }}},
      {"growth", 2,
       {[](double, const double* y) { return 0.5 * y[1]; },
        [](double, const double* y) { return 0.5 * y[2] * (1 - y[2] / 20); }}},
      {"lotka", 2,
       {[](double, const double* y) { return y[1] * (1 - 0.5 * y[2]); },
        [](double, const double* y) { return y[2] * (0.25 * y[1] - 0.75); }}},
      {"vdpol", 2,
       {[](double, const double* y) { return y[2]; },
        [](double, const double* y) { return (1 - Sqr(y[1])) * y[2] - y[1]; }}},
      {"pendulum", 2,
       {[](double, const double* y) { return y[2]; },
        [](double, const double* y) { return -std::sin(y[1]) - 0.1 * y[2]; }}},
      {"chain11", 11, ChainRhs()},
  };
  return examples;
}

std::string ExamplePath(const std::string& file) { return std::string(SOURCE_DIR) + "/examples/" + file; }

// Binary mode brings CR and Ctrl-Z through unchanged. A file that cannot be opened yields an empty
// string, which the callers test for.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stop inside LoadProblem comes back as a status; -1 means the load returned normally. The
// captured text goes into the failure message.
void LoadExample(Problem& problem, const Example& example, unsigned lowerT) {
  RunCapture capture(true);
  int status = StatusOf([&] {
    LoadProblem(problem, ExamplePath(std::string(example.name) + ".rhs"),
                ExamplePath(std::string(example.name) + ".ivp"), lowerT);
  });
  ASSERT_EQ(status, -1) << example.name << ": " << capture.Text();
}

TEST(Examples, FilesAreWrittenAsTheUsageScreenAsks) {
  for (const auto& e : Examples()) {
    EXPECT_LE(std::string(e.name).size(), 8u) << e.name;
    std::string rhs = ReadBytes(ExamplePath(std::string(e.name) + ".rhs"));
    // back() below needs at least one byte, so an empty or missing file ends the test here.
    ASSERT_FALSE(rhs.empty()) << e.name;
    EXPECT_EQ(rhs.back(), '\x1a') << e.name << ": the equations file ends with Ctrl-Z";
    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < rhs.size(); ++i) {
      if (rhs[i] != '\n') continue;
      ++lineEnds;
      EXPECT_TRUE(i > 0 && rhs[i - 1] == '\r') << e.name << ": CR LF line ends";
    }
    EXPECT_EQ(lineEnds, static_cast<std::size_t>(e.equations)) << e.name;
    EXPECT_FALSE(ReadBytes(ExamplePath(std::string(e.name) + ".ivp")).empty()) << e.name;
  }
}

TEST(Examples, LoadInBothProgramsWithTheirOwnGrid) {
  for (const auto& e : Examples()) {
    for (unsigned lowerT : {4u, 58u}) {
      Problem problem;
      LoadExample(problem, e, lowerT);
      EXPECT_EQ(problem.EquationCount, e.equations) << e.name;
      // Both lower bounds, 4 and 58, are under 101, so a count raised to its bound would fail
      // here.
      EXPECT_GE(problem.Cond.T, 101) << e.name << ": the grid is not clamped";
      EXPECT_EQ(problem.Cond.K, 4) << e.name;
    }
  }
  Problem chain;
  LoadExample(chain, Examples().back(), 4);
  EXPECT_EQ(chain.Cond.T, 744);
  for (int k = 1; k <= 11; ++k) {
    EXPECT_GE(chain.EquationLines[k].size(), 35u) << k;
    EXPECT_LE(chain.EquationLines[k].size(), 45u) << k;
  }
}

TEST(Examples, FormulasMeanWhatTheySay) {
  for (const auto& e : Examples()) {
    Problem problem;
    LoadExample(problem, e, 4);
    ASSERT_EQ(static_cast<int>(e.rhs.size()), e.equations);
    // A few points with distinct, non-round values in every slot.
    for (int p = 0; p < 5; ++p) {
      double x = 0.37 + 1.3 * p;
      double y[MaxEquations + 1] = {};
      // Slots are filled up to MaxEquations even for the examples with two equations. At p = 1 the
      // first three hold 0.34, 0.48 and 1.13, so a wrong index in a formula gives a different
      // result.
      for (int m = 1; m <= MaxEquations; ++m) y[m] = 0.2 + 0.31 * m - 0.17 * p * (m % 3);
      for (int k = 1; k <= e.equations; ++k) {
        double got = EvaluateEquation(problem.Equations[k], ToReal48(x, "test"), y);
        // x goes through the same Real48 rounding on both sides. A Real48 keeps 40 significant
        // bits, so that rounding alone could come close to the 1e-12 tolerance.
        double want = e.rhs[k - 1](static_cast<double>(Widen(ToReal48(x, "test"))), y);
        EXPECT_NEAR(got, want, 1e-12 * std::max(1.0, std::fabs(want)))
            << e.name << " equation " << k << " \"" << problem.EquationLines[k] << "\" at point " << p;
      }
    }
  }
}

TEST(Examples, SolutionsFitTheScreenAndMissTheLegend) {
  constexpr int kMaxX = 639, kMaxY = 479, kCentreY = 239;
  for (const auto& e : Examples()) {
    Problem problem;
    LoadExample(problem, e, 4);
    {
      RunCapture capture(true);  // the progress line
      ASSERT_EQ(StatusOf([&] { IntegrateRungeKutta(problem); }), -1) << e.name;
    }
    const Conditions& c = problem.Cond;
    // Legend rows are 9 pixels apart: two equations end at 1 + 9 + 8 = 18, eleven at 1 + 90 + 8 =
    // 99.
    const int legendBottom = 1 + (problem.EquationCount - 1) * 9 + 8;
    // Misses are counted and checked once per example, so a bad scale gives one failure rather
    // than thousands.
    int offScreen = 0, inLegend = 0;
    for (int j = 1; j <= c.T; ++j) {
      Extended px = Fabs(Widen(problem.XGrid->X[j]) - Widen(c.NB)) * c.EX;
      for (int i = 1; i <= problem.EquationCount; ++i) {
        Extended y = problem.Table->Rows[j][i];
        Extended d = Fabs(y - c.Y) * c.EY;
        // Screen rows grow downwards, so values above c.Y move up from the centre: with EY = 40, a
        // value 2 above c.Y lands on row 239 - 80 = 159.
        Extended py = y >= c.Y ? kCentreY - d : kCentreY + d;
        if (px > kMaxX || py < 0 || py > kMaxY) ++offScreen;
        if (px >= kMaxX - 100 && py <= legendBottom) ++inLegend;
      }
    }
    EXPECT_EQ(offScreen, 0) << e.name;
    EXPECT_EQ(inLegend, 0) << e.name;
    // The curves use the screen: the last point lies in the right half.
    EXPECT_GT(Fabs(Widen(problem.XGrid->X[c.T]) - Widen(c.NB)) * c.EX, 300) << e.name;
  }
}

}  // namespace
