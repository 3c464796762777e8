// The number tokens of the conditions file and the buffered reader both
// problem files are read through.
#pragma once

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
bool ParseRealToken(std::string_view token, long double& value);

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

// Skips characters of code 32 and below and reads the run of characters above
// 32 that follows. False when the end of the file comes first.
bool ReadToken(TextReader& reader, std::string& token);
