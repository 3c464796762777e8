/*
 * Converts decimal digit strings to extended-precision values and back, and formats values as
 * text. Input becomes a big integer scaled by a power of ten, is cut to 128 bits plus a sticky
 * flag, and is rounded once by RoundToExtended. For output, ExactDigits expands the binary value
 * to an integer and rounds it to a digit count, and ExactGeneral lays those digits out.
 * EXTENDED_IS_X87 selects whether the public functions use the C library or these routines.
 */
#include "platform/extended_decimal.h"

#include <gmp.h>
#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace extended_decimal_detail {
namespace {

using U128 = unsigned __int128;

// A GMP integer that frees itself.
struct Big {
  mpz_t v;
  Big() { mpz_init(v); }
  ~Big() { mpz_clear(v); }
  // Two copies would share one limb array and both clear it.
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
};

// The top 128 bits of x (x > 0) as m * 2^shift, with whether any bit below
// them is set.
U128 Top128(const mpz_t x, int& shift, bool& sticky) {
  const auto bits = static_cast<long>(mpz_sizeinbase(x, 2));
  shift = bits > 128 ? static_cast<int>(bits - 128) : 0;
  sticky = shift > 0 && mpz_scan1(x, 0) < static_cast<mp_bitcnt_t>(shift);
  Big top;
  mpz_tdiv_q_2exp(top.v, x, static_cast<mp_bitcnt_t>(shift));
  static_assert(sizeof(mp_limb_t) == 8, "64-bit GMP limbs");
  // A short x is not normalised: 5 gives m = 5 with shift 0, as mpz_getlimbn returns 0 for an
  // absent limb.
  return static_cast<U128>(mpz_getlimbn(top.v, 1)) << 64 | mpz_getlimbn(top.v, 0);
}

}  // namespace

ExtendedEncoding ExactFromDecimal(std::string_view digits, int scale, bool negative) {
  // digits = D, an integer of n digits: the value is D * 10^(scale - n).
  Big d;
  const std::string text(digits.empty() ? std::string_view("0") : digits);
  mpz_set_str(d.v, text.c_str(), 10);
  const auto wrap = [](SoftExtended v) { return ExtendedEncoding{v.Significand, v.SignExponent}; };
  // Zero leaves here because Top128 needs x > 0; its sign is kept.
  if (mpz_sgn(d.v) == 0) return wrap(SoftExtended::FromBits(0, negative ? 0x8000 : 0));
  // Leading zeros count in the size: "05" with scale 1 is 5 * 10^-1.
  const long power = static_cast<long>(scale) - static_cast<long>(digits.size());
  int shift;
  bool sticky;
  if (power >= 0) {
    Big x;
    mpz_ui_pow_ui(x.v, 10, static_cast<unsigned long>(power));
    mpz_mul(x.v, x.v, d.v);
    const U128 m = Top128(x.v, shift, sticky);
    return wrap(soft_extended::RoundToExtended(negative, m, shift, sticky));
  }
  // D / 10^-power with at least 130 quotient bits; the remainder is sticky.
  Big p, q, r;
  mpz_ui_pow_ui(p.v, 10, static_cast<unsigned long>(-power));
  const long bitsP = static_cast<long>(mpz_sizeinbase(p.v, 2));
  const long bitsD = static_cast<long>(mpz_sizeinbase(d.v, 2));
  // Leaves the quotient longer than 128 bits. For 1/10, bitsP is 4 and bitsD is 1, so up is 133
  // and 2^133 / 10 has 130 bits.
  const long up = std::max(0L, 130 + bitsP - bitsD);
  mpz_mul_2exp(d.v, d.v, static_cast<mp_bitcnt_t>(up));
  mpz_tdiv_qr(q.v, r.v, d.v, p.v);
  const U128 m = Top128(q.v, shift, sticky);
  // Without the remainder, a value just above a halfway point could be rounded as an exact tie.
  sticky = sticky || mpz_sgn(r.v) != 0;
  return wrap(soft_extended::RoundToExtended(negative, m, static_cast<int>(shift - up), sticky));
}

