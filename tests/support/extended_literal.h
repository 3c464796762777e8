// 0.1_x: a numeric literal correctly rounded to the working precision, as
// the compiler rounds 0.1L for the x87's long double (which is no extended
// value elsewhere). Decimal and hexadecimal forms; not constexpr.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/extended_decimal.h"
#include "platform/precision.h"
#include "platform/soft_extended.h"

// A numeric text as C writes it ("-0x1.8p+1", "6.28", "1e-4"), correctly
// rounded to the working precision.
inline Extended ParseExtended(std::string s) {
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.erase(0, 1);
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    // 0xH.HHHpE: the hexadecimal digits as an integer of up to 128 bits.
    unsigned __int128 m = 0;
    int exponent = 0;
    bool point = false;
    std::size_t i = 2;
    for (; i < s.size() && s[i] != 'p' && s[i] != 'P'; ++i) {
      if (s[i] == '.') {
        point = true;
        continue;
      }
      const int digit = s[i] <= '9' ? s[i] - '0' : (s[i] | 0x20) - 'a' + 10;
      m = m << 4 | static_cast<unsigned>(digit);
      if (point) exponent -= 4;
    }
    if (i < s.size()) exponent += std::atoi(s.c_str() + i + 1);
    const SoftExtended v = soft_extended::RoundToExtended(negative, m, exponent, false);
    return FromEncoding({v.Significand, v.SignExponent});
  }
  // DIGITS[.DIGITS][eE[+-]N]
  std::string digits;
  int whole = 0, exponent = 0;
  bool point = false;
  std::size_t i = 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      point = true;
      continue;
    }
    digits.push_back(s[i]);
    if (!point) ++whole;
  }
  if (i < s.size()) exponent = std::atoi(s.c_str() + i + 1);
  return ExtendedFromDecimal(digits, whole + exponent, negative);
}

inline Extended operator""_x(const char* text) { return ParseExtended(text); }

// The exponent of v's leading bit (v finite, not zero), as ilogbl gives it.
inline int Ilogb(Extended v) {
  const ExtendedEncoding e = EncodingOf(v);
  const int biased = e.SignExponent & 0x7FFF;
  const int lead = __builtin_clzll(e.Significand);
  return (biased == 0 ? 1 : biased) - 16383 - lead;
}

// The neighbour of v towards `to` (v, to finite), as nextafterl gives it.
inline Extended NextToward(Extended v, Extended to) {
  if (v == to) return v;
  if (v == 0) return to > 0 ? ExtendedTrueMin() : -ExtendedTrueMin();
  const int exponent = Ilogb(v);
  // One unit of v's binade, or of the binade below when stepping down from a
  // power of two towards zero.
  int unit = exponent - 63;
  const bool towardZero = (v > 0) == (to < v);
  if (towardZero && Fabs(v) == Scale(Extended(1), exponent)) --unit;
  if (unit < -16445) unit = -16445;
  const Extended step = Scale(Extended(1), unit);
  return to > v ? v + step : v - step;
}
