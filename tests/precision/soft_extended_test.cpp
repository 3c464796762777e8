// The software extended format: known results of the x87 (recorded from it)
// on every machine, and on x86-64 a short run of the side-by-side comparison
// that `make precision-proof` runs at length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/extended_decimal.h"
#include "platform/soft_extended.h"

#if defined(__x86_64__)
#include "precision/cases.h"
#endif

namespace {

// A raw 80-bit encoding. Bit 15 of SignExponent is the sign, the low 15 bits hold the exponent
// biased by 16383, and Significand carries its integer bit explicitly. {0xa000000000000000,
// 0x4000} is 1.25 * 2^1 = 2.5, and 0xc000 in place of 0x4000 makes it -2.5. With a zero exponent
// field, one unit of Significand is 2^-16445.
struct Bits {
  std::uint64_t Significand;
  std::uint16_t SignExponent;
};

SoftExtended Of(Bits b) { return SoftExtended::FromBits(b.Significand, b.SignExponent); }

::testing::AssertionResult SameBits(SoftExtended got, Bits want) {
  // Compares the encodings, not the values: == takes +0 and -0 as equal, so it would pass a result
  // with the wrong zero sign. A NaN would have to match in its payload too, unlike in
  // precision_cases::Same, but no row here expects a NaN.
  if (got.Significand == want.Significand && got.SignExponent == want.SignExponent)
    return ::testing::AssertionSuccess();
  char text[96];
  std::snprintf(text, sizeof text, "[%04x:%016llx], the x87 gives [%04x:%016llx]", got.SignExponent,
                static_cast<unsigned long long>(got.Significand), want.SignExponent,
                static_cast<unsigned long long>(want.Significand));
  return ::testing::AssertionFailure() << text;
}

// The operations the table below can name. This enum is separate from precision_cases::Op, and
// inside this namespace a plain Op means this one.
enum class Op { kAdd, kSubtract, kMultiply, kDivide, kSqrt, kRint, kTrunc, kFmod, kScale };

// Runs one table row's operation. Sqrt, Rint and Trunc ignore b and n, and only Scale reads n, so
// rows fill the operands they don't use with zeros.
SoftExtended Apply(Op op, SoftExtended a, SoftExtended b, int n) {
  switch (op) {
    case Op::kAdd: return a + b;
    case Op::kSubtract: return a - b;
    case Op::kMultiply: return a * b;
    case Op::kDivide: return a / b;
    case Op::kSqrt: return soft_extended::Sqrt(a);
    case Op::kRint: return soft_extended::Rint(a);
    case Op::kTrunc: return soft_extended::Trunc(a);
    case Op::kFmod: return soft_extended::Fmod(a, b);
    case Op::kScale: return soft_extended::Scale(a, n);
  }
  // Reached only for a value outside the enum. With no default label above, a compiler that checks
  // enum switches can report an enumerator that has no case.
  return {};
}

// Ties, denormals, the ends of the range and signed zeros, with the x87's
// results.
TEST(SoftExtended, GivesTheX87sResultsAtTiesDenormalsAndOverflow) {
  struct Row {
    const char* Name;
    Op Operation;
    // B is still decoded for one-operand operations, so it has to be a valid encoding; the rows
    // use +0.
    Bits A, B;
    // The power of two for Scale. In the denormal tie row, 3 * 2^-16446 is 1.5 units of 2^-16445,
    // which lies halfway between 1 and 2 and goes to the even 2.
    int N;
    // The exact encoding expected. For the root of the smallest denormal, 2^-16445 is 2 *
    // 2^-16446, so the root is sqrt(2) * 2^-8223: the same significand as sqrt 2, with exponent
    // 16383 - 8223 = 0x1fe0.
    Bits Want;
  } const rows[] = {
      {"1/3", Op::kDivide, {0x8000000000000000ull, 0x3fff}, {0xc000000000000000ull, 0x4000}, 0, {0xaaaaaaaaaaaaaaabull, 0x3ffd}},
      {"2/3 rounds up", Op::kDivide, {0x8000000000000000ull, 0x4000}, {0xc000000000000000ull, 0x4000}, 0, {0xaaaaaaaaaaaaaaabull, 0x3ffe}},
      {"sqrt 2", Op::kSqrt, {0x8000000000000000ull, 0x4000}, {0x0000000000000000ull, 0x0000}, 0, {0xb504f333f9de6484ull, 0x3fff}},
      {"sqrt of the smallest denormal", Op::kSqrt, {0x0000000000000001ull, 0x0000}, {0x0000000000000000ull, 0x0000}, 0, {0xb504f333f9de6484ull, 0x1fe0}},
      {"1 + 2^-64 is a tie to even: 1", Op::kAdd, {0x8000000000000000ull, 0x3fff}, {0x8000000000000000ull, 0x3fbf}, 0, {0x8000000000000000ull, 0x3fff}},
      {"1 + 3*2^-64 is a tie to even: up", Op::kAdd, {0x8000000000000001ull, 0x3fff}, {0x8000000000000000ull, 0x3fbf}, 0, {0x8000000000000002ull, 0x3fff}},
      {"1 - 2^-65 is a tie below 1: 1", Op::kSubtract, {0x8000000000000000ull, 0x3fff}, {0x8000000000000000ull, 0x3fbe}, 0, {0x8000000000000000ull, 0x3fff}},
      {"1 - 2^-66 rounds to 1", Op::kSubtract, {0x8000000000000000ull, 0x3fff}, {0x8000000000000000ull, 0x3fbd}, 0, {0x8000000000000000ull, 0x3fff}},
      {"1 - (1 + 2^-63) exact", Op::kSubtract, {0x8000000000000000ull, 0x3fff}, {0x8000000000000001ull, 0x3fff}, 0, {0x8000000000000000ull, 0xbfc0}},
      {"x - x is +0", Op::kSubtract, {0xc000000000000000ull, 0xbfff}, {0xc000000000000000ull, 0xbfff}, 0, {0x0000000000000000ull, 0x0000}},
      {"-0 + -0 is -0", Op::kAdd, {0x0000000000000000ull, 0x8000}, {0x0000000000000000ull, 0x8000}, 0, {0x0000000000000000ull, 0x8000}},
      {"half the smallest denormal: a tie to 0", Op::kMultiply, {0x0000000000000001ull, 0x0000}, {0x8000000000000000ull, 0x3ffe}, 0, {0x0000000000000000ull, 0x0000}},
      {"1.5 smallest denormals: a tie to 2", Op::kMultiply, {0x0000000000000003ull, 0x0000}, {0x8000000000000000ull, 0x3ffe}, 0, {0x0000000000000002ull, 0x0000}},
      {"a denormal that rounds up to 2^-16382", Op::kMultiply, {0x8000000000000000ull, 0x0001}, {0xffffffffffffffffull, 0x3ffe}, 0, {0x8000000000000000ull, 0x0001}},
      {"denormal sum", Op::kAdd, {0x0000200000000000ull, 0x0000}, {0x0000000000000020ull, 0x0000}, 0, {0x0000200000000020ull, 0x0000}},
      {"overflow to infinity", Op::kMultiply, {0xffffffffffffffffull, 0x7ffe}, {0x8000000000000000ull, 0x4000}, 0, {0x8000000000000000ull, 0x7fff}},
      {"the largest value stays", Op::kMultiply, {0xffffffffffffffffull, 0x7ffe}, {0x8000000000000000ull, 0x3fff}, 0, {0xffffffffffffffffull, 0x7ffe}},
      {"(1 + 2^-63)^2: a tie to even", Op::kMultiply, {0x8000000000000001ull, 0x3fff}, {0x8000000000000001ull, 0x3fff}, 0, {0x8000000000000002ull, 0x3fff}},
      {"x / 0 is an infinity", Op::kDivide, {0xa000000000000000ull, 0xc001}, {0x0000000000000000ull, 0x0000}, 0, {0x8000000000000000ull, 0xffff}},
      {"rint 2.5 is 2", Op::kRint, {0xa000000000000000ull, 0x4000}, {0x0000000000000000ull, 0x0000}, 0, {0x8000000000000000ull, 0x4000}},
      {"rint -3.5 is -4", Op::kRint, {0xe000000000000000ull, 0xc000}, {0x0000000000000000ull, 0x0000}, 0, {0x8000000000000000ull, 0xc001}},
      {"rint -0.25 is -0", Op::kRint, {0x8000000000000000ull, 0xbffd}, {0x0000000000000000ull, 0x0000}, 0, {0x0000000000000000ull, 0x8000}},
      {"trunc -7.75", Op::kTrunc, {0xf800000000000000ull, 0xc001}, {0x0000000000000000ull, 0x0000}, 0, {0xe000000000000000ull, 0xc001}},
      {"fmod 10^30 by 2^0.5", Op::kFmod, {0xc9f2c9cd04674edfull, 0x4062}, {0xb504f333f9de6484ull, 0x3fff}, 0, {0xe91d7cc9d8649e40ull, 0x3ffe}},
      {"fmod -7 by 2", Op::kFmod, {0xe000000000000000ull, 0xc001}, {0x8000000000000000ull, 0x4000}, 0, {0x8000000000000000ull, 0xbfff}},
      {"scale to a denormal tie", Op::kScale, {0xc000000000000000ull, 0x4000}, {0x0000000000000000ull, 0x0000}, -16446, {0x0000000000000002ull, 0x0000}},
      {"scale to infinity", Op::kScale, {0x8000000000000000ull, 0x3fff}, {0x0000000000000000ull, 0x0000}, 16384, {0x8000000000000000ull, 0x7fff}},
  };
  // The expectation is not fatal, so one bad row doesn't hide those after it; the name tells which
  // row failed.
  for (const Row& r : rows) EXPECT_TRUE(SameBits(Apply(r.Operation, Of(r.A), Of(r.B), r.N), r.Want)) << r.Name;
}

TEST(SoftExtended, RoundsToDoubleAsTheX87StoresIt) {
  struct Row {
    Bits Value;
    // The double's bits, so that a zero's sign and the last bit count. A normal double drops 11 of
    // the 64 significand bits, so 0x400 is half a unit: 1 plus 0x400 is a tie and stays at the
    // even 1, while 0x401 goes up. Below 2^-1022 more bits drop: exponent 0x3bcc is 2^-1075, half
    // the smallest double, and ties to 0, but 1.5 times that becomes 1 unit.
    std::uint64_t Double;
  } const rows[] = {
      {{0x8000000000000400ull, 0x3fff}, 0x3ff0000000000000ull},
      {{0x8000000000000401ull, 0x3fff}, 0x3ff0000000000001ull},
      {{0xfffffffffffffe00ull, 0x43fe}, 0x7ff0000000000000ull},
      {{0xffffffffffffff00ull, 0x43fe}, 0x7ff0000000000000ull},
      {{0x8000000000000000ull, 0x3bcc}, 0x0000000000000000ull},
      {{0xc000000000000000ull, 0x3bcc}, 0x0000000000000001ull},
      {{0x8000000000000000ull, 0x3bcb}, 0x0000000000000000ull},
      {{0xfffffffffffff800ull, 0x3c00}, 0x0010000000000000ull},
      {{0x8000000000000000ull, 0xbc01}, 0x8010000000000000ull},
  };
  for (const Row& r : rows) {
    const double d = static_cast<double>(Of(r.Value));
    std::uint64_t bits;
    // Copying the bytes reads the representation without breaking the aliasing rules.
    std::memcpy(&bits, &d, sizeof bits);
    EXPECT_EQ(bits, r.Double) << std::hex << r.Value.SignExponent << ":" << r.Value.Significand;
    // Every double comes back exactly.
    if ((bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull) {
      // The way back loses nothing because the extended format has 64 significand bits against 53
      // and a wider exponent range: even the smallest double, 2^-1074, is a normal number there,
      // with exponent 0x3bcd. The condition above leaves out infinities and NaNs.
      EXPECT_EQ(static_cast<double>(SoftExtended(d)), d);
    }
  }
}

TEST(SoftExtended, ComparesAsIeeeAndConvertsIntegersExactly) {
  // A quiet NaN: exponent all ones, with the integer bit and the bit below it set. The sign bit is
  // set too, and must not make it compare as a negative number.
  const SoftExtended nan = SoftExtended::FromBits(std::uint64_t{3} << 62, 0xFFFF);
  // The zeros come from double literals because an integer -0 has no sign to keep. tiny is
  // 2^-16445, the smallest denormal.
  const SoftExtended zero = 0.0, negativeZero = -0.0, tiny = SoftExtended::FromBits(1, 0);
  EXPECT_TRUE(zero == negativeZero);
  EXPECT_FALSE(zero < negativeZero);
  // The two zeros differ in their sign bit yet are equal, while the smallest step to either side
  // must still be ordered against them.
  EXPECT_TRUE(-tiny < negativeZero);
  EXPECT_TRUE(tiny > zero);
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  // A NaN is unordered, so all four relations are false. A >= written as the negation of < would
  // fail here.
  EXPECT_FALSE(nan < 1 || nan > 1 || nan <= 1 || nan >= 1);
  EXPECT_TRUE(SoftExtended(-3) < SoftExtended(-2.5));
  // The magnitude 2^63 has no positive int64 counterpart, so the conversion must not pass through
  // one.
  EXPECT_EQ(static_cast<std::int64_t>(SoftExtended(INT64_MIN)), INT64_MIN);
  // Evaluated from the left: 3 * 2^62 is beyond int64 but exact in a 64-bit significand, and
  // dividing by 4 brings it back to 3 * 2^60.
  EXPECT_EQ(static_cast<std::int64_t>(SoftExtended(std::uint64_t{1} << 62) * 3 / 4), std::int64_t{3} << 60);
  // Conversion cuts toward zero; rounding to nearest or down would give -8.
  EXPECT_EQ(static_cast<int>(SoftExtended(-7.99)), -7);
  // The random comparison skips out-of-range values and NaNs, so this line and the next are what
  // holds their result in place.
  EXPECT_EQ(static_cast<int>(SoftExtended(3e9)), INT32_MIN);  // the x87's integer indefinite
  EXPECT_EQ(static_cast<int>(nan), INT32_MIN);
}

TEST(ExtendedDecimal, ReadsDecimalsCorrectlyRoundedToTheLastDenormal) {
  struct Row {
    const char* Digits;
    // The value is 0.Digits * 10^Scale, so "1" with scale 0 is 0.1 and with scale 1 is 1.
    int Scale;
    // The last two rows lie on either side of half the smallest denormal, about 1.82e-4951: one
    // more in the 17th digit turns 0 into the denormal 1. At the other end, 0.5e4933 is above the
    // largest value, about 1.19e4932, and becomes infinity.
    Bits Want;
  } const rows[] = {
      {"1", 0, {0xcccccccccccccccdull, 0x3ffb}},
      {"1", 1, {0x8000000000000000ull, 0x3fff}},
      {"5", 0, {0x8000000000000000ull, 0x3ffe}},
      {"123456789012345678901", 5, {0xc0e6b731e29ebb82ull, 0x400c}},
      {"1", -4950, {0x0000000000000000ull, 0x0000}},
      {"36451995318824746", -4950, {0x0000000000000001ull, 0x0000}},
      {"5", 4933, {0x8000000000000000ull, 0x7fff}},
      {"118973149535723176502", 4933, {0xffffffffffffffffull, 0x7ffe}},
      {"18225997659412373", -4950, {0x0000000000000000ull, 0x0000}},
      {"18225997659412374", -4950, {0x0000000000000001ull, 0x0000}},
  };
  for (const Row& r : rows) {
    const ExtendedEncoding e = extended_decimal_detail::ExactFromDecimal(r.Digits, r.Scale, false);
    EXPECT_TRUE(SameBits(SoftExtended::FromBits(e.Significand, e.SignExponent), r.Want))
        << "0." << r.Digits << "e" << r.Scale;
  }
  // The sign is a separate argument, not part of the digits: 0.25 * 10^1 with true gives -2.5, the
  // encoding of 2.5 with bit 15 set.
  const ExtendedEncoding negative = extended_decimal_detail::ExactFromDecimal("25", 1, true);
  EXPECT_TRUE(SameBits(SoftExtended::FromBits(negative.Significand, negative.SignExponent), {0xa000000000000000ull, 0xc000}));
}

TEST(ExtendedDecimal, WritesWhatPrintfWritesForLg) {
  struct Row {
    Bits Value;
    // With 15 digits, %Lg writes plain notation for decimal exponents from -4 to 14 and drops
    // trailing zeros. So 0.0001 stays plain, while 1e-05 and 1e+15 are the first beyond each end.
    const char* Text;
  } const rows[] = {
      {{0xd1b71758e219652cull, 0x3ff1}, "0.0001"},
      {{0xa7c5ac471b478423ull, 0x3fee}, "1e-05"},
      {{0xc800000000000000ull, 0x4005}, "100"},
      {{0xdb4da5d31879a700ull, 0x4037}, "1.23456789012346e+17"},
      {{0xaaaaaaaaaaaaaaabull, 0x3ffd}, "0.333333333333333"},
      {{0xa000000000000000ull, 0xc000}, "-2.5"},
      {{0xe35fa931a0000000ull, 0x4030}, "1e+15"},
      {{0xb1a2bc2ec4ffce00ull, 0x4037}, "9.99999999999999e+16"},
      {{0xffffffffffffffffull, 0x7ffe}, "1.18973149535723e+4932"},
      {{0x0000000000000001ull, 0x0000}, "3.64519953188247e-4951"},
      {{0x0000000000000000ull, 0x8000}, "-0"},
  };
  for (const Row& r : rows) EXPECT_EQ(extended_decimal_detail::ExactGeneral({r.Value.Significand, r.Value.SignExponent}, 15), r.Text);
  // 18 digits with ties to even on the exact value: 2^-1 * 3 = 1.5 exactly,
  // 0.125 has three digits.
  const ExtendedDigits d = extended_decimal_detail::ExactDigits({0xc000000000000000ull, 0x3fff}, 18);
  // Digits is an integer of exactly the requested length, padded with zeros, and Exponent is the
  // power of ten of its first digit: 1.5 is 1.50000000000000000 * 10^0.
  EXPECT_EQ(d.Digits, 150000000000000000u);
  EXPECT_EQ(d.Exponent, 0);
  const ExtendedDigits two = extended_decimal_detail::ExactDigits({0x8000000000000000ull, 0x3ffc}, 2);
  EXPECT_EQ(two.Digits, 12u);  // 0.125 to two digits: the tie goes to the even 12
  // 12 with exponent -1 reads as 1.2 * 10^-1, or 0.12.
  EXPECT_EQ(two.Exponent, -1);
}

#if defined(__x86_64__)
// The comparison with the x87 itself, every operation, a few seconds.
TEST(SoftExtended, MatchesTheX87OnRandomCases) {
  using namespace precision_cases;
  // Runs up to kCount, so an operation added before it is covered without a change here.
  for (int k = 0; k < static_cast<int>(precision_cases::Op::kCount); ++k) {
    // The qualified name is needed despite the using directive, because this file's own Op is
    // found first.
    const auto op = static_cast<precision_cases::Op>(k);
    // Cases that Check skips count toward these totals, since it returns true for them. Each
    // to-decimal case makes three comparisons: 18 digits, 15 digits and the text.
    const std::uint64_t cases = op == precision_cases::Op::kToDecimal ? 20000 : op == precision_cases::Op::kFromDecimal ? 50000 : 300000;
    int failures = 0;
    std::string detail;
    // Stops an operation after five mismatches and goes on to the next. Make depends only on the
    // operation, the seed 1 and the index, so the reported case number is enough to build the same
    // operands again.
    for (std::uint64_t i = 0; i < cases && failures < 5; ++i)
      if (!Check(op, Make(op, 1, i), detail)) {
        ++failures;
        ADD_FAILURE() << "case " << i << ": " << detail;
      }
  }
}
#endif

}  // namespace
