#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "formula/evaluate.h"
#include "platform/elementary.h"
#include "platform/precision.h"

namespace {

constexpr const char* kRaising = "raising to a power";
constexpr Extended kMaxProducts = 65535;

// a^N for a <= 0 and 1 <= N <= 65535: N - 1 products, each rounded to double.
double Multiply(Extended a, long n) {
  double r = static_cast<double>(a);
  for (long k = 1; k < n; ++k) r = StoreDouble(r * a, kRaising);
  return r;
}

// The significand and the biased exponent of an extended value.
struct ExtendedBits {
  std::uint64_t Significand;
  int Exponent;
};

ExtendedBits BitsOf(Extended v) {
  unsigned char raw[sizeof(Extended)];
  std::memcpy(raw, &v, sizeof raw);
  ExtendedBits b;
  std::uint16_t signAndExponent;
  std::memcpy(&b.Significand, raw, 8);
  std::memcpy(&signAndExponent, raw + 8, 2);
  b.Exponent = signAndExponent & 0x7FFF;
  return b;
}

// v == truncl(v), read from the bits: no fraction bit below the binary point.
// Zero, denormals, infinities, NaNs and encodings without the integer bit
// take truncl itself.
bool IsIntegral(Extended v) {
  const ExtendedBits b = BitsOf(v);
  if (b.Exponent == 0x7FFF || (b.Significand >> 63) == 0) return v == truncl(v);
  const int e = b.Exponent - 16383;  // the integer bit stands for 2^e
  if (e < 0) return false;
  if (e >= 63) return true;
  return (b.Significand << (e + 1)) == 0;
}

// |v| for an integral v with 1 <= |v| <= 65535.
long SmallMagnitude(Extended v) {
  const ExtendedBits b = BitsOf(v);
  return static_cast<long>(b.Significand >> (63 - (b.Exponent - 16383)));
}

// b ln a for a > 0: a is a Real48 value, exact in a double; the product is
// rounded once to the working precision, its exponential correctly rounded.
Extended PowerOfPositive(Extended base, Extended exponent) {
  return ExpCRExtended(exponent * LnCR(static_cast<double>(base)));
}

}  // namespace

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
bool PowerByProducts(long double base, int n, double& out) {
  const double a = static_cast<double>(base);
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

double Power(Real48 a, Real48 b) { return PowerOfWidened(Widen(a), Widen(b)); }

double PowerOfWidened(long double base, long double exponent) {
  if (base > 0) {
    const int n = exponent == 2 ? 2 : exponent == 3 ? 3 : exponent == 1 ? 1 : 0;
    double product;
    if (n != 0 && PowerByProducts(base, n, product)) return product;
    return StoreDouble(PowerOfPositive(base, exponent), kRaising);
  }

  // A base of zero or below needs an integral exponent.
  if (!IsIntegral(exponent)) StopInvalidOperation();
  const Extended magnitude = fabsl(exponent);
  if (magnitude == 0) return 1;
  if (magnitude <= kMaxProducts) {
    const long n = SmallMagnitude(exponent);
    if (exponent > 0) return Multiply(base, n);
    if (base == 0) StopDivisionByZero();
    const double r = Multiply(base, n);
    // A power that underflowed to 0 has a reciprocal beyond every format.
    if (r == 0) FatalFault(FaultOverflow, kRaising);
    return StoreDouble(1 / static_cast<Extended>(r), kRaising);
  }
  // Beyond the products: the value itself, |a|^N with the sign of N's parity.
  if (base == 0) {
    if (exponent < 0) StopDivisionByZero();
    return 0;
  }
  const bool odd = fmodl(magnitude, 2) != 0;
  const Extended value = PowerOfPositive(-base, exponent);
  return StoreDouble(odd ? -value : value, kRaising);
}

bool TryPowerOfWidened(long double base, long double exponent, double& out) {
  if (base > 0) {
    const int n = exponent == 2 ? 2 : exponent == 3 ? 3 : exponent == 1 ? 1 : 0;
    if (n != 0 && PowerByProducts(base, n, out)) return true;
    const double value = static_cast<double>(PowerOfPositive(base, exponent));
    if (!std::isfinite(value)) return false;
    out = value;
    return true;
  }
  if (!IsIntegral(exponent)) return false;
  const Extended magnitude = fabsl(exponent);
  if (magnitude == 0) {
    out = 1;
    return true;
  }
  if (exponent < 0 || magnitude > kMaxProducts) return false;
  const long n = SmallMagnitude(exponent);
  double r = static_cast<double>(base);
  for (long k = 1; k < n; ++k) {
    r = static_cast<double>(r * base);
    if (!std::isfinite(r)) return false;
  }
  out = r;
  return true;
}
