// RoundOperand and the integer digit path against the text path (glibc's
// exact printf and strtod), over random bit patterns of the whole double range
// and over values built to sit on the 15- and 18-digit rounding boundaries.
//
// Ten million values in a normal build; one million when built with
// AddressSanitizer, where every call costs many times more.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formula/operand_text.h"
#include "platform/decimal.h"
#include "platform/precision.h"

#if defined(__SANITIZE_ADDRESS__)
#define NUMBERS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NUMBERS_SANITIZED 1
#endif
#endif

namespace {

#if defined(NUMBERS_SANITIZED) || defined(EMULATED_TESTS)  // fewer under a sanitizer or an emulator
constexpr std::uint64_t kValueCount = 1'000'000;
#else
constexpr std::uint64_t kValueCount = 10'000'000;
#endif

std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

double FromBits(std::uint64_t b) { return std::bit_cast<double>(b); }

// Steps `value` by `ulps` units in the last place, staying finite.
double Step(double value, int ulps) {
  std::uint64_t b = Bits(value);
  if (value == 0) return value;
  std::uint64_t magnitude = b & 0x7FFFFFFFFFFFFFFFULL;
  std::int64_t moved = static_cast<std::int64_t>(magnitude) + ulps;
  moved = std::clamp<std::int64_t>(moved, 0, 0x7FEFFFFFFFFFFFFFLL);
  return FromBits((b & 0x8000000000000000ULL) | static_cast<std::uint64_t>(moved));
}

// The double nearest to a decimal text, moved by a few ulps.
double NearDecimal(const char* text, std::mt19937_64& rng) {
  double v = std::strtod(text, nullptr);
  if (!std::isfinite(v)) v = DBL_MAX;
  int ulps = static_cast<int>(rng() % 9) - 4;
  return Step(v, ulps);
}

std::uint64_t Uniform(std::mt19937_64& rng, std::uint64_t lo, std::uint64_t hi) {
  return lo + rng() % (hi - lo + 1);
}

// Decimal exponents that keep a value of up to 20 digits inside the double
// range, denormals included.
int RandomExponent(std::mt19937_64& rng) { return static_cast<int>(Uniform(rng, 0, 308 + 323)) - 323; }

double Generate(std::uint64_t index, std::mt19937_64& rng) {
  char text[80];
  const bool negative = rng() & 1;
  double v = 0;
  switch (index % 10) {
    case 0:
    case 1: {  // any finite bit pattern
      std::uint64_t b;
      do b = rng(); while (((b >> 52) & 0x7FF) == 0x7FF);
      return FromBits(b);
    }
    case 2: {  // denormals, some with few significant bits
      std::uint64_t m = rng() & ((std::uint64_t{1} << 52) - 1);
      m >>= rng() % 52;
      v = FromBits(m);
      break;
    }
    case 3: {  // 18 digits ending in 499 / 500 / 501 / 999 / 000, nearby
      static const char* const kTails[] = {"499", "500", "501", "999", "000", "4995", "49999999", "50000001"};
      std::uint64_t m = Uniform(rng, 100000000000000ULL, 999999999999999ULL);
      std::snprintf(text, sizeof text, "%llu%se%d", static_cast<unsigned long long>(m), kTails[rng() % 8],
                    RandomExponent(rng) - 17);
      v = NearDecimal(text, rng);
      break;
    }
    case 4: {  // 19th digit 5: the 18-digit half, nearby
      std::uint64_t m = Uniform(rng, 100000000000000000ULL, 999999999999999999ULL);
      std::snprintf(text, sizeof text, "%llu5e%d", static_cast<unsigned long long>(m), RandomExponent(rng) - 18);
      v = NearDecimal(text, rng);
      break;
    }
    case 5: {  // powers of ten and the carries just below them
      static const char* const kForms[] = {"1e%d", "9.99999999999999950e%d", "9.9999999999999995e%d",
                                           "9.999999999999999995e%d", "9.99999999999999949e%d",
                                           "5e%d", "4.99999999999999950e%d"};
      std::snprintf(text, sizeof text, kForms[rng() % 7], RandomExponent(rng));
      v = NearDecimal(text, rng);
      break;
    }
    case 6: {  // m * 2^k with few significant bits: exact decimal ties occur here
      std::uint64_t m = (rng() >> (rng() % 64)) | 1;
      int k = static_cast<int>(Uniform(rng, 0, 2100)) - 1100;
      v = std::ldexp(static_cast<double>(m), k);
      if (!std::isfinite(v) || v == 0) v = std::ldexp(static_cast<double>(m), -60);
      break;
    }
    case 7: {  // integers of every size
      std::uint64_t m = rng() >> (rng() % 64);
      v = static_cast<double>(m) * (rng() % 4 == 0 ? 1e22 : 1.0);
      break;
    }
    case 8: {  // Real48 values: 40 significant bits, exponents -128..126
      std::uint64_t m = (std::uint64_t{1} << 39) | (rng() & ((std::uint64_t{1} << 39) - 1));
      v = std::ldexp(static_cast<double>(m), static_cast<int>(Uniform(rng, 0, 254)) - 128 - 39);
      break;
    }
    default: {  // 15 significant digits: values the evaluator keeps meeting
      std::uint64_t m = Uniform(rng, 100000000000000ULL, 999999999999999ULL);
      std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(m), RandomExponent(rng) - 14);
      v = NearDecimal(text, rng);
      break;
    }
  }
  return negative ? -v : v;
}

