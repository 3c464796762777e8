// Fixed-point text form of a real, for the value table and the plot label.
#pragma once

#include <string>

// `value` in working precision; `width` and `decimals` non-negative.
std::string FormatFixed(long double value, int width, int decimals);
