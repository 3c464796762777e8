#include "display/display.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>

#include "platform/console.h"
#include "platform/fault.h"
#include "display/font.h"
#include "platform/keyboard.h"

namespace {

// The 16 standard colours in 6-bit components; colour 6 is brown, not dark
// yellow.
constexpr std::uint8_t kStandardPalette[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// The graphics screen as the signal handlers and the exit path see it: the
// run is in graphics mode, and the alternate screen is on the terminal (it is
// not while the process is stopped).
volatile std::sig_atomic_t g_graphicsOn = 0;
volatile std::sig_atomic_t g_screenShown = 0;

constexpr char kLeave[] = "\x1b[?1049l\x1b[?25h";

void WriteConstant(std::string_view bytes) { ConsoleWriteAtExit(bytes); }

// Every way out while the graphics screen is shown leaves it: the text
// screen and the cursor come back, and the shell's prompt is not drawn over
// the plot. A presenter's images go with the alternate screen.
void LeaveScreenAtExit() {
  if (!g_screenShown) return;
  g_screenShown = 0;
  WriteConstant(kLeave);
}

// After a stop: the alternate screen again, cleared to black, for the wait
// to present the picture on.
void ReenterScreenAfterStop() {
  if (!g_graphicsOn || g_screenShown) return;
  g_screenShown = 1;
  WriteConstant("\x1b[?1049h\x1b[?25l\x1b[H");
  WriteConstant(ClearScreenBlack);
}

bool HasFrame(const DisplayState& d) {
  return d.MaxX >= 0 && d.MaxY >= 0 &&
         d.Pixels.size() == static_cast<std::size_t>(d.MaxX + 1) * static_cast<std::size_t>(d.MaxY + 1);
}

inline void Plot(DisplayState& d, std::int64_t x, std::int64_t y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x > d.MaxX || y > d.MaxY) return;
  d.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(d.MaxX + 1) +
           static_cast<std::size_t>(x)] = colour;
}

// Offset along the minor axis after `i` steps along the major one: i*minor/major
// rounded to nearest, halves away from the line's start. The closed form
// makes a clipped line exactly the visible part of the whole line.
inline std::int64_t MinorOffset(std::int64_t i, std::int64_t minor, std::int64_t major) {
  if (major == 0 || minor == 0) return 0;
  // On-screen work is small; only far-off ends need the wide product.
  constexpr std::int64_t kNarrow = std::int64_t{1} << 30;
  if (i < kNarrow && minor < kNarrow && major < kNarrow) return (2 * i * minor + major) / (2 * major);
  __int128 num = static_cast<__int128>(2) * i * minor + major;
  return static_cast<std::int64_t>(num / (static_cast<__int128>(2) * major));
}

}  // namespace

DisplayState& TheDisplay() {
  static DisplayState display;
  return display;
}

DisplaySeam& TheDisplaySeam() {
  static DisplaySeam seam;
  return seam;
}

int InstallDriver() { return TheDisplaySeam().DriverStatus; }

int DetectAdapter() { return TheDisplaySeam().Adapter; }

int EnterGraphics(DisplayState& d, int adapter, int mode) {
  if (int status = TheDisplaySeam().EnterStatus; status != 0) return status;
  // VGA shows both 16-colour modes; EGA only 640x350.
  bool known = (adapter == AdapterVGA && (mode == ModeVGA || mode == ModeEGA)) ||
               (adapter == AdapterEGA && mode == ModeEGA);
  if (!known) return GraphicsInvalidMode;

  d.AdapterCode = adapter;
  d.GraphicsMode = mode;
  d.MaxX = 639;
  d.MaxY = mode == ModeVGA ? 479 : 349;
  d.MaxColor = 15;
  d.Colour = d.MaxColor;
  d.Pixels.assign(static_cast<std::size_t>(d.MaxX + 1) * (d.MaxY + 1), 0);
  std::copy(&kStandardPalette[0][0], &kStandardPalette[0][0] + 48, &d.Palette[0][0]);
  d.Texts.clear();
  d.InGraphics = true;

  if (ConsoleEscapes()) {
    SetScreenActions(LeaveScreenAtExit, ReenterScreenAfterStop);
    g_graphicsOn = 1;
    g_screenShown = 1;
    // Alternate screen, cursor hidden, cleared to black.
    ConsoleWriteRaw("\x1b[?1049h\x1b[?25l\x1b[H");
    ConsoleWriteRaw(ClearScreenBlack);
    ConsoleFlush();
  }
  return 0;
}

void LeaveGraphics(DisplayState& d) {
  if (!d.InGraphics) return;
  d.InGraphics = false;
  if (ConsoleEscapes()) {
    g_graphicsOn = 0;
    // Back to the normal screen as it was, then the cursor.
    if (g_screenShown) ConsoleWriteRaw(kLeave);
    ConsoleFlush();
    g_screenShown = 0;
  }
}

void SetColour(DisplayState& d, int colour) { d.Colour = colour & 15; }

void DrawLine(DisplayState& d, int x1, int y1, int x2, int y2) {
  if (!HasFrame(d)) return;
  auto colour = static_cast<std::uint8_t>(d.Colour & 15);
  std::int64_t ax = x1, ay = y1, bx = x2, by = y2;
  std::int64_t dx = bx > ax ? bx - ax : ax - bx;
  std::int64_t dy = by > ay ? by - ay : ay - by;
  if (dx >= dy) {
    // Along x, always from the left end: a line and its reverse are the same.
    if (ax > bx) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    std::int64_t sy = by >= ay ? 1 : -1;
    std::int64_t from = std::max<std::int64_t>(ax, 0);
    std::int64_t to = std::min<std::int64_t>(bx, d.MaxX);
    for (std::int64_t x = from; x <= to; ++x) Plot(d, x, ay + sy * MinorOffset(x - ax, dy, dx), colour);
  } else {
    if (ay > by) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    std::int64_t sx = bx >= ax ? 1 : -1;
    std::int64_t from = std::max<std::int64_t>(ay, 0);
    std::int64_t to = std::min<std::int64_t>(by, d.MaxY);
    for (std::int64_t y = from; y <= to; ++y) Plot(d, ax + sx * MinorOffset(y - ay, dx, dy), y, colour);
  }
}

void PutPixel(DisplayState& d, int x, int y, int colour) {
  if (!HasFrame(d)) return;
  Plot(d, x, y, static_cast<std::uint8_t>(colour & 15));
}

void OutTextXY(DisplayState& d, int x, int y, std::string_view cp866) {
  if (!HasFrame(d)) return;
  auto colour = static_cast<std::uint8_t>(d.Colour & 15);
  // Text drawn again at the same place is one text, not two.
  std::erase_if(d.Texts, [&](const TextItem& t) { return t.X == x && t.Y == y; });
  if (!cp866.empty()) d.Texts.push_back({x, y, colour, std::string(cp866)});
  std::int64_t left = x;
  for (char ch : cp866) {
    if (left > d.MaxX) break;
    const unsigned char* glyph = Font8x8[static_cast<unsigned char>(ch)];
    if (left + FontCellWidth > 0) {
      for (int row = 0; row < FontCellHeight; ++row) {
        unsigned bits = glyph[row];
        for (int col = 0; col < FontCellWidth; ++col)
          if (bits & (0x80u >> col)) Plot(d, left + col, static_cast<std::int64_t>(y) + row, colour);
      }
    }
    left += FontCellWidth;
  }
}

int TextHeight(const DisplayState&) { return FontCellHeight; }