struct Mismatch {
  double value;
  double fast;
  double text;
};

struct Tally {
  std::uint64_t checked = 0;
  std::vector<Mismatch> rounds;  // RoundOperand against the text
  std::vector<double> digits;    // the 18 digits against printf
};

bool SameDigits(double v) {
  if (v == 0) return true;
  Decimal18 fast = Decimal18FromDouble(v);
  Decimal18 exact = Decimal18FromExtended(Fabs(static_cast<Extended>(v)));
  return fast.Digits == exact.Digits && fast.Exponent == exact.Exponent;
}

void Check(double v, Tally& tally) {
  ++tally.checked;
  double fast = RoundOperand(v);
  double text = ParseOperandText(FormatOperandText(v));
  if (Bits(fast) != Bits(text) && tally.rounds.size() < 20) tally.rounds.push_back({v, fast, text});
  if (!SameDigits(v) && tally.digits.size() < 20) tally.digits.push_back(v);
}

void Report(const Tally& tally) {
  for (const auto& m : tally.rounds)
    ADD_FAILURE() << "RoundOperand(" << FormatOperandText(m.value) << " = " << std::hexfloat << m.value
                  << ") gave " << m.fast << ", the text " << m.text << std::defaultfloat;
  for (double v : tally.digits)
    ADD_FAILURE() << "18 digits of " << std::hexfloat << v << std::defaultfloat << " differ from printf";
}

TEST(RoundOperandEquivalence, NamedBoundaries) {
  Tally tally;
  const double named[] = {0.0,
                          DBL_MAX,
                          DBL_MIN,
                          std::nextafter(DBL_MIN, 0.0),
                          std::numeric_limits<double>::denorm_min(),
                          2 * std::numeric_limits<double>::denorm_min(),
                          1.797693134862315e308,
                          std::nextafter(1.797693134862315e308, 0.0),
                          1.7976931348623149e308,
                          0.1,
                          0.5,
                          1.0,
                          1.5,
                          9007199254740993.0,
                          999999999999999.5,
                          99999999999999.95,
                          1.970426788663175};
  for (double s : named)
    for (int ulps = -3; ulps <= 3; ++ulps)
      for (double v : {Step(s, ulps), -Step(s, ulps)}) Check(v, tally);
  // Every power of two, every power of ten and their neighbours.
  for (int k = -1074; k <= 1023; ++k)
    for (int ulps = -2; ulps <= 2; ++ulps) Check(Step(std::ldexp(1.0, k), ulps), tally);
  char text[32];
  for (int k = -324; k <= 308; ++k) {
    std::snprintf(text, sizeof text, "1e%d", k);
    double p = std::strtod(text, nullptr);
    for (int ulps = -3; ulps <= 3; ++ulps) Check(Step(p, ulps), tally);
  }
  Report(tally);
  EXPECT_GT(tally.checked, 10000u);
}

TEST(RoundOperandEquivalence, RandomAndBoundaryValues) {
  const unsigned workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<Tally> tallies(workers);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([w, workers, &tallies] {
      std::mt19937_64 rng(0x5EED0000ULL + w);
      for (std::uint64_t i = w; i < kValueCount; i += workers) Check(Generate(i, rng), tallies[w]);
    });
  }
  for (auto& t : threads) t.join();
  std::uint64_t checked = 0;
  for (const auto& t : tallies) {
    checked += t.checked;
    Report(t);
  }
  EXPECT_EQ(checked, kValueCount);
  std::printf("checked %llu values against the text path\n", static_cast<unsigned long long>(checked));
}

