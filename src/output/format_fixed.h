// Fixed-point text form of a real, for the value table and the plot label.
#pragma once

#include "platform/precision.h"

#include <string>

// `value` in working precision; `width` and `decimals` non-negative.
// 18 significant digits (nearest, ties to even on the exact value), then
// rounded at decimal min(decimals, 18) with halves away from zero; a minus
// sign whenever the sign bit is set (-0.0004 and -0.0 give "-0.000"); from
// 10^36 on the 26-character form " d.ddddddddddddddddd" "E+eeee". Blanks in
// front up to `width`; a longer text is never cut.
std::string FormatFixed(Extended value, int width, int decimals);

// The same text appended to `out`, without a string of its own. Doubles up to
// 18 digits before the last decimal take an integer path.
void AppendFixed(std::string& out, Extended value, int width, int decimals);

// The same written at `out`, which has room for FixedRoom(width) bytes;
// returns the end of the text.
// The text may be followed by scratch bytes up to that room.
char* WriteFixed(char* out, Extended value, int width, int decimals);
char* WriteFixedDouble(char* out, double value, int width, int decimals);
inline constexpr int FixedRoom(int width) { return (width > 0 ? width : 0) + 64; }

// The same, always placing the digits one by one: what the others do for
// values off their integer path, and the reading the tests hold that path to.
void AppendFixedByDigits(std::string& out, Extended value, int width, int decimals);
char* WriteFixedByDigits(char* out, Extended value, int width, int decimals);
