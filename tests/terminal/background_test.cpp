// Text colours on the terminal's background: the background learned once,
// at the first coloured output, from COLORFGBG or the terminal's answer; on
// a light one the light colours are shown in readable shades, on a dark one
// (or when nothing answers) as they always were. NO_COLOR and TERM=dumb.
#include <gtest/gtest.h>

#include "support/expected_texts.h"
#include "support/problems.h"
#include "support/pty_harness.h"

namespace {

using term::AnsiIndexOfPc;
using term::kDefaultColour;
using term::PtyOptions;
using term::PtySession;
using term::TempDir;

// How a run of cells looks: palette index (0..255 or the default) and bold.
struct Look {
  int indexed;
  bool bold;
};

::testing::AssertionResult Looks(const PtySession& s, int row, int col, int length, Look want) {
  for (int c = col; c < col + length; ++c) {
    term::CellInfo cell = s.Cell(row, c);
    if (cell.Indexed != want.indexed || cell.Bold != want.bold)
      return ::testing::AssertionFailure() << "row " << row << " column " << c << ": colour "
                                           << cell.Indexed << (cell.Bold ? " bold" : "")
                                           << ", wanted " << want.indexed << (want.bold ? " bold" : "");
  }
  return ::testing::AssertionSuccess();
}

// The division report shows five of the colours: the note (11), the label
// (15), the count and the prompt (12), the report (10).
struct Shades {
  Look note, label, count, report;
  const char* sgrs[4];  // in the output, in this order
};

const Shades kLight = {{23, false},
                       {kDefaultColour, true},
                       {124, false},
                       {22, false},
                       {"\x1b[22;38;5;23m", "\x1b[1;39m", "\x1b[22;38;5;124m", "\x1b[22;38;5;22m"}};
const Shades kDark = {{AnsiIndexOfPc(11), false},
                      {AnsiIndexOfPc(15), false},
                      {AnsiIndexOfPc(12), false},
                      {AnsiIndexOfPc(10), false},
                      {"\x1b[96m", "\x1b[97m", "\x1b[91m", "\x1b[92m"}};

// Nothing known about the background: colours that read on both.
const Shades kUnknown = {{30, false},
                         {kDefaultColour, true},
                         {196, false},
                         {28, false},
                         {"\x1b[22;38;5;30m", "\x1b[1;39m", "\x1b[22;38;5;196m", "\x1b[22;38;5;28m"}};

struct BackgroundCase {
  const char* name;
  std::vector<PtyOptions::Answer> answers;
  std::vector<std::string> env;
  const Shades* shades;
  bool asked;  // the background query is sent
  term::Duration delay{0};  // every answer of the terminal this much late
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

const BackgroundCase kBackgrounds[] = {
    {"WhiteAnswer", {term::BackgroundAnswer("rgb:ffff/ffff/ffff")}, {}, &kLight, true},
    {"CreamAnswer8Bit", {term::BackgroundAnswer("rgb:fd/f6/e3")}, {}, &kLight, true},
    {"BlackAnswer", {term::BackgroundAnswer("rgb:0000/0000/0000")}, {}, &kDark, true},
    {"NeverAnswers", {}, {}, &kUnknown, true},
    // Later than the query waits (as tmux's late DA1 after a slow link): the
    // answer is dropped when it comes, and the colours stay neutral.
    {"WhiteAnswerTooLate", {term::BackgroundAnswer("rgb:ffff/ffff/ffff")}, {}, &kUnknown, true,
     term::Duration(400)},
    {"ColorFgBgLight", {term::BackgroundAnswer("rgb:0000/0000/0000")}, {"COLORFGBG=0;15"}, &kLight,
     false},
    {"ColorFgBgDark", {term::BackgroundAnswer("rgb:ffff/ffff/ffff")}, {"COLORFGBG=15;default;0"},
     &kDark, false},
    {"ColorFgBgUnknownAsks", {term::BackgroundAnswer("rgb:ffff/ffff/ffff")},
     {"COLORFGBG=default;default"}, &kLight, true},
};

class ReportColours : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(ReportColours, DivisionReportOnTheBackground) {
  const BackgroundCase& c = GetParam();
  TempDir dir;
  dir.Write("div.rhs", problems::kDivisionEquations);
  dir.Write("div.ivp", problems::kDivisionConditions);
  PtyOptions o = term::OptionsIn(dir, {MIVO_EXE, "div.rhs", "div.ivp"});
  o.Answers = c.answers;
  o.Env = c.env;
  o.ReplyDelay = c.delay;
  PtySession s(o);
  ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
  s.PumpFor(term::Duration(200) + c.delay);
  EXPECT_EQ(s.Row(1), "В данной задаче 100 процентов соответствует количеству точек!");
  EXPECT_EQ(s.Row(2), "Задача решена в процентах на   1");
  EXPECT_EQ(s.Row(3), "Деление на ноль!");
  EXPECT_EQ(s.Row(5), expected::kPrompt);
  const Shades& want = *c.shades;
  EXPECT_TRUE(Looks(s, 1, 1, 61, want.note));
  EXPECT_TRUE(Looks(s, 2, 1, 29, want.label));
  EXPECT_TRUE(Looks(s, 2, 30, 3, want.count));
  EXPECT_TRUE(Looks(s, 3, 1, 16, want.report));
  EXPECT_TRUE(Looks(s, 4, 1, 43, want.report));
  EXPECT_TRUE(Looks(s, 5, 1, 24, want.count));
  const std::string& out = s.Output();
  std::size_t at = 0;
  for (const char* sgr : want.sgrs) {
    at = out.find(sgr, at);
    EXPECT_NE(at, std::string::npos) << "missing " << sgr + 1;
  }
  std::size_t asked = out.find(term::kBackgroundQuery);
  EXPECT_EQ(asked != std::string::npos, c.asked);
  if (c.asked) {
    EXPECT_LT(asked, out.find(want.sgrs[0])) << "asked before the first colour";
    EXPECT_EQ(out.find(term::kBackgroundQuery, asked + 1), std::string::npos) << "asked once";
  }
  s.Type("n");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 16);
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, ReportColours, ::testing::ValuesIn(kBackgrounds),
                         [](const auto& info) { return std::string(info.param.name); });

// The light grey reports (7) are the default foreground on white, the grey
// itself on black.
TEST(ReportColours, InputErrorReportInColour7) {
  struct Case {
    const char* colour;
    Look look;
    const char* sgr;
  };
  const Case cases[] = {
      {"rgb:ffff/ffff/ffff", {kDefaultColour, false}, "\x1b[22;39m"},
      {"rgb:0000/0000/0000", {AnsiIndexOfPc(7), false}, "\x1b[37m"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("osc.rhs", problems::kOscEquations);
    PtyOptions o = term::OptionsIn(dir, {MIPA_EXE, "osc.rhs", "missing.ivp"});
    o.Env = {};  // the background is asked
    o.Answers = {term::BackgroundAnswer(c.colour)};
    PtySession s(o);
    ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
    s.PumpFor(term::Duration(200));
    EXPECT_EQ(s.Row(2), "Синтаксическая ошибка в файле .IVP!");
    EXPECT_TRUE(Looks(s, 2, 1, 35, c.look)) << c.colour;
    EXPECT_NE(s.Output().find(std::string(c.sgr) + "\a"), std::string::npos) << c.colour;
    s.Type("y");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.Exit().Code, 3);
  }
}

// A key that arrives with the terminal's answer is the user's: it is not
// shown and not lost, it stops the run as if typed a moment later.
TEST(BackgroundQuery, KeyArrivingWithTheAnswerStopsTheRun) {
  TempDir dir;
  dir.Write("slow.rhs", problems::kSlowEquations);
  dir.Write("slow.ivp", problems::kSlowConditions);
  PtyOptions o = term::OptionsIn(dir, {MIPA_EXE, "slow.rhs", "slow.ivp"});
  o.Env = {};  // the background is asked
  o.Answers = {{std::string(term::kBackgroundQuery), "q\x1b]11;rgb:ffff/ffff/ffff\x1b\\"}};
  PtySession s(o);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 8);
  EXPECT_EQ(s.Row(1), "Задача решена в процентах на   0");
  EXPECT_EQ(s.Row(2), "Задача прервана по желанию пользователя!");
  EXPECT_TRUE(Looks(s, 1, 1, 29, {kDefaultColour, true})) << "the answer was read";
  EXPECT_TRUE(Looks(s, 2, 1, 40, {kDefaultColour, false}));
  EXPECT_EQ(s.ScreenText().find('q'), std::string::npos);
}