// The batch form against RoundOperand value by value: blocks of four drawn
// from the families above where the four-at-a-time path applies (and some
// where it does not), with the vector path on where the processor has it
// and off.
TEST(RoundOperandEquivalence, BatchMatchesOneByOne) {
  for (const bool vector : {true, false}) {
    const bool inUse = UseVectorRoundingForTesting(vector);
    if (vector && !inUse) continue;  // no AVX2/FMA here: the path does not exist
    std::mt19937_64 rng(0xBA7C4ULL);
    const std::uint64_t declinedBefore = VectorRoundingDeclinedCount();
    std::uint64_t blocks = 0, mismatches = 0;
    double in[4 * 64], out[4 * 64];
    for (std::uint64_t round = 0; round < kValueCount / 1024; ++round) {
      int n = 0;
      for (std::uint64_t i = 0; n < 256; ++i) {
        const double v = Generate(round * 1000 + i, rng);
        const double a = std::fabs(v);
        // Mostly the vector path's range; one value in 256 from anywhere.
        if ((a >= 1e-8 && a < 1e14) || rng() % 256 == 0) in[n++] = v;
      }
      // Counts that leave one to three over, too.
      const int used = n - static_cast<int>(round % 7);
      RoundTo15DigitsBatch(in, out, used);
      blocks += static_cast<std::uint64_t>(used + 3) / 4;
      for (int k = 0; k < used; ++k)
        if (Bits(out[k]) != Bits(RoundOperand(in[k])) && ++mismatches <= 10)
          ADD_FAILURE() << "batch of " << std::hexfloat << in[k] << " gave " << out[k] << " instead of "
                        << RoundOperand(in[k]) << (vector ? " (vector path)" : "");
    }
    EXPECT_EQ(mismatches, 0u);
    if (vector) {
      // Most blocks are decided four at a time (the rest: a value out of its
      // range, or one next to a rounding boundary, which a tenth of the
      // families above build on purpose).
      const std::uint64_t declined = VectorRoundingDeclinedCount() - declinedBefore;
      EXPECT_LT(declined, blocks / 4) << declined << " of " << blocks << " blocks declined";
      std::printf("vector path: %llu of %llu blocks declined\n", static_cast<unsigned long long>(declined),
                  static_cast<unsigned long long>(blocks));
    }
  }
  UseVectorRoundingForTesting(true);
}

