// The plot screen saved as NameStem + ".pcx", then back to text mode; and the
// PCX imaging kit it calls: select a display type, select a display mode,
// write a screen rectangle to a PCX file.
#pragma once

#include <string>
#include <string_view>

#include "display/display.h"

void SavePlotSnapshot(std::string_view NameStem);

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
