/*
 * Checks the two token parsers that turn conditions-file text into numbers, one for signed 32-bit
 * integers and one for extended reals. Both return whether the token is well formed and store the
 * number through a reference. Tables pair a token with its verdict and value, and the value is
 * compared only after acceptance. Very long tokens are built from exact powers of five, so that
 * ties between neighbouring values can be written out in decimal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "problem/conditions_reader.h"
#include "support/extended_literal.h"

namespace {

struct IntegerCase {
  const char* token;
  bool valid;
  std::int32_t value;
};

TEST(IntegerToken, SyntaxAndSigned32BitRange) {
  // The range applies to the signed result, not to the digits: $80000000 is 2147483648 and fails,
  // while -$80000000 fits exactly. Hex digits do not wrap into a negative number. The minimum is
  // spelled -2147483647 - 1 because 2147483648 does not fit a 32-bit int literal.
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
    // No row expects 12345, so a parser that accepts a token without storing a result fails the
    // comparison below.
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
  Extended value;
};

const Extended kInf = ExtendedInfinity();

// At least one digit must stand before or after the point, and an exponent needs digits of its
// own. The exponent is an integer token, so $A means 10 there, while $10 as a mantissa is refused.
// Its range counts too: 1e2147483647 is valid and overflows to infinity, 1e2147483648 is
// malformed.
TEST(RealToken, SyntaxAndCorrectlyRoundedValue) {
  // Expected values are extended literals, correctly rounded from the
  // same decimal text.
  const RealCase cases[] = {
      {"1.", true, Extended(1.0)},
      {".5", true, Extended(0.5)},
      {"5", true, Extended(5.0)},
      {"-5", true, -Extended(5.0)},
      {"+2.5E+1", true, Extended(25.0)},
      {"1e3", true, Extended(1000.0)},
      {"1E3", true, Extended(1000.0)},
      {"-.5e-2", true, -.5e-2_x},
      {"0.1", true, 0.1_x},
      {"6.28", true, 6.28_x},
      {"1E$A", true, Extended(1e10)},  // the exponent follows the integer syntax
      {"1e-$2", true, 1e-2_x},
      {"007.250", true, Extended(7.25)},
      {"0.000000000000000000000000000001", true, 1e-30_x},
      {"123456789012345678901234567890", true, 123456789012345678901234567890.0_x},
      {"3.14159265358979323846264338327950288", true, 3.14159265358979323846264338327950288_x},
      {"0.30000000000000000001", true, 0.30000000000000000001_x},
      {"1E39", true, 1e39_x},
      {"1e4932", true, 1e4932_x},
      {"1e-4950", true, 1e-4950_x},
      {"1e5000", true, kInf},
      {"-1e5000", true, -kInf},
      {"1e2147483647", true, kInf},
      {"1e-5000", true, Extended(0.0)},
      {"1e-2147483648", true, Extended(0.0)},
      {"0e2147483647", true, Extended(0.0)},
      {"0.0", true, Extended(0.0)},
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
    Extended value = 12345;
    EXPECT_EQ(ParseRealToken(c.token, value), c.valid) << '"' << c.token << '"';
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.token;
    }
  }
}

TEST(RealToken, SignOfZeroAndLongMantissas) {
  Extended value = 1;
  ASSERT_TRUE(ParseRealToken("-0", value));
  EXPECT_EQ(value, Extended(0.0));
  // -0 and 0 compare equal, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(SignBit(value));

  // Many leading zeros moved into the exponent must cancel exactly.
  std::string token = "0." + std::string(6000, '0') + "1e6001";
  // The 1 stands at decimal place 6001, so the value is 10^-6001 * 10^6001 = 1. Either power alone
  // lies outside the range of Extended, so the shift must be joined with the written exponent
  // before any scaling.
  ASSERT_TRUE(ParseRealToken(token, value));
  EXPECT_EQ(value, Extended(1.0));
  token = "1" + std::string(6000, '0') + "e-6000";
  ASSERT_TRUE(ParseRealToken(token, value));
  EXPECT_EQ(value, Extended(1.0));
}

// The exact decimal digits of 5^n: 2^-n = 5^n * 10^-n.
std::string PowerOfFiveDigits(int n) {
  std::vector<std::uint32_t> limbs = {1};  // base 10^9, least significant first
  // Each pass multiplies by 5^13 = 1220703125, and the last one by whatever power remains: n = 16
  // takes 5^13, then 5^3.
  for (; n > 0; n -= 13) {
    const std::uint64_t factor = n >= 13 ? 1220703125u : [](int k) {
      std::uint64_t f = 1;
      while (k-- > 0) f *= 5;
      return f;
    }(n);
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      // limb is below 10^9 and factor below 1.3 * 10^9, so product and carry fit in 64 bits.
      const std::uint64_t v = limb * factor + carry;
      limb = static_cast<std::uint32_t>(v % 1000000000u);
      carry = v / 1000000000u;
    }
    while (carry > 0) {
      limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
      carry /= 1000000000u;
    }
  }
  std::string digits = std::to_string(limbs.back());
  // The top limb is printed as it is; the lower ones are padded to nine digits, or inner zeros
  // would be lost: limbs {7, 1} stand for 1000000007, not 17.
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    digits += std::string(9 - part.size(), '0') + part;
  }
  return digits;
}

// Tokens far longer than any number anyone writes stay what they are: long
// runs of leading or trailing zeros, and digits beyond those the rounding
// needs. Points halfway between two neighbouring values, written out in all
// their digits, round to even; a non-zero digit far beyond them rounds up,
// however far.
TEST(RealToken, LongTokensRoundAsTheirFullValue) {
  const Extended denormMin = ExtendedTrueMin();  // 2^-16445
  const Extended onePlus = Extended(1.0) + Scale(Extended(1), -63);  // 1 + 2^-63
  // 2^-16446, half the smallest denormal: 11,496 significant digits.
  const std::string halfDenorm = PowerOfFiveDigits(16446) + "e-16446";
  // 1 + 2^-64, halfway between 1 and the next value: 65 significant digits.
  const std::string halfAboveOne = "1." + std::string(64 - PowerOfFiveDigits(64).size(), '0') +
                                   PowerOfFiveDigits(64);
  const std::string far(20000, '0');
  struct Case {
    std::string name, token;
    Extended value;
  };
  const std::string digits = PowerOfFiveDigits(16446);
  // Where digits are appended, the exponent drops by their number, so the original digits keep
  // their place. 5^16446 ends in 5, so the token just below ends in 4 followed by nines, with no
  // borrow. Ties go to the even neighbour: 0 for half the smallest denormal, 1 for 1 + 2^-64.
  const Case cases[] = {
      {"leading zeros", std::string(30000, '0') + "16", Extended(16.0)},
      {"leading zeros after the point", "0." + std::string(30000, '0') + "5e30001", Extended(5.0)},
      {"trailing zeros", "25" + std::string(30000, '0') + "e-30000", Extended(25.0)},
      {"trailing zeros after the point", "2.5" + std::string(30000, '0'), Extended(2.5)},
      {"half the smallest denormal", halfDenorm, Extended(0.0)},
      {"just above it", digits + far + "1e-" + std::to_string(16446 + far.size() + 1), denormMin},
      {"just below it",
       digits.substr(0, digits.size() - 1) + std::to_string(digits.back() - '0' - 1) +
           std::string(20000, '9') + "e-" + std::to_string(16446 + 20000),
       Extended(0.0)},
      {"halfway above 1", halfAboveOne, Extended(1.0)},
      {"just above halfway", halfAboveOne + far + "1", onePlus},
      {"just above halfway, negative", "-" + halfAboveOne + far + "1", -onePlus},
      {"a malformed tail far out", halfAboveOne + far + "x", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extended value = 12345;
    const bool valid = ParseRealToken(c.token, value);
    // -1 marks a token that must be refused; no accepted row expects it.
    if (c.value == -1) {
      EXPECT_FALSE(valid);
      continue;
    }
    ASSERT_TRUE(valid);
    EXPECT_EQ(value, c.value);
  }
}

// Integers keep any number of leading zeros; more significant digits than
// the range has are malformed.
TEST(IntegerToken, LongTokens) {
  std::int32_t value = 0;
  EXPECT_TRUE(ParseIntegerToken(std::string(30000, '0') + "744", value));
  EXPECT_EQ(value, 744);
  EXPECT_TRUE(ParseIntegerToken("-$" + std::string(30000, '0') + "80000000", value));
  EXPECT_EQ(value, -2147483647 - 1);
  // The overflow has to be caught while the digits are read, since 30000 nines fit no built-in
  // integer type.
  EXPECT_FALSE(ParseIntegerToken(std::string(30000, '9'), value));
}

}  // namespace
