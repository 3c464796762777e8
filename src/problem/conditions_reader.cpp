#include "problem/conditions_reader.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace {

constexpr int kEndOfFileChar = 26;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decimal point of strtold must not depend on the user's locale.
locale_t CLocale() {
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

// integer := [+|-] ( digit {digit} | "$" hexdigit {hexdigit} ), within int32
bool ParseIntegerToken(std::string_view token, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  int base = 10;
  if (i < token.size() && token[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == token.size()) return false;
  // Anything above 2^31 is out of range whichever the sign, so the
  // magnitude saturates there instead of overflowing.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  std::uint64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    int d = base == 16 ? HexValue(token[i]) : (IsDigit(token[i]) ? token[i] - '0' : -1);
    if (d < 0) return false;
    magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (magnitude > kLimit) magnitude = kLimit + 1;
  }
  if (magnitude > kLimit || (!negative && magnitude == kLimit)) return false;
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return true;
}

// real := [+|-] ( digits ["." [digits]] | "." digits ) [ (E|e) integer ]
bool ParseRealToken(std::string_view token, long double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';

  // The significant digits 0.D1D2...Dn and the power of ten they scale by.
  std::string digits;
  std::int64_t scale = 0;
  std::size_t mantissaDigits = 0;
  bool point = false;
  for (; i < token.size(); ++i) {
    char c = token[i];
    if (c == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    ++mantissaDigits;
    if (digits.empty() && c == '0') {
      if (point) --scale;  // a leading zero after the point
      continue;
    }
    digits.push_back(c);
    if (!point) ++scale;
  }
  if (mantissaDigits == 0) return false;

  std::int32_t exponent = 0;
  if (i < token.size()) {
    if (token[i] != 'E' && token[i] != 'e') return false;
    if (!ParseIntegerToken(token.substr(i + 1), exponent)) return false;
  }

  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) {
    value = negative ? -0.0L : 0.0L;
    return true;
  }
  scale += exponent;
  // 0.1 * 10^4934 is above the largest extended value, and 10^-4952 is below
  // half of the smallest denormal: outside that window the result is known.
  if (scale > 4934) {
    value = negative ? -std::numeric_limits<long double>::infinity()
                     : std::numeric_limits<long double>::infinity();
    return true;
  }
  if (scale < -4952) {
    value = negative ? -0.0L : 0.0L;
    return true;
  }
  std::string text;
  text.reserve(digits.size() + 16);
  if (negative) text.push_back('-');
  text.append("0.");
  text.append(digits);
  text.push_back('e');
  text.append(std::to_string(scale));
  value = strtold_l(text.c_str(), nullptr, CLocale());
  return true;
}

int PeekByte(TextReader& reader) {
  if (reader.Pos == reader.Len) {
    if (reader.PhysicalEnd || reader.Error != 0) return -1;
    ssize_t n;
    do {
      n = ::read(reader.Fd, reader.Buffer, TextReader::kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      reader.Error = errno != 0 ? errno : EIO;
      return -1;
    }
    reader.BufferOffset += reader.Len;
    reader.Pos = 0;
    reader.Len = static_cast<std::size_t>(n);
    if (n == 0) {
      reader.PhysicalEnd = true;
      return -1;
    }
  }
  int c = reader.Buffer[reader.Pos];
  return c == kEndOfFileChar ? -1 : c;
}

bool ReadToken(TextReader& reader, std::string& token) {
  token.clear();
  int c = PeekByte(reader);
  while (c >= 0 && c <= ' ') {
    SkipByte(reader);
    c = PeekByte(reader);
  }
  if (c < 0) return false;
  while (c > ' ') {
    token.push_back(static_cast<char>(c));
    SkipByte(reader);
    c = PeekByte(reader);
  }
  return true;
}
