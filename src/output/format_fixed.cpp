#include "platform/precision.h"
#include "output/format_fixed.h"

#include <cmath>
#include <cstring>

#include "platform/decimal.h"

namespace {

// Longest text: a sign, 36 integer digits, a point and 18 decimals.
constexpr int kMaxText = 64;

char* Padded(char* out, const char* text, int length, int width) {
  if (length < width) {
    std::memset(out, ' ', static_cast<std::size_t>(width - length));
    out += width - length;
  }
  std::memcpy(out, text, static_cast<std::size_t>(length));
  return out + length;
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

namespace {

constexpr std::uint64_t kPow10[19] = {1ULL,
                                      10ULL,
                                      100ULL,
                                      1000ULL,
                                      10000ULL,
                                      100000ULL,
                                      1000000ULL,
                                      10000000ULL,
                                      100000000ULL,
                                      1000000000ULL,
                                      10000000000ULL,
                                      100000000000ULL,
                                      1000000000000ULL,
                                      10000000000000ULL,
                                      100000000000000ULL,
                                      1000000000000000ULL,
                                      10000000000000000ULL,
                                      100000000000000000ULL,
                                      1000000000000000000ULL};

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The fixed form of a double whose rounded value is a whole number of units
// of the last decimal: with D the 18 digits and e the exponent of the first,
// the value is D * 10^(e-17), and the k = d + e + 1 digits that reach the
// last decimal are D div 10^(18-k); the digit after them decides the rounding
// (halves up), and a carry out of the first digit is the same number one
// decade up. So the text is that integer count of 10^-d units, its last d
// digits after the point. Null where k > 18 (the digits would not fit a
// word; the digit-by-digit form handles it).
char* WriteFixedUnits(char* out, const Decimal18& dec, bool negative, int width, int d) {
  std::uint64_t units = 0;
  if (dec.Digits != 0) {
    const int k = d + dec.Exponent + 1;
    if (k > 18) return nullptr;
    if (k == 18) {
      units = dec.Digits;
    } else if (k >= 0) {
      const std::uint64_t unit = kPow10[18 - k];
      units = dec.Digits / unit;
      if (dec.Digits - units * unit >= unit / 2) ++units;
    }
  }
  // The digits of `units` (at most 19), at least d + 1 of them, right to
  // left in front of `end`; the buffer has room for fixed-size copies that
  // read past the digits.
  char digits[64];
  char* const end = digits + 40;
  std::memset(digits + 20, '0', 44);
  char* p = end;
  while (units >= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (units % 100), 2);
    units /= 100;
  }
  if (units >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * units, 2);
  } else {
    *--p = static_cast<char>('0' + units);
  }
  if (end - p < d + 1) p = end - (d + 1);  // zeros in front
  const int count = static_cast<int>(end - p);
  const int whole = count - d;
  const int length = (negative ? 1 : 0) + count + (d > 0 ? 1 : 0);
  // Blanks in front; the whole field's room (FixedRoom) takes the fixed
  // sizes of these stores.
  if (length < width) {
    if (width <= 32)
      std::memset(out, ' ', 32);
    else
      std::memset(out, ' ', static_cast<std::size_t>(width - length));
    out += width - length;
  }
  *out = '-';
  out += negative ? 1 : 0;
  std::memcpy(out, p, 24);  // the whole part, at most 20 digits
  out += whole;
  if (d > 0) {
    *out++ = '.';
    std::memcpy(out, p + whole, 24);  // the d <= 18 decimals
    out += d;
  }
  return out;
}

}  // namespace

std::string FormatFixed(Extended value, int width, int decimals) {
  std::string out;
  AppendFixed(out, value, width, decimals);
  return out;
}

void AppendFixed(std::string& out, Extended value, int width, int decimals) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(FixedRoom(width)));
  char* end = WriteFixed(out.data() + at, value, width, decimals);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void AppendFixedByDigits(std::string& out, Extended value, int width, int decimals) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(FixedRoom(width)));
  char* end = WriteFixedByDigits(out.data() + at, value, width, decimals);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

char* WriteFixed(char* out, Extended value, int width, int decimals) {
  const double narrow = static_cast<double>(value);
  if (static_cast<Extended>(narrow) == value) return WriteFixedDouble(out, narrow, width, decimals);
  return WriteFixedByDigits(out, value, width, decimals);
}

char* WriteFixedDouble(char* out, double value, int width, int decimals) {
  if (std::isfinite(value)) {
    const int d = decimals < 0 ? 0 : (decimals < 18 ? decimals : 18);
    Decimal18 dec;
    if (value != 0) dec = Decimal18FromDouble(value);
    if (dec.Exponent < 36)
      if (char* end = WriteFixedUnits(out, dec, std::signbit(value), width, d)) return end;
  }
  return WriteFixedByDigits(out, value, width, decimals);
}

char* WriteFixedByDigits(char* out, Extended value, int width, int decimals) {
  char text[kMaxText];
  Decimal18 dec;
  bool negative;
  if (!DigitsOf(value, dec, negative)) {
    return Padded(out, text, WriteNonFiniteMark(text, value, negative), width);
  }
  const int d = decimals < 0 ? 0 : (decimals < 18 ? decimals : 18);
  char digits[18];
  int kept = 0;
  int e = 0;
  if (dec.Digits != 0) {
    e = dec.Exponent;
    WriteDigits18(dec.Digits, digits);
    if (e >= 36) {
      return Padded(out, text, WriteScientific(text, negative, digits, e), width);
    }
    kept = RoundAtDecimal(digits, e, d);
  }
  return Padded(out, text, WritePlaced(text, negative, digits, kept, e, d), width);
}
