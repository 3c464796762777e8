// The PCX imaging kit: select a display type, select a display mode, write a
// screen rectangle to a PCX file (version 5, 16 colours in 4 bit planes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display.h"

inline constexpr int PcxTypeEGA = 5;  // EGA 640x350x16
inline constexpr int PcxTypeVGA = 7;  // VGA 640x480x16
inline constexpr int PcxModeGraphics = 1;

// Each returns 0 on success, any other value on failure.
int PcxSelectDisplayType(int type);
int PcxSelectDisplayMode(int mode);
int PcxWriteScreen(const DisplayState& d, const std::string& file, int left, int top, int right,
                   int bottom, int page);

// Test seam: force an operation to fail.
struct PcxSeam {
  bool FailType = false;
  bool FailMode = false;
  bool FailWrite = false;
};
PcxSeam& ThePcxSeam();
