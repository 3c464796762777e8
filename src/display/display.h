// The virtual 16-colour graphics adapter: a framebuffer of colour numbers,
// VGA 640x480 (what detection reports) or EGA 640x350, with clipped lines,
// pixels and text in the 8x8 CP866 font, shown on the terminal whenever a key
// wait begins in graphics mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Clears the terminal screen to black, as the graphics screen is, and leaves
// the background colour as it was.
inline constexpr std::string_view ClearScreenBlack = "\x1b[40m\x1b[2J\x1b[49m";

inline constexpr int AdapterEGA = 3;
inline constexpr int AdapterVGA = 9;
inline constexpr int ModeEGA = 1;  // 640x350x16
inline constexpr int ModeVGA = 2;  // 640x480x16

// EnterGraphics: the adapter cannot show the requested mode.
inline constexpr int GraphicsInvalidMode = -10;

// One OutTextXY call as it was made, so that a presenter drawing with text
// cells can show the text as characters instead of as pixels.
struct TextItem {
  int X = 0;
  int Y = 0;
  std::uint8_t Colour = 0;
  std::string Text;  // CP866
};

struct DisplayState {
  int AdapterCode = 0;
  int GraphicsMode = 0;
  int MaxX = 0;
  int MaxY = 0;
  int MaxColor = 15;
  int Colour = 15;
  bool InGraphics = false;
  std::vector<std::uint8_t> Pixels;  // (MaxX + 1) * (MaxY + 1), row-major
  std::uint8_t Palette[16][3] = {};  // 6-bit components of the shown colours
  std::vector<TextItem> Texts;       // text drawn since graphics began, in order
};

// A picture of colour numbers.
struct IndexedImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // row-major
};

// The one display of the process.
DisplayState& TheDisplay();

// Makes the built-in driver available: >= 0 success, negative failure.
int InstallDriver();
// The adapter detection reports: AdapterVGA.
int DetectAdapter();
// Enters graphics: sets the geometry of `mode`, clears the screen to black,
// loads the standard palette, and on a terminal switches to the alternate
// screen with the cursor hidden. 0 success, otherwise an error code.
int EnterGraphics(DisplayState& d, int adapter, int mode);
// Leaves graphics: the text screen and the cursor come back as they were.
void LeaveGraphics(DisplayState& d);

void SetColour(DisplayState& d, int colour);
void DrawLine(DisplayState& d, int x1, int y1, int x2, int y2);  // clipped
void PutPixel(DisplayState& d, int x, int y, int colour);        // clipped
// Text at the top-left corner (x, y); only set glyph pixels are drawn. The
// call is also kept in d.Texts (replacing one at the same corner).
void OutTextXY(DisplayState& d, int x, int y, std::string_view cp866);
int TextHeight(const DisplayState& d);  // 8

inline std::uint8_t GetPixel(const DisplayState& d, int x, int y) {
  return d.Pixels[static_cast<std::size_t>(y) * (d.MaxX + 1) + x];
}

// Shows the framebuffer on the terminal if in graphics mode (sixel, kitty or
// Unicode blocks); nothing in a batch run. Called when a key wait begins.
// False when in graphics mode on a terminal that takes no escape sequences
// (TERM=dumb): nothing can be shown there, so the wait is pointless.
bool PresentDisplay(DisplayState& d);

// Test seam: the results the adapter's operations report.
struct DisplaySeam {
  int DriverStatus = 0;
  int Adapter = AdapterVGA;
  int EnterStatus = 0;
};
DisplaySeam& TheDisplaySeam();
