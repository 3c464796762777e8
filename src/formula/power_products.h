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
[[gnu::always_inline]] inline bool PowerByProductsOf(double a, int n, double& out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
  if ((bits & 0x1FFF) != 0) return false;  // more than 40 significant bits
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0) return false;
  const std::uint64_t m = ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) >> 13;
  const int E = biased - 1023;  // a = m 2^(E - 39), m < 2^40
  unsigned __int128 P = m;
  for (int k = 1; k < n; ++k) P *= m;  // below 2^120
  const int scale = n * (E - 39);
  const std::uint64_t high = static_cast<std::uint64_t>(P >> 64);
  const int nbits = high ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<std::uint64_t>(P));
  const int top = nbits - 1 + scale;  // a^N in [2^top, 2^(top+1))
  if (top < -1022 || top > 1022) return false;
  const int drop = nbits - 53;
  std::uint64_t mantissa;
  if (drop <= 0) {
    mantissa = static_cast<std::uint64_t>(P) << -drop;  // exact
  } else {
    const unsigned __int128 one = 1;
    const unsigned __int128 rem = P & ((one << drop) - 1);
    const unsigned __int128 half = one << (drop - 1);
    unsigned __int128 distance = rem > half ? rem - half : half - rem;
    mantissa = static_cast<std::uint64_t>(P >> drop);
    if (mantissa == std::uint64_t{1} << 52 && drop >= 2) {
      const unsigned __int128 below = rem + (one << (drop - 2));
      if (below < distance) distance = below;
    }
    const int magnitude = std::max(E < 0 ? -E : E, E + 1 < 0 ? -(E + 1) : E + 1);
    const unsigned q = 2 * static_cast<unsigned>(n) * static_cast<unsigned>((magnitude * 6932 + 9999) / 10000) + 2;
    // nbits >= 64 here: drop > 0 needs n >= 2, so P has at least 79 bits.
    if ((distance >> (nbits - 64)) <= q) return false;
    if (rem > half) ++mantissa;
  }
  int exponent = top;
  if (mantissa == std::uint64_t{1} << 53) {
    mantissa >>= 1;
    ++exponent;
  }
  out = std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52 |
                              (mantissa & ((std::uint64_t{1} << 52) - 1)));
  return true;
}

