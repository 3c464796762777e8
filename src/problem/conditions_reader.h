// The number tokens of the conditions file and the buffered reader both
// problem files are read through.
#pragma once

#include "platform/precision.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Integer token: an optional "+" or "-", then decimal digits or "$" and
// hexadecimal digits (either case). The value, sign applied, must lie in the
// signed 32-bit range: "$FFFFFFFF" is 4294967295 and therefore malformed,
// "-$80000000" is the smallest value. False for a malformed token.
bool ParseIntegerToken(std::string_view token, std::int32_t& value);

// Real token: an optional "+" or "-", decimal digits with at most one point
// (digits may be missing on one side of it, not on both), then optionally
// "E" or "e" and an exponent in the integer syntax. The value is the long
// double nearest to the decimal number the token denotes (infinite beyond
// the extended range, zero below it). False for a malformed token.
bool ParseRealToken(std::string_view token, Extended& value);

// The scanners behind both: a token is fed one character at a time and
// never held whole, so a token of any length takes bounded memory, and one
// that can no longer be valid is known at the character that spoils it.
struct IntegerScan {
  enum class State : std::uint8_t { Start, Signed, Dollar, Decimal, Hexadecimal, Malformed };
  State At = State::Start;
  bool Negative = false;
  std::uint64_t Magnitude = 0;  // saturates just above 2^31
};
void Feed(IntegerScan& scan, char c);
bool Malformed(const IntegerScan& scan);
// False for a malformed token.
bool Finish(const IntegerScan& scan, std::int32_t& value);

struct RealScan {
  // Correct rounding to the extended format never needs more significant
  // digits than the longest exact decimal expansion of a point halfway
  // between two neighbouring extended values (about 11,500 digits, for the
  // smallest denormals; 4,933 at the top of the range). The digits beyond
  // these only tell whether the tail is zero, which one more digit keeps.
  static constexpr std::size_t kKeptDigits = 11600;
  enum class State : std::uint8_t { Start, Mantissa, Exponent, Malformed };
  State At = State::Start;
  bool Negative = false;
  bool Point = false;
  bool MantissaDigits = false;  // a digit on either side of the point
  bool NonZeroTail = false;     // a non-zero digit beyond the kept ones
  std::size_t Kept = 0;
  std::int64_t Scale = 0;  // the kept digits 0.D1D2... scale by 10^Scale
  IntegerScan Exponent;
  char Digits[kKeptDigits];  // significant digits, from the first non-zero
};
void Feed(RealScan& scan, char c);
bool Malformed(const RealScan& scan);
bool Finish(const RealScan& scan, Extended& value);

// Sequential bytes of an open file. Character 26 ends the file wherever it
// stands, as the physical end does. A failed read leaves its error code in
// `Error` and the reader at its end.
struct TextReader {
  static constexpr std::size_t kBufferSize = 4096;
  int Fd = -1;
  int Error = 0;  // errno of the first failed read
  bool PhysicalEnd = false;
  std::size_t Pos = 0;
  std::size_t Len = 0;
  std::uint64_t BufferOffset = 0;  // file offset of Buffer[0]
  unsigned char Buffer[kBufferSize];
};

// The next byte without taking it, or -1 at the end of the file.
int PeekByte(TextReader& reader);
// Takes the byte PeekByte has just shown.
inline void SkipByte(TextReader& reader) { ++reader.Pos; }
// The file offset of the byte PeekByte shows next.
inline std::uint64_t ReaderOffset(const TextReader& reader) { return reader.BufferOffset + reader.Pos; }

// What a token read from the file gave: the end of the file came first, a
// valid value, or a malformed token (reading stops at its first character
// that rules out a valid token; nothing more of the file is read then).
enum class TokenRead { End, Valid, Malformed };

// Skips characters of code 32 and below and reads the run of characters
// above 32 that follows as an integer or a real token.
TokenRead ReadIntegerToken(TextReader& reader, std::int32_t& value);
TokenRead ReadRealToken(TextReader& reader, Extended& value);

// The same run of characters for tools that show the token: its first
// `shownBytes` bytes as text, its whole length, and what each scanner above
// makes of the whole run, read once and in bounded memory however long the
// token is. False when the end of the file comes first.
struct ShownToken {
  std::string Text;          // the first bytes (CP866)
  std::uint64_t Length = 0;  // the whole token's
  bool IntegerValid = false;
  std::int32_t Integer = 0;
  bool RealValid = false;
  Extended Real = 0;
};
bool ReadShownToken(TextReader& reader, ShownToken& token, std::size_t shownBytes);
