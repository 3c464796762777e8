#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "formula/evaluate.h"
#include "formula/power_products.h"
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

bool PowerByProducts(long double base, int n, double& out) {
  return PowerByProductsOf(static_cast<double>(base), n, out);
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
