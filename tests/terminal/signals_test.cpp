// Signals from outside: every one that ends the run restores the terminal,
// leaves the graphics screen and ends the line; one ignored at start stays
// ignored; a stop and a continue put the terminal back and take it again.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/expected_texts.h"
#include "support/problems.h"
#include "support/pty_harness.h"

namespace {

using term::PtyOptions;
using term::PtySession;
using term::ShellRecord;
using term::TempDir;

PtyOptions Wrapped(const TempDir& dir, const char* exe, const std::vector<std::string>& args,
                   const std::string& prelude = "") {
  PtyOptions o;
  o.Argv = term::WrappedInShell(exe, args, prelude);
  o.Cwd = dir.Path();
  return o;
}

struct SignalCase {
  const char* name;
  int sig;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

const SignalCase kEnding[] = {
    {"Term", SIGTERM}, {"Hup", SIGHUP},   {"Int", SIGINT},     {"Quit", SIGQUIT},
    {"Xcpu", SIGXCPU}, {"Usr1", SIGUSR1}, {"Usr2", SIGUSR2},   {"Alrm", SIGALRM},
    {"Vtalrm", SIGVTALRM}, {"Prof", SIGPROF}};

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

// On the plot: the shell gets its terminal back as it was, the text screen
// with the cursor, and a prompt on a line of its own.
TEST_P(EndingSignal, OnThePlotRestoresEverything) {
  const SignalCase& c = GetParam();
  TempDir dir;
  problems::WriteOsc(dir);
  PtySession s(Wrapped(dir, MIVO_EXE, {"osc.rhs", "osc.ivp"}));
  ASSERT_TRUE(term::WaitForPlotKeyWait(s)) << s.ScreenText();
  std::vector<std::string> before = s.PrimaryBeforeAlt();
  ASSERT_TRUE(s.SendSignal(c.sig, /*grandchild=*/true));
  ASSERT_TRUE(s.WaitForExit()) << s.ScreenText();
  ShellRecord r = term::ReadShellRecord(dir);
  ASSERT_TRUE(r.Complete);
  EXPECT_EQ(r.Status, std::to_string(128 + c.sig));
  EXPECT_EQ(r.SettingsAfter, r.SettingsBefore);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  // The progress line ended: what the shell writes next starts a line.
  EXPECT_EQ(s.Row(1), before[0]);
  EXPECT_GE(s.CursorRow(), 2);
  EXPECT_EQ(s.CursorCol(), 1);
  EXPECT_FALSE(dir.Exists("oscosc.pcx"));
}

// At a report's prompt (the text screen, raw keyboard).
TEST_P(EndingSignal, AtThePromptRestoresTheTerminal) {
  const SignalCase& c = GetParam();
  TempDir dir;
  PtySession s(Wrapped(dir, MIPA_EXE, {"e.rhs", "c.Ivp"}));
  ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
  ASSERT_TRUE(s.SendSignal(c.sig, /*grandchild=*/true));
  ASSERT_TRUE(s.WaitForExit());
  ShellRecord r = term::ReadShellRecord(dir);
  EXPECT_EQ(r.Status, std::to_string(128 + c.sig));
  EXPECT_EQ(r.SettingsAfter, r.SettingsBefore);
}

// Started with the signal ignored (nohup, trap ''): the signal changes
// nothing, the run goes on to its key.
TEST_P(EndingSignal, IgnoredAtStartStaysIgnored) {
  const SignalCase& c = GetParam();
  TempDir dir;
  PtySession s(Wrapped(dir, MIVO_EXE, {}, "trap '' " + std::to_string(c.sig)));
  ASSERT_TRUE(s.WaitForText(expected::kPrompt)) << s.ScreenText();
  ASSERT_TRUE(s.SendSignal(c.sig, /*grandchild=*/true));
  s.PumpFor(term::Duration(300));
  ASSERT_FALSE(s.Exited()) << "an ignored signal ended the run";
  s.Type("x");
  ASSERT_TRUE(s.WaitForExit());
  ShellRecord r = term::ReadShellRecord(dir);
  EXPECT_EQ(r.Status, "15");
  EXPECT_EQ(r.Key, "x");
  EXPECT_EQ(r.SettingsAfter, r.SettingsBefore);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(kEnding),
                         [](const auto& info) { return std::string(info.param.name); });

// Stopped from outside on the plot and continued with `fg`, in a shell with
// job control that puts its own terminal modes back meanwhile, as an
// interactive shell does: while stopped the terminal is as it was before the
// run and the text screen is shown; after `fg` the plot is back and a key
// ends its wait unechoed, left for the shell.
TEST(StopAndContinue, OnThePlot) {
  static const char kScript[] =
      "set -m\n"
      "stty -g > .tty-before\n"
      "\"$0\" \"$@\"\n"
      "st=$?\n"
      "stty -g > .tty-stopped\n"
      "printf '%s' \"$st\" > .stopped-now && mv .stopped-now .stopped\n"
      "stty \"$(cat .tty-before)\"\n"
      "while [ ! -e .go ]; do sleep 0.02; done\n"
      "fg > /dev/null\n"
      "st=$?\n"
      "stty -g > .tty-after\n"
      "printf '%s' \"$st\" > .status\n"
      "k=\n"
      "IFS= read -r -s -n1 -t 2 k\n"
      "printf '%s' \"$k\" > .key\n"
      "exit $st\n";
  TempDir dir;
  problems::WriteOsc(dir);
  PtyOptions o;
  o.Argv = {"/bin/bash", "--noprofile", "--norc", "-c", kScript, MIVO_EXE, "osc.rhs", "osc.ivp"};
  o.Cwd = dir.Path();
  PtySession s(o);
  ASSERT_TRUE(term::WaitForPlotKeyWait(s)) << s.ScreenText();
  ASSERT_TRUE(s.SendSignal(SIGTSTP, /*grandchild=*/true));
  ASSERT_TRUE(s.WaitUntil([&] { return dir.Exists(".stopped") && !s.AltScreen(); }))
      << "not stopped, or the plot stayed on: " << s.ScreenText();
  EXPECT_EQ(term::ReadFileBytes(dir / ".stopped"), std::to_string(128 + SIGTSTP));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(term::ReadFileBytes(dir / ".tty-stopped"), term::ReadFileBytes(dir / ".tty-before"));
  dir.Write(".go", "");
  // Continued: the graphics screen comes back with the picture on it.
  ASSERT_TRUE(s.WaitUntil([&] { return s.AltScreen(); })) << s.ScreenText();
  s.Settle(term::Duration(300));
  std::size_t back = s.Output().rfind("\x1b[?1049h");
  EXPECT_GT(s.Output().size() - back, 1000u) << "the plot is shown again";
  EXPECT_FALSE(s.CursorVisible());
  std::size_t typed = s.Output().size();
  s.Type("p");
  ASSERT_TRUE(s.WaitForExit()) << "the key did not end the wait";
  EXPECT_EQ(term::ReadFileBytes(dir / ".status"), "0");
  EXPECT_EQ(term::ReadFileBytes(dir / ".key"), "p");
  EXPECT_EQ(term::ReadFileBytes(dir / ".tty-after"), term::ReadFileBytes(dir / ".tty-before"));
  std::string after = s.Output().substr(typed);
  EXPECT_EQ(after.substr(0, after.find("\x1b[?1049l")).find('p'), std::string::npos) << "echoed";
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(dir.Exists("oscosc.pcx"));
}

// A process that has died and waits to be reaped.
bool IsZombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t paren = text.rfind(')');
  return paren == std::string::npos || (paren + 2 < text.size() && text[paren + 2] == 'Z');
}

// The process is blocked in write(2) (its system call number on x86-64 and
// on the generic table of arm64).
bool InWrite(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  syscall >> number;
#if defined(__aarch64__)
  return number == "64";
#else
  return number == "1";
#endif
}

pid_t ChildOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

// The terminal stops reading in the middle of a kitty frame (a stalled link):
// the program is blocked in its write when the signal comes. It still dies of
// the signal within a second, with the terminal's settings back, while
// nothing is read from the terminal.
TEST(StalledTerminal, AnEndingSignalStillEndsTheRun) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    TempDir dir;
    problems::WriteOsc(dir);
    PtyOptions o = Wrapped(dir, MIVO_EXE, {"osc.rhs", "osc.ivp"});
    o.Answers = {{"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\", "\x1b_Gi=31;OK\x1b\\"}};
    PtySession s(o);
    ASSERT_TRUE(s.WaitUntil([&] {
      std::size_t on = s.Output().rfind("\x1b[?1049h");
      return on != std::string::npos && s.Output().find("\x1b_Ga=", on) != std::string::npos;
    })) << s.ScreenText();
    pid_t program = ChildOf(s.Pid());
    ASSERT_GT(program, 0);
    // No more reading: the frame fills the terminal's buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(InWrite(program)) << "the frame was written whole before the signal";
    ASSERT_EQ(::kill(program, sig), 0);
    auto start = std::chrono::steady_clock::now();
    while (!IsZombie(program) && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(IsZombie(program)) << sig << ": blocked in its way out";
    EXPECT_LT(took, std::chrono::seconds(1)) << sig;
    ASSERT_TRUE(s.WaitForExit());
    ShellRecord r = term::ReadShellRecord(dir);
    EXPECT_EQ(r.Status, std::to_string(128 + sig));
    EXPECT_EQ(r.SettingsAfter, r.SettingsBefore) << sig;
  }
}

// Stopped from outside during the integration and put in the background
// (`bg`): the run goes on only up to its next touch of the screen and stops
// there (SIGTTOU) while the shell owns the terminal; the shell's Enter is the
// shell's, never the run's key. After `fg` the plot comes, a key ends its
// wait, and the terminal is as it was.
TEST(StopAndContinue, InTheBackgroundTheRunStopsBeforeTheScreen) {
  static const char kScript[] =
      "set -m\n"
      "stty -g > .tty-before\n"
      "\"$0\" \"$@\"\n"
      "st=$?\n"
      "printf '%s' \"$st\" > .stopped-now && mv .stopped-now .stopped\n"
      "stty \"$(cat .tty-before)\"\n"
      "bg > /dev/null\n"
      "IFS= read -r line\n"
      "printf x > .read\n"
      "fg > /dev/null\n"
      "st=$?\n"
      "stty -g > .tty-after\n"
      "printf '%s' \"$st\" > .status\n"
      "exit $st\n";
  TempDir dir;
  dir.Write("slow.rhs", problems::kSlowEquations);
  dir.Write("slow.ivp", problems::kSlowConditions);
  PtyOptions o;
  o.Argv = {"/bin/bash", "--noprofile", "--norc", "-c", kScript, MIPA_EXE, "slow.rhs", "slow.ivp"};
  o.Cwd = dir.Path();
  PtySession s(o);
  ASSERT_TRUE(s.WaitForText("Задача решена в процентах на")) << s.ScreenText();
  ASSERT_TRUE(s.SendSignal(SIGTSTP, /*grandchild=*/true));
  ASSERT_TRUE(s.WaitUntil([&] { return dir.Exists(".stopped"); })) << s.ScreenText();
  EXPECT_EQ(term::ReadFileBytes(dir / ".stopped"), std::to_string(128 + SIGTSTP));
  // Longer than the rest of the integration takes.
  s.PumpFor(term::Duration(1500));
  EXPECT_FALSE(s.EverAltScreen()) << "the plot was shown from the background";
  s.Type("\r");
  ASSERT_TRUE(s.WaitUntil([&] { return dir.Exists(".read"); })) << "the shell did not get its Enter";
  ASSERT_TRUE(term::WaitForPlotKeyWait(s)) << s.ScreenText();
  s.Type("p");
  ASSERT_TRUE(s.WaitForExit()) << "the key did not end the wait";
  EXPECT_EQ(term::ReadFileBytes(dir / ".status"), "0");
  EXPECT_EQ(term::ReadFileBytes(dir / ".tty-after"), term::ReadFileBytes(dir / ".tty-before"));
  EXPECT_FALSE(s.AltScreen());
}

}  // namespace
