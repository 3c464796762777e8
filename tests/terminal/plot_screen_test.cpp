// The plot on a terminal without pixel graphics (libvterm answers neither
// the kitty nor the sixel question): text cells sized to the window, the
// legend and the labels as characters in their colours.
#include <gtest/gtest.h>

#include "support/problems.h"
#include "support/pty_harness.h"

namespace {

using term::AnsiIndexOfPc;
using term::PtySession;
using term::TempDir;

// Column (1-based) where `text` starts in `row`, counted in cells; 0 if absent.
int ColumnOf(const PtySession& s, int row, const std::string& text, int columns) {
  for (int col = 1; col <= columns; ++col) {
    std::string here;
    for (int k = col; k <= columns && here.size() < text.size(); ++k) here += s.Cell(row, k).Text;
    if (here == text) return col;
  }
  return 0;
}

// The colour a cell shows: the 16-colour index, or the 256-colour one.
int Shade(const PtySession& s, int row, int col, bool colours256) {
  term::CellInfo cell = s.Cell(row, col);
  return colours256 ? cell.Indexed : cell.Foreground;
}

TEST(PlotScreen, LegendAndLabelsAreTextInTheirColoursAtAnySize) {
  struct Case {
    int columns, rows;
    const char* term;
    bool colours256;
  };
  // 256-colour shades nearest to the palette's yellow, light magenta, white.
  const int yellow256 = 227, magenta256 = 207, white256 = 231;
  for (Case c : {Case{80, 24, "xterm-256color", true}, Case{200, 60, "xterm-256color", true},
                 Case{80, 24, "xterm", false}}) {
    SCOPED_TRACE(std::to_string(c.columns) + " " + c.term);
    TempDir dir;
    dir.Write("osc.rhs", problems::kOscEquations);
    dir.Write("osc.ivp", problems::kOscConditions);
    term::PtyOptions options = term::OptionsIn(dir, {MIVO_EXE, "osc.rhs", "osc.ivp"});
    options.Cols = c.columns;
    options.Rows = c.rows;
    options.Term = c.term;
    PtySession s(options);
    ASSERT_TRUE(term::WaitForPlotKeyWait(s)) << s.ScreenText();

    // The two legend lines on the first two rows, in the curves' colours.
    int y1 = ColumnOf(s, 1, "─── Y1", c.columns);
    int y2 = ColumnOf(s, 2, "─── Y2", c.columns);
    ASSERT_GT(y1, 0) << s.Row(1);
    EXPECT_EQ(y2, y1) << s.Row(2);
    for (int k = 0; k < 6; ++k) {
      if (k == 3) continue;
      EXPECT_EQ(Shade(s, 1, y1 + k, c.colours256), c.colours256 ? yellow256 : AnsiIndexOfPc(14));
      EXPECT_EQ(Shade(s, 2, y2 + k, c.colours256), c.colours256 ? magenta256 : AnsiIndexOfPc(13));
    }
    // The interval start under the axis, in white.
    bool label = false;
    for (int row = 1; row <= c.rows && !label; ++row) {
      int col = ColumnOf(s, row, "0.000", c.columns);
      if (col > 0) {
        label = true;
        EXPECT_EQ(Shade(s, row, col, c.colours256), c.colours256 ? white256 : AnsiIndexOfPc(15));
        EXPECT_NEAR(row, c.rows / 2 + 1, 1);
      }
    }
    EXPECT_TRUE(label) << s.ScreenText();
    // Braille dots draw the rest; the last row stays free.
    EXPECT_NE(s.ScreenText().find("⣀"), std::string::npos) << s.ScreenText();
    EXPECT_EQ(s.Row(c.rows), "");

    s.Type("g");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.Exit().Code, 0);
  }
}

// The row (1-based) where `text` is on the screen, 0 if nowhere.
int RowOf(const PtySession& s, const std::string& text, int rows, int columns) {
  for (int row = 1; row <= rows; ++row)
    if (ColumnOf(s, row, text, columns) > 0) return row;
  return 0;
}

// A window resized during the plot's wait gets the plot drawn again for its
// new size, larger and smaller; the wait goes on until the key.
TEST(PlotScreen, ResizeDuringTheWaitRedrawsForTheNewSize) {
  TempDir dir;
  problems::WriteOsc(dir);
  term::PtyOptions options = term::OptionsIn(dir, {MIVO_EXE, "osc.rhs", "osc.ivp"});
  PtySession s(options);
  ASSERT_TRUE(term::WaitForPlotKeyWait(s)) << s.ScreenText();
  ASSERT_NEAR(RowOf(s, "0.000", 24, 80), 13, 1) << s.ScreenText();

  struct Size {
    int rows, columns;
  };
  for (Size size : {Size{60, 200}, Size{30, 100}}) {
    SCOPED_TRACE(size.columns);
    s.Resize(size.rows, size.columns);
    // The interval start's label sits just under the axis, in the middle row.
    ASSERT_TRUE(s.WaitUntil([&] {
      return std::abs(RowOf(s, "0.000", size.rows, size.columns) - (size.rows / 2 + 1)) <= 1;
    })) << s.ScreenText();
    s.Settle(term::Duration(200));
    EXPECT_EQ(ColumnOf(s, 1, "─── Y1", size.columns) > 0 || RowOf(s, "─── Y1", size.rows, size.columns) > 0, true)
        << s.ScreenText();
    // Drawn across the new width: braille beyond the old 80 columns when
    // the window grew.
    if (size.columns == 200) {
      bool wide = false;
      for (int row = 1; row <= size.rows && !wide; ++row)
        for (int col = 120; col <= size.columns && !wide; ++col)
          wide = s.Cell(row, col).Text != " ";
      EXPECT_TRUE(wide) << s.ScreenText();
    }
    EXPECT_FALSE(s.Exited());
  }
  s.Type("g");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 0);
}

}  // namespace
