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

namespace {

// -1 ^ b: stops with 16 for a fraction, else +-1 by the parity of b.
struct Expected {
  std::optional<double> value;
  int status = -1;
};

Expected Reference(long double b) {
  if (b != truncl(b)) return {{}, 16};
  return {fmodl(fabsl(b), 2) != 0 ? -1.0 : 1.0};
}

TEST(PowerExponent, IntegralAndParityMatchTruncAndFmod) {
  RunCapture run;
  std::mt19937_64 rng(12345);
  std::vector<long double> exponents = {0.0L, -0.0L, 1, -1, 2, 3, 0.5L, -0.5L, 1.5L, 65535, -65535,
                                        65534.5L, 65536, 0x1p62L, 0x1p63L, 0x1p64L, 0x1p63L + 1,
                                        0x1p62L + 0.5L, 0x1p-16445L, 0x1p-16382L, LDBL_MAX};
  for (int e = -3; e <= 70; ++e) {
    for (int k = 0; k < 40; ++k) {
      // A random 64-bit significand, its low bits cleared at random.
      const std::uint64_t bits = (rng() | (std::uint64_t{1} << 63)) & (~std::uint64_t{0} << (rng() % 64));
      const long double v = ldexpl(static_cast<long double>(bits), e - 63);
      exponents.push_back(rng() & 1 ? -v : v);
      exponents.push_back(truncl(v));
    }
  }
  for (long double b : exponents) {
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
