// The power's product path, inline for the evaluation engine, which knows
// the exponent when it compiles a formula.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

// a^N for a Real48 base a > 0 and N = 1, 2, 3, from the exact product when
// that provably gives the bits of the chain below.
//
// The chain's value c = RN64(exp(RN64(N * RN64(ln a)))), each step correctly
// rounded to the extended format (relative errors d1, d2, d3, each at most
// 2^-64), is a^N e^t (1 + d3) with |t| <= N |ln a| (2^-63 + 2^-128). A Real48
// magnitude lies in [2^-128, 2^127), so |t| < 2^-54 and |e^t - 1| <=
// |t| (1 + 2^-50); hence
//   |c / a^N - 1| <= 2^-64 (2 N |ln a| (1 + 2^-48) + 1) <= q 2^-64,
//   q = 2 N ceil(0.6932 max(|E|, |E + 1|)) + 2  for a in [2^E, 2^(E+1)),
// as |ln a| <= max(|E|, |E + 1|) ln 2. With a^N < 2^nbits (in units of the
// product's last bit), c is closer to a^N than q 2^(nbits - 64). When every
// rounding boundary of the double around a^N (the two midpoints, the closer
// one below a power of two where the spacing halves) is farther than that,
// c and a^N round to the same double, which the product gives. Results
// outside the normal double range, and bases that are not Real48 values,
// are left to the chain.
//
// The product P = m^N of the base's 40-bit significand m is computed in two
// words and shifted so that its top bit is bit 127 (P has 79 bits at least
// for N >= 2); the double's 53 bits are then the top of the high word, and
// every comparison is against constants.
namespace power_detail {
// ceil(0.6932 max(|E|, |E + 1|)) for the binade [2^E, 2^(E+1)), indexed by
// its biased exponent E + 1023 (2047 for infinity).
struct LogMargins {
  std::uint16_t Of[2048];
};
constexpr LogMargins MakeLogMargins() {
  LogMargins t{};
  for (int biased = 0; biased < 2048; ++biased) {
    const int E = biased - 1023;
    const int magnitude = std::max(E < 0 ? -E : E, E + 1 < 0 ? -(E + 1) : E + 1);
    t.Of[biased] = static_cast<std::uint16_t>((magnitude * 6932 + 9999) / 10000);
  }
  return t;
}
inline constexpr LogMargins kLogMargins = MakeLogMargins();
}  // namespace power_detail

[[gnu::always_inline]] inline bool PowerByProductsOf(double a, int n, double& out) {
  using u128 = unsigned __int128;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
  if ((bits & 0x1FFF) != 0) return false;  // more than 40 significant bits
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0) return false;
  if (n == 1) {  // a itself: a Real48 value is a normal double
    out = a;
    return true;
  }
  const std::uint64_t m = ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) >> 13;
  const int E = biased - 1023;  // a = m 2^(E - 39), 2^39 <= m < 2^40
  u128 P = static_cast<u128>(m) * m;
  const unsigned q = 2 * static_cast<unsigned>(n) * power_detail::kLogMargins.Of[biased & 0x7FF] + 2;
  if (n == 2 && biased >= 1023 - 499 && biased <= 1023 + 498) {  // max(|E|, |E + 1|) < 500
    // The square in [2^78, 2^80) has t = 26 or 27 bits below the double's
    // 53, all in the low word, and nbits - 64 = t - 11. Far enough from the
    // midpoint, the double product a * a (the exact square correctly
    // rounded, a normal double here) is the answer. The boundary a quarter
    // unit below a power of two matters only for m = 2^39, whose square is
    // exact (rem = 0) and which the midpoint's distance already answers.
    const unsigned t = 26 + static_cast<unsigned>(P >> 79);
    const std::uint64_t rem = static_cast<std::uint64_t>(P) & ((std::uint64_t{1} << t) - 1);
    const std::uint64_t half = std::uint64_t{1} << (t - 1);
    const std::uint64_t distance = rem > half ? rem - half : half - rem;
    if ((distance >> (t - 11)) <= q) return false;
    out = a * a;
    return true;
  }
  if (n == 3) P *= m;  // below 2^120
  std::uint64_t hi = static_cast<std::uint64_t>(P >> 64);  // at least 2^14
  std::uint64_t lo = static_cast<std::uint64_t>(P);
  const int z = __builtin_clzll(hi);
  hi = (hi << z) | ((lo >> 1) >> (63 - z));
  lo <<= z;
  const int top = 127 - z + n * (E - 39);  // a^N in [2^top, 2^(top+1))
  if (top < -1022 || top > 1022) return false;
  // The 75 bits below the double's 53, rem = (hi & 0x7FF):lo, are read as
  // their top 64, r = floor(rem / 2^11), in units of 2^-53 of the high
  // word's last bit (the midpoint is r = 2^63). The distance from rem to a
  // boundary is then at least (d - 1) 2^11 for the distance d from r, so
  // d > (q + 1) 2^53 keeps it beyond the bound q 2^(nbits - 64), which is
  // q 2^64 in rem's units. Dropping the 11 bits only declines more.
  std::uint64_t mantissa = hi >> 11;
  const std::uint64_t r = (hi << 53) | (lo >> 11);
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  std::uint64_t distance = r > kHalf ? r - kHalf : kHalf - r;
  // Just above a power of two the spacing below halves: the boundary there
  // lies a quarter unit below, r + 2^62 from r (where r is under the
  // midpoint; above it the midpoint is nearer anyway).
  if (mantissa == std::uint64_t{1} << 52 && r < kHalf) distance = std::min(distance, r + (kHalf >> 1));
  if (distance <= (std::uint64_t{q} + 1) << 53) return false;
  if (r > kHalf) ++mantissa;
  int exponent = top;
  if (mantissa == std::uint64_t{1} << 53) {
    mantissa >>= 1;
    ++exponent;
  }
  out = std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52 |
                              (mantissa & ((std::uint64_t{1} << 52) - 1)));
  return true;
}
