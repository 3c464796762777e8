// The engine computes sums and products in double arithmetic where that is
// exact in the working precision; these are the operands where it is not:
// the working-precision result, rounded to double, differs from the double
// operation (a rounding to 64 bits that lands on a midpoint of doubles).
// Found among random operands as the evaluator rounds them; the engine must
// give the reference's bits on each.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "formula/compile.h"
#include "formula/engine.h"
#include "formula/operand_text.h"
#include "platform/decimal.h"
#include "platform/precision.h"
#include "support/reference_evaluator.h"
#include "support/stopper.h"

namespace {

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct Search {
  const char* line;
  // Operands as the evaluator sees them: 15-digit values, y1 from [a1, b1),
  // y2 from [a2, b2), for products and for sums across exponent gaps (the
  // first gap that can round is 11, when the sum carries into a new binade).
  double a1, b1, a2, b2;
  bool product;
  bool square = false;  // sqr(y1): the product of y1 with itself
};

const Search kSearches[] = {
    {"y1*y2", 1, 10, 1, 10, true},
    {"y1*y2", 1, 10, 100, 1000, true},
    {"y1+y2", 1, 10, 1e-6, 1e-5, false},
    {"y1-y2", 1, 10, 1e-9, 1e-8, false},
    {"y1+y2", 2 - 0x1p-11, 2, 0x1p-11, 0x1p-10, false},
    // y2 with exactly 12 significant bits: 65 bits in all, the first
    // product that can round (a2 < 0 asks for such a factor).
    {"y1*y2", 1, 10, -1, 0, true},
    // Products just below the normal range, which the store rounds above
    // the 53rd bit.
    {"y1*y2", 1e-160, 1e-159, 1e-149, 2.2e-148, true},
    {"sqr(y1)", 1, 10, 1, 10, true, true},
    {"sqr(y1)", 3.2e-155, 1.4e-154, 1, 10, true, true},  // squares just below the normal range
};

TEST(EngineDoubleRounding, SumsAndProductsWhereDoubleArithmeticDiffers) {
  RunCapture run;
  const auto& searches = kSearches;
  std::mt19937_64 rng(642);
  auto engine = std::make_unique<EquationEngine>();
  for (const Search& s : searches) {
    CompiledEquation eq[2];
    CompileEquation(s.line, eq[1]);
    BuildEngine(*engine, eq, 1);
    int found = 0;
    for (int i = 0; i < 400000 && found < 40; ++i) {
      double y[12] = {};
      y[1] = RoundOperand(std::uniform_real_distribution<double>(s.a1, s.b1)(rng));
      y[2] = s.a2 < 0 ? static_cast<double>(2049 + 2 * (rng() % 1023)) / 2048
                      : RoundOperand(std::uniform_real_distribution<double>(s.a2, s.b2)(rng));
      if (s.square) y[2] = y[1];
      if (Bits(RoundOperand(y[1])) != Bits(y[1]) || Bits(RoundOperand(y[2])) != Bits(y[2])) continue;
      const double r = s.line[2] == '-' ? -y[2] : y[2];
      const double working = s.product ? static_cast<double>(static_cast<Extended>(y[1]) * r)
                                       : static_cast<double>(static_cast<Extended>(y[1]) + r);
      const double plain = s.product ? y[1] * r : y[1] + r;
      if (Bits(working) == Bits(plain)) continue;
      ++found;
      const Real48 x = ToReal48(0, "test");
      const double expected = reference::EvaluateEquation(eq[1], x, y);
      double out[2];
      ASSERT_TRUE(TryEvaluate(*engine, 0.0, y, out));
      ASSERT_EQ(Bits(out[1]), Bits(expected)) << s.line << " at y1 = " << y[1] << ", y2 = " << y[2];
      ASSERT_EQ(Bits(out[1]), Bits(working));
    }
    // The search must find such operands, or the test holds nothing.
    EXPECT_GE(found, 10) << s.line << " from " << s.a1 << ", " << s.a2;
  }
}

// The same operands in a whole system: five equations of one kind side by
// side (y1 op y2, y3 op y4, ...), one run of the engine, its results rounded
// four at a time where the processor has the vector path and one by one
// otherwise.
TEST(EngineDoubleRounding, WholeSystemsOnBothPaths) {
  RunCapture run;
  for (const bool vector : {true, false}) {
    const bool inUse = UseVectorRoundingForTesting(vector);
    if (vector && !inUse) continue;
    std::mt19937_64 rng(643);
    auto engine = std::make_unique<Engine>();
    for (const Search& s : kSearches) {
      if (s.square) continue;
      const char op = s.line[2];
      CompiledEquation eq[6];
      for (int k = 1; k <= 5; ++k) {
        const std::string line = "y" + std::to_string(2 * k - 1) + op + "y" + std::to_string(2 * k);
        CompileEquation(line.c_str(), eq[k]);
      }
      BuildEngine(*engine, eq, 5);
      int found = 0;
      for (int i = 0; i < 200000 && found < 40; ++i) {
        double y[12] = {};
        bool differs = false;
        for (int k = 1; k <= 5; ++k) {
          double& a = y[2 * k - 1];
          double& b = y[2 * k];
          a = RoundOperand(std::uniform_real_distribution<double>(s.a1, s.b1)(rng));
          b = s.a2 < 0 ? static_cast<double>(2049 + 2 * (rng() % 1023)) / 2048
                       : RoundOperand(std::uniform_real_distribution<double>(s.a2, s.b2)(rng));
          if (Bits(RoundOperand(b)) != Bits(b)) b = RoundOperand(b);
          const double r = op == '-' ? -b : b;
          const double working = s.product ? static_cast<double>(static_cast<Extended>(a) * r)
                                           : static_cast<double>(static_cast<Extended>(a) + r);
          const double plain = s.product ? a * r : a + r;
          differs = differs || Bits(working) != Bits(plain);
        }
        if (!differs && i % 16 != 0) continue;  // every 16th point checked all the same
        found += differs;
        double out[12];
        ASSERT_TRUE(TryEvaluate(*engine, 0.0, y, out));
        const Real48 x = ToReal48(0, "test");
        for (int k = 1; k <= 5; ++k)
          ASSERT_EQ(Bits(out[k]), Bits(reference::EvaluateEquation(eq[k], x, y)))
              << s.line << " equation " << k << (vector ? " (vector path)" : "");
      }
      EXPECT_GE(found, 10) << s.line << " from " << s.a1 << ", " << s.a2;
    }
  }
  UseVectorRoundingForTesting(true);
}

}  // namespace
