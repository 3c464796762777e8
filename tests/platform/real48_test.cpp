/*
 * Checks the conversions between floating-point values and a six-byte real format in both
 * directions, with rounding, underflow to zero and the two run-time faults. Hand-computed bytes
 * pin down each direction by itself; random patterns are then widened, compared with the format's
 * formula and rounded back. The last test sends doubles both through the byte form and through the
 * direct rounding and demands the same status, value and sign. Where a conversion may fault,
 * StatusOf runs it and returns the status it stopped with, while a RunCapture is alive.
 */
#include "platform/real48.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "support/stopper.h"

namespace {

using Bytes = std::array<int, 6>;

// As ints the bytes are printed as numbers when a comparison fails; std::uint8_t would be printed
// as characters.
Bytes Of(Real48 r) {
  Bytes b;
  for (int i = 0; i < 6; ++i) b[i] = r.bytes[i];
  return b;
}

Real48 Make(Bytes b) {
  Real48 r;
  for (int i = 0; i < 6; ++i) r.bytes[i] = static_cast<std::uint8_t>(b[i]);
  return r;
}

struct Pattern {
  const char* name;
  // The cases just below a tie differ from it by 2^-63, so they need a long double with a 64-bit
  // significand.
  long double value;
  Bytes bytes;
};

// Byte patterns worked out by hand from the format: byte 0 the exponent
// biased by 129, bytes 1..5 the sign and the 39 fraction bits, least
// significant byte first.
const Pattern kPatterns[] = {
    {"one", 1.0L, {0x81, 0, 0, 0, 0, 0}},
    {"minus one", -1.0L, {0x81, 0, 0, 0, 0, 0x80}},
    {"half", 0.5L, {0x80, 0, 0, 0, 0, 0}},
    {"ten", 10.0L, {0x84, 0, 0, 0, 0, 0x20}},
    {"minus 0.75", -0.75L, {0x80, 0, 0, 0, 0, 0xC0}},
    // 0.1 = 1.6 * 2^-4; 0.6 * 2^39 = 0x4CCCCCCCCC.CC..., rounded up.
    {"0.1", 0.1L, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
    {"zero", 0.0L, {0, 0, 0, 0, 0, 0}},
    {"minus zero", -0.0L, {0, 0, 0, 0, 0, 0}},
    // A half of the last place goes away from zero (ties-to-even would keep 0).
    {"tie up", 1.0L + 0x1p-40L, {0x81, 1, 0, 0, 0, 0}},
    {"tie up negative", -(1.0L + 0x1p-40L), {0x81, 1, 0, 0, 0, 0x80}},
    {"just below tie", 1.0L + 0x1p-40L - 0x1p-63L, {0x81, 0, 0, 0, 0, 0}},
    {"tie on odd", 1.0L + 3 * 0x1p-40L, {0x81, 2, 0, 0, 0, 0}},
    // Rounding up carries into the exponent.
    {"carry", 2.0L - 0x1p-41L, {0x82, 0, 0, 0, 0, 0}},
    {"smallest", 0x1p-128L, {0x01, 0, 0, 0, 0, 0}},
    {"smallest negative", -0x1p-128L, {0x01, 0, 0, 0, 0, 0x80}},
    {"below smallest", 0x1p-128L - 0x1p-192L, {0, 0, 0, 0, 0, 0}},
    {"denormal", 0x1p-16440L, {0, 0, 0, 0, 0, 0}},
    {"largest", (2.0L - 0x1p-39L) * 0x1p126L, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    {"just below the overflow tie", (2.0L - 0x1p-40L - 0x1p-63L) * 0x1p126L,
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
};

TEST(Real48, RoundsToHandComputedBytes) {
  for (const Pattern& p : kPatterns) {
    EXPECT_EQ(Of(ToReal48(p.value, "test")), p.bytes) << p.name;
  }
}

TEST(Real48, WidensHandComputedBytesExactly) {
  EXPECT_EQ(Widen(Make({0x81, 0, 0, 0, 0, 0})), 1.0L);
  EXPECT_EQ(Widen(Make({0x81, 0, 0, 0, 0, 0x80})), -1.0L);
  EXPECT_EQ(Widen(Make({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C})), 0x1.999999999ap-4L);
  EXPECT_EQ(Widen(Make({0x01, 0, 0, 0, 0, 0})), 0x1p-128L);
  EXPECT_EQ(Widen(Make({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})), (2.0L - 0x1p-39L) * 0x1p126L);
  EXPECT_EQ(Widen(Make({0x81, 1, 0, 0, 0, 0x80})), -(1.0L + 0x1p-39L));
  // Exponent 0 is the value 0 whatever the other bytes hold.
  EXPECT_EQ(Widen(Make({0, 0xFF, 0x12, 0, 0, 0x80})), 0.0L);
  EXPECT_FALSE(std::signbit(Widen(Make({0, 0, 0, 0, 0, 0x80}))));
}

TEST(Real48, EveryPatternSurvivesWideningAndRounding) {
  // The fixed seed gives the same patterns on each run, so a failing index can be reproduced.
  std::mt19937_64 rng(48);
  for (int i = 0; i < 100000; ++i) {
    std::uint64_t bits = rng();
    Bytes b;
    for (int k = 0; k < 6; ++k) b[k] = static_cast<int>((bits >> (8 * k)) & 0xFF);
    // With exponent 0 many patterns mean the value 0, and rounding back could not restore their
    // other bytes.
    if (b[0] == 0) b[0] = 1;
    Real48 r = Make(b);
    long double wide = Widen(r);
    // Widening agrees with the format's formula.
    std::uint64_t fraction = 0;
    // Byte 5 goes in first and ends up on top; its high bit is the sign, which the 39-bit mask
    // removes. For ten, byte 5 = 0x20 gives 2^37 * 2^-39 = 0.25, and 1.25 * 2^(0x84 - 129) = 10.
    for (int k = 5; k >= 1; --k) fraction = fraction << 8 | static_cast<std::uint64_t>(b[k]);
    long double expected = std::ldexp(1.0L + static_cast<long double>(fraction & 0x7FFFFFFFFFull) * 0x1p-39L,
                                      b[0] - 129);
    if (b[5] & 0x80) expected = -expected;
    ASSERT_EQ(wide, expected) << i;
    ASSERT_EQ(Of(ToReal48(wide, "test")), b) << i;
  }
}

TEST(Real48, TooLargeIsFault205AndNaNIs207) {
  RunCapture run;
  // The third value lies exactly halfway between the largest number and 2^127; the tie goes away
  // from zero and so out of range.
  const long double tooLarge[] = {0x1p127L, -0x1p127L, (2.0L - 0x1p-40L) * 0x1p126L, 1e300L,
                                  HUGE_VALL, -HUGE_VALL};
  for (long double v : tooLarge) {
    EXPECT_EQ(StatusOf([&] { ToReal48(v, "test"); }), 205) << static_cast<double>(v);
  }
  EXPECT_EQ(StatusOf([] { ToReal48(std::nanl(""), "test"); }), 207);
}

TEST(Real48, RoundingADoubleAgreesWithTheByteForm) {
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 1.0 + 0x1p-40, -(1.0 + 0x1p-40),
                                1.0 + 0x1p-40 - 0x1p-52, 2.0 - 0x1p-41, 0x1p-128, -0x1p-128,
                                0x1p-128 - 0x1p-180, 0x1p-1074, (2.0 - 0x1p-39) * 0x1p126,
                                (2.0 - 0x1p-40 - 0x1p-52) * 0x1p126};
  std::mt19937_64 rng(49);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = rng();
    // Exponents around the Real48 range, and low bits that sit on a tie.
    bits = (bits & 0x800FFFFFFFFFFFFFull) | (std::uint64_t{1023 - 140 + (bits >> 52) % 280} << 52);
    // A double has 52 fraction bits against 39, so 13 are lost. Setting those to 0x1000, half of
    // 0x2000, makes every fourth value an exact tie.
    if (i % 4 == 0) bits = (bits & ~std::uint64_t{0x1FFF}) | 0x1000;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  RunCapture run;
  for (double v : values) {
    // Stays empty when the conversion faults, so values are compared only where both ways
    // succeeded.
    std::optional<long double> bytes;
    int byteStatus = StatusOf([&] { bytes = Widen(ToReal48(v, "test")); });
    std::optional<double> direct;
    int directStatus = StatusOf([&] { direct = RoundToReal48(v, "test"); });
    ASSERT_EQ(directStatus, byteStatus) << std::hexfloat << v;
    if (bytes) {
      ASSERT_EQ(*direct, *bytes) << std::hexfloat << v;
      // Needed because 0.0 == -0.0 holds, so the comparison above would miss a zero with the wrong
      // sign.
      ASSERT_EQ(std::signbit(*direct), std::signbit(*bytes)) << std::hexfloat << v;
    }
  }
  EXPECT_EQ(StatusOf([] { RoundToReal48(HUGE_VAL, "test"); }), 205);
  EXPECT_EQ(StatusOf([] { RoundToReal48(std::nan(""), "test"); }), 207);
}

}  // namespace
