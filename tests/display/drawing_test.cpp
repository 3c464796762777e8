// Framebuffer drawing: lines, pixels, text, geometry, palette, seam.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "platform/console.h"
#include "display/display.h"
#include "display/font.h"

namespace {

using Points = std::set<std::pair<int, int>>;

// A VGA screen in memory, without the terminal.
DisplayState Screen(int mode = ModeVGA) {
  // The sink is a local string, so the capture is detached before the return; the console must not
  // go on writing to it once it is gone. EnterGraphics is checked with EXPECT because gtest's
  // ASSERT macros return without a value and cannot be used in a function that returns one.
  std::string sink;
  ConsoleCaptureForTest(&sink, true);
  DisplayState d;
  EXPECT_EQ(EnterGraphics(d, AdapterVGA, mode), 0);
  ConsoleCaptureForTest(nullptr, true);
  return d;
}

// A framebuffer of any size, filled with `fill`.
DisplayState Canvas(int width, int height, std::uint8_t fill = 0) {
  // Only the geometry and the pixels are filled in. EnterGraphics is not called, so the size is
  // not tied to a mode and the background can be other than 0. MaxX and MaxY are the last valid
  // coordinates, one less than the size.
  DisplayState d;
  d.MaxX = width - 1;
  d.MaxY = height - 1;
  d.Pixels.assign(static_cast<std::size_t>(width) * height, fill);
  return d;
}

// Returns the places whose colour differs from the background, so comparing the result with an
// expected set catches missing and stray pixels at once. The colours themselves are lost, and a
// pixel drawn in the background colour goes unseen.
Points SetPixels(const DisplayState& d, std::uint8_t background = 0) {
  Points p;
  for (int y = 0; y <= d.MaxY; ++y)
    for (int x = 0; x <= d.MaxX; ++x)
      if (GetPixel(d, x, y) != background) p.insert({x, y});
  return p;
}

// Both ends belong to the line, and they may come in either order.
struct Line {
  int x1, y1, x2, y2;
};

TEST(DrawLine, HorizontalVerticalAndDiagonalHitExactlyTheirPixels) {
  struct Case {
    Line line;
    Points expected;
  };
  // The horizontal and the vertical line appear in both directions with one expected set. The two
  // lines ending at (634, 239) have slopes +1 and -1, and the last case is a line of no length,
  // which still draws its one pixel.
  const Case cases[] = {
      {{10, 5, 14, 5}, {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}}},
      {{14, 5, 10, 5}, {{10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5}}},
      {{3, 7, 3, 10}, {{3, 7}, {3, 8}, {3, 9}, {3, 10}}},
      {{3, 10, 3, 7}, {{3, 7}, {3, 8}, {3, 9}, {3, 10}}},
      {{0, 0, 3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {{629, 234, 634, 239}, {{629, 234}, {630, 235}, {631, 236}, {632, 237}, {633, 238}, {634, 239}}},
      {{629, 244, 634, 239}, {{629, 244}, {630, 243}, {631, 242}, {632, 241}, {633, 240}, {634, 239}}},
      {{5, 5, 5, 5}, {{5, 5}}},
  };
  for (const Case& c : cases) {
    // A new screen for each case keeps the pixels of one line out of the next comparison.
    DisplayState d = Screen();
    SetColour(d, 15);
    DrawLine(d, c.line.x1, c.line.y1, c.line.x2, c.line.y2);
    EXPECT_EQ(SetPixels(d), c.expected) << c.line.x1 << "," << c.line.y1 << " - " << c.line.x2 << ","
                                        << c.line.y2;
  }
}

// Any slope: one pixel per step of the major axis, each within half a pixel
// of the ideal line, both ends drawn, and the same pixels in either direction.
TEST(DrawLine, SlopedLinesFollowTheIdealLine) {
  // The table mixes x-major and y-major lines, rising and falling ones, and some that move only a
  // pixel or two along the minor axis. No colour is set, so the test needs EnterGraphics to leave
  // a current colour other than 0.
  const Line lines[] = {{0, 0, 10, 3}, {2, 50, 300, 7}, {100, 100, 103, 400}, {639, 0, 0, 479},
                        {7, 9, 8, 200}, {50, 60, 450, 62}, {0, 479, 639, 478}};
  for (const Line& l : lines) {
    DisplayState forward = Screen();
    DrawLine(forward, l.x1, l.y1, l.x2, l.y2);
    DisplayState backward = Screen();
    DrawLine(backward, l.x2, l.y2, l.x1, l.y1);
    Points p = SetPixels(forward);
    // Half-way points make this more than a repeat: from (50,60) to (450,62) the ideal y at x =
    // 150 is 60.5, so 60 and 61 are equally near. The choice between them must not depend on which
    // end the line starts from.
    EXPECT_EQ(p, SetPixels(backward)) << "reverse of " << l.x1 << "," << l.y1;
    EXPECT_TRUE(p.count({l.x1, l.y1}) && p.count({l.x2, l.y2}));
    int dx = std::abs(l.x2 - l.x1), dy = std::abs(l.y2 - l.y1);
    // For (0,0) to (10,3) the extents are 10 and 3, so 11 pixels are expected.
    EXPECT_EQ(p.size(), static_cast<std::size_t>(std::max(dx, dy) + 1));
    // The division is by the longer extent, which is not zero for any line in the table. For (0,0)
    // to (10,3) the ideal y at x = 5 is 1.5, so a pixel at y 1 or 2 passes, being exactly 0.5
    // away.
    for (auto [x, y] : p) {
      // Distance along the minor axis from the ideal line.
      double off = dx >= dy ? std::fabs(l.y1 + double(l.y2 - l.y1) * (x - l.x1) / (l.x2 - l.x1) - y)
                            : std::fabs(l.x1 + double(l.x2 - l.x1) * (y - l.y1) / (l.y2 - l.y1) - x);
      EXPECT_LE(off, 0.5) << "pixel " << x << "," << y;
    }
  }
}

// A clipped line is exactly the visible part of the whole line: drawn on a
// canvas large enough to hold it unclipped, the screen's window must match.
TEST(DrawLine, ClippedLineIsTheVisiblePartOfTheWholeLine) {
  // The shift that makes the coordinates valid on the big canvas: the smallest, -999, becomes 1,
  // and the largest y, 999, becomes 1999 on a canvas 2480 high. Nothing is clipped there, so it
  // can serve as the reference.
  const int o = 1000;
  // The line from (-1,-1) to (640,480) has its ends just one pixel outside opposite corners,
  // (-20,100) to (30,-7) cuts across the top left corner, and the last line misses the screen, so
  // its visible part is empty.
  const Line lines[] = {{-300, -200, 900, 700}, {-50, 240, 700, 241}, {320, -999, 321, 999},
                        {-999, 470, 999, 490}, {650, -10, -10, 500}, {-1, -1, 640, 480},
                        {-20, 100, 30, -7},      {700, 300, 800, 100}};
  for (const Line& l : lines) {
    DisplayState big = Canvas(640 + 2 * o, 480 + 2 * o);
    DrawLine(big, l.x1 + o, l.y1 + o, l.x2 + o, l.y2 + o);
    DisplayState d = Screen();
    DrawLine(d, l.x1, l.y1, l.x2, l.y2);
    Points visible;
    // Keeps the 640 by 480 window at (o, o) and shifts it back to screen coordinates. Clipping
    // that moved the ends to rounded border points and drew afresh from there could change the
    // slope and pick other pixels than these.
    for (auto [x, y] : SetPixels(big))
      if (x >= o && x < o + 640 && y >= o && y < o + 480) visible.insert({x - o, y - o});
    EXPECT_EQ(SetPixels(d), visible) << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2;
  }
}

// From INT_MIN to INT_MAX the extent is 2^32 - 1, which does not fit a 32-bit int, so differences
// of coordinates need a wider type.
TEST(DrawLine, HugeCoordinatesAreSafe) {
  {
    DisplayState d = Screen();
    DrawLine(d, INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // the main diagonal, y = x
    // The diagonal leaves through the bottom edge at (479, 479), because the screen has fewer rows
    // than columns.
    Points expected;
    for (int k = 0; k <= 479; ++k) expected.insert({k, k});
    EXPECT_EQ(SetPixels(d), expected);
  }
  {
    DisplayState d = Screen();
    DrawLine(d, INT_MIN, 100, INT_MAX, 100);
    DrawLine(d, 7, INT_MAX, 7, INT_MIN);
    Points p = SetPixels(d);
    // The two lines cross at (7, 100), which the set holds once: 640 + 480 - 1 = 1119 pixels.
    EXPECT_EQ(p.size(), 640u + 480u - 1u);
    for (int x = 0; x <= 639; ++x) EXPECT_TRUE(p.count({x, 100}));
    for (int y = 0; y <= 479; ++y) EXPECT_TRUE(p.count({7, y}));
  }
  {
    // Each line misses the screen in its own way. The first spans the whole coordinate range yet
    // passes just outside the corner, since x = 0 gives y = -1; the second runs above the screen,
    // the third far to the right across its rows, and the fourth far above.
    DisplayState d = Screen();
    DrawLine(d, INT_MIN, INT_MAX, INT_MAX, INT_MIN);  // y = -x - 1: never on screen
    DrawLine(d, -500000000, -10, 500000000, -10);
    DrawLine(d, INT_MAX, 0, INT_MAX - 5, 479);
    DrawLine(d, 0, INT_MIN, 639, INT_MIN + 3);
    EXPECT_TRUE(SetPixels(d).empty());
  }
}

// The colour is taken when the line is drawn, so a later SetColour must leave the first line as it
// was.
TEST(DrawLine, UsesTheCurrentColour) {
  DisplayState d = Screen();
  SetColour(d, 8);
  DrawLine(d, 0, 0, 9, 0);
  SetColour(d, 13);
  DrawLine(d, 0, 1, 9, 1);
  for (int x = 0; x <= 9; ++x) {
    EXPECT_EQ(GetPixel(d, x, 0), 8);
    EXPECT_EQ(GetPixel(d, x, 1), 13);
  }
}

TEST(PutPixel, ClipsToTheScreen) {
  struct Case {
    int mode, x, y;
    bool inside;
  };
  // A check on the buffer index alone would not do: (640, 10) gives 10 * 640 + 640 = 7040, which
  // is the pixel (0, 11). Row 350 is on the VGA screen but just below the EGA one, whose last row
  // is 349.
  const Case cases[] = {
      {ModeVGA, 0, 0, true},         {ModeVGA, 639, 479, true},       {ModeVGA, 639, 0, true},
      {ModeVGA, 0, 479, true},       {ModeVGA, -1, 0, false},         {ModeVGA, 0, -1, false},
      {ModeVGA, 640, 10, false},     {ModeVGA, 10, 480, false},       {ModeVGA, INT_MIN, 0, false},
      {ModeVGA, 0, INT_MAX, false},  {ModeVGA, INT_MAX, INT_MIN, false}, {ModeEGA, 639, 349, true},
      {ModeEGA, 100, 350, false},    {ModeEGA, 100, 479, false},
  };
  for (const Case& c : cases) {
    DisplayState d = Screen(c.mode);
    PutPixel(d, c.x, c.y, 9);
    Points expected;
    if (c.inside) expected.insert({c.x, c.y});
    EXPECT_EQ(SetPixels(d), expected) << c.x << "," << c.y;
    if (c.inside) {
      EXPECT_EQ(GetPixel(d, c.x, c.y), 9);
    }
  }
}

// PutPixel uses the colour it is passed and must not store it as the current one, or later lines
// and texts would change colour.
TEST(PutPixel, IgnoresTheCurrentColour) {
  DisplayState d = Screen();
  SetColour(d, 3);
  PutPixel(d, 4, 4, 14);
  EXPECT_EQ(GetPixel(d, 4, 4), 14);
  EXPECT_EQ(d.Colour, 3);
}

TEST(Font, GlyphsComeFromTheConsoleFont) {
  const unsigned char A[8] = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};
  for (int row = 0; row < 8; ++row) EXPECT_EQ(Font8x8[static_cast<unsigned char>('A')][row], A[row]) << "row " << row;

  // 0xC4 '─': one full row, nothing else.
  int fullRows = 0, otherBits = 0;
  // otherBits counts the partly filled rows, not single bits.
  for (int row = 0; row < 8; ++row) {
    if (Font8x8[0xC4][row] == 0xFF) ++fullRows;
    else otherBits += Font8x8[0xC4][row] != 0;
  }
  EXPECT_EQ(fullRows, 1);
  EXPECT_EQ(otherBits, 0);

  // 0xB3 '│': the same column in every row.
  for (int row = 1; row < 8; ++row) EXPECT_EQ(Font8x8[0xB3][row], Font8x8[0xB3][0]);
  EXPECT_NE(Font8x8[0xB3][0], 0);

  // 16 points right (rows flush left), 17 points left (rows flush right).
  int lowest17 = -1;
  // Code 17 need not reach bit 0; its rows only have to share the same lowest set bit, taken from
  // the first row that is not blank. Blank rows are skipped, also because __builtin_ctz is
  // undefined for 0.
  for (int row = 0; row < 8; ++row) {
    unsigned right = Font8x8[16][row], left = Font8x8[17][row];
    if (right) {
      EXPECT_TRUE(right & 0x80) << "row " << row;
    }
    if (left) {
      int low = __builtin_ctz(left);
      if (lowest17 < 0) lowest17 = low;
      EXPECT_EQ(low, lowest17) << "row " << row;
    }
  }
  EXPECT_EQ(Font8x8[16][3], Font8x8[17][3]);  // the tip row is full width in both
}

// A blank glyph has eight zero rows. The check works both ways: an empty glyph at another code
// fails, and so does a mark in one of these three.
TEST(Font, OnlyTheBlankCodesAreBlank) {
  for (int code = 0; code < 256; ++code) {
    bool blank = true;
    for (int row = 0; row < 8; ++row) blank = blank && Font8x8[code][row] == 0;
    bool shouldBeBlank = code == 0 || code == 32 || code == 255;
    EXPECT_EQ(blank, shouldBeBlank) << "code " << code;
  }
}

// Draws the glyph bits of `code` that OutTextXY must have set at (x, y).
Points GlyphPixels(unsigned char code, int x, int y) {
  // Column 0 is the top bit, 0x80, and column 7 is 0x01. The points come from the same Font8x8
  // table and are not clipped, so the caller must place the glyph wholly on the screen; the
  // comparison proves placement, not the shapes.
  Points p;
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      if (Font8x8[code][row] & (0x80 >> col)) p.insert({x + col, y + row});
  return p;
}

TEST(OutTextXY, DrawsOnlyTheSetGlyphPixelsInTheCurrentColour) {
  DisplayState d = Canvas(640, 480, 1);  // a blue background must survive
  SetColour(d, 14);
  OutTextXY(d, 100, 50, "A\xC4");
  Points expected = GlyphPixels('A', 100, 50);
  Points line = GlyphPixels(0xC4, 108, 50);  // the next cell starts 8 to the right
  expected.insert(line.begin(), line.end());
  // With 1 as the background, a cell cleared to colour 0 would show up here as extra points.
  EXPECT_EQ(SetPixels(d, 1), expected);
  for (auto [x, y] : expected) EXPECT_EQ(GetPixel(d, x, y), 14);
  EXPECT_EQ(TextHeight(d), 8);
}

TEST(OutTextXY, ClipsGlyphsPixelByPixel) {
  struct Case {
    int x, y;
  };
  // The cells hang over each edge and over two corners. At (-4, 10) four columns of eight rows
  // remain, 32 pixels; at (635, 475) a square of 5 by 5 remains.
  const Case cases[] = {{-4, 10}, {636, 10}, {300, -4}, {300, 476}, {-3, -3}, {635, 475}};
  for (const Case& c : cases) {
    DisplayState d = Screen();
    OutTextXY(d, c.x, c.y, "\xDB");  // the full block: every pixel of the cell
    Points expected;
    for (int y = c.y; y < c.y + 8; ++y)
      for (int x = c.x; x < c.x + 8; ++x)
        if (x >= 0 && x <= 639 && y >= 0 && y <= 479) expected.insert({x, y});
    EXPECT_EQ(SetPixels(d), expected) << c.x << "," << c.y;
  }
}

TEST(OutTextXY, FarOffTextIsSafe) {
  DisplayState d = Screen();
  std::string longText(1000, '\xDB');
  // The next cell would start at INT_MAX - 3 + 8, beyond the range of int, so the advance must not
  // wrap round and bring text back onto the screen.
  OutTextXY(d, INT_MAX - 3, 0, longText);
  OutTextXY(d, INT_MIN, 0, longText);
  OutTextXY(d, 0, INT_MIN, longText);
  OutTextXY(d, 0, INT_MAX, longText);
  EXPECT_TRUE(SetPixels(d).empty());
  // A long text from far left reaches the screen where its cells do.
  OutTextXY(d, -8 * 995, 0, std::string(1000, '\xDB'));
  // The first 995 cells cover x = -7960 to -1, and the last five cover 0 to 39: 40 columns of 8
  // rows.
  EXPECT_EQ(SetPixels(d).size(), 40u * 8u);
}

// Presenters that draw with text cells show the texts as characters: each
// call is kept with its corner and colour, a redraw at the same corner
// replaces the earlier one, and a new graphics screen starts without any.
TEST(OutTextXY, KeepsEachTextWithItsPlaceAndColour) {
  DisplayState d = Screen();
  SetColour(d, 14);
  OutTextXY(d, 539, 1, "\xC4\xC4\xC4 Y1");
  SetColour(d, 13);
  OutTextXY(d, 539, 10, "\xC4\xC4\xC4 Y2");
  SetColour(d, 15);
  OutTextXY(d, 10, 249, "");  // nothing drawn, nothing kept
  // This text sets no pixel on the screen but is still kept, with its coordinates unclipped.
  OutTextXY(d, -20, 5000, "far");
  ASSERT_EQ(d.Texts.size(), 3u);
  EXPECT_EQ(d.Texts[0].X, 539);
  EXPECT_EQ(d.Texts[0].Y, 1);
  EXPECT_EQ(d.Texts[0].Colour, 14);
  EXPECT_EQ(d.Texts[0].Text, "\xC4\xC4\xC4 Y1");
  EXPECT_EQ(d.Texts[1].Colour, 13);
  EXPECT_EQ(d.Texts[2].X, -20);
  EXPECT_EQ(d.Texts[2].Y, 5000);

  // The corner alone decides what is replaced; the colour and text differ here. The new entry goes
  // to the end instead of taking the old one's place, so the text at y = 10 moves to the front and
  // the count stays 3.
  SetColour(d, 12);
  OutTextXY(d, 539, 1, "new");
  ASSERT_EQ(d.Texts.size(), 3u);
  EXPECT_EQ(d.Texts.back().Text, "new");
  EXPECT_EQ(d.Texts.back().Colour, 12);
  EXPECT_EQ(d.Texts.front().Y, 10);

  std::string sink;
  ConsoleCaptureForTest(&sink, true);
  ASSERT_EQ(EnterGraphics(d, AdapterVGA, ModeVGA), 0);
  ConsoleCaptureForTest(nullptr, true);
  EXPECT_TRUE(d.Texts.empty());
}

TEST(EnterGraphics, GeometryOfEachMode) {
  struct Case {
    int adapter, mode, status, maxX, maxY;
  };
  // The VGA adapter accepts both modes, the EGA adapter only its own. An unknown adapter or mode
  // is refused with a status, not replaced by a default; the zero sizes in those rows are never
  // compared.
  const Case cases[] = {
      {AdapterVGA, ModeVGA, 0, 639, 479},
      {AdapterEGA, ModeEGA, 0, 639, 349},
      {AdapterVGA, ModeEGA, 0, 639, 349},
      {AdapterEGA, ModeVGA, GraphicsInvalidMode, 0, 0},
      {7, ModeVGA, GraphicsInvalidMode, 0, 0},
      {AdapterVGA, 0, GraphicsInvalidMode, 0, 0},
  };
  for (const Case& c : cases) {
    std::string sink;
    ConsoleCaptureForTest(&sink, true);
    DisplayState d;
    EXPECT_EQ(EnterGraphics(d, c.adapter, c.mode), c.status) << c.adapter << "/" << c.mode;
    // Detached before the continue below can end the pass, because the sink lives for one pass
    // only.
    ConsoleCaptureForTest(nullptr, true);
    if (c.status != 0) {
      EXPECT_FALSE(d.InGraphics);
      continue;
    }
    EXPECT_TRUE(d.InGraphics);
    EXPECT_EQ(d.AdapterCode, c.adapter);
    EXPECT_EQ(d.GraphicsMode, c.mode);
    EXPECT_EQ(d.MaxX, c.maxX);
    EXPECT_EQ(d.MaxY, c.maxY);
    EXPECT_EQ(d.MaxColor, 15);
    // One byte for each pixel, with the inclusive limits turned back into sizes: 640 * 480 =
    // 307200 for VGA.
    EXPECT_EQ(d.Pixels.size(), static_cast<std::size_t>(c.maxX + 1) * (c.maxY + 1));
  }
}

TEST(EnterGraphics, ClearsTheScreenAndLoadsTheStandardPalette) {
  const std::uint8_t expected[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
  };
  std::string sink;
  ConsoleCaptureForTest(&sink, true);
  DisplayState d;
  // A changed palette entry before the first entry and a line before the second are what must not
  // survive: colour 3 has to get its 42 back, and the screen has to be empty without LeaveGraphics
  // in between.
  d.Palette[3][1] = 7;
  ASSERT_EQ(EnterGraphics(d, AdapterVGA, ModeVGA), 0);
  DrawLine(d, 0, 0, 639, 479);
  ASSERT_EQ(EnterGraphics(d, AdapterVGA, ModeVGA), 0);
  ConsoleCaptureForTest(nullptr, true);
  EXPECT_TRUE(SetPixels(d).empty());
  for (int c = 0; c < 16; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d.Palette[c][k], expected[c][k]) << "colour " << c;
}

TEST(EnterGraphics, TerminalGetsTheAlternateScreenWithoutCursor) {
  std::string sink;
  // With false the console behaves as a terminal and the control sequences reach the sink; Screen
  // passes true, under which nothing is written.
  ConsoleCaptureForTest(&sink, false);
  DisplayState d;
  ASSERT_EQ(EnterGraphics(d, AdapterVGA, ModeVGA), 0);
  ConsoleFlush();
  EXPECT_NE(sink.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(sink.find("\x1b[?25l"), std::string::npos);
  EXPECT_NE(sink.find("\x1b[2J"), std::string::npos);
  // In the other order the clear would wipe the user's normal screen, which is meant to come back
  // on leaving.
  EXPECT_LT(sink.find("\x1b[?1049h"), sink.find("\x1b[2J"));  // the alternate screen is cleared
  // Emptied so that the next checks see only what LeaveGraphics writes.
  sink.clear();
  LeaveGraphics(d);
  ConsoleFlush();
  EXPECT_FALSE(d.InGraphics);
  EXPECT_NE(sink.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(sink.find("\x1b[?25h"), std::string::npos);
  sink.clear();
  LeaveGraphics(d);  // not in graphics: nothing to undo
  ConsoleFlush();
  EXPECT_EQ(sink, "");
  ConsoleCaptureForTest(nullptr, true);
}

TEST(EnterGraphics, BatchRunWritesNothing) {
  std::string sink;
  ConsoleCaptureForTest(&sink, true);
  DisplayState d;
  ASSERT_EQ(EnterGraphics(d, AdapterVGA, ModeVGA), 0);
  DrawLine(d, 0, 0, 100, 100);
  PresentDisplay(d);
  LeaveGraphics(d);
  // Flushed while the sink is still attached, so that output held in a buffer would be caught too.
  ConsoleFlush();
  ConsoleCaptureForTest(nullptr, true);
  EXPECT_EQ(sink, "");
}

TEST(DisplaySeam, ReportsWhatTheTestSets) {
  // The seam is state shared by the whole test program, so it is copied here and put back at the
  // end. The checks in between are EXPECT, not ASSERT: an early return would skip the restore and
  // leave the false statuses to later tests.
  DisplaySeam saved = TheDisplaySeam();
  EXPECT_GE(InstallDriver(), 0);
  EXPECT_EQ(DetectAdapter(), AdapterVGA);

  TheDisplaySeam().DriverStatus = -3;
  TheDisplaySeam().Adapter = AdapterEGA;
  TheDisplaySeam().EnterStatus = -6;
  EXPECT_EQ(InstallDriver(), -3);
  EXPECT_EQ(DetectAdapter(), AdapterEGA);
  std::string sink;
  ConsoleCaptureForTest(&sink, false);
  DisplayState d;
  // This adapter and mode are a valid pair, so the refusal can come only from EnterStatus. The
  // capture is in terminal mode, which gives the empty sink its meaning: a batch run would write
  // nothing anyway.
  EXPECT_EQ(EnterGraphics(d, AdapterEGA, ModeEGA), -6);
  ConsoleFlush();
  ConsoleCaptureForTest(nullptr, true);
  EXPECT_FALSE(d.InGraphics);
  EXPECT_TRUE(d.Pixels.empty());
  EXPECT_EQ(sink, "");  // graphics was not entered

  TheDisplaySeam() = saved;
}

}  // namespace
