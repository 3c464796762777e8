/*
 * Turns the bytes of a problem file, or a string already in memory, into 32-bit integers and
 * extended reals. PeekByte refills a fixed buffer when it runs out; the token readers skip
 * separators, then push each byte through Feed into a scan, and Finish converts what the scan has
 * gathered. The string parsers use the same Feed and Finish pair, so both routes accept the same
 * syntax. A scan serves one token and must start fresh, and Finish still has to be asked after the
 * last character, because a token can stop too early without being Malformed.
 */
#include "platform/extended_decimal.h"
#include "platform/precision.h"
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

#if EXTENDED_IS_X87
// The decimal point of strtold must not depend on the user's locale.
locale_t CLocale() {
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}
#endif

}  // namespace

// integer := [+|-] ( digit {digit} | "$" hexdigit {hexdigit} ), within int32
void Feed(IntegerScan& scan, char c) {
  using S = IntegerScan::State;
  // Stays -1 unless the state accepts the character as a digit, so every rejected character ends
  // in the one check after the switch.
  int digit = -1;
  switch (scan.At) {
    case S::Start:
      if (c == '+' || c == '-') {
        scan.Negative = c == '-';
        scan.At = S::Signed;
        return;
      }
      // An unsigned token goes on as if its sign had just been read. A second sign then fails the
      // digit test, so "+-5" is malformed.
      [[fallthrough]];
    case S::Signed:
      if (c == '$') {
        scan.At = S::Dollar;
        return;
      }
      if (!IsDigit(c)) break;
      scan.At = S::Decimal;
      digit = c - '0';
      break;
    case S::Decimal:
      digit = IsDigit(c) ? c - '0' : -1;
      break;
    // Dollar means that no hexadecimal digit has come yet, which lets Finish reject a lone "$".
    // The first digit moves on to Hexadecimal, which also selects base 16 below.
    case S::Dollar:
    case S::Hexadecimal:
      digit = HexValue(c);
      if (digit >= 0) scan.At = S::Hexadecimal;
      break;
    case S::Malformed:
      return;
  }
  if (digit < 0) {
    scan.At = S::Malformed;
    return;
  }
  // Anything above 2^31 is out of range whichever the sign, and more digits
  // only make it larger: the token is malformed at once.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  const unsigned base = scan.At == S::Hexadecimal ? 16 : 10;
  // Magnitude is at most 2^31 here, so the product cannot overflow 64 bits. For "2147483649" the
  // last step gives 214748364 * 10 + 9, one above the limit.
  scan.Magnitude = scan.Magnitude * base + static_cast<unsigned>(digit);
  if (scan.Magnitude > kLimit) scan.At = S::Malformed;
}

bool Malformed(const IntegerScan& scan) { return scan.At == IntegerScan::State::Malformed; }

bool Finish(const IntegerScan& scan, std::int32_t& value) {
  using S = IntegerScan::State;
  // The other states have seen no digit or are malformed: an empty token, "-" and "$" all fail
  // here.
  if (scan.At != S::Decimal && scan.At != S::Hexadecimal) return false;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  // Feed lets 2^31 through for either sign, but only -2147483648 fits; the negation is done in 64
  // bits because +2147483648 has no int32 form.
  if (!scan.Negative && scan.Magnitude == kLimit) return false;
  value = scan.Negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(scan.Magnitude))
                        : static_cast<std::int32_t>(scan.Magnitude);
  return true;
}

bool ParseIntegerToken(std::string_view token, std::int32_t& value) {
  IntegerScan scan;
  for (char c : token) {
    Feed(scan, c);
    if (Malformed(scan)) return false;
  }
  return Finish(scan, value);
}

// real := [+|-] ( digits ["." [digits]] | "." digits ) [ (E|e) integer ]
void Feed(RealScan& scan, char c) {
  using S = RealScan::State;
  switch (scan.At) {
    case S::Start:
      scan.At = S::Mantissa;
      if (c == '+' || c == '-') {
        scan.Negative = c == '-';
        return;
      }
      [[fallthrough]];
    case S::Mantissa:
      if (c == '.') {
        if (scan.Point) scan.At = S::Malformed;
        scan.Point = true;
        return;
      }
      if (c == 'E' || c == 'e') {
        // An exponent needs a digit before it, so ".E5" is malformed.
        scan.At = scan.MantissaDigits ? S::Exponent : S::Malformed;
        return;
      }
      if (!IsDigit(c)) {
        scan.At = S::Malformed;
        return;
      }
      scan.MantissaDigits = true;
      // Leading zeros are not stored. "0.00123" keeps the digits 123 and brings Scale to -2, that
      // is 0.123 * 10^-2.
      if (scan.Kept == 0 && c == '0') {
        if (scan.Point) --scan.Scale;  // a leading zero after the point
        return;
      }
      if (scan.Kept < RealScan::kKeptDigits) {
        scan.Digits[scan.Kept++] = c;
      } else if (c != '0') {
        scan.NonZeroTail = true;
      }
      // Digits before the point count even when they are no longer kept, since they still set the
      // size: "12.5" keeps 125 with Scale 2.
      if (!scan.Point) ++scan.Scale;
      return;
    case S::Exponent:
      // The exponent has the full integer syntax, so "1E$10" means 10^16.
      Feed(scan.Exponent, c);
      if (Malformed(scan.Exponent)) scan.At = S::Malformed;
      return;
    case S::Malformed:
      return;
  }
}

bool Malformed(const RealScan& scan) { return scan.At == RealScan::State::Malformed; }

