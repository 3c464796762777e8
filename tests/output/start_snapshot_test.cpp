#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/pcx_files.h"
#include "support/plot_fixture.h"
#include "output/snapshot.h"
#include "platform/cp866.h"

namespace {

using namespace graphics_test;

TEST_F(PlotRun, GraphicsStartModes) {
  struct Case {
    int adapter;
    int mode, maxY, centreY;
  };
  for (Case c : {Case{AdapterVGA, ModeVGA, 479, 239}, Case{AdapterEGA, ModeEGA, 349, 174}}) {
    UseAdapter(c.adapter);
    const GraphicsState g = StartGraphics();
    const DisplayState& d = TheDisplay();
    EXPECT_TRUE(d.InGraphics);
    EXPECT_EQ(d.AdapterCode, c.adapter);
    EXPECT_EQ(d.GraphicsMode, c.mode);
    EXPECT_EQ(d.MaxX, 639);
    EXPECT_EQ(d.MaxY, c.maxY);
    EXPECT_EQ(d.MaxColor, 15);
    EXPECT_EQ(g.CentreX, 319);
    EXPECT_EQ(g.CentreY, c.centreY);
    LeaveGraphics(TheDisplay());
  }
}

// Status 1: a plain console line (no bell, no colour), no key wait, nothing
// drawn. Checked as a terminal receives it and as a batch run writes it.
TEST_F(PlotRun, GraphicsStartFailuresStopWithStatus1) {
  struct Case {
    DisplaySeam seam;
    std::string line;  // UTF-8
  };
  const Case cases[] = {
      {{-3, AdapterVGA, 0}, "Драйвер EGA/VGA не скомпанован. Ошибка: -3"},
      {{-32768, AdapterVGA, 0}, "Драйвер EGA/VGA не скомпанован. Ошибка: -32768"},
      {{0, 0, 0}, "Ошибка - система не поддерживает EGA/VGA графику."},
      {{0, 4, 0}, "Ошибка - система не поддерживает EGA/VGA графику."},
      {{0, -2, 0}, "Ошибка - система не поддерживает EGA/VGA графику."},
      {{0, AdapterVGA, -7}, "Ошибка графики. Код ошибки: -7"},
      {{0, AdapterEGA, 11}, "Ошибка графики. Код ошибки: 11"},
  };
  for (bool batch : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line + (batch ? " (batch)" : " (terminal)"));
      RunCapture capture(batch);
      KeyboardSimulateForTest([this] {
        ++keyPolls;
        return true;
      });
      keyPolls = 0;
      TheDisplaySeam() = c.seam;
      EXPECT_EQ(StatusOf([] { StartGraphics(); }), 1);
      EXPECT_EQ(capture.Text(), c.line + (batch ? "\n" : "\r\n"));
      // After the progress line: on a terminal the report follows the number
      // on its row; a batch log gets it on a line of its own.
      capture.output.clear();
      ConsoleCaptureForTest(&capture.output, batch);
      ConsoleWrite("progress 100");
      EXPECT_EQ(StatusOf([] { StartGraphics(); }), 1);
      EXPECT_EQ(capture.Text(), "progress 100" + std::string(batch ? "\n" : "") + c.line +
                                    (batch ? "\n" : "\r\n"));
      EXPECT_EQ(keyPolls, 0) << "no key wait";
      EXPECT_FALSE(TheDisplay().InGraphics);
    }
  }
}

class Snapshot : public PlotRun {
 protected:
  // A plot with grid, points, labels and legend.
  void PlotSomething(int adapter) {
    UseAdapter(adapter);
    problem = MakeProblem(-1.5, 1, 3, {{-1.5, {0, 1, 2}}, {0, {-1, 3, 0.5}}, {2.5, {4, -2, 1}}});
    Plot(problem, 25, 15);
  }
  Problem problem;
  ScratchDir dir;
};

TEST_F(Snapshot, WritesThePlotAndLeavesGraphics) {
  for (int adapter : {AdapterVGA, AdapterEGA}) {
    SCOPED_TRACE(adapter == AdapterVGA ? "VGA" : "EGA");
    PlotSomething(adapter);
    const std::vector<std::uint8_t> screen = TheDisplay().Pixels;
    std::filesystem::remove("longstem.pcx");
    EXPECT_EQ(StatusOf([] { SavePlotSnapshot("longstemname"); }), -1) << "returns on success";
    EXPECT_FALSE(TheDisplay().InGraphics);
    ASSERT_TRUE(std::filesystem::exists("longstem.pcx")) << "name cut to 8 characters";
    std::vector<std::uint8_t> file = ReadBytes("longstem.pcx");
    ASSERT_GE(file.size(), 128u);
    EXPECT_EQ(file[10] | file[11] << 8, adapter == AdapterVGA ? 479 : 349);
    if (PillowAvailable()) {
      auto decoded = DecodeWithPillow(dir.File("longstem.pcx"));
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(decoded->Height, adapter == AdapterVGA ? 480 : 350);
      EXPECT_TRUE(decoded->Indices == screen) << "the file holds the plot screen";
      EXPECT_GT(std::count(screen.begin(), screen.end(), 8), 0);
      EXPECT_GT(std::count(screen.begin(), screen.end(), 12), 0);
    }
  }
}

