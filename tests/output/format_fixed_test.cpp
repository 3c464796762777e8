// FormatFixed: 18 significant digits first, then the last decimal with
// halves away from zero, the sign from the sign bit, the scientific form from
// 10^36, and padding that never cuts.
#include "output/format_fixed.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace {

struct Case {
  long double value;
  int width;
  int decimals;
  const char* text;
};

TEST(FormatFixed, Table) {
  const Case cases[] = {
      // The documented examples.
      {2.5, 8, 0, "       3"},
      {0.125, 6, 2, "  0.13"},
      {123456.5, 4, 1, "123456.5"},
      {-1.5, 1, 0, "-2"},
      {-2.5, 5, 0, "   -3"},
      // Nothing non-zero left: the minus sign stays; it follows the sign bit.
      {-0.0004, 8, 3, "  -0.000"},
      {-1e-300, 8, 3, "  -0.000"},
      {-0.0, 6, 3, "-0.000"},
      {0.0, 8, 3, "   0.000"},
      {0.0, 1, 0, "0"},
      // Halves on the 18 digits: 2.675 is 2.67499999999999982... as a double.
      {0.375, 6, 2, "  0.38"},
      {-0.125, 6, 2, " -0.13"},
      {2.675, 6, 2, "  2.67"},
      // Carries out of the first digit, and k = 0.
      {9.9996, 10, 3, "    10.000"},
      {99.5, 4, 0, " 100"},
      {0.96, 4, 1, " 1.0"},
      {0.0005, 6, 3, " 0.001"},
      {0.0004, 6, 3, " 0.000"},
      {0.00005, 6, 3, " 0.000"},
      {1e-300, 8, 3, "   0.000"},
      {std::numeric_limits<double>::denorm_min(), 8, 3, "   0.000"},
      // 18 digits, not more: the 19th decides by ties to even first
      // (334202248849422.0625 -> ...062, .1875 -> ...188), digits beyond the
      // 18th show 0.
      {334202248849422.0625, 0, 3, "334202248849422.062"},
      {334202248849422.0625, 0, 4, "334202248849422.0620"},
      {334202248849422.1875, 0, 3, "334202248849422.188"},
      {0.1, 0, 18, "0.100000000000000006"},
      {1e20, 5, 2, "100000000000000000000.00"},
      {1e35, 5, 3, "99999999999999996900000000000000000.000"},
      // More than 18 decimals: 18, padded to the width.
      {1.0 / 3.0, 25, 20, "     0.333333333333333315"},
      {1.0 / 3.0, 0, 17, "0.33333333333333332"},
      // Values between doubles keep their own digits.
      {1.0L / 3.0L, 0, 18, "0.333333333333333333"},
      {0.1L, 0, 18, "0.100000000000000000"},
      // From 10^36 on: 26 characters, sign or blank first.
      {1e36, 10, 3, " 1.00000000000000004E+0036"},
      {-1e36, 30, 2, "    -1.00000000000000004E+0036"},
      {DBL_MAX, 0, 0, " 1.79769313486231571E+0308"},
      {LDBL_MAX, 0, 0, " 1.18973149535723177E+4932"},
      // A long double just below 10^36 reaches it in 18 digits.
      {std::nextafter(1e36L, 0.0L), 0, 2, " 1.00000000000000000E+0036"},
      {9.99999999999999e35, 0, 0, "999999999999999009000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.text)
        << "value " << static_cast<double>(c.value) << ", width " << c.width << ", decimals " << c.decimals;
  }
}

TEST(FormatFixed, NonFiniteValuesGiveAMark) {
  const long double inf = std::numeric_limits<long double>::infinity();
  EXPECT_EQ(FormatFixed(inf, 6, 2), "   INF");
  EXPECT_EQ(FormatFixed(-inf, 6, 2), "  -INF");
  EXPECT_EQ(FormatFixed(std::nanl(""), 2, 2), "NAN");
}

}  // namespace
