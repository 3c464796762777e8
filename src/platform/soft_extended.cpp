#include "platform/soft_extended.h"

#include <limits>
#include <utility>

namespace soft_extended {
namespace {

using U128 = unsigned __int128;

constexpr int kBias = 16383;
constexpr int kMaxBiased = 0x7FFF;

constexpr std::uint16_t kSign = 0x8000;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;

enum class Kind { kZero, kFinite, kInfinity, kNaN };

// A value as sign * Significand * 2^Exponent, the significand shifted up
// until its top bit is set (denormals included).
struct Unpacked {
  bool Negative;
  Kind Class;
  std::uint64_t Significand;
  int Exponent;
};

Unpacked Unpack(SoftExtended v) {
  Unpacked u{(v.SignExponent & kSign) != 0, Kind::kFinite, v.Significand, 0};
  const int biased = v.SignExponent & kMaxBiased;
  if (biased == kMaxBiased) {
    u.Class = (v.Significand << 1) == 0 ? Kind::kInfinity : Kind::kNaN;
    return u;
  }
  if (v.Significand == 0) {
    u.Class = Kind::kZero;
    return u;
  }
  u.Exponent = (biased == 0 ? 1 : biased) - kBias - 63;
  const int shift = std::countl_zero(v.Significand);
  u.Significand <<= shift;
  u.Exponent -= shift;
  return u;
}

SoftExtended Zero(bool negative) { return SoftExtended::FromBits(0, negative ? kSign : 0); }
SoftExtended Infinity(bool negative) {
  return SoftExtended::FromBits(kIntegerBit, static_cast<std::uint16_t>((negative ? kSign : 0) | kMaxBiased));
}
// The x87's default NaN (the "real indefinite").
SoftExtended DefaultNaN() { return SoftExtended::FromBits(std::uint64_t{3} << 62, kSign | kMaxBiased); }

int LeadingZeros(U128 m) {
  const auto high = static_cast<std::uint64_t>(m >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(m));
}

// Orders finite and infinite magnitudes: the biased exponent above the
// significand (canonical encodings only).
U128 MagnitudeKey(SoftExtended v) {
  return static_cast<U128>(v.SignExponent & kMaxBiased) << 64 | v.Significand;
}

}  // namespace

SoftExtended RoundToExtended(bool negative, U128 m, int exponent, bool sticky) {
  const std::uint16_t sign = negative ? kSign : 0;
  if (m == 0) return Zero(negative);
  const int lead = LeadingZeros(m);
  m <<= lead;
  exponent -= lead;
  // m's top bit (bit 127) stands for 2^(exponent + 127).
  int biased = exponent + 127 + kBias;
  int shift = 64;  // the bits of m below the 64 kept ones
  if (biased < 1) {
    // Below the normal range the last kept bit stays at 2^-16445.
    if (1 - biased > 64) return Zero(negative);  // below half the smallest denormal
    shift += 1 - biased;
    biased = 0;
  }
  U128 kept, rest, half;
  if (shift == 128) {
    kept = 0;
    rest = m;
    half = U128{1} << 127;
  } else {
    kept = m >> shift;
    rest = m & ((U128{1} << shift) - 1);
    half = U128{1} << (shift - 1);
  }
  if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) ++kept;
  if (biased == 0) {
    // A denormal that rounded up to 2^-16382 is the smallest normal.
    if (kept >> 63) biased = 1;
  } else if (kept >> 64) {
    kept >>= 1;
    ++biased;
  }
  if (biased >= kMaxBiased) return Infinity(negative);
  return SoftExtended::FromBits(static_cast<std::uint64_t>(kept), static_cast<std::uint16_t>(sign | biased));
}

