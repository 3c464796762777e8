#include "platform/precision.h"
#include "platform/real48.h"

#include <cstring>

#include "platform/fault.h"

void Real48Overflow(std::string_view place) { FatalFault(FaultOverflow, place); }

// Works on the bits of the extended value: a 64-bit significand with its
// explicit integer bit, then the sign and a 15-bit exponent biased by 16383.
Real48 ToReal48(Extended value, std::string_view place) {
  Real48 out{};
  const ExtendedEncoding encoding = EncodingOf(value);
  const std::uint64_t significand = encoding.Significand;
  const std::uint16_t signAndExponent = encoding.SignExponent;
  const int biased = signAndExponent & 0x7FFF;

  if (biased == 0x7FFF) {  // infinity or NaN
    if (significand << 1) FatalFault(FaultInvalidOperation, place);
    FatalFault(FaultOverflow, place);
  }
  // Zero, and everything below the smallest normal 2^-128, is stored as 0.
  if (biased < 16383 - 128) return out;

  // Keep the top 40 of the 64 significand bits; the 24 dropped bits decide
  // the rounding, a half going away from zero.
  std::uint64_t kept = significand >> 24;
  if (significand & (std::uint64_t{1} << 23)) ++kept;
  int exponent = biased - (16383 - 129);
  if (kept >> 40) {  // rounded up to the next power of two
    kept >>= 1;
    ++exponent;
  }
  if (exponent > 255) FatalFault(FaultOverflow, place);

  // Little-endian: the exponent byte, then the 40-bit sign-and-fraction field.
  const std::uint64_t sign = signAndExponent >> 15;
  const std::uint64_t packed =
      static_cast<std::uint64_t>(exponent) | ((kept & 0x7FFFFFFFFFull) | sign << 39) << 8;
  std::memcpy(out.bytes, &packed, sizeof out.bytes);
  return out;
}
