// The terminal queries seen from outside: a reply that comes late (as over a
// slow link) is no key, wherever the run is when it arrives; a multiplexer
// gets no query it cannot pass on.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/expected_texts.h"
#include "support/problems.h"
#include "support/pty_harness.h"

namespace {

using term::PtyOptions;
using term::PtySession;
using term::ShellRecord;
using term::TempDir;

// Slower than both queries wait for their answers.
constexpr term::Duration kLate{800};

PtyOptions Wrapped(const TempDir& dir, const char* exe, const std::vector<std::string>& args) {
  PtyOptions o;
  o.Argv = term::WrappedInShell(exe, args);
  o.Cwd = dir.Path();
  o.Env = {};  // the background is asked too
  return o;
}

// The replies to the background query and to the graphics query both come
// after their queries gave up; they arrive during the plot's wait, which
// goes on until the user's key, and that key is the one the shell reads.
TEST(LateReplies, DoNotEndThePlotsWait) {
  for (const char* exe : {MIVO_EXE, MIPA_EXE}) {
    TempDir dir;
    problems::WriteOsc(dir);
    PtyOptions o = Wrapped(dir, exe, {"osc.rhs", "osc.ivp"});
    o.ReplyDelay = kLate;
    o.Answers = {term::BackgroundAnswer("rgb:ffff/ffff/ffff")};
    PtySession s(o);
    ASSERT_TRUE(term::WaitForPlotKeyWait(s)) << s.ScreenText();
    s.PumpFor(term::Duration(1500));
    ASSERT_FALSE(s.Exited()) << "a late reply ended the wait";
    EXPECT_TRUE(s.AltScreen());
    s.Type("p");
    ASSERT_TRUE(s.WaitForExit());
    ShellRecord r = term::ReadShellRecord(dir);
    EXPECT_EQ(r.Status, "0") << exe;
    EXPECT_EQ(r.Key, "p") << exe;
    EXPECT_EQ(r.SettingsAfter, r.SettingsBefore);
    // The answer came too late to count: the label is the default
    // foreground, in bold, which reads on any background.
    std::string text = s.Output().substr(0, s.Output().find("\x1b[?1049h"));
    EXPECT_NE(text.find("\x1b[1;39m"), std::string::npos);
    EXPECT_EQ(text.find("\x1b[97m"), std::string::npos);
  }
}

// The background reply arrives while Euler-Cauchy integrates: it is not the
// break key; the user's key is, and it stays for the shell.
TEST(LateReplies, DoNotAbortTheIntegration) {
  TempDir dir;
  dir.Write("slow.rhs", problems::kSlowEquations);
  dir.Write("slow.ivp", problems::kSlowConditions);
  PtyOptions o = Wrapped(dir, MIPA_EXE, {"slow.rhs", "slow.ivp"});
  // Just over the background query's wait: the reply comes early in the
  // integration, which takes more than half a second.
  o.ReplyDelay = term::Duration(260);
  PtySession s(o);
  ASSERT_TRUE(s.WaitForText("Задача решена в процентах на")) << s.ScreenText();
  s.PumpFor(term::Duration(150));
  ASSERT_FALSE(s.Exited()) << "a late reply stopped the run:\n" << s.ScreenText();
  s.Type("a");
  ASSERT_TRUE(s.WaitForExit());
  ShellRecord r = term::ReadShellRecord(dir);
  EXPECT_EQ(r.Status, "8");
  EXPECT_EQ(r.Key, "a");
}

// Behind tmux (told by TMUX, by TERM or by the terminal type it reports)
// the kitty query is not sent: tmux would show it as the pane's title.
TEST(Multiplexer, NoKittyQuery) {
  struct Case {
    const char* name;
    std::string term;
    std::vector<std::string> env;
    std::vector<PtyOptions::Answer> answers;
    bool kittyAsked;
  };
  const Case cases[] = {
      {"Plain", "xterm-256color", {}, {}, true},
      {"TmuxVariable", "xterm-256color", {"TMUX=/tmp/tmux-0/default,1,0"}, {}, false},
      {"TmuxTerm", "tmux-256color", {}, {}, false},
      {"ScreenTerm", "screen", {}, {}, false},
      {"TmuxAnswer", "xterm-256color", {}, {{"\x1b[>c", "\x1b[>84;0;0c"}}, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    problems::WriteOsc(dir);
    PtyOptions o = term::OptionsIn(dir, {MIVO_EXE, "osc.rhs", "osc.ivp"});
    o.Term = c.term;
    o.Env = c.env;
    o.Answers = c.answers;
    PtySession s(o);
    ASSERT_TRUE(term::WaitForPlotKeyWait(s)) << c.name << "\n" << s.ScreenText();
    std::size_t on = s.Output().rfind("\x1b[?1049h");
    EXPECT_EQ(s.Output().find("\x1b_G", on) != std::string::npos, c.kittyAsked) << c.name;
    EXPECT_NE(s.Output().find("\x1b[c", on), std::string::npos) << c.name;
    s.Type("g");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.Exit().Code, 0) << c.name;
  }
}

// The width and height in the raster attributes of the last sixel image
// (DCS q " 1 ; 1 ; W ; H), zeros when there is none.
std::pair<int, int> LastSixelSize(const std::string& out) {
  std::size_t at = out.rfind("\x1bPq\"1;1;");
  if (at == std::string::npos) return {0, 0};
  int w = 0, h = 0;
  std::sscanf(out.c_str() + at + 8, "%d;%d", &w, &h);
  return {w, h};
}

// A sixel terminal in a big window (160x50 cells of 16x32 pixels) is asked
// its sixel limit (XTSMGRAPHICS) and the image stays within it: without an
// answer within 1000 pixels each side (xterm's default, which drops larger
// ones), scaled up where the answer allows it; behind tmux it is not asked.
TEST(SixelLimit, TheImageStaysWithinWhatTheTerminalTakes) {
  struct Case {
    const char* name;
    std::string answer;  // to both geometry queries; empty: silence
    std::vector<std::string> env;
    bool asked;
    int width, height;
  };
  const Case cases[] = {
      {"NoAnswer", "", {}, true, 640, 480},
      {"Limit1000", "\x1b[?2;0;1000;1000S", {}, true, 640, 480},
      {"Limit2000", "\x1b[?2;0;2000;2000S", {}, true, 1920, 1440},
      {"Failure", "\x1b[?2;3;0S", {}, true, 640, 480},
      {"BehindTmux", "\x1b[?2;0;2000;2000S", {"TMUX=/tmp/tmux-0/default,1,0"}, false, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    problems::WriteOsc(dir);
    PtyOptions o = term::OptionsIn(dir, {MIVO_EXE, "osc.rhs", "osc.ivp"});
    o.Cols = 160;
    o.Rows = 50;
    o.PixelWidth = 2560;
    o.PixelHeight = 1600;
    o.Env = c.env;
    o.Answers.push_back({"\x1b[c", "\x1b[?62;4c"});  // a sixel terminal
    o.Answers.push_back({"\x1b[?2;1S", c.answer});
    o.Answers.push_back({"\x1b[?2;4S", c.answer});
    PtySession s(o);
    ASSERT_TRUE(term::WaitForPlotKeyWait(s)) << s.ScreenText();
    const std::string& out = s.Output();
    std::size_t on = out.rfind("\x1b[?1049h");
    ASSERT_NE(on, std::string::npos);
    std::size_t asked = out.find("\x1b[?2;4S", on);
    EXPECT_EQ(asked != std::string::npos, c.asked);
    if (c.asked) {
      EXPECT_NE(out.find("\x1b[?2;1S", on), std::string::npos);
      EXPECT_LT(asked, out.find("\x1bPq", on)) << "asked before the image";
    }
    auto [w, h] = LastSixelSize(out);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    s.Type("g");
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.Exit().Code, 0);
  }
}

}  // namespace
