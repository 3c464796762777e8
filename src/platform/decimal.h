// Exact decimal digits of binary values, and decimal values back to double.
//
// The double routines work in integer arithmetic on a table of 128-bit
// powers of ten, exact for 10^0..10^55 and truncated beyond; a value that lies
// within the truncation error of a rounding half (about one in 2^53) goes to
// glibc's exact printf conversion.
#pragma once

#include "platform/precision.h"

#include <bit>
#include <cstdint>

// 18 significant decimal digits: |value| ~ Digits * 10^(Exponent - 17).
struct Decimal18 {
  std::uint64_t Digits = 0;  // 10^17 <= Digits < 10^18; 0 for zero
  int Exponent = 0;          // the first digit stands for 10^Exponent
};

inline constexpr std::uint64_t kTen17 = 100000000000000000ULL;
inline constexpr std::uint64_t kTen18 = 1000000000000000000ULL;

// |value| rounded to 18 significant digits, to nearest with ties to even on
// the exact binary value. `value` finite; zero gives {0, 0}.
Decimal18 Decimal18FromDouble(double value);

// The same for any finite extended value (exact; slower).
Decimal18 Decimal18FromExtended(Extended value);

// digits * 10^exponent correctly rounded to double (nearest, ties to even),
// as strtod rounds it: beyond the range it is +inf, below it 0 or a denormal.
// `digits` below 2^53.
double DecimalToDouble(std::uint64_t digits, int exponent);

// |value| rounded to 18 significant digits (as Decimal18FromDouble), that
// digit string rounded to 15 with a remainder of 500 or more going up, and
// the result converted back (as DecimalToDouble), sign kept. Zero and
// values that are not finite come back as they are. Inline below.
inline double RoundTo15Digits(double value);

// RoundTo15Digits of in[0..count) into out[0..count) (the same array, or
// two that do not overlap otherwise): four at a time where the processor
// has AVX2 and FMA, with the same bits.
void RoundTo15DigitsBatch(const double* in, double* out, int count);

// Whether the processor has the four-at-a-time path; tests: use it (where
// supported) or not, answering whether it is now in use.
bool VectorRoundingSupported();
bool UseVectorRoundingForTesting(bool on);
// Blocks of four that the vector path left to the one-at-a-time path (for
// the tests; not thread-safe).
std::uint64_t VectorRoundingDeclinedCount();

// Writes the 18 digits of `digits` (10^17 <= digits < 10^18) as characters.
void WriteDigits18(std::uint64_t digits, char out[18]);

// Adds one unit in the last of the `count` digit characters at `digits`,
// carrying through nines. True when the carry ran out of the digits: they
// then read "100...0", one decade up.
inline bool RoundUpDigits(char* digits, int count) {
  int i = count - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i >= 0) {
    ++digits[i];
    return false;
  }
  digits[0] = '1';
  return true;
}

// Counts of Decimal18FromDouble calls that took the exact printf path, for
// the tests and the benchmark (not thread-safe, approximate under threads).
std::uint64_t Decimal18FallbackCount();

