/*
 * Checks the plot screen pixel by pixel: where points land, then axes, grid, labels and legend.
 * The tests build a Problem, plot it with a scale of EX by EY pixels per unit, and read the result
 * back from the shared display or from the list PointsDrawn returns. Where an adapter is chosen,
 * that comes before plotting, because screen height and CentreY depend on it. Colours tell the
 * parts apart: 15 for axes, ticks and origin labels, 8 for the grid, 15 - i for unknown i. Tests
 * not about the grid mostly use a scale of 1000, wider than the screen, so that no grid line
 * crosses what they examine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/plot_fixture.h"
#include "platform/cp866.h"

namespace {

using namespace graphics_test;

// One plot and the pixels it must leave. The expected column is |x - NB| * EX and the row CentreY
// - (y - Y) * EY, both rounded and then clamped to the screen. For example Y = 5, EY = 10 and y =
// 6 on VGA give 239 - 10 = 229.
struct GeometryCase {
  const char* name;
  int adapter;
  double NB;
  int Y;
  int EX, EY;
  int n;
  // The list does not own its elements. They live as long as the `cases` array because that array
  // is initialised as an aggregate, so a copied case must not outlive it, and a constructor added
  // to this struct would leave the list dangling.
  std::initializer_list<GridPoint> points;
  // Column, row, colour. Order is free, but a pixel hit by two unknowns is listed once, in the
  // colour of the later one.
  std::vector<Pixel> expected;
};

// VGA: CentreY 239, MaxX 639, MaxY 479. EGA: CentreY 174, MaxY 349.
TEST_F(PlotRun, PointGeometry) {
  const GeometryCase cases[] = {
      {"Y = 0: positive above the axis, negative below", AdapterVGA, 0, 0, 10, 10, 1,
       {{0, {1}}, {1, {-1}}},
       {{0, 229, 14}, {10, 249, 14}}},
      {"Y = 5, EY = 10: 4 is 10 below, 6 is 10 above, 5 on the axis", AdapterVGA, 0, 5, 10, 10, 1,
       {{0.5, {4}}, {1.5, {6}}, {2.5, {5}}},
       {{15, 229, 14}, {5, 249, 14}, {25, 239, 14}}},
      {"x = NB on the left edge; NE < NB still grows to the right", AdapterVGA, 2, 0, 10, 4, 1,
       {{2, {0.25}}, {1.5, {0.25}}, {1, {0.25}}},
       {{0, 238, 14}, {5, 238, 14}, {10, 238, 14}}},
      {"halves round to even", AdapterVGA, 0, 0, 1, 1, 1,
       {{0.5, {0.5}}, {1.5, {1.5}}, {2.5, {-2.5}}, {3.5, {3.5}}, {4.5, {-3.5}}},
       {{0, 239, 14}, {2, 237, 14}, {4, 235, 14}, {2, 241, 14}, {4, 243, 14}}},
      {"off-screen values land on the edges and corners", AdapterVGA, 0, 0, 10, 10, 1,
       {{1, {1e300}}, {2, {-1e300}}, {3, {24}}, {4, {-24.1}}, {64.5, {1}}, {1e30, {1e300}},
        {1e30, {-1e300}}, {-1e30, {0.1}}},
       {{10, 0, 14}, {30, 0, 14}, {639, 0, 14}, {639, 229, 14}, {639, 238, 14}, {20, 479, 14},
        {40, 479, 14}, {639, 479, 14}}},
      {"off-screen on EGA", AdapterEGA, 0, 0, 10, 10, 1,
       {{1, {-1e300}}, {2, {1}}, {3, {-17.5}}},
       {{20, 164, 14}, {10, 349, 14}, {30, 349, 14}}},
      {"negative EY mirrors vertically", AdapterVGA, 0, 0, 10, -10, 1,
       {{1, {1}}, {2, {-1}}},
       {{20, 229, 14}, {10, 249, 14}}},
      {"negative EX puts every point on the left edge", AdapterVGA, 0, 0, -10, 10, 1,
       {{1, {1}}, {3, {-2}}},
       {{0, 229, 14}, {0, 259, 14}}},
      {"EX = 0 puts every point at column 0", AdapterVGA, 0, 0, 0, 10, 1,
       {{5, {1}}, {7, {2}}},
       {{0, 219, 14}, {0, 229, 14}}},
      {"EY = 0 puts every point on the axis row", AdapterVGA, 0, 0, 10, 0, 1,
       {{1, {100}}, {2, {-1e300}}},
       {{10, 239, 14}, {20, 239, 14}}},
      {"a later unknown overwrites an earlier one", AdapterVGA, 0, 0, 10, 10, 2,
       {{1, {1, 1}}, {2, {1, 2}}},
       {{10, 229, 13}, {20, 219, 13}, {20, 229, 14}}},
      {"eleven unknowns in colours 14 down to 4", AdapterVGA, 0, 0, 20, 20, 11,
       {{0.5, {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5}}},
       {{10, 9, 4}, {10, 29, 5}, {10, 49, 6}, {10, 69, 7}, {10, 89, 8}, {10, 109, 9},
        {10, 129, 10}, {10, 149, 11}, {10, 169, 12}, {10, 189, 13}, {10, 209, 14}}},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseAdapter(c.adapter);
    Problem p = MakeProblem(c.NB, c.Y, c.n, c.points);
    std::vector<Pixel> drawn = PointsDrawn(p, c.EX, c.EY);
    std::vector<Pixel> expected = c.expected;
    // Both lists are sorted so that the order of drawing or scanning does not matter; duplicates
    // are kept and would still fail the comparison.
    std::sort(expected.begin(), expected.end());
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(PlotRun, AxesAndArrowStrokes) {
  for (int adapter : {AdapterVGA, AdapterEGA}) {
    SCOPED_TRACE(adapter == AdapterVGA ? "VGA" : "EGA");
    UseAdapter(adapter);
    // No unknowns and no points, so nothing but the axes, their arrows and the origin labels is
    // expected.
    Problem p = MakeProblem(0, 0, 0, {});
    Plot(p, 1000, 1000);
    const DisplayState& d = TheDisplay();
    const int CY = graphics_.CentreY;
    EXPECT_EQ(CY, adapter == AdapterVGA ? 239 : 174);
    EXPECT_EQ(graphics_.CentreX, 319);
    // ASSERT stops at the first wrong pixel here, where a missing axis would otherwise report
    // hundreds of failures.
    for (int x = 0; x <= d.MaxX - 10; ++x) ASSERT_EQ(GetPixel(d, x, CY), 15) << x;
    for (int x = d.MaxX - 9; x <= d.MaxX; ++x) EXPECT_EQ(GetPixel(d, x, CY), 0) << x;
    for (int y = 0; y <= d.MaxY; ++y) ASSERT_EQ(GetPixel(d, 0, y), 15) << y;
    // The head strokes start at column MaxX - 15 and meet the axis at k = 5, column MaxX - 10,
    // which is also where the axis ends: 624 to 629.
    for (int k = 0; k <= 5; ++k) {
      EXPECT_EQ(GetPixel(d, k, k), 15);                          // stroke (5, 5) - (0, 0)
      EXPECT_EQ(GetPixel(d, d.MaxX - 15 + k, CY - 5 + k), 15);   // upper head stroke
      EXPECT_EQ(GetPixel(d, d.MaxX - 15 + k, CY + 5 - k), 15);   // lower head stroke
    }
    EXPECT_EQ(GetPixel(d, 6, 6), 0);
    EXPECT_EQ(GetPixel(d, d.MaxX - 16, CY - 6), 0);
    EXPECT_EQ(std::count(d.Pixels.begin(), d.Pixels.end(), 8), 0) << "no grid expected";
  }
}

// Vertical grid lines are looked for on row 0 (with no horizontal lines),
// horizontal ones in column MaxX - 2 (with no vertical lines).
TEST_F(PlotRun, GridLines) {
  struct Case {
    const char* name;
    int adapter;
    int EX, EY;
    // NX counts lines to the right of the vertical axis: 639 / 50 gives 12. NY counts on both
    // sides of the horizontal one: EY = 40 gives 11, of which 5 fit above row 239 and 6 below, the
    // last exactly on row 479.
    int NX, NY;  // lines expected on each side, before clipping
  };
  const Case cases[] = {
      {"EX = 1: every column from 1 to 639", AdapterVGA, 1, 1000, 639, 0},
      {"EX = 50", AdapterVGA, 50, 1000, 12, 0},
      {"EX = 639", AdapterVGA, 639, 1000, 1, 0},
      {"EX = 640: none", AdapterVGA, 640, 1000, 0, 0},
      {"EX = 32767: none", AdapterVGA, 32767, 1000, 0, 0},
      {"EX negative: none", AdapterVGA, -1, 1000, 0, 0},
      {"EX = 0: none", AdapterVGA, 0, 1000, 0, 0},
      {"EY = 1 on EGA: all rows but the axis", AdapterEGA, 1000, 1, 0, 349},
      {"EY = 40 on VGA", AdapterVGA, 1000, 40, 0, 11},
      {"EY = 479 on VGA: both lines off screen", AdapterVGA, 1000, 479, 0, 1},
      {"EY = 480 on VGA: none", AdapterVGA, 1000, 480, 0, 0},
      {"EY = 350 on EGA: none", AdapterEGA, 1000, 350, 0, 0},
      {"EY negative: none", AdapterVGA, 1000, -10, 0, 0},
      {"EY = 0: none", AdapterVGA, 1000, 0, 0, 0},
      {"both zero", AdapterVGA, 0, 0, 0, 0},
      {"both negative", AdapterEGA, -3, -3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseAdapter(c.adapter);
    Problem p = MakeProblem(0, 0, 0, {});
    Plot(p, c.EX, c.EY);
    const DisplayState& d = TheDisplay();
    const int CY = graphics_.CentreY;

    std::vector<int> expectedColumns, expectedRows;
    for (int i = 1; i <= c.NX; ++i) expectedColumns.push_back(i * c.EX);
    for (int i = 1; i <= c.NY; ++i)
      for (int y : {CY - i * c.EY, CY + i * c.EY})
        if (y >= 0 && y <= d.MaxY) expectedRows.push_back(y);
    std::sort(expectedRows.begin(), expectedRows.end());
    // Each scan below reads a single row or column, and a crossing grid line would fill it with
    // colour 8.
    ASSERT_TRUE(expectedColumns.empty() || expectedRows.empty()) << "one direction at a time";

    // A case without any lines enters both this block and the next, so both directions are proved
    // empty.
    if (expectedRows.empty()) {
      std::vector<int> columns;
      for (int x = 1; x <= d.MaxX; ++x)
        if (GetPixel(d, x, 0) == 8) columns.push_back(x);
      EXPECT_EQ(columns, expectedColumns);
      for (int x : columns) {
        // A vertical line stops at MaxY - 2 and carries a white tick five rows high across the
        // axis.
        EXPECT_EQ(GetPixel(d, x, d.MaxY - 2), 8) << x;
        EXPECT_EQ(GetPixel(d, x, d.MaxY - 1), 0) << x;
        for (int y = CY - 2; y <= CY + 2; ++y) EXPECT_EQ(GetPixel(d, x, y), 15) << x << "," << y;
      }
    }
    if (expectedColumns.empty()) {
      std::vector<int> rows;
      for (int y = 0; y <= d.MaxY; ++y)
        if (GetPixel(d, d.MaxX - 2, y) == 8) rows.push_back(y);
      EXPECT_EQ(rows, expectedRows);
      // The white tick covers columns 0 to 2 and the grey line runs from column 3 to MaxX - 2.
      // With EY = 1 this includes pixel (3, 3), which the arrow stroke also crosses, so the grid
      // has to win there.
      for (int y : rows) {
        EXPECT_EQ(GetPixel(d, d.MaxX - 1, y), 0) << y;
        for (int x = 0; x <= 2; ++x) EXPECT_EQ(GetPixel(d, x, y), 15) << x << "," << y;
        EXPECT_EQ(GetPixel(d, 3, y), 8) << y;
      }
    }
    if (expectedColumns.empty() && expectedRows.empty()) {
      EXPECT_EQ(std::count(d.Pixels.begin(), d.Pixels.end(), 8), 0);
    }
  }
}

// The screen inside a box, row by row.
std::vector<std::uint8_t> Box(const DisplayState& d, int left, int top, int width, int height) {
  std::vector<std::uint8_t> out;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) out.push_back(GetPixel(d, x, y));
  return out;
}

// A black screen of the same geometry with only `texts` drawn on it.
struct Text {
  int x, y, colour;
  std::string cp866;
};
// Uses the same OutTextXY as the reference, so a comparison with it tests position, colour and
// wording, not the shape of the glyphs.
DisplayState Drawn(const DisplayState& like, const std::vector<Text>& texts) {
  DisplayState s = like;
  std::fill(s.Pixels.begin(), s.Pixels.end(), 0);
  for (const Text& t : texts) {
    SetColour(s, t.colour);
    OutTextXY(s, t.x, t.y, t.cp866);
  }
  return s;
}

TEST_F(PlotRun, OriginLabels) {
  struct Case {
    double NB;
    int Y;
    // `below` is NB in seven columns with three decimals, cut, not rounded, to ten characters:
    // -123456.789 loses its final 9. `above` is Y as a plain integer.
    std::string below, above;
  };
  const Case cases[] = {
      {-123456.789, -42, "-123456.78", "-42"},
      {0.5, 7, "  0.500", "7"},
      {-1, 32767, " -1.000", "32767"},
      {2.25, -32768, "  2.250", "-32768"},
  };
  for (int adapter : {AdapterVGA, AdapterEGA}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.below + " / " + c.above);
      UseAdapter(adapter);
      Problem p = MakeProblem(c.NB, c.Y, 0, {});
      Plot(p, 1000, 1000);
      const DisplayState& d = TheDisplay();
      const int CY = graphics_.CentreY;
      DisplayState want = Drawn(d, {{10, CY + 10, 15, c.below}, {10, CY - 10, 15, c.above}});
      // Twelve cells wide: anything past the cut would show.
      EXPECT_EQ(Box(d, 10, CY + 10, 96, 8), Box(want, 10, CY + 10, 96, 8));
      EXPECT_EQ(Box(d, 10, CY - 10, 96, 8), Box(want, 10, CY - 10, 96, 8));
      // Two blank boxes would compare equal, so the reference itself must contain more than a few
      // white pixels.
      EXPECT_GT(std::count(want.Pixels.begin(), want.Pixels.end(), 15), 2 * 8) << "glyphs drawn";
    }
  }
}

TEST_F(PlotRun, LegendAtTheTopRight) {
  for (int n : {1, 2, 11}) {
    SCOPED_TRACE(n);
    Problem p = MakeProblem(0, 0, n, {});
    Plot(p, 1000, 1000);
    const DisplayState& d = TheDisplay();
    std::vector<Text> lines;
    for (int i = 1; i <= n; ++i)
      lines.push_back({539, 1 + (i - 1) * 9, 15 - i, std::string(CP866("─── Y")) + std::to_string(i)});
    DisplayState want = Drawn(d, lines);
    std::vector<std::uint8_t> legend = Box(d, 539, 0, 101, 110);
    EXPECT_EQ(legend, Box(want, 539, 0, 101, 110));
    for (int i = 1; i <= n; ++i)
      EXPECT_GT(std::count(legend.begin(), legend.end(), 15 - i), 0) << "line " << i;
  }
}

// The key wait comes last: the screen it shows is the finished plot.
// The plot only draws: the run sequence waits for the key once it is done.
TEST_F(PlotRun, DrawsWithoutWaitingOrWriting) {
  int polls = 0;
  // Reporting a key at once keeps an unwanted wait from hanging the test; the counter reveals it
  // instead.
  KeyboardSimulateForTest([&] {
    ++polls;
    return true;
  });
  Problem p = MakeProblem(0, 0, 3, {{1, {1, 2, 3}}, {2, {-1, -2, -3}}});
  Plot(p, 10, 10);
  EXPECT_EQ(polls, 0);
  // Graphics mode has to survive the plot, since a snapshot is taken from the same screen
  // afterwards.
  EXPECT_TRUE(TheDisplay().InGraphics);
  EXPECT_EQ(run.Text(), "");
}

}  // namespace