TEST_F(Snapshot, ShortStemKeepsItsName) {
  PlotSomething(AdapterVGA);
  EXPECT_EQ(StatusOf([] { SavePlotSnapshot("oscosc"); }), -1);
  EXPECT_TRUE(std::filesystem::exists("oscosc.pcx"));
}

// Statuses 7, 6, 5: the message after a BEL glyph, in colour 15 at
// (10, MaxY - 8), a key wait, and the display left in graphics mode.
TEST_F(Snapshot, FailuresAreDrawnOnThePlot) {
  struct Case {
    const char* name;
    PcxSeam seam;
    const char* stem;
    int status;
    std::string message;  // CP866
  };
  const Case cases[] = {
      {"type", {true, false, false}, "typefail", 7,
       std::string(CP866("Установить тип дисплея для PCX невозможно."))},
      {"mode", {false, true, false}, "modefail", 6,
       std::string(CP866("Установить режим дисплея для PCX невозможно."))},
      {"write", {false, false, true}, "wrfail", 5,
       std::string(CP866("График в формате PCX записать невозможно."))},
      {"no such directory", {}, "zz/q", 5,
       std::string(CP866("График в формате PCX записать невозможно."))},
  };
  for (int adapter : {AdapterVGA, AdapterEGA}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (adapter == AdapterVGA ? " (VGA)" : " (EGA)"));
      PlotSomething(adapter);
      DisplayState& d = TheDisplay();
      SetColour(d, 3);  // whatever was current, the report is white
      DisplayState want = d;
      SetColour(want, 15);
      OutTextXY(want, 10, want.MaxY - 8, "\a" + c.message);
      ASSERT_FALSE(want.Pixels == d.Pixels);
      ThePcxSeam() = c.seam;
      keyPolls = 0;
      run.Text();
      run.output.clear();
      const std::string stem = c.stem;
      EXPECT_EQ(StatusOf([&] { SavePlotSnapshot(stem); }), c.status);
      ThePcxSeam() = {};
      EXPECT_TRUE(d.InGraphics);
      EXPECT_TRUE(d.Pixels == want.Pixels) << "the report, and nothing else, is drawn";
      EXPECT_GE(keyPolls, 1) << "a key wait before the stop";
      EXPECT_FALSE(std::filesystem::exists(stem + ".pcx"));
      // Nobody sees the plot of a batch run: its log gets the message too.
      EXPECT_EQ(run.Text(), cp866::ToUtf8(c.message) + "\n");
      LeaveGraphics(d);
    }
  }
}

// On a terminal the failure is on the plot only; in a batch log the message
// is a line of its own, after the progress line.
TEST_F(Snapshot, BatchLogGetsTheMessageAsALine) {
  const std::string message = std::string(CP866("График в формате PCX записать невозможно."));
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "terminal");
    PlotSomething(AdapterVGA);
    run.Text();
    run.output.clear();
    ConsoleCaptureForTest(&run.output, batch);
    const std::string& out = run.output;
    ConsoleWrite("progress 100");
    ThePcxSeam().FailWrite = true;
    EXPECT_EQ(StatusOf([] { SavePlotSnapshot("wrfail"); }), 5);
    ThePcxSeam() = {};
    ConsoleFlush();
    if (batch) {
      EXPECT_EQ(out, "progress 100\n" + cp866::ToUtf8(message) + "\n");
    } else {  // the plot is presented, the message drawn into it: no line of
              // its own before the presentation starts at the home position
      EXPECT_EQ(out.rfind("progress 100", 0), 0u);
      const std::size_t home = out.find("\x1b[H");
      ASSERT_NE(home, std::string::npos);
      EXPECT_EQ(out.substr(0, home).find(cp866::ToUtf8(message)), std::string::npos);
    }
    LeaveGraphics(TheDisplay());
  }
}

// The BEL is drawn as the font's glyph: its cell is not blank.
TEST_F(Snapshot, BellIsAGlyphOnTheGraphicsScreen) {
  DisplayState d = GraphicsDisplay(ModeVGA);
  SetColour(d, 15);
  OutTextXY(d, 10, d.MaxY - 8, "\a");
  int set = 0;
  for (int y = d.MaxY - 8; y < d.MaxY; ++y)
    for (int x = 10; x < 18; ++x) set += GetPixel(d, x, y) == 15;
  EXPECT_GT(set, 0);
}

}  // namespace
