// The evaluation engine against the plain sequential evaluator kept in
// tests/support: random lines of the whole language at random points, the
// same bits of every value (the sign of zero included) and the same stop.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <limits>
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
#include "platform/precision.h"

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
    Extended x = random_formulas::Abscissa(rng);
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

// One equation per engine, as the corrector keeps them, along a walk where
// mostly one input changes from one call to the next: the engine then runs
// only the operations that depend on that input. Lines with repeated
// subexpressions (one operation shared inside the equation, read through
// several paths) and lines that stop only through one of their inputs join
// the random ones. Every value has the reference's bits, and the engine
// declines wherever the reference stops, also in a call after a declined
// one.
// Operands that are not finite (the programs never store one, but the engine
// must not lean on that): a negation or an absolute value of one, which
// involves no rounding, declines as every other operation does, in both
// kinds of engine, also when that input alone changed since the last call.
TEST(EngineReference, NegationsAndAbsoluteValuesOfNonFiniteOperandsDecline) {
  RunCapture run;
  StopKinds kinds;
  const char* lines[] = {"0-y1", "abs(y1)", "0-y1+y2", "abs(y1)*y2", "sin(0-y1)", "y2-abs(y1)"};
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  auto single = std::make_unique<EquationEngine>();
  auto system = std::make_unique<Engine>();
  for (const char* text : lines) {
    CompiledEquation eq[2];
    ASSERT_FALSE(TryCompileEquation(text, eq[1])) << text;
    BuildEngine(*single, eq, 1);
    BuildEngine(*system, eq, 1);
    for (const double v : bad) {
      double y[12] = {0, 0.5, 0.25};
      double out[2];
      // A finite point first, then the same with y1 alone changed.
      ASSERT_TRUE(TryEvaluate(*single, 0.0, y, out)) << text;
      ASSERT_TRUE(TryEvaluate(*system, 0.0, y, out)) << text;
      y[1] = v;
      const Outcome expected = Evaluate([&] { return reference::EvaluateEquation(eq[1], ToReal48(0, "test"), y); });
      EXPECT_NE(expected.status, -1) << text << " at " << v;
      EXPECT_FALSE(TryEvaluate(*single, 0.0, y, out)) << text << " at " << v << ": " << out[1];
      EXPECT_FALSE(TryEvaluate(*system, 0.0, y, out)) << text << " at " << v << ": " << out[1];
    }
  }
}

TEST(EngineReference, OneEquationEnginesWhereOneInputChanges) {
  RunCapture run;
  StopKinds kinds;
  std::mt19937_64 rng(5262026);
  const char* fixed[] = {
      "sqt(y1)*y2+sqt(y1)-sqt(y1)*y3",      // a shared root, stopping through y1 alone
      "lgn(y2)+sin(y1)*cos(x)-lgn(y2)/y3",  // a stop in a node only y2 reaches
      "1/(y2-y3)+y1^2-(y2-y3)",             // a division by zero through y2 or y3
      "exp(y3)*exp(y3)+y1^3-y2^3",          // an overflow only y3 reaches
      "(y1-y2)*(y1-y2)-(y1-y2)^2+x*y3",     // equal operations through two inputs
      "sin(x)*(y1+y2)+sin(x)/(y1+y2)+y3",   // a shared x part beside a shared y part
      "0-y2^2+0-y2^2*y1+abs(y3)-abs(y3)",   // negations and absolute values, reused
  };
  int answered = 0, stopped = 0, declinedWithoutStop = 0, afterDecline = 0;
  auto engine = std::make_unique<EquationEngine>();
  for (int line = 0; line < 1400; ++line) {
    constexpr int n = 3;
    CompiledEquation eq[2];
    std::string text;
    if (line < static_cast<int>(std::size(fixed))) {
      text = fixed[line];
      ASSERT_FALSE(TryCompileEquation(text, eq[1])) << text;
    } else if (line % 3 == 0) {
      // A random term written twice: its operations are one.
      CompiledEquation part;
      const std::string term = random_formulas::Line(rng, n, part);
      text = "(" + term + ")*y1-(" + term + ")";
      if (text.size() > 80 || TryCompileEquation(text, eq[1])) text = random_formulas::Line(rng, n, eq[1]);
    } else {
      text = random_formulas::Line(rng, n, eq[1]);
    }
    BuildEngine(*engine, eq, 1);
    Extended x = random_formulas::Abscissa(rng);
    double y[12];
    for (double& v : y) v = random_formulas::Value(rng);
    bool declined = false;
    for (int point = 0; point < 40; ++point) {
      switch (rng() % 10) {
        case 0: x = random_formulas::Abscissa(rng); break;
        case 1: break;  // the same point again
        case 2:
          for (int k = 1; k <= n; ++k)
            if (rng() % 2) y[k] = random_formulas::Value(rng);
          break;
        case 3: y[1 + rng() % n] *= -1; break;
        case 4:
        case 5: {
          // A small move, as a corrector iterate makes.
          double& v = y[1 + rng() % n];
          v = v * (1 + 1e-9 * static_cast<double>(1 + rng() % 9));
          break;
        }
        default: y[1 + rng() % n] = random_formulas::Value(rng); break;
      }
      const Real48 x48 = ToReal48(x, "test");
      const Outcome expected = Evaluate([&] { return reference::EvaluateEquation(eq[1], x48, y); });
      double out[2];
      const bool done = TryEvaluate(*engine, static_cast<double>(Widen(x48)), y, out);
      if (declined && done) ++afterDecline;
      declined = !done;
      if (expected.status != -1) {
        ASSERT_FALSE(done) << text << " point " << point;
        ++stopped;
        continue;
      }
      if (!done) {
        ++declinedWithoutStop;
        continue;
      }
      ++answered;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out[1]), expected.bits) << text << " point " << point << ": " << out[1];
    }
  }
  std::printf("%d answered, %d stopped, %d declined without a stop, %d answered after a decline\n", answered,
              stopped, declinedWithoutStop, afterDecline);
  EXPECT_GT(answered, 20000);
  EXPECT_GT(stopped, 3000);
  EXPECT_GT(afterDecline, 1000);
  EXPECT_LT(declinedWithoutStop, answered / 50);
}

}  // namespace
