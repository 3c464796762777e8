// The evaluation engine against the plain sequential evaluator kept in
// tests/support: random lines of the whole language at random points, the
// same bits of every value (the sign of zero included) and the same stop.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <memory>
#include <cstdint>
#include <random>
#include <string>

#include "formula/compile.h"
#include "formula/engine.h"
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

// Systems of random lines through the engine, at a walk of points where
// some inputs change from one call to the next and others stay (the engine
// skips what they alone decide), zeros change sign, values come back: every
// value has the reference's bits, and the engine declines wherever any
// equation of the system stops.
TEST(EngineReference, SystemsAlongAWalkOfPoints) {
  RunCapture run;
  StopKinds kinds;
  std::mt19937_64 rng(1226744);
  auto engine = std::make_unique<Engine>();
  int answered = 0, declinedWithoutStop = 0, stopped = 0;
  for (int system = 0; system < 1500; ++system) {
    const int n = 1 + static_cast<int>(rng() % 5);
    CompiledEquation eq[kEngineEquations + 1];
    std::string lines;
    for (int k = 1; k <= n; ++k) lines.append(random_formulas::Line(rng, n, eq[k])).append(" | ");
    // Equal terms in different equations now and then, for the shared
    // operations.
    if (n >= 2 && rng() % 3 == 0) eq[2] = eq[1];
    BuildEngine(*engine, eq, n);
    long double x = random_formulas::Abscissa(rng);
    double y[12];
    for (double& v : y) v = random_formulas::Value(rng);
    for (int point = 0; point < 25; ++point) {
      switch (rng() % 6) {
        case 0: x = random_formulas::Abscissa(rng); break;
        case 1: y[1 + rng() % n] = random_formulas::Value(rng); break;
        case 2: y[1 + rng() % n] = -y[1 + rng() % n]; break;
        case 3: break;  // the same point again
        default:
          for (int k = 1; k <= n; ++k)
            if (rng() % 2) y[k] = random_formulas::Value(rng);
          break;
      }
      const Real48 x48 = ToReal48(x, "test");
      Outcome expected[kEngineEquations + 1];
      bool anyStop = false;
      for (int k = 1; k <= n; ++k) {
        expected[k] = Evaluate([&] { return reference::EvaluateEquation(eq[k], x48, y); });
        anyStop = anyStop || expected[k].status != -1;
      }
      double out[kEngineEquations + 1];
      const bool done = TryEvaluate(*engine, static_cast<double>(Widen(x48)), y, out);
      if (anyStop) {
        ASSERT_FALSE(done) << lines;
        ++stopped;
        continue;
      }
      if (!done) {
        ++declinedWithoutStop;
        continue;
      }
      ++answered;
      for (int k = 1; k <= n; ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k]), expected[k].bits)
            << lines << " equation " << k << " point " << point << ": " << out[k];
    }
  }
  std::printf("%d answered, %d stopped, %d declined without a stop\n", answered, stopped, declinedWithoutStop);
  EXPECT_GT(answered, 10000);
  EXPECT_GT(stopped, 3000);
  // Declining is for rare powers (a base of zero or below to a negative
  // exponent, operands near the end of the Real48 range).
  EXPECT_LT(declinedWithoutStop, answered / 50);
}

}  // namespace
