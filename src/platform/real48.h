// The 6-byte real storage format.
//
// Byte 0 is the exponent biased by 129 (0 means the value 0); bytes 1..5 hold
// a 39-bit fraction, most significant bits in byte 5, whose top bit is the
// sign; the value is +-(1 + fraction/2^39) * 2^(exponent - 129).
#pragma once

#include "platform/precision.h"

#include <cstdint>
#include <cstring>
#include <string_view>

struct Real48 {
  std::uint8_t bytes[6];
};

// Rounds a working value to Real48: nearest on the 40-bit significand, a half
// away from zero; magnitudes below 2^-128 become 0; a magnitude that does not
// fit is fatal fault 205 at `place`.
Real48 ToReal48(Extended value, std::string_view place);

// The value ToReal48(value, place) stands for, for a double: the same
// rounding done on the double's own bits, without the 6-byte form.
inline double RoundToReal48(double value, std::string_view place);

// Exact widening to the working precision.
//
// The 40-bit significand goes straight into the top of the extended format's
// 64-bit significand (with its explicit integer bit); the exponent is rebiased
// from 129 to 16383. No arithmetic, no rounding.
inline Extended Widen(Real48 value) {
  const std::uint8_t* b = value.bytes;
  if (b[0] == 0) return 0.0;
  std::uint64_t field = std::uint64_t{b[1]} | std::uint64_t{b[2]} << 8 | std::uint64_t{b[3]} << 16 |
                        std::uint64_t{b[4]} << 24 | std::uint64_t{b[5]} << 32;
  std::uint64_t significand = (std::uint64_t{1} << 63) | (field & 0x7FFFFFFFFFull) << 24;
  std::uint16_t signAndExponent =
      static_cast<std::uint16_t>((field >> 39) << 15 | (b[0] + (16383 - 129)));
  return FromEncoding({significand, signAndExponent});
}

// The fault path, kept out of line.
[[noreturn]] void Real48Overflow(std::string_view place);

inline double RoundToReal48(double value, std::string_view place) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  // Below 2^-128 (denormals included) the value is 0; from 2^127 on, or for
  // an infinity or NaN, the conversion faults as ToReal48 does.
  if (biased < 1023 - 128) return 0.0;
  if (biased >= 1023 + 127) {
    if (biased == 0x7FF) ToReal48(value, place);
    Real48Overflow(place);
  }
  // 52 fraction bits down to 39: a half of the last kept place goes away
  // from zero, and a carry may reach the exponent (and 2^127).
  std::uint64_t rounded = (bits + (std::uint64_t{1} << 12)) & ~((std::uint64_t{1} << 13) - 1);
  if ((rounded >> 52 & 0x7FF) >= 1023 + 127) Real48Overflow(place);
  double out;
  std::memcpy(&out, &rounded, sizeof out);
  return out;
}
