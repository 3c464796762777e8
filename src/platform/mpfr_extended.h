// Exact conversions between the working precision and MPFR numbers, from
// and to the format's encoding (no other binary format on the way).
#pragma once

#include <mpfr.h>

#include "platform/precision.h"
#include "platform/soft_extended.h"

// x into `out` (64 bits of precision or more), exactly.
inline void MpfrSetExtended(mpfr_ptr out, Extended x) {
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

// v rounded once to the extended format (nearest, ties to even; on the
// denormal grid below 2^-16382, an infinity beyond the range). Exact for a v
// of at most 64 significant bits inside the range.
inline Extended MpfrGetExtended(mpfr_srcptr v) {
  if (mpfr_nan_p(v)) return ExtendedNaN();
  const bool negative = mpfr_signbit(v) != 0;
  if (mpfr_inf_p(v)) return negative ? -ExtendedInfinity() : ExtendedInfinity();
  if (mpfr_zero_p(v)) return negative ? -Extended(0) : Extended(0);
  // The top 128 bits and a sticky bit carry every rounding decision.
  mpz_t m;
  mpz_init(m);
  mpfr_exp_t exponent = mpfr_get_z_2exp(m, v);
  mpz_abs(m, m);
  const auto bits = static_cast<long>(mpz_sizeinbase(m, 2));
  bool sticky = false;
  if (bits > 128) {
    const auto drop = static_cast<mp_bitcnt_t>(bits - 128);
    sticky = mpz_scan1(m, 0) < drop;
    mpz_tdiv_q_2exp(m, m, drop);
    exponent += static_cast<mpfr_exp_t>(drop);
  }
  const unsigned __int128 top = static_cast<unsigned __int128>(mpz_getlimbn(m, 1)) << 64 | mpz_getlimbn(m, 0);
  mpz_clear(m);
  // Exponents beyond int are far outside the range either way.
  if (exponent > 40000) exponent = 40000;
  if (exponent < -40000) exponent = -40000;
  const SoftExtended r = soft_extended::RoundToExtended(negative, top, static_cast<int>(exponent), sticky);
  return FromEncoding({r.Significand, r.SignExponent});
}
