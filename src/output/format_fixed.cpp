#include "platform/precision.h"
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

// The value's 18 digits. Doubles (widened doubles and Real48 values, all the
// table holds) take the integer path, anything else the exact printf path.
// False for a value that is not finite.
bool DigitsOf(Extended value, Decimal18& dec, bool& negative) {
  const double narrow = static_cast<double>(value);
  const bool isDouble = static_cast<Extended>(narrow) == value;  // not for NaN
  negative = isDouble ? std::signbit(narrow) : SignBit(value);
  if (!(isDouble ? std::isfinite(narrow) : IsFinite(value))) return false;
  if (isDouble) {
    if (narrow != 0) dec = Decimal18FromDouble(narrow);
  } else {
    dec = Decimal18FromExtended(Fabs(value));
  }
  return true;
}

// The table holds only stored, checked values; keep a readable mark.
int WriteNonFiniteMark(char* text, Extended value, bool negative) {
  const char* mark = IsNan(value) ? "NAN" : (negative ? "-INF" : "INF");
  const int length = static_cast<int>(std::strlen(mark));
  std::memcpy(text, mark, static_cast<std::size_t>(length));
  return length;
}

// Scientific form for values of 10^36 and more: sign or blank,
// d.ddddddddddddddddd, E+eeee.
int WriteScientific(char* text, bool negative, const char digits[18], int e) {
  int length = 0;
  text[length++] = negative ? '-' : ' ';
  text[length++] = digits[0];
  text[length++] = '.';
  std::memcpy(text + length, digits + 1, 17);
  length += 17;
  text[length++] = 'E';
  text[length++] = '+';
  for (int div = 1000; div > 0; div /= 10) text[length++] = static_cast<char>('0' + e / div % 10);
  return length;
}

// Rounds the digits at the d-th decimal, halves going up; digit i stands for
// 10^(e-i). Returns how many digits are kept (a carry into a new leading
// digit keeps one and moves e up).
int RoundAtDecimal(char digits[18], int& e, int d) {
  const int k = d + e + 1;  // the digits that reach the last decimal
  if (k >= 18) return 18;
  if (k < 0) return 0;
  if (digits[k] >= '5' && RoundUpDigits(digits, k)) {
    ++e;
    return 1;
  }
  return k;
}

// Zeros everywhere, then the kept digits in their places: the integer part
// holds digits 0..e, the decimals digits e+1..e+d.
int WritePlaced(char* text, bool negative, const char digits[18], int kept, int e, int d) {
  int length = 0;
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
  return length + size;
}

}  // namespace

std::string FormatFixed(Extended value, int width, int decimals) {
  std::string out;
  AppendFixed(out, value, width, decimals);
  return out;
}

void AppendFixed(std::string& out, Extended value, int width, int decimals) {
  char text[kMaxText];
  Decimal18 dec;
  bool negative;
  if (!DigitsOf(value, dec, negative)) {
    Padded(out, text, WriteNonFiniteMark(text, value, negative), width);
    return;
  }
  const int d = decimals < 0 ? 0 : (decimals < 18 ? decimals : 18);
  char digits[18];
  int kept = 0;
  int e = 0;
  if (dec.Digits != 0) {
    e = dec.Exponent;
    WriteDigits18(dec.Digits, digits);
    if (e >= 36) {
      Padded(out, text, WriteScientific(text, negative, digits, e), width);
      return;
    }
    kept = RoundAtDecimal(digits, e, d);
  }
  Padded(out, text, WritePlaced(text, negative, digits, kept, e, d), width);
}
