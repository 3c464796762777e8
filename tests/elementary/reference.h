// The reference the elementary functions are held against: MPFR at the
// extended format's 64-bit significand, nearest with ties to even, in the
// extended exponent range with its denormals emulated (mpfr_subnormalize).
// Written here, independent of the functions under test and of their slow
// path, so that a shared mistake cannot hide.
#pragma once

#include <mpfr.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/elementary.h"
#include "platform/extended_decimal.h"
#include "platform/mpfr_extended.h"
#include "platform/precision.h"
#include "support/extended_literal.h"

namespace elementary_test {


enum class Fn { Sin, Cos, Atan, Exp, Ln, ExpExtended };
inline constexpr Fn kAllFunctions[] = {Fn::Sin, Fn::Cos, Fn::Atan, Fn::Exp, Fn::Ln, Fn::ExpExtended};

inline const char* NameOf(Fn f) {
  switch (f) {
    case Fn::Sin: return "Sin";
    case Fn::Cos: return "Cos";
    case Fn::Atan: return "Atan";
    case Fn::Exp: return "Exp";
    case Fn::Ln: return "Ln";
    default: return "ExpExtended";
  }
}

// Every function but ExpExtended takes a double; its arguments are kept as
// Extended, which holds them exactly.
inline bool TakesDouble(Fn f) { return f != Fn::ExpExtended; }

inline Extended Ours(Fn f, Extended a) {
  switch (f) {
    case Fn::Sin: return SinCR(static_cast<double>(a));
    case Fn::Cos: return CosCR(static_cast<double>(a));
    case Fn::Atan: return AtanCR(static_cast<double>(a));
    case Fn::Exp: return ExpCR(static_cast<double>(a));
    case Fn::Ln: return LnCR(static_cast<double>(a));
    default: return ExpCRExtended(a);
  }
}

// The entries that return the double their callers store (sin, cos, exp):
// each must give the extended result rounded to double.
inline bool HasDoubleEntry(Fn f) { return f == Fn::Sin || f == Fn::Cos || f == Fn::Exp; }

inline double OursDouble(Fn f, double a) {
  switch (f) {
    case Fn::Sin: return SinCRDouble(a);
    case Fn::Cos: return CosCRDouble(a);
    default: return ExpCRDouble(a);
  }
}

// The same bits, or both NaN.
inline bool SameDouble(double a, double b) {
  if (a != a) return b != b;
  std::uint64_t x, y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  return x == y;
}

// MPFR's exponent e means 0.1b * 2^e: the smallest denormal 2^-16445 has
// e = -16444, and the largest finite value is below 2^16384.
inline constexpr mpfr_exp_t kEmin = -16444;
inline constexpr mpfr_exp_t kEmax = 16384;

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

inline MpfrFunction MpfrOf(Fn f) {
  switch (f) {
    case Fn::Sin: return mpfr_sin;
    case Fn::Cos: return mpfr_cos;
    case Fn::Atan: return mpfr_atan;
    case Fn::Ln: return mpfr_log;
    default: return mpfr_exp;
  }
}

// The correctly rounded extended value of f(a). Sets the exponent range on
// every call: the code under test may use MPFR itself.
inline Extended Reference(Fn f, Extended a) {
  struct Registers {
    mpfr_t x, y;
    Registers() {
      mpfr_init2(x, 64);
      mpfr_init2(y, 64);
    }
    ~Registers() {
      mpfr_clear(x);
      mpfr_clear(y);
    }
  };
  thread_local Registers r;
  const mpfr_exp_t savedMin = mpfr_get_emin(), savedMax = mpfr_get_emax();
  mpfr_set_emin(kEmin);
  mpfr_set_emax(kEmax);
  MpfrSetExtended(r.x, a);  // exact: 64 bits hold every argument
  int inexact = MpfrOf(f)(r.y, r.x, MPFR_RNDN);
  inexact = mpfr_check_range(r.y, inexact, MPFR_RNDN);
  mpfr_subnormalize(r.y, inexact, MPFR_RNDN);
  const Extended result = MpfrGetExtended(r.y);  // exact
  mpfr_set_emin(savedMin);
  mpfr_set_emax(savedMax);
  return result;
}

// The ten bytes of an extended value: the significand and the sign with the
// exponent. +0 and -0 differ; the padding does not count.
struct Bits {
  std::uint64_t Significand;
  std::uint16_t SignExponent;
  bool operator==(const Bits&) const = default;
};

inline Bits BitsOf(Extended v) {
  const ExtendedEncoding e = EncodingOf(v);
  return {e.Significand, e.SignExponent};
}

inline bool Same(Extended a, Extended b) { return BitsOf(a) == BitsOf(b); }

// "0x1.8p+1 [4000:c000000000000000]": the value in hex and its raw bits.
inline std::string Describe(Extended v) {
  char text[96];
  const Bits b = BitsOf(v);
  std::snprintf(text, sizeof text, "%s [%04x:%016llx]", FormatExtendedGeneral(v, 19).c_str(), b.SignExponent,
                static_cast<unsigned long long>(b.Significand));
  return text;
}

// The argument as it was passed: a double by its own bits.
inline std::string DescribeArgument(Fn f, Extended a) {
  if (!TakesDouble(f)) return Describe(a);
  const double d = static_cast<double>(a);
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  char text[96];
  std::snprintf(text, sizeof text, "%a [%016llx]", d, static_cast<unsigned long long>(bits));
  return text;
}

inline std::string DescribeMismatch(Fn f, Extended a, Extended ours, Extended reference) {
  return std::string(NameOf(f)) + "(" + DescribeArgument(f, a) + "): ours " + Describe(ours) +
         ", MPFR " + Describe(reference);
}

inline std::string DescribeDoubleMismatch(Fn f, Extended a, double ours, Extended reference) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", ours);
  return std::string(NameOf(f)) + "Double(" + DescribeArgument(f, a) + "): ours " + text + ", MPFR " +
         Describe(reference) + " rounded to double";
}

}  // namespace elementary_test
