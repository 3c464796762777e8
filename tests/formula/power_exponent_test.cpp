// A base of zero or below: whether the exponent is integral, and its parity,
// for exponents of every width the working precision holds (not only the
// 40 bits a Real48 operand has), against truncl and fmodl.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "formula/evaluate.h"
#include "support/stopper.h"
#include "support/extended_literal.h"

namespace {

// -1 ^ b: stops with 16 for a fraction, else +-1 by the parity of b.
struct Expected {
  std::optional<double> value;
  int status = -1;
};

Expected Reference(Extended b) {
  if (b != Trunc(b)) return {{}, 16};
  return {Fmod(Fabs(b), 2) != 0 ? -1.0 : 1.0};
}

TEST(PowerExponent, IntegralAndParityMatchTruncAndFmod) {
  RunCapture run;
  std::mt19937_64 rng(12345);
  std::vector<Extended> exponents = {Extended(0.0), -Extended(0.0), 1, -1, 2, 3, Extended(0.5), -Extended(0.5), Extended(1.5), 65535, -65535,
                                        Extended(65534.5), 65536, Extended(0x1p62), Extended(0x1p63), Extended(0x1p64), Extended(0x1p63) + 1,
                                        Extended(0x1p62) + Extended(0.5), 0x1p-16445_x, 0x1p-16382_x, ExtendedMax()};
  for (int e = -3; e <= 70; ++e) {
    for (int k = 0; k < 40; ++k) {
      // A random 64-bit significand, its low bits cleared at random.
      const std::uint64_t bits = (rng() | (std::uint64_t{1} << 63)) & (~std::uint64_t{0} << (rng() % 64));
      const Extended v = Scale(static_cast<Extended>(bits), e - 63);
      exponents.push_back(rng() & 1 ? -v : v);
      exponents.push_back(Trunc(v));
    }
  }
  for (Extended b : exponents) {
    const Expected want = Reference(b);
    std::optional<double> got;
    const int status = StatusOf([&] { got = PowerOfWidened(-1, b); });
    EXPECT_EQ(status, want.status) << static_cast<double>(b);
    if (want.value && got) {
      EXPECT_EQ(*got, *want.value) << static_cast<double>(b);
    }
  }
}

}  // namespace