bool Finish(const RealScan& scan, Extended& value) {
  using S = RealScan::State;
  if (!scan.MantissaDigits) return false;
  std::int32_t exponent = 0;
  if (scan.At == S::Exponent) {
    // Fails for "1E" and "1E+", whose exponent has no digit.
    if (!Finish(scan.Exponent, exponent)) return false;
  } else if (scan.At != S::Mantissa) {
    return false;
  }

  std::size_t kept = scan.Kept;
  // Zeros may go only when nothing non-zero follows them; otherwise the digit 1 appended below
  // would move to a higher place.
  if (!scan.NonZeroTail)
    while (kept > 0 && scan.Digits[kept - 1] == '0') --kept;
  // Tested before the exponent is applied, so "0E99999" is zero rather than infinite. The sign is
  // kept.
  if (kept == 0) {
    value = scan.Negative ? Extended(-0.0) : Extended(0.0);
    return true;
  }
  const std::int64_t scale = scan.Scale + exponent;
  // 0.1 * 10^4934 is above the largest extended value, and 10^-4952 is below
  // half of the smallest denormal: outside that window the result is known.
  if (scale > 4934) {
    value = scan.Negative ? -ExtendedInfinity() : ExtendedInfinity();
    return true;
  }
  if (scale < -4952) {
    value = scan.Negative ? Extended(-0.0) : Extended(0.0);
    return true;
  }
  // A non-zero tail beyond the kept digits stands as one more digit 1: no
  // rounding boundary lies between it and the true tail.
#if !EXTENDED_IS_X87
  std::string digits(scan.Digits, kept);
  if (scan.NonZeroTail) digits.push_back('1');
  value = ExtendedFromDecimal(digits, static_cast<int>(scale), scan.Negative);
#else
  std::string text;
  text.reserve(kept + 32);
  if (scan.Negative) text.push_back('-');
  text.append("0.");
  text.append(scan.Digits, kept);
  if (scan.NonZeroTail) text.push_back('1');
  text.push_back('e');
  text.append(std::to_string(scale));
  value = strtold_l(text.c_str(), nullptr, CLocale());
#endif
  return true;
}

bool ParseRealToken(std::string_view token, Extended& value) {
  RealScan scan;
  for (char c : token) {
    Feed(scan, c);
    if (Malformed(scan)) return false;
  }
  return Finish(scan, value);
}

int PeekByte(TextReader& reader) {
  if (reader.Pos == reader.Len) {
    // The end and a failed read are both final: later calls return -1 without reading again.
    if (reader.PhysicalEnd || reader.Error != 0) return -1;
    ssize_t n;
    do {
      n = ::read(reader.Fd, reader.Buffer, TextReader::kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      reader.Error = errno != 0 ? errno : EIO;
      return -1;
    }
    // Must run before Len is replaced, as it adds the length of the block just used up.
    reader.BufferOffset += reader.Len;
    reader.Pos = 0;
    reader.Len = static_cast<std::size_t>(n);
    if (n == 0) {
      reader.PhysicalEnd = true;
      return -1;
    }
  }
  // The buffer is unsigned, so bytes from 128 up stay positive and cannot be taken for -1.
  int c = reader.Buffer[reader.Pos];
  // Character 26 is never taken, so each further peek meets it again and reports the end.
  return c == kEndOfFileChar ? -1 : c;
}

namespace {

// Skips the separators before a token; false when the file ends first.
bool SkipSeparators(TextReader& reader) {
  int c = PeekByte(reader);
  // The test for c >= 0 is needed because -1 is also below the space and would loop for ever.
  while (c >= 0 && c <= ' ') {
    SkipByte(reader);
    c = PeekByte(reader);
  }
  return c >= 0;
}

// Feeds the token's characters to `scan` until the token ends or cannot be
// valid any more.
template <typename Scan, typename Value>
TokenRead ReadTokenInto(TextReader& reader, Scan& scan, Value& value) {
  // A failed read also looks like the end, here or in the middle of a token, so callers must check
  // reader.Error before trusting the result.
  if (!SkipSeparators(reader)) return TokenRead::End;
  for (int c = PeekByte(reader); c > ' '; c = PeekByte(reader)) {
    Feed(scan, static_cast<char>(c));
    // The byte is taken before the verdict, so the reader stands just past the character that
    // spoiled the token.
    SkipByte(reader);
    if (Malformed(scan)) return TokenRead::Malformed;
  }
  return Finish(scan, value) ? TokenRead::Valid : TokenRead::Malformed;
}

}  // namespace

TokenRead ReadIntegerToken(TextReader& reader, std::int32_t& value) {
  IntegerScan scan;
  return ReadTokenInto(reader, scan, value);
}

TokenRead ReadRealToken(TextReader& reader, Extended& value) {
  RealScan scan;
  return ReadTokenInto(reader, scan, value);
}

bool ReadShownToken(TextReader& reader, ShownToken& token, std::size_t shownBytes) {
  token = ShownToken{};
  if (!SkipSeparators(reader)) return false;
  IntegerScan integer;
  RealScan real;
  bool integerBad = false, realBad = false;
  // Runs to the end of the token even after both scans have failed, because Length must cover all
  // of it. "$1F" ends valid as an integer only, "1.5" as a real only.
  for (int c = PeekByte(reader); c > ' '; c = PeekByte(reader)) {
    const char ch = static_cast<char>(c);
    if (token.Text.size() < shownBytes) token.Text.push_back(ch);
    ++token.Length;
    if (!integerBad) {
      Feed(integer, ch);
      integerBad = Malformed(integer);
    }
    if (!realBad) {
      Feed(real, ch);
      realBad = Malformed(real);
    }
    SkipByte(reader);
  }
  token.IntegerValid = !integerBad && Finish(integer, token.Integer);
  token.RealValid = !realBad && Finish(real, token.Real);
  return true;
}
