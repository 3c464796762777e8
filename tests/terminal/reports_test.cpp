// Error reports as the user sees them: where each line lands, its colour,
// the bell, the prompt, the wait and the exit status.
#include <gtest/gtest.h>

#include "support/pty_harness.h"
#include "support/expected_texts.h"
#include "support/problems.h"

namespace {

using term::AnsiIndexOfPc;
using term::kDefaultColour;
using term::PtyOptions;
using term::PtySession;
using term::TempDir;

// Every cell of `text` (starting at `col`) on `row` has the colour `fg`.
::testing::AssertionResult RowColoured(const PtySession& s, int row, int col, int length, int fg) {
  for (int c = col; c < col + length; ++c) {
    int got = s.Cell(row, c).Foreground;
    if (got != fg)
      return ::testing::AssertionFailure()
             << "row " << row << " column " << c << ": colour " << got << ", wanted " << fg;
  }
  return ::testing::AssertionSuccess();
}

// The report is on screen, with the prompt; the program must be waiting.
void ExpectWaitingAtPrompt(PtySession& s) {
  ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
  s.PumpFor(term::Duration(250));
  EXPECT_FALSE(s.Exited()) << "the report must wait for a key";
}

struct ExtensionCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
  int status;
};

// Test names and failure messages show the case by its name.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

const ExtensionCase kExtensionCases[] = {
    {"MixedCaseRhs", {"eq.Rhs", "x.ivp"}, "Файл уравнений должен быть с расширением .RHS!", 10},
    {"TxtConditions", {"a.rhs", "b.txt"}, "Файл условий должен быть с расширением .IVP!", 2},
    {"BothWrong", {"eq.Rhs", "b.txt"}, "Файл уравнений должен быть с расширением .RHS!", 10},
    {"UpperCaseWrong", {"A.RHS", "B.Ivp"}, "Файл условий должен быть с расширением .IVP!", 2},
};

