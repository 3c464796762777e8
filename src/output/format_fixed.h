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

// The same text appended to `out`, without a string of its own.
void AppendFixed(std::string& out, Extended value, int width, int decimals);
