#include "platform/precision.h"
#include "platform/elementary_slow.h"

#include <mpfr.h>

namespace {

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// MPFR's numbers are m * 2^e with 1/2 <= m < 1. The largest finite extended
// number is (1 - 2^-64) * 2^16384, the smallest normal 2^-16382 = 1/2 * 2^-16381,
// the smallest denormal 2^-16445 = 1/2 * 2^-16444: emax 16384, emin -16444, and
// mpfr_subnormalize rounds results below 2^-16382 to the denormal grid.
constexpr mpfr_exp_t kExtendedEmin = -16444;
constexpr mpfr_exp_t kExtendedEmax = 16384;
constexpr mpfr_prec_t kExtendedPrecision = 64;

// x into an MPFR number of 64 bits, exactly, from its encoding (no other
// binary format on the way).
void SetExtended(mpfr_t out, Extended x) {
  const ExtendedEncoding e = EncodingOf(x);
  const bool negative = (e.SignExponent & 0x8000) != 0;
  const int biased = e.SignExponent & 0x7FFF;
  if (biased == 0x7FFF) {
    if ((e.Significand << 1) != 0) {
      mpfr_set_nan(out);
    } else {
      mpfr_set_inf(out, negative ? -1 : 1);
    }
    return;
  }
  static_assert(sizeof(unsigned long) == 8, "64-bit unsigned long");
  mpfr_set_ui_2exp(out, e.Significand, (biased == 0 ? 1 : biased) - 16383 - 63, MPFR_RNDN);
  if (negative) mpfr_neg(out, out, MPFR_RNDN);
}

// An MPFR number of at most 64 significant bits inside the extended range
// (denormals on their grid), exactly.
Extended GetExtended(const mpfr_t v) {
  if (mpfr_nan_p(v)) return ExtendedNaN();
  const bool negative = mpfr_signbit(v) != 0;
  if (mpfr_inf_p(v)) return negative ? -ExtendedInfinity() : ExtendedInfinity();
  if (mpfr_zero_p(v)) return negative ? -Extended(0) : Extended(0);
  mpz_t m;
  mpz_init(m);
  const mpfr_exp_t exponent = mpfr_get_z_2exp(m, v);
  mpz_abs(m, m);
  const SoftExtended r =
      soft_extended::RoundToExtended(negative, mpz_get_ui(m), static_cast<int>(exponent), false);
  mpz_clear(m);
  return FromEncoding({r.Significand, r.SignExponent});
}

// f(x) rounded once to the extended format. x is any extended number; it is
// read exactly (64 bits) before the exponent range is narrowed.
Extended Evaluate(MpfrFunction f, Extended x) {
  mpfr_t arg, result;
  mpfr_init2(arg, kExtendedPrecision);
  mpfr_init2(result, kExtendedPrecision);
  SetExtended(arg, x);
  const mpfr_exp_t savedEmin = mpfr_get_emin();
  const mpfr_exp_t savedEmax = mpfr_get_emax();
  mpfr_set_emin(kExtendedEmin);
  mpfr_set_emax(kExtendedEmax);
  int inexact = f(result, arg, MPFR_RNDN);
  inexact = mpfr_check_range(result, inexact, MPFR_RNDN);
  mpfr_subnormalize(result, inexact, MPFR_RNDN);
  const Extended value = GetExtended(result);
  mpfr_set_emin(savedEmin);
  mpfr_set_emax(savedEmax);
  mpfr_clear(arg);
  mpfr_clear(result);
  return value;
}

}  // namespace

Extended SlowSin(double x) { return Evaluate(mpfr_sin, x); }
Extended SlowCos(double x) { return Evaluate(mpfr_cos, x); }
Extended SlowAtan(double x) { return Evaluate(mpfr_atan, x); }
Extended SlowExp(double x) { return Evaluate(mpfr_exp, x); }
Extended SlowLn(double x) { return Evaluate(mpfr_log, x); }
Extended SlowExpExtended(Extended x) { return Evaluate(mpfr_exp, x); }

namespace {
thread_local unsigned long long slowPathCalls = 0;
}  // namespace

unsigned long long ElementarySlowPathCalls() { return slowPathCalls; }
void NoteElementarySlowPath() { ++slowPathCalls; }
