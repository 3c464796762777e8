#include "output/format_fixed.h"

#include <cmath>
#include <cstring>

#include "platform/decimal.h"

namespace {

// Longest text: a sign, 36 integer digits, a point and 18 decimals.
constexpr int kMaxText = 64;

void Padded(std::string& out, const char* text, int length, int width) {
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string FormatFixed(long double value, int width, int decimals) {
  std::string out;
  AppendFixed(out, value, width, decimals);
  return out;
}

void AppendFixed(std::string& out, long double value, int width, int decimals) {
  char text[kMaxText];
  int length = 0;

  // The value's 18 digits: doubles (widened doubles and Real48 values, all
  // the table holds) take the integer path, anything else the exact printf
  // path.
  bool negative;
  Decimal18 dec;
  const double narrow = static_cast<double>(value);
  const bool is_double = static_cast<long double>(narrow) == value;  // not for NaN
  negative = is_double ? std::signbit(narrow) : std::signbit(value);
  if (!(is_double ? std::isfinite(narrow) : std::isfinite(value))) {
    // The table holds only stored, checked values; keep a readable mark.
    const char* mark = std::isnan(value) ? "NAN" : (negative ? "-INF" : "INF");
    length = static_cast<int>(std::strlen(mark));
    std::memcpy(text, mark, static_cast<std::size_t>(length));
    Padded(out, text, length, width);
    return;
  }
  if (is_double) {
    if (narrow != 0) dec = Decimal18FromDouble(narrow);
  } else {
    dec = Decimal18FromLongDouble(std::fabs(value));
  }

  const int d = decimals < 0 ? 0 : (decimals < 18 ? decimals : 18);
  char digits[18];
  int kept = 0;  // how many of the digits are kept; digit i stands for 10^(e-i)
  int e = 0;
  if (dec.Digits != 0) {
    e = dec.Exponent;
    WriteDigits18(dec.Digits, digits);
    if (e >= 36) {
      // Scientific form: sign or blank, d.ddddddddddddddddd, E+eeee.
      text[length++] = negative ? '-' : ' ';
      text[length++] = digits[0];
      text[length++] = '.';
      std::memcpy(text + length, digits + 1, 17);
      length += 17;
      text[length++] = 'E';
      text[length++] = '+';
      for (int div = 1000; div > 0; div /= 10) text[length++] = static_cast<char>('0' + e / div % 10);
      Padded(out, text, length, width);
      return;
    }
    // Round at the last decimal: k digits reach it, halves go up.
    const int k = d + e + 1;
    if (k >= 18) {
      kept = 18;
    } else if (k >= 0) {
      kept = k;
      if (digits[k] >= '5') {
        int i = k - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
          ++digits[i];
        } else {
          digits[0] = '1';
          kept = 1;
          ++e;
        }
      }
    }
  }

  // Zeros everywhere, then the kept digits in their places: the integer
  // part holds digits 0..e, the decimals digits e+1..e+d.
  if (negative) text[length++] = '-';
  char* field = text + length;
  const int whole = e < 0 ? 1 : e + 1;
  const int size = whole + (d > 0 ? d + 1 : 0);
  std::memset(field, '0', static_cast<std::size_t>(size));
  if (e >= 0) std::memcpy(field, digits, static_cast<std::size_t>(kept < whole ? kept : whole));
  if (d > 0) {
    field[whole] = '.';
    const int first = e < 0 ? 0 : e + 1;  // first kept digit among the decimals
    const int at = first - e - 1;         // its decimal place, from 0
    const int n = kept - first < d - at ? kept - first : d - at;
    if (n > 0) std::memcpy(field + whole + 1 + at, digits + first, static_cast<std::size_t>(n));
  }
  length += size;
  Padded(out, text, length, width);
}
