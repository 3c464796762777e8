// Exact decimal digits of binary values, and decimal values back to double.
//
// The double routines work in integer arithmetic on a table of 128-bit
// powers of ten, exact for 10^0..10^55 and truncated beyond; a value that lies
// within the truncation error of a rounding half (about one in 2^53) goes to
// glibc's exact printf conversion.
#pragma once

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

// The same for any finite long double (exact, through snprintf; slower).
Decimal18 Decimal18FromLongDouble(long double value);

// digits * 10^exponent correctly rounded to double (nearest, ties to even),
// as strtod rounds it: beyond the range it is +inf, below it 0 or a denormal.
// `digits` below 2^53.
double DecimalToDouble(std::uint64_t digits, int exponent);

// |value| rounded to 18 significant digits (as Decimal18FromDouble), that
// digit string rounded to 15 with a remainder of 500 or more going up, and
// the result converted back (as DecimalToDouble), sign kept. Zero and
// values that are not finite come back as they are.
double RoundTo15Digits(double value);

// Writes the 18 digits of `digits` (10^17 <= digits < 10^18) as characters.
void WriteDigits18(std::uint64_t digits, char out[18]);

// Counts of Decimal18FromDouble calls that took the exact printf path, for
// the tests and the benchmark (not thread-safe, approximate under threads).
std::uint64_t Decimal18FallbackCount();
