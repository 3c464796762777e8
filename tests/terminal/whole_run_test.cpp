// Whole runs on a terminal: the progress line, the plot on the alternate
// screen until a key, the text screen back as it was, the output files.
#include <gtest/gtest.h>

#include "support/pty_harness.h"
#include "support/expected_texts.h"
#include "support/problems.h"

namespace {

using term::AnsiIndexOfPc;
using term::PtyOptions;
using term::PtySession;
using term::TempDir;

// Waits until the plot is shown and the program waits for its key.
::testing::AssertionResult PlotShown(PtySession& s) {
  if (term::WaitForPlotKeyWait(s)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << (s.EverAltScreen() ? "ended without waiting for a key" : "no alternate screen")
         << "; screen:\n" << s.ScreenText();
}

// The line ends in `bytes` once the attribute reset is taken out; "" when
// anything else is there ("\r"s dropped: the terminal driver adds its own).
std::string LineEndsOnly(std::string bytes) {
  std::string out;
  for (std::size_t at; (at = bytes.find("\x1b[0m")) != std::string::npos;) bytes.erase(at, 4);
  for (char c : bytes) {
    if (c == '\n') out += c;
    else if (c != '\r') return "";
  }
  return out;
}

struct RunCase {
  const char* name;
  const char* exe;
  const char* conditions;
  const char* noteLine;  // "" when the progress is counted in percent
  const char* progress;  // the progress line at the end
};

// Test names and failure messages show the case by its name.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const char kNote[] = "В данной задаче 100 процентов соответствует количеству точек!";

const RunCase kRuns[] = {
    {"RungeKuttaOscillator", MIVO_EXE, problems::kOscConditions, "",
     "Задача решена в процентах на 100"},
    {"EulerCauchyOscillator", MIPA_EXE, problems::kOscConditions, "",
     "Задача решена в процентах на 100"},
    // T = 4 is raised to 58 in MIPA: 57 steps, counted one by one.
    {"EulerCauchySmallestGrid", MIPA_EXE, "4 0 6.28 4 0 50 40 1 0\r\n", kNote,
     "Задача решена в процентах на  57"},
    {"RungeKuttaSmallestGrid", MIVO_EXE, "2 0 6.28 4 0 50 40 1 0\r\n", kNote,
     "Задача решена в процентах на   3"},
};

class WholeRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(WholeRun, ProgressPlotUntilAKeyThenTheTextScreenBack) {
  const RunCase& c = GetParam();
  TempDir dir;
  dir.Write("osc.rhs", problems::kOscEquations);
  dir.Write("osc.ivp", c.conditions);
  PtySession s(term::OptionsIn(dir, {c.exe, "osc.rhs", "osc.ivp"}));

  ASSERT_TRUE(PlotShown(s));
  EXPECT_FALSE(s.CursorVisible()) << "the cursor is hidden on the plot";
  // The table is written before the plot, the image only after its key.
  EXPECT_TRUE(dir.Exists("oscosc.txt"));
  EXPECT_FALSE(dir.Exists("oscosc.pcx"));

  std::vector<std::string> before = s.PrimaryBeforeAlt();
  ASSERT_FALSE(before.empty());
  int row = 1;
  if (*c.noteLine) {
    EXPECT_EQ(before[row++ - 1], c.noteLine);
  }
  EXPECT_EQ(before[row - 1], c.progress);
  EXPECT_EQ(before[row], "");

  s.Type("g");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_TRUE(s.Exit().Exited);
  EXPECT_EQ(s.Exit().Code, 0);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Screen(), before) << "the text screen comes back as it was";
  // The run ends the progress line: the shell's prompt starts a line of its own.
  EXPECT_EQ(s.CursorRow(), row + 1);
  EXPECT_EQ(s.CursorCol(), 1);
  std::size_t off = s.Output().rfind("\x1b[?1049l\x1b[?25h");
  ASSERT_NE(off, std::string::npos);
  EXPECT_EQ(LineEndsOnly(s.Output().substr(off + 14)), "\n") << "the line end follows the switch back";
  EXPECT_TRUE(s.Cell(row, 1).Foreground == AnsiIndexOfPc(15));
  EXPECT_TRUE(s.Cell(row, 32).Foreground == AnsiIndexOfPc(12));
  EXPECT_EQ(s.Bells(), 0);
  EXPECT_TRUE(dir.Exists("oscosc.txt"));
  EXPECT_TRUE(dir.Exists("oscosc.pcx"));
}

INSTANTIATE_TEST_SUITE_P(Runs, WholeRun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// The image cannot be written (a directory holds its name): the run stops
// with status 5 after the report on the graphics screen and its key wait,
// then leaves the graphics screen like every way out: the text screen and
// the cursor come back and the progress line is ended for the shell.
TEST(OutputFailure, ImageNotWritableLeavesTheGraphicsScreen) {
  TempDir dir;
  problems::WriteOsc(dir);
  std::filesystem::create_directory(dir.Path() / "oscosc.pcx");
  PtySession s(term::OptionsIn(dir, {MIVO_EXE, "osc.rhs", "osc.ivp"}));
  ASSERT_TRUE(PlotShown(s));
  std::vector<std::string> before = s.PrimaryBeforeAlt();
  s.Type("k");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_TRUE(s.Exit().Exited);
  EXPECT_EQ(s.Exit().Code, 5);
  EXPECT_FALSE(s.AltScreen()) << "the shell's prompt must not land on the plot";
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Screen(), before);
  EXPECT_EQ(s.CursorRow(), 2);
  EXPECT_EQ(s.CursorCol(), 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "oscosc.pcx"));
  EXPECT_TRUE(dir.Exists("oscosc.txt"));
}

}  // namespace
