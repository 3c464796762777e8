// The keyboard seen from outside: a key waiting before a wait ends it at
// once, Ctrl-C is a key like any other, no key is ever taken from the
// terminal, and the terminal settings come back on every way out.
#include <signal.h>
#include <termios.h>

#include <functional>
#include <gtest/gtest.h>

#include "support/pty_harness.h"
#include "support/expected_texts.h"
#include "support/problems.h"

namespace {

using term::PtyOptions;
using term::PtySession;
using term::ShellRecord;
using term::TempDir;

// The local-mode flags of a `stty -g` record (its fourth field, in hex).
tcflag_t LocalFlags(const std::string& record) {
  std::size_t a = 0;
  for (int field = 0; field < 3; ++field) {
    a = record.find(':', a);
    if (a == std::string::npos) return 0;
    ++a;
  }
  return static_cast<tcflag_t>(std::stoul(record.substr(a, record.find(':', a) - a), nullptr, 16));
}

PtyOptions Wrapped(const TempDir& dir, const char* exe, const std::vector<std::string>& args) {
  PtyOptions o;
  o.Argv = term::WrappedInShell(exe, args);
  o.Cwd = dir.Path();
  return o;
}

// The run has ended and the shell has recorded what came after it.
ShellRecord Finish(PtySession& s, const TempDir& dir) {
  EXPECT_TRUE(s.WaitForExit()) << s.ScreenText();
  ShellRecord r = term::ReadShellRecord(dir);
  EXPECT_TRUE(r.Complete) << "the shell did not get to record the run";
  return r;
}

void ExpectSettingsRestored(const ShellRecord& r, bool echoWasOn = true) {
  ASSERT_FALSE(r.SettingsBefore.empty());
  EXPECT_EQ(r.SettingsAfter, r.SettingsBefore);
  tcflag_t local = LocalFlags(r.SettingsAfter);
  EXPECT_TRUE(local & ICANON);
  EXPECT_TRUE(local & ISIG);
  if (echoWasOn) {
    EXPECT_TRUE(local & ECHO);
  }
}

// Typed before the program starts: the usage screen never stops, and the
// key is still there for the shell afterwards.
TEST(KeyWaiting, KeyTypedBeforeThePauseEndsItAtOnceAndStaysForTheShell) {
  TempDir dir;
  PtyOptions o = Wrapped(dir, MIVO_EXE, {});
  o.TypedBeforeStart = "k";
  PtySession s(o);
  ShellRecord r = Finish(s, dir);
  EXPECT_EQ(r.Status, "15");
  EXPECT_EQ(r.Key, "k");
  ExpectSettingsRestored(r, /*echoWasOn=*/false);
  std::vector<std::string> all = s.Scrollback();
  for (const std::string& row : s.Screen()) all.push_back(row);
  std::vector<std::string> lines = expected::UsageMivo();
  ASSERT_GE(all.size(), 29u);
  for (int i = 0; i < 29; ++i) EXPECT_EQ(all[i], lines[i]) << "line " << i + 1;
}

// The same for a report: a second wait never comes, the key is not read.
TEST(KeyWaiting, KeyTypedBeforeAnExtensionReportEndsItsWait) {
  TempDir dir;
  PtyOptions o = Wrapped(dir, MIPA_EXE, {"x.Rhs", "y.ivp"});
  o.TypedBeforeStart = "7";
  PtySession s(o);
  ShellRecord r = Finish(s, dir);
  EXPECT_EQ(r.Status, "10");
  EXPECT_EQ(r.Key, "7");
  EXPECT_NE(s.ScreenText().find(expected::kPrompt), std::string::npos);
}

// Ctrl-C at a wait is a key: the program ends with its own status, not by
// the signal, and the shell receives the character itself.
TEST(KeyWaiting, CtrlCIsAKeyNotABreak) {
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    const char* status;
  };
  const Case cases[] = {
      {MIVO_EXE, {}, "15"},
      {MIPA_EXE, {"eq.Rhs", "x.ivp"}, "10"},
      {MIVO_EXE, {"a.rhs", "b.txt"}, "2"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PtySession s(Wrapped(dir, c.exe, c.args));
    ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
    s.Type("\x03");
    ShellRecord r = Finish(s, dir);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.Key, "\x03");
    ExpectSettingsRestored(r);
  }
}

