// The evaluation engine against the plain sequential evaluator kept in
// tests/support: random lines of the whole language at random points, the
// same bits of every value (the sign of zero included) and the same stop.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>

#include "formula/compile.h"
#include "formula/evaluate.h"
#include "support/random_formulas.h"
#include "support/reference_evaluator.h"
#include "support/stopper.h"

namespace {

// A stop of the arithmetic guards as its own status, so that a division by
// zero and an invalid operation (both 16 to the programs) tell apart.
constexpr int kDivisionStop = 1001;
constexpr int kInvalidStop = 1002;

struct Outcome {
  std::uint64_t bits = 0;
  int status = -1;
  bool operator==(const Outcome&) const = default;
};

template <typename F>
Outcome Evaluate(F&& evaluate) {
  Outcome out;
  out.status = StatusOf([&] { out.bits = std::bit_cast<std::uint64_t>(evaluate()); });
  return out;
}

struct StopKinds {
  StopKinds() {
    SetArithmeticStopHook([](ArithmeticStop s) {
      throw Stopped{s == ArithmeticStop::DivisionByZero ? kDivisionStop : kInvalidStop};
    });
  }
  ~StopKinds() { SetArithmeticStopHook(nullptr); }
};

TEST(EngineReference, RandomLinesAtRandomPoints) {
  RunCapture run;
  StopKinds kinds;
  std::mt19937_64 rng(20261226);
  int stops = 0, values = 0;
  for (int lineNumber = 0; lineNumber < 6000; ++lineNumber) {
    const int n = 1 + static_cast<int>(rng() % 4);
    CompiledEquation eq;
    const std::string line = random_formulas::Line(rng, n, eq);
    for (int point = 0; point < 12; ++point) {
      const Real48 x = ToReal48(random_formulas::Abscissa(rng), "test");
      double y[12];
      for (double& v : y) v = random_formulas::Value(rng);
      const Outcome expected = Evaluate([&] { return reference::EvaluateEquation(eq, x, y); });
      const Outcome got = Evaluate([&] { return EvaluateEquation(eq, x, y); });
      ASSERT_EQ(got, expected) << '"' << line << "\" x=" << static_cast<double>(Widen(x)) << " y1=" << y[1]
                               << " y2=" << y[2] << " y3=" << y[3] << " y4=" << y[4];
      (expected.status == -1 ? values : stops)++;
    }
  }
  // Both outcomes must be well represented, or the comparison says little.
  std::printf("%d values, %d stops\n", values, stops);
  EXPECT_GT(values, 20000);
  EXPECT_GT(stops, 5000);
}

}  // namespace
