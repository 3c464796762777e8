// The 23-character operand text through which every evaluator operand passes.
#pragma once

#include <string>
#include <string_view>

#include "platform/decimal.h"

// " d.ddddddddddddddE+eeee": the value rounded to 18 significant digits
// (nearest), then to 15 (a remainder of 500 or more rounds up). A value that
// is not finite gives " INF", "-INF" or " NAN" padded with blanks to 23.
std::string FormatOperandText(double value);

// Reads an operand text back into a double, correctly rounded; any invalid
// text gives 0. A valid text beyond the double range ("1e4998", and the
// 15 digits of the largest doubles, " 1.79769313486232E+0308") gives +-inf.
double ParseOperandText(std::string_view text);

// The double that FormatOperandText(value) parses back to, bit for bit (the
// sign of zero included), computed without the text. A value that is not
// finite is returned as it is.
inline double RoundOperand(double value) { return RoundTo15Digits(value); }