namespace {

SoftExtended AddUnpacked(Unpacked a, Unpacked b) {
  if (a.Class == Kind::kNaN || b.Class == Kind::kNaN) return DefaultNaN();
  if (a.Class == Kind::kInfinity || b.Class == Kind::kInfinity) {
    if (a.Class == Kind::kInfinity && b.Class == Kind::kInfinity && a.Negative != b.Negative) return DefaultNaN();
    return Infinity(a.Class == Kind::kInfinity ? a.Negative : b.Negative);
  }
  if (a.Class == Kind::kZero && b.Class == Kind::kZero) return Zero(a.Negative && b.Negative);
  if (b.Class == Kind::kZero) return RoundToExtended(a.Negative, a.Significand, a.Exponent, false);
  if (a.Class == Kind::kZero) return RoundToExtended(b.Negative, b.Significand, b.Exponent, false);
  // The larger magnitude first.
  if (b.Exponent > a.Exponent || (b.Exponent == a.Exponent && b.Significand > a.Significand)) std::swap(a, b);
  // Both significands at bit 126 (one bit of room for the carry); the
  // smaller one shifted right by the exponent difference, bits it loses kept
  // as one sticky bit at the bottom, 63 places below anything that rounds.
  const U128 big = static_cast<U128>(a.Significand) << 63;
  U128 small = static_cast<U128>(b.Significand) << 63;
  const int distance = a.Exponent - b.Exponent;
  if (distance >= 127) {
    small = 1;
  } else if (distance > 0) {
    const bool lost = (small & ((U128{1} << distance) - 1)) != 0;
    small >>= distance;
    if (lost) small |= 1;
  }
  const int exponent = a.Exponent - 63;
  if (a.Negative == b.Negative) return RoundToExtended(a.Negative, big + small, exponent, false);
  const U128 difference = big - small;
  if (difference == 0) return Zero(false);  // x - x is +0 when rounding to nearest
  return RoundToExtended(a.Negative, difference, exponent, false);
}

}  // namespace
}  // namespace soft_extended

using namespace soft_extended;

SoftExtended operator+(SoftExtended a, SoftExtended b) { return AddUnpacked(Unpack(a), Unpack(b)); }

SoftExtended operator-(SoftExtended a, SoftExtended b) { return AddUnpacked(Unpack(a), Unpack(-b)); }

SoftExtended operator*(SoftExtended a, SoftExtended b) {
  const Unpacked x = Unpack(a), y = Unpack(b);
  const bool negative = x.Negative != y.Negative;
  if (x.Class == Kind::kNaN || y.Class == Kind::kNaN) return DefaultNaN();
  if (x.Class == Kind::kInfinity || y.Class == Kind::kInfinity) {
    if (x.Class == Kind::kZero || y.Class == Kind::kZero) return DefaultNaN();
    return Infinity(negative);
  }
  if (x.Class == Kind::kZero || y.Class == Kind::kZero) return Zero(negative);
  return RoundToExtended(negative, static_cast<U128>(x.Significand) * y.Significand, x.Exponent + y.Exponent, false);
}

SoftExtended operator/(SoftExtended a, SoftExtended b) {
  const Unpacked x = Unpack(a), y = Unpack(b);
  const bool negative = x.Negative != y.Negative;
  if (x.Class == Kind::kNaN || y.Class == Kind::kNaN) return DefaultNaN();
  if (x.Class == Kind::kInfinity) return y.Class == Kind::kInfinity ? DefaultNaN() : Infinity(negative);
  if (y.Class == Kind::kInfinity) return Zero(negative);
  if (y.Class == Kind::kZero) return x.Class == Kind::kZero ? DefaultNaN() : Infinity(negative);
  if (x.Class == Kind::kZero) return Zero(negative);
  // Two steps of long division give a 128-bit quotient whose top bit is set;
  // the last remainder is the sticky bit.
  const int up = x.Significand >= y.Significand ? 63 : 64;
  const U128 numerator = static_cast<U128>(x.Significand) << up;
  const U128 first = numerator / y.Significand;
  const U128 remainder = numerator % y.Significand;
  const U128 next = remainder << 64;
  const U128 second = next / y.Significand;
  const bool sticky = next % y.Significand != 0;
  return RoundToExtended(negative, first << 64 | second, x.Exponent - y.Exponent - up - 64, sticky);
}

