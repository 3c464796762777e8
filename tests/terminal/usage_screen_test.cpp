// The usage screen on a 25-row terminal: the pause before line 24, the
// prompt in light red, line 24 over the prompt, the key left for the shell.
#include <gtest/gtest.h>

#include "support/pty_harness.h"
#include "support/expected_texts.h"

namespace {

using term::AnsiIndexOfPc;
using term::PtyOptions;
using term::PtySession;
using term::TempDir;

struct Program {
  const char* name;
  const char* exe;
  std::vector<std::string> (*usage)();
};

// Test names and failure messages show the case by its name.
void PrintTo(const Program& c, std::ostream* os) { *os << c.name; }

const Program kPrograms[] = {
    {"MIVO", MIVO_EXE, expected::UsageMivo},
    {"MIPA", MIPA_EXE, expected::UsageMipa},
};

class UsageScreen : public ::testing::TestWithParam<Program> {};

TEST(UsageTexts, TranscribedWithTheirLengths) {
  std::vector<std::string> mivo = expected::UsageMivo();
  ASSERT_EQ(mivo.size(), 29u);
  for (int i = 0; i < 29; ++i)
    EXPECT_EQ(expected::Characters(mivo[i]), expected::kUsageLengthsMivo[i]) << "line " << i + 1;
  std::vector<std::string> mipa = expected::UsageMipa();
  EXPECT_EQ(expected::Characters(mipa[1]), 28);
  EXPECT_EQ(expected::Characters(mipa[2]), 34);
  EXPECT_EQ(expected::Characters(mipa[6]), 53);
}

TEST_P(UsageScreen, PausesBeforeLine24ThenWritesItOverThePrompt) {
  const Program& p = GetParam();
  const std::vector<std::string> lines = p.usage();
  TempDir dir;
  PtyOptions o;
  o.Argv = {p.exe};
  o.Cwd = dir.Path();
  PtySession s(o);

  ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
  s.PumpFor(term::Duration(300));
  EXPECT_FALSE(s.Exited()) << "the usage screen must wait for a key";

  // Lines 1..23 on rows 1..23, the prompt on row 24, the cursor below it.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(s.Row(row), lines[row - 1]) << "row " << row;
  EXPECT_EQ(s.Row(24), expected::kPrompt);
  EXPECT_EQ(s.Row(25), "");
  EXPECT_EQ(s.CursorRow(), 25);
  EXPECT_EQ(s.CursorCol(), 1);
  for (int col = 1; col <= 24; ++col)
    EXPECT_EQ(s.Cell(24, col).Foreground, AnsiIndexOfPc(12)) << "prompt column " << col;
  EXPECT_EQ(s.Cell(1, 1).Foreground, term::kDefaultColour);
  EXPECT_EQ(s.Cell(23, 1).Foreground, term::kDefaultColour);
  EXPECT_TRUE(s.Scrollback().empty());

  s.Type("x");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_TRUE(s.Exit().Exited);
  EXPECT_EQ(s.Exit().Code, 15);
  EXPECT_EQ(s.Bells(), 0);

  // 29 lines and a final line break on 25 rows: lines 1..5 scrolled off,
  // lines 6..29 fill rows 1..24, the cursor on the empty last row.
  std::vector<std::string> all = s.Scrollback();
  for (const std::string& row : s.Screen()) all.push_back(row);
  ASSERT_EQ(all.size(), 30u);
  for (int i = 0; i < 29; ++i) EXPECT_EQ(all[i], lines[i]) << "line " << i + 1;
  EXPECT_EQ(all[29], "");
  // Line 24 covers the prompt completely (now on row 19 after the scroll).
  EXPECT_EQ(s.Row(19), lines[23]);
  EXPECT_EQ(s.Cell(19, 1).Foreground, term::kDefaultColour);
  EXPECT_EQ(s.CursorRow(), 25);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, UsageScreen, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

// Any number of arguments other than two shows the same screen.
TEST(UsageScreenArguments, NoneOneAndThreeArgumentsAllShowIt) {
  const std::vector<std::vector<std::string>> argumentLists = {
      {}, {"osc.rhs"}, {"a.rhs", "b.ivp", "c"}};
  for (const auto& args : argumentLists) {
    TempDir dir;
    PtyOptions o;
    o.Argv = {MIVO_EXE};
    o.Argv.insert(o.Argv.end(), args.begin(), args.end());
    o.Cwd = dir.Path();
    PtySession s(o);
    ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << args.size() << " arguments";
    EXPECT_EQ(s.Row(1), expected::UsageMivo()[0]);
    s.Type(" ");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.Exit().Code, 15) << args.size() << " arguments";
  }
}

// In the C locale the terminal still gets UTF-8.
TEST(UsageScreenLocale, CLocaleStillWritesUtf8) {
  TempDir dir;
  PtyOptions o;
  o.Argv = {MIPA_EXE};
  o.Cwd = dir.Path();
  o.Lang = "C";
  PtySession s(o);
  ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
  EXPECT_EQ(s.Row(1), expected::UsageMipa()[0]);
  EXPECT_EQ(s.Row(2), expected::UsageMipa()[1]);
  EXPECT_NE(s.Output().find("Назначение"), std::string::npos);
  s.Type("q");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 15);
}

}  // namespace
