#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "problem/conditions_reader.h"

namespace {

struct IntegerCase {
  const char* token;
  bool valid;
  std::int32_t value;
};

TEST(IntegerToken, SyntaxAndSigned32BitRange) {
  const IntegerCase cases[] = {
      {"16", true, 16},
      {"$10", true, 16},
      {"$a", true, 10},
      {"$A", true, 10},
      {"$00fF", true, 255},
      {"-1", true, -1},
      {"+7", true, 7},
      {"-0", true, 0},
      {"65540", true, 65540},
      {"0000000000000000000016", true, 16},  // leading zeros do not count
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"$7FFFFFFF", true, 2147483647},
      {"-$80000000", true, -2147483647 - 1},
      {"-$1", true, -1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"$FFFFFFFF", false, 0},  // 4294967295, not -1
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"-$", false, 0},
      {"+-1", false, 0},
      {"$-1", false, 0},
      {"$$1", false, 0},
      {"1.0", false, 0},
      {"1e3", false, 0},
      {"12a", false, 0},
      {"0x10", false, 0},
      {"$g", false, 0},
      {"$1G", false, 0},
      {"1$", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t value = 12345;
    EXPECT_EQ(ParseIntegerToken(c.token, value), c.valid) << '"' << c.token << '"';
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.token;
    }
  }
}

struct RealCase {
  const char* token;
  bool valid;
  long double value;
};

constexpr long double kInf = std::numeric_limits<long double>::infinity();

TEST(RealToken, SyntaxAndCorrectlyRoundedValue) {
  // Expected values are long double literals, which the compiler rounds
  // correctly from the same decimal text.
  const RealCase cases[] = {
      {"1.", true, 1.0L},
      {".5", true, 0.5L},
      {"5", true, 5.0L},
      {"-5", true, -5.0L},
      {"+2.5E+1", true, 25.0L},
      {"1e3", true, 1000.0L},
      {"1E3", true, 1000.0L},
      {"-.5e-2", true, -.5e-2L},
      {"0.1", true, 0.1L},
      {"6.28", true, 6.28L},
      {"1E$A", true, 1e10L},  // the exponent follows the integer syntax
      {"1e-$2", true, 1e-2L},
      {"007.250", true, 7.25L},
      {"0.000000000000000000000000000001", true, 1e-30L},
      {"123456789012345678901234567890", true, 123456789012345678901234567890.0L},
      {"3.14159265358979323846264338327950288", true, 3.14159265358979323846264338327950288L},
      {"0.30000000000000000001", true, 0.30000000000000000001L},
      {"1E39", true, 1e39L},
      {"1e4932", true, 1e4932L},
      {"1e-4950", true, 1e-4950L},
      {"1e5000", true, kInf},
      {"-1e5000", true, -kInf},
      {"1e2147483647", true, kInf},
      {"1e-5000", true, 0.0L},
      {"1e-2147483648", true, 0.0L},
      {"0e2147483647", true, 0.0L},
      {"0.0", true, 0.0L},
      {"1.2.3", false, 0},
      {".", false, 0},
      {"-.", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"e5", false, 0},
      {".e5", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"1e1.5", false, 0},
      {"1e2147483648", false, 0},  // exponent outside the integer range
      {"1.5x", false, 0},
      {"$10", false, 0},
      {"1,5", false, 0},
      {"--1", false, 0},
      {"1d3", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"0x1p3", false, 0},
  };
  for (const auto& c : cases) {
    long double value = 12345;
    EXPECT_EQ(ParseRealToken(c.token, value), c.valid) << '"' << c.token << '"';
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.token;
    }
  }
}

TEST(RealToken, SignOfZeroAndLongMantissas) {
  long double value = 1;
  ASSERT_TRUE(ParseRealToken("-0", value));
  EXPECT_EQ(value, 0.0L);
  EXPECT_TRUE(std::signbit(value));

  // Many leading zeros moved into the exponent must cancel exactly.
  std::string token = "0." + std::string(6000, '0') + "1e6001";
  ASSERT_TRUE(ParseRealToken(token, value));
  EXPECT_EQ(value, 1.0L);
  token = "1" + std::string(6000, '0') + "e-6000";
  ASSERT_TRUE(ParseRealToken(token, value));
  EXPECT_EQ(value, 1.0L);
}

}  // namespace
