/*
 * Turns a double into fixed-width decimal text and reads such text back, so a round trip keeps 15
 * significant digits. The formatter takes 18 digits from snprintf and rounds them to 15 itself;
 * the parser checks the grammar first and leaves only the conversion to strtod. The two share no
 * state, and the formatter's texts for non-finite values parse to 0.
 */
#include "formula/operand_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>

#include "platform/decimal.h"

// Reference text forms. The digits come from glibc's exact conversion.

std::string FormatOperandText(double value) {
  if (!std::isfinite(value)) {
    // No operand ever holds one (every stored result is checked first); give
    // a fixed, invalid text rather than digits.
    std::string out(23, ' ');
    out.replace(0, 4, std::isnan(value) ? " NAN" : (value < 0 ? "-INF" : " INF"));
    return out;
  }
  char buf[40];
  // 18 significant digits, correctly rounded: d.ddddddddddddddddde+XXX
  std::snprintf(buf, sizeof buf, "%.17e", value);
  const char* p = buf;
  // The sign bit, unlike value < 0, also marks -0.
  bool negative = std::signbit(value);
  if (*p == '-') ++p;
  char digits[19];
  int n = 0;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  int exponent = std::atoi(p + 1);
  // 18 -> 15 digits, a remainder of 500 or more rounds up.
  int remainder = (digits[15] - '0') * 100 + (digits[16] - '0') * 10 + (digits[17] - '0');
  // Rounding twice matters: a tail of 4996 has already become 500 here and goes up, where one
  // rounding to 15 digits would go down. For 2/3 the tail is 630, giving 6.66666666666667E-0001.
  if (remainder >= 500 && RoundUpDigits(digits, 15)) ++exponent;
  if (value == 0) exponent = 0;
  std::string out;
  out.reserve(23);
  out.push_back(negative ? '-' : ' ');
  out.push_back(digits[0]);
  out.push_back('.');
  out.append(digits + 1, 14);
  out.push_back('E');
  out.push_back(exponent < 0 ? '-' : '+');
  int e = exponent < 0 ? -exponent : exponent;
  char ebuf[12];
  // Four digits keep the length at 23: sign, digit, point, 14 digits, E, sign, exponent.
  std::snprintf(ebuf, sizeof ebuf, "%04d", e);
  out.append(ebuf);
  return out;
}

double ParseOperandText(std::string_view text) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::string clean;
  if (i < n && (text[i] == '+' || text[i] == '-' || text[i] == ' ')) {
    if (text[i] == '-') clean.push_back('-');
    ++i;
  }
  std::size_t start = i;
  int points = 0, digits = 0;
  for (; i < n && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      if (++points > 1) return 0;
    } else {
      ++digits;
    }
  }
  if (i == start) return 0;
  clean.append(text.substr(start, i - start));
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    std::string exp;
    if (i < n && (text[i] == '+' || text[i] == '-')) exp.push_back(text[i++]);
    std::size_t es = i;
    long magnitude = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Growth stops at six digits, so a long exponent cannot overflow and still fails the limit
      // below.
      if (magnitude < 100000) magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (i == es || magnitude >= 4999) return 0;
    exp.append(text.substr(es, i - es));
    if (digits > 0) {
      clean.push_back('e');
      clean.append(exp);
    }
  }
  if (i != n) return 0;
  if (digits == 0) return 0;
  // The copy supplies the terminator a string_view lacks.
  return std::strtod(clean.c_str(), nullptr);
}
