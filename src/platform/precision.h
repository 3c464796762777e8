// Working precision: the 80-bit extended format. Every arithmetic step is
// done in it; values are rounded only where they are stored, through the
// helpers here and in real48.h, which turn an out-of-range value into the
// fatal fault the run must end with (range faults are explicit checks, never
// hardware traps).
//
// On x86-64 it is the x87's long double; everywhere else (and on x86-64 when
// built with EXTENDED_SOFTWARE) it is SoftExtended, the same format in integer
// arithmetic with the same bits for every operation. Code that computes uses
// Extended and the functions below, never long double or <cmath>'s long
// double functions, so both give the same tables.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/fault.h"
#include "platform/soft_extended.h"

#if defined(__x86_64__) && LDBL_MANT_DIG == 64 && !defined(EXTENDED_SOFTWARE)
#define EXTENDED_IS_X87 1
#else
#define EXTENDED_IS_X87 0
#endif

// The encoding of an extended value: the significand with its explicit
// integer bit, then the sign and the exponent biased by 16383.
struct ExtendedEncoding {
  std::uint64_t Significand;
  std::uint16_t SignExponent;
};

#if EXTENDED_IS_X87

using Extended = long double;

inline ExtendedEncoding EncodingOf(Extended v) {
  unsigned char raw[sizeof v];
  std::memcpy(raw, &v, sizeof raw);
  ExtendedEncoding e;
  std::memcpy(&e.Significand, raw, 8);
  std::memcpy(&e.SignExponent, raw + 8, 2);
  return e;
}
inline Extended FromEncoding(ExtendedEncoding e) {
  unsigned char raw[sizeof(Extended)] = {};
  std::memcpy(raw, &e.Significand, 8);
  std::memcpy(raw + 8, &e.SignExponent, 2);
  Extended v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

inline Extended Fabs(Extended v) { return __builtin_fabsl(v); }
inline Extended Sqrt(Extended v) { return sqrtl(v); }
inline Extended Rint(Extended v) { return rintl(v); }  // the default mode: nearest, ties to even
inline Extended Trunc(Extended v) { return truncl(v); }
inline Extended Fmod(Extended a, Extended b) { return fmodl(a, b); }
inline Extended Scale(Extended v, int n) { return scalbnl(v, n); }
inline bool SignBit(Extended v) { return std::signbit(v); }
inline bool IsFinite(Extended v) { return std::isfinite(v); }
inline bool IsNan(Extended v) { return std::isnan(v); }

#else

using Extended = SoftExtended;

inline ExtendedEncoding EncodingOf(Extended v) { return {v.Significand, v.SignExponent}; }
inline Extended FromEncoding(ExtendedEncoding e) { return SoftExtended::FromBits(e.Significand, e.SignExponent); }

inline Extended Fabs(Extended v) { return soft_extended::Abs(v); }
inline Extended Sqrt(Extended v) { return soft_extended::Sqrt(v); }
inline Extended Rint(Extended v) { return soft_extended::Rint(v); }
inline Extended Trunc(Extended v) { return soft_extended::Trunc(v); }
inline Extended Fmod(Extended a, Extended b) { return soft_extended::Fmod(a, b); }
inline Extended Scale(Extended v, int n) { return soft_extended::Scale(v, n); }
inline bool SignBit(Extended v) { return soft_extended::SignBit(v); }
inline bool IsFinite(Extended v) { return soft_extended::IsFinite(v); }
inline bool IsNan(Extended v) { return soft_extended::IsNan(v); }

#endif

inline Extended ExtendedInfinity() { return FromEncoding({std::uint64_t{1} << 63, 0x7FFF}); }
inline Extended ExtendedNaN() { return FromEncoding({std::uint64_t{3} << 62, 0xFFFF}); }
// The largest finite value, (2 - 2^-63) 2^16383, and the smallest denormal, 2^-16445.
inline Extended ExtendedMax() { return FromEncoding({~std::uint64_t{0}, 0x7FFE}); }
inline Extended ExtendedTrueMin() { return FromEncoding({1, 0}); }

// Rounds a working value to a double for storage. A value beyond the double
// range is fault 205, an invalid result (NaN) fault 207.
inline double StoreDouble(Extended value, const char* place) {
  double stored = static_cast<double>(value);
  if (__builtin_expect(!std::isfinite(stored), 0)) {
    if (std::isnan(stored)) FatalFault(FaultInvalidOperation, place);
    FatalFault(FaultOverflow, place);
  }
  return stored;
}
