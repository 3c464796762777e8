// The 6-byte real storage format.
//
// Byte 0 is the exponent biased by 129 (0 means the value 0); bytes 1..5 hold
// a 39-bit fraction, most significant bits in byte 5, whose top bit is the
// sign; the value is +-(1 + fraction/2^39) * 2^(exponent - 129).
#pragma once

#include <cstdint>
#include <string_view>

struct Real48 {
  std::uint8_t bytes[6];
};

// Rounds a working value to Real48: nearest on the 40-bit significand, a half
// away from zero; magnitudes below 2^-128 become 0; a magnitude that does not
// fit is fatal fault 205 at `place`.
Real48 ToReal48(long double value, std::string_view place);

// Exact widening to the working precision.
long double Widen(Real48 value);
