#include "platform/elementary_slow.h"

#include "platform/mpfr_extended.h"

namespace {

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// MPFR's numbers are m * 2^e with 1/2 <= m < 1. The largest finite extended
// number is (1 - 2^-64) * 2^16384, the smallest normal 2^-16382 = 1/2 * 2^-16381,
// the smallest denormal 2^-16445 = 1/2 * 2^-16444: emax 16384, emin -16444, and
// mpfr_subnormalize rounds results below 2^-16382 to the denormal grid.
constexpr mpfr_exp_t kExtendedEmin = -16444;
constexpr mpfr_exp_t kExtendedEmax = 16384;
constexpr mpfr_prec_t kExtendedPrecision = 64;

// f(x) rounded once to the extended format. x is any extended number; it is
// read exactly (64 bits) before the exponent range is narrowed.
Extended Evaluate(MpfrFunction f, Extended x) {
  mpfr_t arg, result;
  mpfr_init2(arg, kExtendedPrecision);
  mpfr_init2(result, kExtendedPrecision);
  MpfrSetExtended(arg, x);
  const mpfr_exp_t savedEmin = mpfr_get_emin();
  const mpfr_exp_t savedEmax = mpfr_get_emax();
  mpfr_set_emin(kExtendedEmin);
  mpfr_set_emax(kExtendedEmax);
  int inexact = f(result, arg, MPFR_RNDN);
  inexact = mpfr_check_range(result, inexact, MPFR_RNDN);
  mpfr_subnormalize(result, inexact, MPFR_RNDN);
  const Extended value = MpfrGetExtended(result);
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
thread_local unsigned long long g_slowPathCalls = 0;
}  // namespace

unsigned long long ElementarySlowPathCalls() { return g_slowPathCalls; }
void NoteElementarySlowPath() { ++g_slowPathCalls; }
