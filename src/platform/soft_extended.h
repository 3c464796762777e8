// The 80-bit extended format in integer arithmetic, for machines whose
// hardware has no such format (ARM64, where long double is a 128-bit format).
//
// The bits are the x87's: a 64-bit significand with its explicit integer bit
// and a sign with a 15-bit exponent biased by 16383. Every operation gives the
// result the x87 gives at 64-bit precision control, rounding to nearest with
// ties to even and with every exception masked: the exact result rounded once,
// denormal results rounded on the denormal grid (2^-16445), overflow to an
// infinity, signed zeros as IEEE 754 has them. Invalid operations give a NaN
// (which one is left open: the programs turn every NaN into one fault).
//
// Operands are the canonical encodings (normals with the integer bit, zeros,
// denormals, infinities, NaNs); the x87's pseudo-denormals and unnormals are
// never produced here and not relied on.
//
// It is a plain value type with the operators of a floating type: doubles and
// integers convert to it exactly and implicitly, it converts to them only
// explicitly (static_cast, rounding as the x87 stores).
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>

struct SoftExtended {
  std::uint64_t Significand = 0;   // the integer bit is bit 63
  std::uint16_t SignExponent = 0;  // sign in bit 15, exponent biased by 16383

  constexpr SoftExtended() = default;
  constexpr SoftExtended(double value) : SoftExtended(FromDouble(value)) {}
  template <std::integral Integer>
  constexpr SoftExtended(Integer value) : SoftExtended(FromInteger(value)) {}
  // A wider floating value would be narrowed on the way: no such conversion.
  SoftExtended(long double) = delete;

  static constexpr SoftExtended FromBits(std::uint64_t significand, std::uint16_t signExponent) {
    SoftExtended v;
    v.Significand = significand;
    v.SignExponent = signExponent;
    return v;
  }

  // Rounded to nearest (ties to even) as a double store rounds, denormals
  // and overflow to infinity included.
  explicit operator double() const;
  // Truncated towards zero, as a C conversion; a NaN or a value outside the
  // type's range gives its most negative value (the x87's integer indefinite).
  template <std::signed_integral Integer>
  explicit operator Integer() const {
    const std::int64_t wide = TruncateToInt64(*this, sizeof(Integer) * 8);
    return static_cast<Integer>(wide);
  }

  SoftExtended& operator+=(SoftExtended b);
  SoftExtended& operator-=(SoftExtended b);
  SoftExtended& operator*=(SoftExtended b);
  SoftExtended& operator/=(SoftExtended b);

 private:
  static constexpr SoftExtended FromDouble(double value) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & 0x000FFFFFFFFFFFFFull;
    if (biased == 0x7FF) {
      // Infinity, or a NaN made quiet (its payload is not kept).
      const std::uint64_t significand = fraction == 0 ? std::uint64_t{1} << 63 : std::uint64_t{3} << 62;
      return FromBits(significand, sign | 0x7FFF);
    }
    if (biased == 0) {
      if (fraction == 0) return FromBits(0, sign);
      // A double denormal is a normal extended number.
      const int shift = std::countl_zero(fraction);
      return FromBits(fraction << shift, static_cast<std::uint16_t>(sign | (16383 - 1022 - (shift - 11))));
    }
    return FromBits((fraction | std::uint64_t{1} << 52) << 11, static_cast<std::uint16_t>(sign | (biased - 1023 + 16383)));
  }

  template <std::integral Integer>
  static constexpr SoftExtended FromInteger(Integer value) {
    std::uint64_t magnitude;
    std::uint16_t sign = 0;
    if constexpr (std::signed_integral<Integer>) {
      magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
      if (value < 0) sign = 0x8000;
    } else {
      magnitude = static_cast<std::uint64_t>(value);
    }
    if (magnitude == 0) return FromBits(0, sign);
    const int shift = std::countl_zero(magnitude);
    return FromBits(magnitude << shift, static_cast<std::uint16_t>(sign | (16383 + 63 - shift)));
  }

  static std::int64_t TruncateToInt64(SoftExtended v, int bits);
};

SoftExtended operator+(SoftExtended a, SoftExtended b);
SoftExtended operator-(SoftExtended a, SoftExtended b);
SoftExtended operator*(SoftExtended a, SoftExtended b);
SoftExtended operator/(SoftExtended a, SoftExtended b);
inline SoftExtended operator-(SoftExtended a) {
  a.SignExponent ^= 0x8000;
  return a;
}
inline SoftExtended operator+(SoftExtended a) { return a; }

// IEEE comparisons: a NaN is unordered (only != holds), -0 equals +0.
bool operator==(SoftExtended a, SoftExtended b);
bool operator<(SoftExtended a, SoftExtended b);
bool operator<=(SoftExtended a, SoftExtended b);
inline bool operator!=(SoftExtended a, SoftExtended b) { return !(a == b); }
inline bool operator>(SoftExtended a, SoftExtended b) { return b < a; }
inline bool operator>=(SoftExtended a, SoftExtended b) { return b <= a; }

inline SoftExtended& SoftExtended::operator+=(SoftExtended b) { return *this = *this + b; }
inline SoftExtended& SoftExtended::operator-=(SoftExtended b) { return *this = *this - b; }
inline SoftExtended& SoftExtended::operator*=(SoftExtended b) { return *this = *this * b; }
inline SoftExtended& SoftExtended::operator/=(SoftExtended b) { return *this = *this / b; }

namespace soft_extended {

SoftExtended Sqrt(SoftExtended a);
// To an integral value: nearest with ties to even; towards zero.
SoftExtended Rint(SoftExtended a);
SoftExtended Trunc(SoftExtended a);
// a - n b exactly, n = trunc(a / b), with the sign of a.
SoftExtended Fmod(SoftExtended a, SoftExtended b);
// a * 2^n, rounded once (a denormal result on its grid, overflow to infinity).
SoftExtended Scale(SoftExtended a, int n);

inline SoftExtended Abs(SoftExtended a) {
  a.SignExponent &= 0x7FFF;
  return a;
}
inline bool SignBit(SoftExtended a) { return (a.SignExponent >> 15) != 0; }
inline bool IsFinite(SoftExtended a) { return (a.SignExponent & 0x7FFF) != 0x7FFF; }
inline bool IsNan(SoftExtended a) { return (a.SignExponent & 0x7FFF) == 0x7FFF && (a.Significand << 1) != 0; }

// sign * m * 2^exponent rounded once to the extended format, with `sticky`
// standing for nonzero bits below m's last one. The rounding step of every
// operation, and of the exact decimal conversion.
SoftExtended RoundToExtended(bool negative, unsigned __int128 m, int exponent, bool sticky);

}  // namespace soft_extended
