// rhscheck --run: the stop it names is where the programs' integrators stop
// (read from their own stop place), and the scales it suggests put every
// point on the screen through the plot's mapping.
#include "check/dry_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formula/evaluate.h"
#include "integrators/integrator.h"
#include "integrators/stop_place.h"
#include "platform/extended_decimal.h"
#include "problem/problem_files.h"
#include "support/pty_harness.h"
#include "support/stopper.h"

namespace {

using term::RunBatch;
using term::TempDir;

std::string Num(Extended v) { return FormatExtendedGeneral(v, 15); }

struct Seam {
  int Status = -1;
  IntegrationPlace Place;
  EvaluationCall Call;
  Extended X[4] = {};  // x of the place's point, the next one
};

// The program run in-process on the files: its status and the place its
// integrator noted.
Seam RunInProcess(const ProgramEntry& program, const TempDir& dir, Problem& p) {
  RunCapture capture;
  Seam s;
  s.Status = StatusOf([&] {
    LoadProblem(p, dir / "eq.rhs", dir / "cd.ivp", program.LowerT);
    IntegratorFor(program.Integration)(p);
  });
  s.Place = g_integrationPlace;
  s.Call = g_lastEvaluation;
  if (s.Place.Point >= 1) {
    s.X[0] = Widen(p.XGrid->X[s.Place.Point]);
    s.X[1] = Widen(p.XGrid->X[s.Place.Point + 1]);
  }
  return s;
}

struct StopCase {
  const char* Name;
  const char* Equations;
  const char* Conditions;
  int Program;  // index in the program table
  int Status;
  int Line, Column;  // Column 0: outside a formula
  const char* What;  // the operation or store, as the report names it
};

// Quarter steps keep every abscissa exact.
const StopCase kStops[] = {
    {"StageOfMivo", "x\n1/(x-0.875)\n", "10 0 2.25 4 0 50 40 0 0", 0, 16, 2, 2,
     "division by zero: 1 / 0, in `1/(x-0.875)`"},
    {"MipaPrediction", "1/(x-0.5)\n", "58 0 14.25 4 0 50 40 0", 1, 16, 1, 2, "division by zero: 1 / 0"},
    {"MipaCorrection", "1/(x-14.25)\n", "58 0 14.25 4 0 50 40 0", 1, 16, 1, 2, "division by zero: 1 / 0"},
    {"NoConvergence", "-8*y1\n", "58 0 14.25 4 0 50 40 1", 1, 9, 1, 0, "has not settled"},
    {"LogarithmOfNegative", "x\nlgn(y1-0.5)\n", "10 0 2.25 4 0 50 40 0 0", 0, 16, 2, 1,
     "invalid operation: `lgn` of -0.5, in `lgn(y1-0.5)`"},
    {"PowerOverflow", "y1^2\n", "10 0 2.25 4 0 50 40 1e39", 0, 205, 1, 3, "beyond the 6-byte real's range: 1e+39 ^ 2, in `y1^2`"},
    {"StageIncrementStore", "y1\n", "10 0 18 4 0 50 40 1.5e308", 0, 205, 1, 0, "the stage increment K = step * f of y1"},
    // y + h f for the prediction: 1e308 + 2 * 1e308.
    {"PredictionStore", "y1\n", "58 0 114 4 0 50 40 1e308", 1, 205, 1, 0, "the new value of the table of y1"},
};

class DryRunStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(DryRunStop, NamesLineColumnPointAndStage) {
  const StopCase& c = GetParam();
  TempDir dir;
  dir.Write("eq.rhs", c.Equations);
  dir.Write("cd.ivp", c.Conditions);
  const ProgramEntry& program = Programs[c.Program];
  Problem p;
  const Seam s = RunInProcess(program, dir, p);
  ASSERT_EQ(s.Status, c.Status);

  // What the integrator's own place says, in the report's words.
  std::string where;
  switch (s.Place.Pass) {
    case IntegrationPass::RungeKutta:
      where = "in stage k" + std::to_string(s.Place.Stage) + " of the step from x = " + Num(s.X[0]) + " to " +
              Num(s.X[1]);
      break;
    case IntegrationPass::Prediction:
      where = "in the prediction of the point x = " + Num(s.X[1]) + " from x = " + Num(s.X[0]);
      break;
    case IntegrationPass::Correction:
      where = "in iteration " + std::to_string(s.Place.Iteration) + " of the correction of the point x = " +
              Num(s.X[1]);
      break;
    case IntegrationPass::None: FAIL();
  }
  if (c.Column > 0) where += ", evaluated at x = " + Num(s.Call.X);