ExtendedDigits ExactDigits(ExtendedEncoding value, int count) {
  // |value| = m * 2^e; as X * 10^t with an integer X: X = m 2^e (t = 0) or
  // X = m 5^-e (t = e).
  const int biased = value.SignExponent & 0x7FFF;
  // Denormals (biased 0) share the exponent of biased 1.
  const long e = (biased == 0 ? 1 : biased) - 16383 - 63;
  Big x;
  mpz_set_ui(x.v, 0);
  mpz_import(x.v, 1, 1, sizeof value.Significand, 0, 0, &value.Significand);
  long t = 0;
  if (e >= 0) {
    mpz_mul_2exp(x.v, x.v, static_cast<mp_bitcnt_t>(e));
  } else {
    Big five;
    mpz_ui_pow_ui(five.v, 5, static_cast<unsigned long>(-e));
    mpz_mul(x.v, x.v, five.v);
    t = e;
  }
  // The number of decimal digits of X: sizeinbase may say one too many.
  long length = static_cast<long>(mpz_sizeinbase(x.v, 10));
  {
    Big low;
    mpz_ui_pow_ui(low.v, 10, static_cast<unsigned long>(length - 1));
    if (mpz_cmp(x.v, low.v) < 0) --length;
  }
  ExtendedDigits out;
  Big q;
  if (length <= count) {
    Big scale;
    mpz_ui_pow_ui(scale.v, 10, static_cast<unsigned long>(count - length));
    mpz_mul(q.v, x.v, scale.v);
  } else {
    Big divisor, r;
    mpz_ui_pow_ui(divisor.v, 10, static_cast<unsigned long>(length - count));
    mpz_tdiv_qr(q.v, r.v, x.v, divisor.v);
    // Comparing twice the remainder with the divisor tests for half without a fraction. At one
    // digit, 25 ties and stays 2, while 35 ties and goes to 4.
    mpz_mul_2exp(r.v, r.v, 1);
    const int side = mpz_cmp(r.v, divisor.v);
    if (side > 0 || (side == 0 && mpz_odd_p(q.v))) mpz_add_ui(q.v, q.v, 1);
  }
  out.Digits = mpz_getlimbn(q.v, 0);
  // For 1.0, X is 10^63 and t is -63, so length is 64 and the exponent is 0.
  out.Exponent = static_cast<int>(length - 1 + t);
  std::uint64_t limit = 1;
  for (int i = 0; i < count; ++i) limit *= 10;
  // 9.75 at one digit rounds from 9 to 10, which becomes digit 1 with exponent 1.
  if (out.Digits >= limit) {  // rounded up to the next decade
    out.Digits /= 10;
    ++out.Exponent;
  }
  return out;
}

std::string ExactGeneral(ExtendedEncoding value, int precision) {
  const bool negative = (value.SignExponent & 0x8000) != 0;
  const int biased = value.SignExponent & 0x7FFF;
  std::string out = negative ? "-" : "";
  // The shift drops the explicit integer bit, so only the fraction bits tell infinity from NaN.
  if (biased == 0x7FFF) return out + ((value.Significand << 1) == 0 ? "inf" : "nan");
  if (value.Significand == 0) return out + "0";
  const int p = precision < 1 ? 1 : precision;
  const ExtendedDigits d = ExactDigits(value, p);
  std::string digits = std::to_string(d.Digits);
  const int x = d.Exponent;
  std::string whole, fraction;
  // The choice uses the exponent after rounding: 9.75 at precision 1 has x = 1, not below p, and
  // prints as 1e+01.
  const bool fixed = x < p && x >= -4;
  if (fixed && x >= 0) {
    whole = digits.substr(0, static_cast<std::size_t>(x) + 1);
    fraction = digits.substr(static_cast<std::size_t>(x) + 1);
  } else if (fixed) {
    whole = "0";
    // For x = -3 this puts two zeros ahead of the digits, as in 0.005.
    fraction = std::string(static_cast<std::size_t>(-x - 1), '0') + digits;
  } else {
    whole = digits.substr(0, 1);
    fraction = digits.substr(1);
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  out += whole;
  if (!fraction.empty()) out += "." + fraction;
  if (!fixed) {
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "e%c%02d", x < 0 ? '-' : '+', x < 0 ? -x : x);
    out += exponent;
  }
  return out;
}

}  // namespace extended_decimal_detail

#if EXTENDED_IS_X87

namespace {
locale_t CLocale() {
  // Pins the decimal point to '.', which strtold would otherwise take from the current locale.
  // Created once and kept for the life of the process.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}
}  // namespace

Extended ExtendedFromDecimal(std::string_view digits, int scale, bool negative) {
  std::string text = negative ? "-0." : "0.";
  text.append(digits.empty() ? std::string_view("0") : digits);
  text += 'e';
  text += std::to_string(scale);
  return strtold_l(text.c_str(), nullptr, CLocale());
}

ExtendedDigits ExtendedDecimalDigits(Extended value, int count) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Le", count - 1, Fabs(value));
  ExtendedDigits out;
  const char* p = text;
  // Skips whatever separator is printed and stops at the 'e', where the exponent is read next.
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') out.Digits = out.Digits * 10 + static_cast<std::uint64_t>(*p - '0');
  out.Exponent = std::atoi(p + 1);
  return out;
}

std::string FormatExtendedGeneral(Extended value, int precision) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*Lg", precision, value);
  return text;
}

#else

Extended ExtendedFromDecimal(std::string_view digits, int scale, bool negative) {
  return FromEncoding(extended_decimal_detail::ExactFromDecimal(digits, scale, negative));
}

ExtendedDigits ExtendedDecimalDigits(Extended value, int count) {
  return extended_decimal_detail::ExactDigits(EncodingOf(value), count);
}

std::string FormatExtendedGeneral(Extended value, int precision) {
  return extended_decimal_detail::ExactGeneral(EncodingOf(value), precision);
}

#endif