bool operator==(SoftExtended a, SoftExtended b) {
  if (IsNan(a) || IsNan(b)) return false;
  if (MagnitudeKey(a) == 0 && MagnitudeKey(b) == 0) return true;
  return a.Significand == b.Significand && a.SignExponent == b.SignExponent;
}

bool operator<(SoftExtended a, SoftExtended b) {
  if (IsNan(a) || IsNan(b)) return false;
  const U128 ka = MagnitudeKey(a), kb = MagnitudeKey(b);
  const bool na = SignBit(a) && ka != 0, nb = SignBit(b) && kb != 0;
  if (na != nb) return na;
  return na ? kb < ka : ka < kb;
}

bool operator<=(SoftExtended a, SoftExtended b) {
  if (IsNan(a) || IsNan(b)) return false;
  return !(b < a);
}

SoftExtended::operator double() const {
  const Unpacked u = Unpack(*this);
  const std::uint64_t sign = u.Negative ? std::uint64_t{1} << 63 : 0;
  switch (u.Class) {
    case Kind::kNaN: return std::numeric_limits<double>::quiet_NaN();
    case Kind::kInfinity: return std::bit_cast<double>(sign | 0x7FF0000000000000ull);
    case Kind::kZero: return std::bit_cast<double>(sign);
    case Kind::kFinite: break;
  }
  // The top bit stands for 2^e; 53 bits are kept, fewer below 2^-1022.
  const int e = u.Exponent + 63;
  if (e > 1023) return std::bit_cast<double>(sign | 0x7FF0000000000000ull);
  int drop = 11;
  if (e < -1022) drop += -1022 - e;
  if (drop > 64) return std::bit_cast<double>(sign);
  std::uint64_t kept, rest, half;
  if (drop == 64) {
    kept = 0;
    rest = u.Significand;
    half = kIntegerBit;
  } else {
    kept = u.Significand >> drop;
    rest = u.Significand & ((std::uint64_t{1} << drop) - 1);
    half = std::uint64_t{1} << (drop - 1);
  }
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  // A normal kept value holds the integer bit at bit 52, which adds one to
  // the exponent field; a carry out of 53 bits carries on into it, and a
  // denormal that rounded up to 2^52 is the smallest normal.
  std::uint64_t bits = e < -1022 ? kept : (static_cast<std::uint64_t>(e + 1022) << 52) + kept;
  if (bits >= 0x7FF0000000000000ull) bits = 0x7FF0000000000000ull;
  return std::bit_cast<double>(sign | bits);
}

std::int64_t SoftExtended::TruncateToInt64(SoftExtended v, int bits) {
  const std::int64_t indefinite = std::numeric_limits<std::int64_t>::min() >> (64 - bits);
  const Unpacked u = Unpack(v);
  if (u.Class == Kind::kZero) return 0;
  if (u.Class != Kind::kFinite) return indefinite;
  if (u.Exponent <= -64) return 0;
  const int e = u.Exponent + 63;  // the top bit's weight
  if (e >= bits) {
    // Only the most negative value itself fits at e == bits - 1.
    return indefinite;
  }
  const std::uint64_t magnitude = e < 0 ? 0 : u.Significand >> (63 - e);
  const std::uint64_t limit = std::uint64_t{1} << (bits - 1);
  if (u.Negative) return magnitude <= limit ? static_cast<std::int64_t>(0 - magnitude) : indefinite;
  return magnitude < limit ? static_cast<std::int64_t>(magnitude) : indefinite;
}