  const term::BatchResult r = RunBatch({RHSCHECK_EXE, "--run", "eq.rhs", "cd.ivp"}, dir.Path().string());
  EXPECT_EQ(r.Exit.Code, c.Status == 8 ? 1 : 2) << r.Out;
  std::string place = "eq.rhs:" + std::to_string(c.Line) + ":";
  if (c.Column > 0) place += std::to_string(c.Column) + ":";
  const std::string stops = std::string(program.Name) + " stops with " +
                            (c.Status >= 100 ? "fault " : "status ") + std::to_string(c.Status);
  const std::size_t at = r.Out.find(place + " error: " + stops);
  ASSERT_NE(at, std::string::npos) << place << " " << stops << "\n" << r.Out;
  const std::string line = r.Out.substr(at, r.Out.find('\n', at) - at);
  EXPECT_NE(line.find(where), std::string::npos) << where << "\n" << line;
  EXPECT_NE(line.find(c.What), std::string::npos) << line;
  EXPECT_EQ(r.Err, "");
}

INSTANTIATE_TEST_SUITE_P(Check, DryRunStop, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.Name); });

// The suggested EX, EY and Y put every point of a MIVO run on the screen.
TEST(DryRunScreen, SuggestedScalesShowEveryPoint) {
  const struct {
    const char* Equations;
    const char* Conditions;
  } cases[] = {
      {"y2\n-y1\n", "101 0 20 4 0 50 40 1 0"},     // leaves on the right
      {"x\n", "101 0 20 4 0 20 20 0"},             // leaves at the top
      {"0-y1\n", "101 0 5 4 3 100 100 -4"},        // below Y: leaves at the bottom
      {"y2\n-y1\n", "101 0 6.28 4 0 0 40 1 0"},    // EX 0: one column
      {"y1\n", "101 0 3 4 0 50 -40 1"},            // a negative EY mirrors: bottom edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Conditions);
    TempDir dir;
    dir.Write("eq.rhs", c.Equations);
    dir.Write("cd.ivp", c.Conditions);
    const term::BatchResult r = RunBatch({RHSCHECK_EXE, "--run", "eq.rhs", "cd.ivp"}, dir.Path().string());
    const std::string marker = "the conditions with them:\n      ";
    const std::size_t at = r.Out.find(marker);
    ASSERT_NE(at, std::string::npos) << r.Out;
    const std::string line = r.Out.substr(at + marker.size(), r.Out.find('\n', at + marker.size()) - at - marker.size());
    // Every point of MIVO's run on those conditions, through the plot's
    // mapping: none on an edge by the clamp.
    dir.Write("cd.ivp", line + "\n");
    Problem p;
    const Seam s = RunInProcess(Programs[0], dir, p);
    ASSERT_EQ(s.Status, -1);
    const Scales scales{p.Cond.Y, p.Cond.EX, p.Cond.EY};
    EXPECT_GT(scales.EX, 0);
    EXPECT_GT(scales.EY, 0);
    for (int k = 1; k <= p.EquationCount; ++k) EXPECT_FALSE(CountEdges(p, k, scales).Any()) << line << " y" << k;
    // Before, some point was on an edge, or EX was 0.
    const term::BatchResult again = RunBatch({RHSCHECK_EXE, "--run", "eq.rhs", "cd.ivp"}, dir.Path().string());
    EXPECT_EQ(again.Out.find("leave the screen"), std::string::npos) << again.Out;
  }
}

