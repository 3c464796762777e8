// The 8x8 bitmap font of all 256 CP866 codes, generated at build time from
// the console font (tools/fontgen.cpp). Row 0 is the top row; the most
// significant bit of a row is its leftmost pixel.
#pragma once

inline constexpr int FontCellWidth = 8;
inline constexpr int FontCellHeight = 8;

extern const unsigned char Font8x8[256][8];