// Values whose scaled fraction lies within 2^-40 of the 0.4995 that decides
// the 15th digit, on both sides: a = N 2^(E-52) gives X = a 10^k =
// N 5^k 2^-q with q = 52 - E - k fraction bits, so choosing N = R / 5^k
// modulo 2^q (5^k is odd, so invertible) puts the fraction at R / 2^q. The
// vector path must leave such values to the exact one.
TEST(RoundOperandEquivalence, BatchNearTheDigitThreshold) {
  const bool inUse = UseVectorRoundingForTesting(true);
  std::mt19937_64 rng(4995);
  std::uint64_t checked = 0, mismatches = 0;
  const std::uint64_t declinedBefore = VectorRoundingDeclinedCount();
  for (int k = 1; k <= 22; ++k) {
    std::uint64_t five = 1;
    for (int i = 0; i < k; ++i) five *= 5;
    std::uint64_t inverse = 1;  // 5^k * inverse = 1 modulo 2^64 (Newton)
    for (int i = 0; i < 7; ++i) inverse *= 2 - five * inverse;
    // The binade whose values scale into [10^14, 10^15) with this k.
    const int E = static_cast<int>(std::floor(std::log2(2e14 / std::pow(10.0, k))));
    const int q = 52 - E - k;
    if (q <= 0 || q > 60) continue;
    const std::uint64_t mask = (std::uint64_t{1} << q) - 1;
    const auto centre = static_cast<std::int64_t>(std::llround(0.4995 * std::ldexp(1.0, q)));
    // Beyond 52 fraction bits (the smallest values, where the sum of the
    // fraction's two parts is rounded) only one N below 2^q has the
    // fraction: kept when it is a 53-bit significand.
    const int spread = q > 52 ? 1 << 14 : 64;
    for (int delta = -spread; delta <= spread; ++delta) {
      const std::uint64_t R = static_cast<std::uint64_t>(centre + delta) & mask;
      const std::uint64_t n0 = (R * inverse) & mask;
      if (q > 52 && (n0 >> 52) != 1) continue;
      double in[8], out[8];
      for (int j = 0; j < 8; ++j) {
        // Some N in [2^52, 2^53) congruent to n0.
        std::uint64_t N = n0;
        if (q <= 52) {
          const std::uint64_t span = (std::uint64_t{1} << 52) >> q;  // choices of the high part
          const std::uint64_t high = (span <= 1 ? 0 : rng() % span);
          N = (std::uint64_t{1} << 52) + ((high << q) | n0);
        }
        in[j] = std::ldexp(static_cast<double>(N), E - 52) * ((j & 1) ? -1 : 1);
      }
      RoundTo15DigitsBatch(in, out, 8);
      for (int j = 0; j < 8; ++j) {
        ++checked;
        if (Bits(out[j]) != Bits(RoundOperand(in[j])) && ++mismatches <= 10)
          ADD_FAILURE() << "k " << k << ": batch of " << std::hexfloat << in[j] << " gave " << out[j]
                        << " instead of " << RoundOperand(in[j]) << (inUse ? " (vector path)" : "");
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(checked, 10000u);
  // Within 2^-30 of the threshold a block is left to the exact path: most
  // of them (a binade that straddles a power of ten scales some values by
  // the next k, where the fraction is another).
  if (inUse) EXPECT_GE((VectorRoundingDeclinedCount() - declinedBefore) * 10, checked / 4 * 8);
}

// The conversion back, for every decimal exponent the table covers and
// beyond, against strtod: 15-digit and shorter integers, and digit strings
// at the 53-bit halfway points.
TEST(RoundOperandEquivalence, DecimalToDoubleMatchesStrtod) {
  std::mt19937_64 rng(99);
  std::uint64_t mismatches = 0;
  char text[48];
  for (int e = -360; e <= 360; ++e) {
    for (int i = 0; i < 3000; ++i) {
      std::uint64_t w;
      switch (i % 3) {
        case 0: w = Uniform(rng, 100000000000000ULL, 999999999999999ULL); break;
        case 1: w = rng() >> (11 + rng() % 53); break;
        default: w = ((rng() >> 11) | 1) << (rng() % 11); break;  // up to 2^53
      }
      if (w >= (std::uint64_t{1} << 53)) w >>= 1;
      std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(w), e);
      double expected = std::strtod(text, nullptr);
      double got = DecimalToDouble(w, e);
      if (Bits(got) != Bits(expected) && ++mismatches <= 10)
        ADD_FAILURE() << text << ": " << std::hexfloat << got << " instead of " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// The exact printf path must stay the rare exception: random values decide
// their rounding from the 128-bit product alone.
TEST(RoundOperandEquivalence, RandomValuesTakeTheIntegerPath) {
  std::mt19937_64 rng(42);
  const std::uint64_t before = Decimal18FallbackCount();
  for (int i = 0; i < 1'000'000; ++i) {
    std::uint64_t b;
    do b = rng(); while (((b >> 52) & 0x7FF) == 0x7FF);
    (void)Decimal18FromDouble(FromBits(b));
  }
  EXPECT_LE(Decimal18FallbackCount() - before, 2u);
  // Exact ties are decided by the integer path too, to even:
  // 2^-26 = 1.490116119384765625e-8 and 0x1.2ff48653680e1p+48 =
  // 334202248849422.0625.
  const std::uint64_t tie_before = Decimal18FallbackCount();
  Decimal18 down = Decimal18FromDouble(std::ldexp(1.0, -26));
  Decimal18 even = Decimal18FromDouble(0x1.2ff48653680e1p+48);
  Decimal18 up = Decimal18FromDouble(334202248849422.1875);
  EXPECT_EQ(Decimal18FallbackCount() - tie_before, 0u);
  EXPECT_EQ(down.Digits, 149011611938476562ULL);
  EXPECT_EQ(down.Exponent, -8);
  EXPECT_EQ(even.Digits, 334202248849422062ULL);
  EXPECT_EQ(even.Exponent, 14);
  EXPECT_EQ(up.Digits, 334202248849422188ULL);
}

}  // namespace