TEST(DryRunScreen, NoWholePixelScale) {
  const struct {
    const char* Equations;
    const char* Conditions;
    const char* Reason;
  } cases[] = {
      {"1\n", "101 0 700 4 0 1 1 0", "over 639 units"},
      {"x\n", "101 0 40 4 0 10 10 0", "over 479 units"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("eq.rhs", c.Equations);
    dir.Write("cd.ivp", c.Conditions);
    const term::BatchResult r = RunBatch({RHSCHECK_EXE, "--run", "eq.rhs", "cd.ivp"}, dir.Path().string());
    EXPECT_EQ(r.Exit.Code, 1) << r.Out;
    EXPECT_NE(r.Out.find("no whole-pixel scales show every point"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find(c.Reason), std::string::npos) << r.Out;
  }
}

// The clamp's counts per edge, through the plot's own rounding.
TEST(DryRunScreen, CountsTheClampPerEdge) {
  TempDir dir;
  dir.Write("eq.rhs", "1\n");
  dir.Write("cd.ivp", "11 0 10 4 0 100 100 -1");  // y from -1 to 9, x from 0 to 10
  Problem p;
  ASSERT_EQ(RunInProcess(Programs[0], dir, p).Status, -1);
  // EX 100: x = 7 is column 700, beyond 639; x = 6 is 600. EY 100, Y 0:
  // y = 3 is row 239 - 300 < 0; y = 2 is row 39; y = -1 is row 339.
  EdgeCounts e = CountEdges(p, 1, {0, 100, 100});
  EXPECT_EQ(e.Points, 11);
  EXPECT_EQ(e.Right, 4);   // x = 7, 8, 9, 10
  EXPECT_EQ(e.Top, 7);     // y = 3 ... 9
  EXPECT_EQ(e.Bottom, 0);
  // A negative EY mirrors: the same values go below the axis.
  e = CountEdges(p, 1, {0, 64, -100});
  EXPECT_EQ(e.Right, 1);   // x = 10 is column 640, x = 9 column 576
  EXPECT_EQ(e.Top, 0);
  EXPECT_EQ(e.Bottom, 7);
  // EX 0 puts every point in column 0 without a clamp.
  EXPECT_EQ(CountEdges(p, 1, {0, 0, 10}).Left, 0);
  EXPECT_EQ(CountEdges(p, 1, {0, -5, 10}).Left, 10);  // x = NB stays at 0
}

}  // namespace

namespace {

// On a terminal the dry run shows the programs' progress line, a key ends
// it as it ends the programs, and the terminal comes back in its own mode.
TEST(DryRunTerminal, ProgressLineAndKeyInterrupt) {
  TempDir dir;
  // Each evaluation takes 2 x 65535 products per equation on bases near -1
  // that depend on x and y1 (the engine does not recompute a term whose
  // inputs are those of its last call): MIVO alone runs for seconds.
  const std::string slow = "(y1+(0*(0-1+(x+y1)*0.000001)^65535))+0*(0-1+(x+y1)*0.000002)^65535\n";
  dir.Write("eq.rhs", slow + slow);
  dir.Write("cd.ivp", "744 0 1 4 0 50 40 1 1\n");
  term::PtySession s(term::OptionsIn(dir, {RHSCHECK_EXE, "--run", "eq.rhs", "cd.ivp"}));
  ASSERT_TRUE(s.WaitForText("Задача решена в процентах на")) << s.ScreenText();
  s.Type(" ");
  ASSERT_TRUE(s.WaitForExit()) << s.ScreenText();
  // An interruption is a warning; the other program is not started.
  EXPECT_EQ(s.Exit().Code, 1) << s.ScreenText();
  const std::string screen = s.ScreenText();
  EXPECT_NE(screen.find("MIVO was interrupted by a key"), std::string::npos) << screen;
  EXPECT_NE(screen.find("MIPA: not run, the dry run was interrupted"), std::string::npos) << screen;
}

}  // namespace

namespace {

// Both programs run on a terminal; afterwards the terminal is in its own
// mode again (canonical input, echo).
TEST(DryRunTerminal, TerminalRestoredAfterBothRuns) {
  TempDir dir;
  dir.Write("eq.rhs", "y2\n-y1\n");
  dir.Write("cd.ivp", "101 0 6.28 4 0 50 40 1 0\n");
  const std::string command = std::string(RHSCHECK_EXE) + " --run eq.rhs cd.ivp; echo status $?; stty -a";
  term::PtySession s(term::OptionsIn(dir, {"/bin/sh", "-c", command}));
  ASSERT_TRUE(s.WaitForExit()) << s.ScreenText();
  std::string all;
  for (const std::string& row : s.Scrollback()) all += row + "\n";
  all += s.ScreenText();
  EXPECT_NE(all.find("MIVO completes with status 0"), std::string::npos) << all;
  EXPECT_NE(all.find("MIPA completes with status 0"), std::string::npos) << all;
  EXPECT_NE(all.find("\nstatus 0\n"), std::string::npos) << all;  // clean: every point on the screen
  EXPECT_EQ(all.find("-icanon"), std::string::npos) << all;
  EXPECT_EQ(all.find("-echo "), std::string::npos) << all;
}

}  // namespace
