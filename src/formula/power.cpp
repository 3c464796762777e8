#include <cmath>

#include "formula/evaluate.h"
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

}  // namespace

double Power(Real48 a, Real48 b) { return PowerOfWidened(Widen(a), Widen(b)); }

double PowerOfWidened(long double base, long double exponent) {
  if (base > 0) return StoreDouble(expl(exponent * logl(base)), kRaising);

  // A base of zero or below needs an integral exponent.
  if (exponent != truncl(exponent)) StopInvalidOperation();
  const Extended magnitude = fabsl(exponent);
  if (magnitude == 0) return 1;
  if (magnitude <= kMaxProducts) {
    const long n = static_cast<long>(magnitude);
    if (exponent > 0) return Multiply(base, n);
    if (base == 0) StopDivisionByZero();
    const double r = Multiply(base, n);
    // A power that underflowed to 0 has a reciprocal beyond every format.
    if (r == 0) FatalFault(205, kRaising);
    return StoreDouble(1 / static_cast<Extended>(r), kRaising);
  }
  // Beyond the products: the value itself, |a|^N with the sign of N's parity.
  if (base == 0) {
    if (exponent < 0) StopDivisionByZero();
    return 0;
  }
  const bool odd = fmodl(magnitude, 2) != 0;
  const Extended value = expl(exponent * logl(-base));
  return StoreDouble(odd ? -value : value, kRaising);
}