// Every way out restores the terminal exactly.
struct ExitCase {
  const char* name;
  const char* exe;
  std::function<void(const TempDir&)> files;
  std::vector<std::string> args;
  std::string typedBeforeStart;
  std::function<void(PtySession&)> act;  // what the user does during the run
  const char* status;
  const char* key;  // what the shell reads afterwards
};

// Test names and failure messages show the case by its name.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

void TypeAtPrompt(PtySession& s) {
  ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
  s.Type("p");
}

// The plot is on the alternate screen and the program waits for its key.
void TypeAtPlot(PtySession& s) {
  ASSERT_TRUE(term::WaitForPlotKeyWait(s)) << s.ScreenText();
  s.Type("p");
}

const ExitCase kExitCases[] = {
    {"NormalEnd", MIVO_EXE, problems::WriteOsc, {"osc.rhs", "osc.ivp"}, "", TypeAtPlot, "0", "p"},
    {"UsageScreen", MIPA_EXE, [](const TempDir&) {}, {"1", "2", "3"}, "", TypeAtPrompt, "15", "p"},
    {"ExtensionReport", MIVO_EXE, [](const TempDir&) {}, {"e.RHs", "c.ivp"}, "", TypeAtPrompt,
     "10", "p"},
    {"UserAbort", MIVO_EXE,
     [](const TempDir& d) {
       d.Write("long.rhs", problems::LongEquations());
       d.Write("long.ivp", problems::kLongConditions);
     },
     {"long.rhs", "long.ivp"}, "a", [](PtySession&) {}, "8", "a"},
    {"FatalFault", MIVO_EXE,
     [](const TempDir& d) {
       d.Write("osc.rhs", problems::kOscEquations);
       d.Write("osc.ivp", problems::kBadInitialConditions);
     },
     {"osc.rhs", "osc.ivp"}, "", [](PtySession&) {}, "106", ""},
    {"TerminatedWhileWaiting", MIVO_EXE, [](const TempDir&) {}, {}, "",
     [](PtySession& s) {
       ASSERT_TRUE(s.WaitForText(expected::kPrompt));
       ASSERT_TRUE(s.SendSignal(SIGTERM, /*grandchild=*/true));
     },
     "143", ""},
    {"HungUpWhileWaiting", MIPA_EXE, [](const TempDir&) {}, {"e.rhs", "c.Ivp"}, "",
     [](PtySession& s) {
       ASSERT_TRUE(s.WaitForText(expected::kPrompt));
       ASSERT_TRUE(s.SendSignal(SIGHUP, /*grandchild=*/true));
     },
     "129", ""},
    {"OutputFailure", MIVO_EXE,
     [](const TempDir& d) {
       problems::WriteOsc(d);
       std::filesystem::create_directory(d.Path() / "oscosc.pcx");
     },
     {"osc.rhs", "osc.ivp"}, "", TypeAtPlot, "5", "p"},
};

class TerminalRestored : public ::testing::TestWithParam<ExitCase> {};

TEST_P(TerminalRestored, AfterEveryWayOut) {
  const ExitCase& c = GetParam();
  TempDir dir;
  c.files(dir);
  PtyOptions o = Wrapped(dir, c.exe, c.args);
  o.TypedBeforeStart = c.typedBeforeStart;
  PtySession s(o);
  c.act(s);
  ShellRecord r = Finish(s, dir);
  EXPECT_EQ(r.Status, c.status) << s.ScreenText();
  EXPECT_EQ(r.Key, c.key);
  ExpectSettingsRestored(r, c.typedBeforeStart.empty());
}

INSTANTIATE_TEST_SUITE_P(Exits, TerminalRestored, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