class ExtensionReport : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionReport, BlankLineBellMessagePromptThenStatus) {
  const ExtensionCase& c = GetParam();
  for (const char* exe : {MIVO_EXE, MIPA_EXE}) {
    TempDir dir;
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    PtySession s(term::OptionsIn(dir, argv));
    ExpectWaitingAtPrompt(s);
    EXPECT_EQ(s.Row(1), "") << "leading line break";
    EXPECT_EQ(s.Row(2), c.message);
    EXPECT_EQ(s.Row(3), expected::kPrompt);
    EXPECT_EQ(s.Row(4), "");
    EXPECT_EQ(s.CursorRow(), 4);
    EXPECT_EQ(s.CursorCol(), 1);
    EXPECT_EQ(s.Bells(), 1);
    EXPECT_TRUE(RowColoured(s, 2, 1, expected::Characters(c.message), kDefaultColour));
    EXPECT_TRUE(RowColoured(s, 3, 1, 24, AnsiIndexOfPc(12)));
    // Only the first wrong extension is reported.
    EXPECT_EQ(s.ScreenText().find("IVP!") != std::string::npos, c.status == 2);

    s.Type("z");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_TRUE(s.Exit().Exited);
    EXPECT_EQ(s.Exit().Code, c.status) << exe;
    EXPECT_FALSE(dir.Exists("eqx.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtensionReport, ::testing::ValuesIn(kExtensionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A syntax error in line 3 stops the run before the conditions file is
// opened: that file does not exist, yet the report is the equations' one.
TEST(SyntaxReport, LineThreeStopsBeforeTheConditionsFile) {
  TempDir dir;
  dir.Write("syn.rhs", problems::kSyntaxLine3Equations);
  PtySession s(term::OptionsIn(dir, {MIVO_EXE, "syn.rhs", "missing.ivp"}));
  ExpectWaitingAtPrompt(s);
  const char* message = "Синтаксическая ошибка в файле .RHS!";
  EXPECT_EQ(s.Row(1), message) << "no leading line break";
  EXPECT_EQ(s.Row(2), expected::kPrompt);
  EXPECT_TRUE(RowColoured(s, 1, 1, expected::Characters(message), kDefaultColour));
  EXPECT_TRUE(RowColoured(s, 2, 1, 24, AnsiIndexOfPc(12)));
  EXPECT_EQ(s.Bells(), 1);
  s.Type("\r");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 13);
  EXPECT_FALSE(dir.Exists("synmiss.txt"));
}

// The conditions file is missing: the input-error report in colour 7.
TEST(InputErrorReport, MissingConditionsFileIsStatus3InColour7) {
  TempDir dir;
  dir.Write("osc.rhs", problems::kOscEquations);
  PtySession s(term::OptionsIn(dir, {MIPA_EXE, "osc.rhs", "missing.ivp"}));
  ExpectWaitingAtPrompt(s);
  const char* message = "Синтаксическая ошибка в файле .IVP!";
  EXPECT_EQ(s.Row(1), "");
  EXPECT_EQ(s.Row(2), message);
  EXPECT_TRUE(RowColoured(s, 2, 1, expected::Characters(message), AnsiIndexOfPc(7)));
  EXPECT_EQ(s.Row(3), expected::kPrompt);
  EXPECT_TRUE(RowColoured(s, 3, 1, 24, AnsiIndexOfPc(12)));
  EXPECT_EQ(s.Bells(), 1);
  s.Type("y");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 3);
}

// 1/(x-1) reaches x = 1 in the second step: the report ends the progress
// line and is written in light green; the progress number stays as it was.
TEST(GuardReport, DivisionByZeroMidRun) {
  TempDir dir;
  dir.Write("div.rhs", problems::kDivisionEquations);
  dir.Write("div.ivp", problems::kDivisionConditions);
  PtySession s(term::OptionsIn(dir, {MIVO_EXE, "div.rhs", "div.ivp"}));
  ExpectWaitingAtPrompt(s);
  // Four steps: the note line first, then the progress line.
  EXPECT_EQ(s.Row(1), "В данной задаче 100 процентов соответствует количеству точек!");
  EXPECT_EQ(s.Row(2), "Задача решена в процентах на   1");
  EXPECT_EQ(s.Row(3), "Деление на ноль!");
  EXPECT_EQ(s.Row(4), "Измените уравнения и/или границы интервала.");
  EXPECT_EQ(s.Row(5), expected::kPrompt);
  EXPECT_TRUE(RowColoured(s, 1, 1, 61, AnsiIndexOfPc(11)));
  EXPECT_TRUE(RowColoured(s, 2, 1, 29, AnsiIndexOfPc(15)));
  EXPECT_TRUE(RowColoured(s, 2, 30, 3, AnsiIndexOfPc(12)));
  EXPECT_TRUE(RowColoured(s, 3, 1, 16, AnsiIndexOfPc(10)));
  EXPECT_TRUE(RowColoured(s, 4, 1, 43, AnsiIndexOfPc(10)));
  EXPECT_TRUE(RowColoured(s, 5, 1, 24, AnsiIndexOfPc(12)));
  EXPECT_EQ(s.CursorRow(), 6);
  EXPECT_EQ(s.Bells(), 1);
  s.Type("n");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 16);
  EXPECT_FALSE(dir.Exists("divdiv.txt"));
}

// A key pressed while Euler-Cauchy corrects its points ends the run at once
// after the point: the message goes on the line below the progress line, in
// colour 7, with no key wait, and nothing is written out.
TEST(UserAbort, KeyDuringIntegration) {
  TempDir dir;
  dir.Write("slow.rhs", problems::kSlowEquations);
  dir.Write("slow.ivp", problems::kSlowConditions);
  PtySession s(term::OptionsIn(dir, {MIPA_EXE, "slow.rhs", "slow.ivp"}));
  ASSERT_TRUE(s.WaitForText("Задача решена в процентах на")) << s.ScreenText();
  s.PumpFor(term::Duration(200));
  ASSERT_FALSE(s.Exited()) << "the problem is meant to take seconds";
  s.Type("a");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_TRUE(s.Exit().Exited);
  EXPECT_EQ(s.Exit().Code, 8);

  const char* message = "Задача прервана по желанию пользователя!";
  EXPECT_EQ(s.Row(1).substr(0, std::string("Задача решена в процентах на ").size()),
            "Задача решена в процентах на ");
  EXPECT_NE(s.Row(1), "Задача решена в процентах на 100");
  EXPECT_EQ(s.Row(2), message);
  EXPECT_TRUE(RowColoured(s, 2, 1, expected::Characters(message), AnsiIndexOfPc(7)));
  EXPECT_EQ(s.ScreenText().find(expected::kPrompt), std::string::npos) << "no key wait";
  EXPECT_EQ(s.Bells(), 1);
  EXPECT_FALSE(dir.Exists("slowslow.txt"));
  EXPECT_FALSE(dir.Exists("slowslow.pcx"));
}

// A key already waiting when Runge-Kutta starts stops it after its first
// step: the number is not rewritten for that step.
TEST(UserAbort, KeyWaitingBeforeTheRunStopsAfterTheFirstStep) {
  TempDir dir;
  dir.Write("long.rhs", problems::LongEquations());
  dir.Write("long.ivp", problems::kLongConditions);
  PtyOptions o = term::OptionsIn(dir, {MIVO_EXE, "long.rhs", "long.ivp"});
  o.TypedBeforeStart = "q";
  o.Env = {};  // the background would be asked
  PtySession s(o);
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 8);
  EXPECT_EQ(s.Row(1), "Задача решена в процентах на   0");
  EXPECT_EQ(s.Row(2), "Задача прервана по желанию пользователя!");
  // The waiting key kept the background query back: unknown, colour 7 is
  // the terminal's own text colour.
  EXPECT_TRUE(RowColoured(s, 2, 1, 40, term::kDefaultColour));
  EXPECT_NE(s.Output().find("\x1b[22;39m\a"), std::string::npos);
  EXPECT_FALSE(dir.Exists("longlong.txt"));
}

