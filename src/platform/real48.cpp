#include "platform/real48.h"

#include <cmath>
#include <cstring>

#include "platform/fault.h"

Real48 ToReal48(long double value, std::string_view place) {
  Real48 out{};
  if (std::isnan(value)) FatalFault(207, place);
  long double magnitude = std::fabs(value);
  // Zero, and everything below the smallest normal 2^-128, is stored as 0.
  if (!(magnitude >= 0x1p-128L)) return out;
  if (std::isinf(magnitude)) FatalFault(205, place);

  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &magnitude, sizeof magnitude);
  std::uint64_t significand;
  std::uint16_t exponentField;
  std::memcpy(&significand, raw, 8);
  std::memcpy(&exponentField, raw + 8, 2);

  // Keep the top 40 of the 64 significand bits; the 24 dropped bits decide
  // the rounding, a half going away from zero.
  std::uint64_t kept = significand >> 24;
  if (significand & (std::uint64_t{1} << 23)) ++kept;
  int exponent = static_cast<int>(exponentField & 0x7FFF) - (16383 - 129);
  if (kept >> 40) {  // rounded up to the next power of two
    kept >>= 1;
    ++exponent;
  }
  if (exponent > 255) FatalFault(205, place);

  std::uint64_t field = (kept & 0x7FFFFFFFFFull) | (std::uint64_t{std::signbit(value) ? 1u : 0u} << 39);
  out.bytes[0] = static_cast<std::uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) out.bytes[i] = static_cast<std::uint8_t>(field >> (8 * (i - 1)));
  return out;
}