// A key waiting before the first colour: the terminal is not asked (the
// query would read past the key), the colours are the ones that read on any
// background, and the key ends the wait and stays for the shell.
TEST(BackgroundQuery, NotAskedWhileAKeyWaits) {
  TempDir dir;
  PtyOptions o;
  o.Argv = term::WrappedInShell(MIVO_EXE, {"e.RHs", "c.ivp"});
  o.Cwd = dir.Path();
  o.TypedBeforeStart = "k";
  o.Env = {};  // the background would be asked
  o.Answers = {term::BackgroundAnswer("rgb:ffff/ffff/ffff")};
  PtySession s(o);
  ASSERT_TRUE(s.WaitForExit());
  term::ShellRecord r = term::ReadShellRecord(dir);
  EXPECT_EQ(r.Status, "10");
  EXPECT_EQ(r.Key, "k");
  EXPECT_EQ(s.Output().find(term::kBackgroundQuery), std::string::npos);
  EXPECT_NE(s.Output().find("\x1b[22;38;5;196m"), std::string::npos);
}

// NO_COLOR: the same screens without a colour SGR; the terminal is not asked
// about its background.
TEST(NoColour, NoColourSgrsAtAll) {
  TempDir dir;
  dir.Write("div.rhs", problems::kDivisionEquations);
  dir.Write("div.ivp", problems::kDivisionConditions);
  PtyOptions o = term::OptionsIn(dir, {MIVO_EXE, "div.rhs", "div.ivp"});
  o.Env = {"NO_COLOR=1"};
  o.Answers = {term::BackgroundAnswer("rgb:ffff/ffff/ffff")};
  PtySession s(o);
  ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
  s.PumpFor(term::Duration(200));
  EXPECT_EQ(s.Row(3), "Деление на ноль!");
  for (int row = 1; row <= 5; ++row) EXPECT_TRUE(Looks(s, row, 1, 16, {kDefaultColour, false}));
  s.Type("n");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 16);
  const std::string& out = s.Output();
  for (std::size_t at = 0; (at = out.find("\x1b[", at)) != std::string::npos; ++at) {
    std::size_t end = out.find_first_not_of("0123456789;", at + 2);
    ASSERT_NE(end, std::string::npos);
    if (out[end] != 'm') continue;
    std::string params = out.substr(at + 2, end - at - 2);
    EXPECT_TRUE(params == "0") << "SGR " << params;
  }
  EXPECT_EQ(out.find(term::kBackgroundQuery), std::string::npos);
  EXPECT_EQ(s.Bells(), 1);
}