// The table file cannot be created: a report after the progress line, a
// key wait without the prompt, status 4, and no plot.
TEST(TableReport, NotCreatableWaitsWithoutPromptThenStatus4) {
  TempDir dir;
  problems::WriteOsc(dir);
  std::filesystem::create_directory(dir.Path() / "oscosc.txt");
  PtySession s(term::OptionsIn(dir, {MIPA_EXE, "osc.rhs", "osc.ivp"}));
  ASSERT_TRUE(s.WaitUntil([&] { return s.Bells() > 0; })) << s.ScreenText();
  s.PumpFor(term::Duration(250));
  EXPECT_FALSE(s.Exited()) << "the report waits for a key";
  EXPECT_EQ(s.Row(1), "Задача решена в процентах на 100");
  EXPECT_NE(s.Row(2), "") << "the report stands below the progress line";
  EXPECT_EQ(s.ScreenText().find(expected::kPrompt), std::string::npos);
  EXPECT_FALSE(s.EverAltScreen());
  s.Type("m");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 4);
  EXPECT_FALSE(s.EverAltScreen());
  EXPECT_FALSE(dir.Exists("oscosc.pcx"));
}

// A fatal fault writes one line and ends the run at once, without a key
// wait; in the middle of the progress line it starts a line of its own.
TEST(FatalFaultReport, OneLineNoWait) {
  struct Case {
    const char* equations;
    const char* conditions;
    int status;
    int row;  // where the fault line lands
  };
  const Case cases[] = {
      {problems::kOscEquations, problems::kBadInitialConditions, 106, 1},
      {problems::kBlowUpEquations, problems::kBlowUpConditions, 205, 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("f.rhs", c.equations);
    dir.Write("f.ivp", c.conditions);
    PtySession s(term::OptionsIn(dir, {MIVO_EXE, "f.rhs", "f.ivp"}));
    ASSERT_TRUE(s.WaitForExit()) << "a fatal fault does not wait for a key";
    EXPECT_TRUE(s.Exit().Exited);
    EXPECT_EQ(s.Exit().Code, c.status);
    std::string line = s.Row(c.row);
    std::string prefix = "Runtime error " + std::to_string(c.status) + " at ";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << s.ScreenText();
    EXPECT_GT(line.size(), prefix.size() + 1) << "the place is named";
    EXPECT_EQ(line.back(), '.');
    if (c.row == 2) {
      EXPECT_EQ(s.Row(1).rfind("Задача решена в процентах на ", 0), 0u);
    }
    EXPECT_EQ(s.Row(c.row + 1), "");
    EXPECT_EQ(s.Bells(), 0);
    EXPECT_FALSE(dir.Exists("ff.txt"));
  }
}

}  // namespace