// The common case of RoundTo15Digits, inline: normal doubles in one scaling
// to 15 digits. With D the exact |value| * 10^(17-e), the 18-digit string
// round(D) (ties to even) has a last-three remainder of 500 or more exactly
// when D mod 1000 >= 499.5 (a tie at 499.5 goes to the even 500). So the 15
// digits are Y + 1 when the fraction of Y + f = D / 1000 is at least
// 0.4995, else Y; a carry to 10^15 stands for the same value as 10^14 one
// decade up.
namespace decimal_detail {

// Binade [2^x, 2^(x+1)) of the normal doubles, indexed by biased exponent.
// Its values from Start on (as a 64-bit significand) have the larger of two
// decimal exponents e, candidate 1. Per candidate: the multiplier Hi:Lo, a
// 128-bit fixed-point 10^(14-e) 2^(x-63) scaled so that the product with the
// 64-bit significand m has the integer part of |value| 10^(14-e) as its top
// word and the fraction as the next (the 128-bit mantissa of 10^(14-e),
// truncated where inexact, shifted right and truncated again: both
// truncations together leave the fraction word less than two units low), and
// the conversion back of digits * 10^(e-14).
struct alignas(64) Binade {
  std::uint64_t Start;
  std::uint64_t Hi[2];
  std::uint64_t Lo[2];
  double Scale[2];           // 10^|e-14| where a double holds it exactly
  std::int16_t Exponent[2];  // e - 14
  std::uint8_t Mode[2];      // 0: digits * Scale, 1: digits / Scale, 2: general
};

// The 192-bit product m * (hi:lo) as three words, w2 the highest.
struct Product192 {
  std::uint64_t W2, W1, W0;
};
[[gnu::always_inline]] inline Product192 Multiply64x128(std::uint64_t m, std::uint64_t hi, std::uint64_t lo) {
  const unsigned __int128 high = static_cast<unsigned __int128>(m) * hi;  // bits 64..191
  const unsigned __int128 low = static_cast<unsigned __int128>(m) * lo;   // bits 0..127
  const std::uint64_t carryIn = static_cast<std::uint64_t>(low >> 64);
  const std::uint64_t w1 = static_cast<std::uint64_t>(high) + carryIn;
  const std::uint64_t w2 = static_cast<std::uint64_t>(high >> 64) + (w1 < carryIn ? 1 : 0);
  return {w2, w1, static_cast<std::uint64_t>(low)};
}

// 10^0..10^22, exact in a double.
inline constexpr double kExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

struct BinadeTable {
  Binade Entry[2047];
};

extern const BinadeTable kBinades;

// floor(0.4995 * 2^64); the fraction word is less than two units low (a
// fraction just above zero may read as just below one, with the integer
// part one low: both give the same digits), so outside the window the
// comparison is decided.
inline constexpr std::uint64_t kThreshold = 0x7FDF3B645A1CAC08ULL;
inline constexpr std::uint64_t kWindow = 1024;

// Zero, denormals, values not finite, fractions inside the window.
double RoundTo15DigitsSlow(double value);

}  // namespace decimal_detail

inline double RoundTo15Digits(double value) {
  using namespace decimal_detail;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const unsigned biased = static_cast<unsigned>(bits >> 52) & 0x7FF;
  if (__builtin_expect(biased - 1 >= 0x7FE, 0)) return RoundTo15DigitsSlow(value);
  const std::uint64_t m = (bits << 11) | (std::uint64_t{1} << 63);
  const Binade& b = kBinades.Entry[biased];
  // The candidate read by index: a selection the compiler may turn into a
  // branch, and values on both sides of Start mispredict it.
  const unsigned c = m >= b.Start ? 1 : 0;
  const std::uint64_t hi = b.Hi[c];
  const std::uint64_t lo = b.Lo[c];
  // The top two words of the 192-bit product m * hi:lo: the integer part
  // and the fraction.
  const Product192 product = Multiply64x128(m, hi, lo);
  const std::uint64_t f = product.W1;
  if (__builtin_expect(f - (kThreshold - kWindow) < 2 * kWindow, 0)) return RoundTo15DigitsSlow(value);
  const std::uint64_t digits = product.W2 + (f > kThreshold ? 1 : 0);
  // The digits with the value's sign (0 < digits < 2^50): rounding to
  // nearest is symmetric, so -digits / Scale is the negated quotient.
  const std::int64_t sign = static_cast<std::int64_t>(bits) >> 63;  // 0 or -1
  const double d = static_cast<double>((static_cast<std::int64_t>(digits) ^ sign) - sign);
  if (__builtin_expect(b.Mode[c] == 1, 1)) return d / b.Scale[c];
  if (b.Mode[c] == 0) return d * b.Scale[c];
  return __builtin_copysign(DecimalToDouble(digits, b.Exponent[c]), value);
}
