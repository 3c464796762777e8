// Operand texts: the 23-character form, the reader, and RoundOperand on the
// values where the two roundings or the range matter.
#include "formula/operand_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Comparing bit patterns tells -0 from 0, which == treats as equal.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct FormatCase {
  double value;
  const char* text;
};

// The width is fixed: a blank or minus, one digit, the point, 14 digits, E, the exponent's sign
// and four exponent digits, 23 in all. Four exponent digits are written even where two would do.
TEST(FormatOperandText, WritesTwentyThreeCharacters) {
  const FormatCase cases[] = {
      {1.0, " 1.00000000000000E+0000"},
      {-0.5, "-5.00000000000000E-0001"},
      {1.0 / 3.0, " 3.33333333333333E-0001"},
      {2.0 / 3.0, " 6.66666666666667E-0001"},
      {123456.789, " 1.23456789000000E+0005"},
      {0.0, " 0.00000000000000E+0000"},
      {-0.0, "-0.00000000000000E+0000"},
      {0.1, " 1.00000000000000E-0001"},
      {-1e100, "-1.00000000000000E+0100"},
      // 999999999999999.5: the remainder 500 carries into a new digit.
      {999999999999999.5, " 1.00000000000000E+0015"},
      // Exactly 1.970426788663174999527...: 18 digits end in 500, so the 15
      // digits round up although the value lies below the 15-digit half.
      {1.970426788663175, " 1.97042678866318E+0000"},
      // ...345491: remainder 491 stays down.
      {1.2345678901234549, " 1.23456789012345E+0000"},
      {1e23, " 1.00000000000000E+0023"},
      {DBL_MAX, " 1.79769313486232E+0308"},
      {DBL_MIN, " 2.22507385850720E-0308"},
      {std::numeric_limits<double>::denorm_min(), " 4.94065645841247E-0324"},
      {-std::numeric_limits<double>::denorm_min(), "-4.94065645841247E-0324"},
  };
  for (const auto& c : cases) {
    std::string text = FormatOperandText(c.value);
    EXPECT_EQ(text, c.text) << "value " << c.value;
    EXPECT_EQ(text.size(), 23u);
  }
}

// The names are padded with blanks to keep the column width. Their letters are no number to the
// reader, so an infinity sent through its text comes back as 0.
TEST(FormatOperandText, NonFiniteValuesGiveAnInvalidText) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(FormatOperandText(inf), " INF                   ");
  EXPECT_EQ(FormatOperandText(-inf), "-INF                   ");
  EXPECT_EQ(FormatOperandText(std::nan("")), " NAN                   ");
  EXPECT_EQ(ParseOperandText(FormatOperandText(inf)), 0.0);
}

struct ParseCase {
  const char* text;
  double value;
};

// Leading blanks and a single sign are accepted, but a blank after the sign or at the end makes
// the whole text invalid, and so does an exponent without digits. Invalid texts read as 0. The
// exponent's size is limited too: 1e4998 is still a number and overflows to infinity, while 1e4999
// is rejected and gives 0.
TEST(ParseOperandText, FollowsTheOperandSyntax) {
  const double inf = std::numeric_limits<double>::infinity();
  const ParseCase cases[] = {
      {"", 0},
      {".", 0},
      {"5.", 5},
      {".5", 0.5},
      {"1.2.3", 0},
      {"-", 0},
      {"+", 0},
      {"-.", 0},
      {" 1.5E+0003", 1500},
      {"   +7", 7},
      {"+-7", 0},
      {"--7", 0},
      {"- 5", 0},
      {"-5.00000000000000E-0001", -0.5},
      {" 3.33333333333333E-0001", 0.333333333333333},
      {"1e-5", 1e-5},
      {"2E3", 2000},
      {"1E", 0},
      {"1e+", 0},
      {"1e-", 0},
      {"e5", 0},
      {".e5", 0},
      {"1.5 ", 0},
      {"12a", 0},
      {"1,5", 0},
      {"x", 0},
      {"1e4999", 0},
      {"1e-4999", 0},
      {"1e99999999999999999999", 0},
      {"1e4998", inf},
      {"-1e4998", -inf},
      {"1e-4998", 0},
      {"0001.2500", 1.25},
      {"1.79769313486232E+0308", inf},
      {"4.94065645841247E-0324", std::numeric_limits<double>::denorm_min()},
      // Correct rounding: the halfway point between 1 and the next double
      // rounds to even, one digit more rounds up.
      {"1.00000000000000011102230246251565404236316680908203125", 1.0},
      {"1.00000000000000011102230246251565404236316680908203126", std::nextafter(1.0, 2.0)},
      {"9007199254740993", 9007199254740992.0},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
  };
  for (const auto& c : cases) {
    double got = ParseOperandText(c.text);
    // Bits are compared so that an invalid text such as "-" must give plus zero, not minus zero.
    EXPECT_EQ(Bits(got), Bits(c.value)) << '"' << c.text << "\" gave " << got;
  }
}

TEST(ParseOperandText, KeepsTheSignOfZero) {
  EXPECT_TRUE(std::signbit(ParseOperandText("-0.00000000000000E+0000")));
  EXPECT_FALSE(std::signbit(ParseOperandText(" 0.00000000000000E+0000")));
  EXPECT_FALSE(std::signbit(ParseOperandText("-")));  // invalid: plain 0
}

// RoundOperand must give what formatting and then parsing would give. DBL_MAX shows the edge: its
// 15 digits are 1.79769313486232E+0308, which is above the largest double, so the result is
// infinity. 1.7976931348623149e308 rounds down to ...231e308 and stays finite.
TEST(RoundOperand, MatchesTheTextOnNamedValues) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    double rounded;
  };
  const Case cases[] = {
      {1.0 / 3.0, 0.333333333333333},
      {2.0 / 3.0, 0.666666666666667},
      {-2.0 / 3.0, -0.666666666666667},
      {123456.789, 123456.789},
      {999999999999999.5, 1e15},
      {1.970426788663175, 1.97042678866318},
      {0.1, 0.1},
      {1e-300 / 3, 3.33333333333333e-301},
      {1e300 / 3, 3.33333333333333e299},
      {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()},
      // The largest doubles have 15 digits that lie beyond the range.
      {DBL_MAX, inf},
      {-DBL_MAX, -inf},
      {1.7976931348623149e308, 1.79769313486231e308},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bits(RoundOperand(c.value)), Bits(c.rounded)) << "value " << c.value;
    // The first check uses a value written by hand; this one ties RoundOperand to the two text
    // functions, so the three cannot drift apart on these values.
    EXPECT_EQ(Bits(RoundOperand(c.value)), Bits(ParseOperandText(FormatOperandText(c.value))));
  }
  EXPECT_EQ(Bits(RoundOperand(0.0)), Bits(0.0));
  EXPECT_EQ(Bits(RoundOperand(-0.0)), Bits(-0.0));
  // Infinity is kept out of the table because the text route turns it into 0, whereas RoundOperand
  // passes it on. NaN needs isnan, as it never equals itself.
  EXPECT_EQ(RoundOperand(inf), inf);
  EXPECT_TRUE(std::isnan(RoundOperand(std::nan(""))));
}

}  // namespace
