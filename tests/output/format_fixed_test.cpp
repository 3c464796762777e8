// FormatFixed: 18 significant digits first, then the last decimal with
// halves away from zero, the sign from the sign bit, the scientific form from
// 10^36, and padding that never cuts.
#include "output/format_fixed.h"
#include "support/extended_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Case {
  Extended value;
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
      {Extended(1.0) / Extended(3.0), 0, 18, "0.333333333333333333"},
      {0.1_x, 0, 18, "0.100000000000000000"},
      // From 10^36 on: 26 characters, sign or blank first.
      {1e36, 10, 3, " 1.00000000000000004E+0036"},
      {-1e36, 30, 2, "    -1.00000000000000004E+0036"},
      {DBL_MAX, 0, 0, " 1.79769313486231571E+0308"},
      {ExtendedMax(), 0, 0, " 1.18973149535723177E+4932"},
      // An extended value just below 10^36 reaches it in 18 digits.
      {NextToward(1e36_x, 0), 0, 2, " 1.00000000000000000E+0036"},
      {9.99999999999999e35, 0, 0, "999999999999999009000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.text)
        << "value " << static_cast<double>(c.value) << ", width " << c.width << ", decimals " << c.decimals;
  }
}

// The same steps done plainly, one character at a time, from printf's exact
// 18 digits: a second reading to hold the digit placement against.
std::string PlainFixed(Extended value, int width, int decimals) {
  char buf[64];
#if EXTENDED_IS_X87
  std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(value));
#else
  // The exact digits printf's "%.17Le" gives (held to printf on x86-64).
  if (value == 0) {
    std::snprintf(buf, sizeof buf, "0.00000000000000000e+00");
  } else {
    const ExtendedDigits d = extended_decimal_detail::ExactDigits(EncodingOf(value), 18);
    const std::string s = std::to_string(d.Digits);
    std::snprintf(buf, sizeof buf, "%c.%se%+03d", s[0], s.c_str() + 1, d.Exponent);
  }
#endif
  std::string digits;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  int e = std::atoi(std::strchr(buf, 'e') + 1);
  const int d = std::min(decimals, 18);
  if (value == 0) {
    digits.clear();
    e = 0;
  } else if (e >= 36) {
    char exp[16];
    std::snprintf(exp, sizeof exp, "E+%04d", e);
    std::string t(1, SignBit(value) ? '-' : ' ');
    t.append(1, digits[0]).append(".").append(digits, 1).append(exp);
    return std::string(std::max(0, width - static_cast<int>(t.size())), ' ') + t;
  } else {
    const int k = d + e + 1;
    if (k < 0) {
      digits.clear();
    } else if (k < 18) {
      const bool up = digits[k] >= '5';
      digits.resize(k);
      if (up) {
        int i = k - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i < 0) {
          digits.assign(1, '1');
          ++e;
        } else {
          ++digits[i];
        }
      }
    }
  }
  auto at = [&](int p) {
    int i = e - p;
    return i >= 0 && i < static_cast<int>(digits.size()) ? digits[i] : '0';
  };
  std::string t = SignBit(value) ? "-" : "";
  if (e < 0) t += '0';
  for (int p = e; p >= 0; --p) t += at(p);
  if (d > 0) t += '.';
  for (int p = -1; p >= -d; --p) t += at(p);
  return std::string(std::max(0, width - static_cast<int>(t.size())), ' ') + t;
}

TEST(FormatFixed, MatchesAPlainDigitByDigitLayout) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  int failures = 0;
  for (int n = 0; n < 200000 && failures < 10; ++n) {
    const int exponent = static_cast<int>(rng() % 64) - 26;  // 10^-26 .. 10^37
    double v = mantissa(rng) * std::pow(10.0, exponent);
    // Short values too, where the digits run out before the decimals do.
    if (n % 4 == 0) v = std::round(v * 1024) / 1024;
    if (n % 2) v = -v;
    const int width = static_cast<int>(rng() % 30);
    const int decimals = static_cast<int>(rng() % 22);
    const std::string got = FormatFixed(v, width, decimals);
    const std::string want = PlainFixed(v, width, decimals);
    if (got != want) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << " (" << width << ", " << decimals
                    << "): \"" << got << "\" instead of \"" << want << '"';
    }
  }
}

// The integer path against the digit-by-digit form over the values a table
// holds and those around every rounding decision: halves and their
// neighbours at each decimal, carries out of the first digit (9.995...),
// the last decimal at the 18th digit and beyond it, 10^36 and its
// neighbours, denormals, signed zeros, and random bit patterns of the whole
// range, each with every decimal count 0..20 and narrow and wide fields.
TEST(FormatFixed, IntegerPathMatchesTheDigitByDigitForm) {
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.5, 1e-310, -4.9e-324, DBL_MIN,
                                DBL_MAX, 1e36, 1e35, 9.99999999999999e35, 999999999999999999.0,
                                1e17, 1e18, 1e19, 123456789012345678.0};
  for (int d = 0; d <= 20; ++d) {
    for (double m : {0.5, 1.5, 2.5, 9.5, 99.5, 999.5, 0.05, 9.995, 99999.95, 0.9999999, 4.5, 12345.5}) {
      const double v = m * std::pow(10.0, -d);
      for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1.0)}) {
        values.push_back(w);
        values.push_back(-w);
      }
    }
  }
  for (int e = -30; e <= 37; ++e) {
    const double p = std::pow(10.0, e);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), -p});
  }
  std::mt19937_64 rng(20261226);
  for (int n = 0; n < 150000; ++n) {
    double v;
    if (n % 3 == 0) {
      const std::uint64_t bits = rng();
      std::memcpy(&v, &bits, sizeof v);
      if (!std::isfinite(v)) continue;
    } else {
      // Typical table values: a few units either way, with K decimals.
      v = std::ldexp(static_cast<double>(rng() >> 11), -53 + static_cast<int>(rng() % 40) - 20);
      if (n % 2) v = -v;
    }
    values.push_back(v);
  }
  int failures = 0;
  for (double v : values) {
    for (int decimals = 0; decimals <= 20 && failures < 10; ++decimals) {
      for (int width : {0, decimals + 5, 30}) {
        std::string got = "|";
        std::string want = "|";
        AppendFixed(got, v, width, decimals);
        AppendFixedByDigits(want, v, width, decimals);
        if (got != want) {
          ++failures;
          ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << " (" << width << ", " << decimals
                        << "): \"" << got << "\" instead of \"" << want << '"';
        }
      }
    }
  }
}

TEST(FormatFixed, NonFiniteValuesGiveAMark) {
  const Extended inf = ExtendedInfinity();
  EXPECT_EQ(FormatFixed(inf, 6, 2), "   INF");
  EXPECT_EQ(FormatFixed(-inf, 6, 2), "  -INF");
  EXPECT_EQ(FormatFixed(ExtendedNaN(), 2, 2), "NAN");
}

}  // namespace
