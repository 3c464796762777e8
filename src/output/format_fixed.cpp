#include "output/format_fixed.h"

#include <cmath>
#include <cstring>

#include "platform/decimal.h"

namespace {

// Longest text: a sign, 36 integer digits, a point and 18 decimals.
constexpr int kMaxText = 64;

// The value's 18 digits: doubles (widened doubles and Real48 values, all the
// table holds) take the integer path, anything else the exact printf path.
Decimal18 DigitsOf(long double magnitude) {
  if (magnitude == 0) return Decimal18{};
  double narrow = static_cast<double>(magnitude);
  if (static_cast<long double>(narrow) == magnitude) return Decimal18FromDouble(narrow);
  return Decimal18FromLongDouble(magnitude);
}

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
  const bool negative = std::signbit(value);
  char text[kMaxText];
  int length = 0;
  if (!std::isfinite(value)) {
    // The table holds only stored, checked values; keep a readable mark.
    const char* mark = std::isnan(value) ? "NAN" : (negative ? "-INF" : "INF");
    length = static_cast<int>(std::strlen(mark));
    std::memcpy(text, mark, static_cast<std::size_t>(length));
    Padded(out, text, length, width);
    return;
  }

  const int d = decimals < 18 ? decimals : 18;
  Decimal18 dec = DigitsOf(std::fabs(value));
  char digits[18];
  int kept = 0;  // how many of the digits are kept
  int e = dec.Exponent;
  if (dec.Digits != 0) {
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
  } else {
    e = 0;
  }

  // The digit for 10^p is kept digit e - p, or 0 outside the kept digits.
  auto digit_at = [&](int p) {
    int i = e - p;
    return (i >= 0 && i < kept) ? digits[i] : '0';
  };
  if (negative) text[length++] = '-';
  if (e < 0) {
    text[length++] = '0';
  } else {
    for (int p = e; p >= 0; --p) text[length++] = digit_at(p);
  }
  if (d > 0) {
    text[length++] = '.';
    for (int p = -1; p >= -d; --p) text[length++] = digit_at(p);
  }
  Padded(out, text, length, width);
}