namespace soft_extended {

SoftExtended Sqrt(SoftExtended a) {
  const Unpacked u = Unpack(a);
  if (u.Class == Kind::kNaN) return DefaultNaN();
  if (u.Class == Kind::kZero) return a;
  if (u.Negative) return DefaultNaN();
  if (u.Class == Kind::kInfinity) return a;
  // sqrt(m 2^e) with an even e - k and N = m 2^k in [2^126, 2^128): the
  // integer root r of N has 64 bits, and the exact root lies above r + 1/2
  // exactly when N - r^2 > r (it is never a half: (r + 1/2)^2 is no integer).
  const int k = (u.Exponent & 1) == 0 ? 64 : 63;
  U128 n = static_cast<U128>(u.Significand) << k;
  U128 root = 0, remainder = 0;
  for (int i = 0; i < 64; ++i) {
    remainder = remainder << 2 | n >> 126;
    n <<= 2;
    root <<= 1;
    const U128 trial = root << 1 | 1;
    if (remainder >= trial) {
      remainder -= trial;
      root |= 1;
    }
  }
  if (remainder > root) ++root;
  return RoundToExtended(false, root, (u.Exponent - k) / 2, false);
}

namespace {

// To an integer: the fraction bits of |a| decide through `up`.
template <typename Up>
SoftExtended ToIntegral(SoftExtended a, Up up) {
  const Unpacked u = Unpack(a);
  if (u.Class != Kind::kFinite) return u.Class == Kind::kNaN ? DefaultNaN() : a;
  if (u.Exponent >= 0) return a;  // already an integer
  const int fraction = -u.Exponent;
  std::uint64_t kept, rest, half;
  if (fraction >= 64) {
    kept = 0;
    rest = fraction == 64 ? u.Significand : 1;  // below a half: only "nonzero" counts
    half = fraction == 64 ? kIntegerBit : 2;
  } else {
    kept = u.Significand >> fraction;
    rest = u.Significand & ((std::uint64_t{1} << fraction) - 1);
    half = std::uint64_t{1} << (fraction - 1);
  }
  if (up(kept, rest, half)) ++kept;
  if (kept == 0) return Zero(u.Negative);
  return RoundToExtended(u.Negative, kept, 0, false);
}

}  // namespace

SoftExtended Rint(SoftExtended a) {
  return ToIntegral(a, [](std::uint64_t kept, std::uint64_t rest, std::uint64_t half) {
    return rest > half || (rest == half && (kept & 1) != 0);
  });
}

SoftExtended Trunc(SoftExtended a) {
  return ToIntegral(a, [](std::uint64_t, std::uint64_t, std::uint64_t) { return false; });
}

SoftExtended Fmod(SoftExtended a, SoftExtended b) {
  const Unpacked x = Unpack(a), y = Unpack(b);
  if (x.Class == Kind::kNaN || y.Class == Kind::kNaN) return DefaultNaN();
  if (x.Class == Kind::kInfinity || y.Class == Kind::kZero) return DefaultNaN();
  if (x.Class == Kind::kZero || y.Class == Kind::kInfinity) return a;
  if (x.Exponent < y.Exponent || (x.Exponent == y.Exponent && x.Significand < y.Significand)) return a;
  // (mx 2^(ex - ey)) mod my, up to 64 bits of the shift at a time; the
  // remainder is exact and carries y's exponent.
  U128 r = x.Significand % y.Significand;
  for (int left = x.Exponent - y.Exponent; left > 0;) {
    const int step = left < 64 ? left : 64;
    r = (r << step) % y.Significand;
    left -= step;
  }
  if (r == 0) return Zero(x.Negative);
  return RoundToExtended(x.Negative, r, y.Exponent, false);
}

SoftExtended Scale(SoftExtended a, int n) {
  const Unpacked u = Unpack(a);
  if (u.Class != Kind::kFinite) return u.Class == Kind::kNaN ? DefaultNaN() : a;
  // Beyond these the result is an infinity or a zero in any case, and the
  // exponent sum stays far from int's limits.
  if (n > 40000) n = 40000;
  if (n < -40000) n = -40000;
  return RoundToExtended(u.Negative, u.Significand, u.Exponent + n, false);
}

}  // namespace soft_extended
