// Exact decimal conversions of the working precision, in both directions,
// with no value passing through another binary format on the way.
//
// The x87 build keeps the C library's conversions (strtold, "%Le", "%Lg":
// exact on the 80-bit format itself); the software format uses the exact
// big-integer ones here (GMP), which give the same results and which the
// tests hold against the C library's on x86-64.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/precision.h"

// 0.DIGITS * 10^scale, DIGITS a string of '0'..'9', correctly rounded to the
// extended format (nearest, ties to even; a denormal on its grid, beyond the
// range an infinity), negated when `negative`.
Extended ExtendedFromDecimal(std::string_view digits, int scale, bool negative);

// |value| rounded to `count` significant digits (1..19), nearest with ties to
// even on the exact binary value: Digits has exactly `count` digits and its
// first one stands for 10^Exponent. `value` finite and not zero.
struct ExtendedDigits {
  std::uint64_t Digits = 0;
  int Exponent = 0;
};
ExtendedDigits ExtendedDecimalDigits(Extended value, int count);

// The text of printf's "%.<precision>Lg" for `value` (precision >= 1).
std::string FormatExtendedGeneral(Extended value, int precision);

namespace extended_decimal_detail {

// The big-integer versions, on the encoding, built on every machine: the
// software format's conversions, and the tests' subject beside the C library.
ExtendedEncoding ExactFromDecimal(std::string_view digits, int scale, bool negative);
ExtendedDigits ExactDigits(ExtendedEncoding value, int count);
std::string ExactGeneral(ExtendedEncoding value, int precision);

}  // namespace extended_decimal_detail
