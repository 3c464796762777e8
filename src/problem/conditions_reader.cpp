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

namespace {

// The significant digits of a real token as 0.D1D2...Dn times 10^Scale.
struct Significand {
  std::string Digits;  // no leading zeros
  std::int64_t Scale = 0;
  std::size_t DigitCount = 0;  // every digit written, leading zeros included
};

// digits ["." [digits]] | "." digits, from token[i] on; stops at the first
// character that is neither. False for a second point.
bool ReadSignificand(std::string_view token, std::size_t& i, Significand& s) {
  bool point = false;
  for (; i < token.size(); ++i) {
    char c = token[i];
    if (c == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    ++s.DigitCount;
    if (s.Digits.empty() && c == '0') {
      if (point) --s.Scale;  // a leading zero after the point
      continue;
    }
    s.Digits.push_back(c);
    if (!point) ++s.Scale;
  }
  return true;
}

// The long double nearest to +-0.Digits * 10^Scale.
long double NearestValue(Significand& s, bool negative) {
  while (!s.Digits.empty() && s.Digits.back() == '0') s.Digits.pop_back();
  const long double zero = negative ? -0.0L : 0.0L;
  if (s.Digits.empty()) return zero;
  // 0.1 * 10^4934 is above the largest extended value, and 10^-4952 is below
  // half of the smallest denormal: outside that window the result is known.
  if (s.Scale > 4934)
    return negative ? -std::numeric_limits<long double>::infinity()
                    : std::numeric_limits<long double>::infinity();
  if (s.Scale < -4952) return zero;
  std::string text;
  text.reserve(s.Digits.size() + 16);
  if (negative) text.push_back('-');
  text.append("0.");
  text.append(s.Digits);
  text.push_back('e');
  text.append(std::to_string(s.Scale));
  return strtold_l(text.c_str(), nullptr, CLocale());
}

}  // namespace

// real := [+|-] ( digits ["." [digits]] | "." digits ) [ (E|e) integer ]
bool ParseRealToken(std::string_view token, long double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  Significand s;
  if (!ReadSignificand(token, i, s) || s.DigitCount == 0) return false;
  std::int32_t exponent = 0;
  if (i < token.size()) {
    if (token[i] != 'E' && token[i] != 'e') return false;
    if (!ParseIntegerToken(token.substr(i + 1), exponent)) return false;
  }
  s.Scale += exponent;
  value = NearestValue(s, negative);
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