// An empty NO_COLOR counts as unset.
TEST(NoColour, EmptyMeansColours) {
  TempDir dir;
  PtyOptions o = term::OptionsIn(dir, {MIVO_EXE, "a.rhs", "b.txt"});
  o.Env = {"NO_COLOR=", "COLORFGBG=15;0"};
  PtySession s(o);
  ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
  EXPECT_EQ(s.Cell(3, 1).Foreground, AnsiIndexOfPc(12));
  s.Type("x");
  ASSERT_TRUE(s.WaitForExit());
}

// TERM=dumb: the batch run's text, not one escape sequence. No plot can be
// shown, so the run does not wait after it: the files, the status and the
// text are the batch run's, and a key typed afterwards is the shell's.
TEST(DumbTerminal, BatchTextAndNoWaitForAnInvisiblePlot) {
  TempDir dir;
  problems::WriteOsc(dir);
  term::BatchResult batch = term::RunBatch({MIVO_EXE, "osc.rhs", "osc.ivp"}, dir.Path());
  ASSERT_EQ(batch.Exit.Code, 0);
  std::filesystem::remove(dir.Path() / "oscosc.pcx");

  PtyOptions o;
  o.Argv = term::WrappedInShell(MIVO_EXE, {"osc.rhs", "osc.ivp"});
  o.Cwd = dir.Path();
  o.Term = "dumb";
  PtySession s(o);
  ASSERT_TRUE(s.WaitUntil([&] { return dir.Exists(".status"); })) << "the run waits:\n" << s.ScreenText();
  s.Type("d");
  ASSERT_TRUE(s.WaitForExit());
  term::ShellRecord r = term::ReadShellRecord(dir);
  EXPECT_EQ(r.Status, "0");
  EXPECT_EQ(r.Key, "d") << "the key belongs to the shell";
  EXPECT_EQ(r.SettingsAfter, r.SettingsBefore);
  EXPECT_TRUE(dir.Exists("oscosc.pcx"));
  EXPECT_FALSE(s.EverAltScreen());
  std::string out = s.Output();
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  std::string text;
  for (char ch : out)
    if (ch != '\r') text += ch;
  EXPECT_EQ(text, batch.Out);
}

// The abort key during integration still works there.
TEST(DumbTerminal, KeyAbortsTheIntegration) {
  TempDir dir;
  dir.Write("slow.rhs", problems::kSlowEquations);
  dir.Write("slow.ivp", problems::kSlowConditions);
  PtyOptions o = term::OptionsIn(dir, {MIPA_EXE, "slow.rhs", "slow.ivp"});
  o.Term = "dumb";
  PtySession s(o);
  ASSERT_TRUE(s.WaitForText("Задача решена в процентах на")) << s.ScreenText();
  s.Type("a");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 8);
  EXPECT_NE(s.ScreenText().find("Задача прервана по желанию пользователя!"), std::string::npos);
}

TEST(DumbTerminal, ReportKeepsItsBellAndWaits) {
  TempDir dir;
  PtyOptions o = term::OptionsIn(dir, {MIPA_EXE, "x.Rhs", "y.ivp"});
  o.Term = "dumb";
  PtySession s(o);
  ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
  s.PumpFor(term::Duration(300));
  EXPECT_FALSE(s.Exited());
  EXPECT_EQ(s.Bells(), 1);
  s.Type("z");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 10);
  EXPECT_EQ(s.Output().find('\x1b'), std::string::npos);
}

}  // namespace
