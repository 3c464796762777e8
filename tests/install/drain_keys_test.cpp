// make demo drops the keys typed while it was building (scripts/drain-keys)
// before it starts MIVO: without that, the first of them would interrupt the
// integration. The terminal's settings are the same after the drain.
#include <gtest/gtest.h>

#include <memory>

#include "support/problems.h"
#include "support/pty_harness.h"

namespace {

using term::PtyOptions;
using term::PtySession;
using term::TempDir;

// Runs MIVO on the oscillator in a terminal that already holds `typed`
// (a whole line and a partly typed one, as a user types into a busy make),
// through the drain script first when `drain`.
std::unique_ptr<PtySession> Start(const TempDir& dir, bool drain) {
  problems::WriteOsc(dir);
  static const char kScript[] =
      "stty -g > .tty-before\n"
      "[ \"$2\" = drain ] && bash \"$0\"\n"
      "stty -g > .tty-after\n"
      "exec \"$1\" osc.rhs osc.ivp\n";
  PtyOptions o = term::OptionsIn(
      dir, {"/bin/bash", "--noprofile", "--norc", "-c", kScript, SOURCE_DIR "/scripts/drain-keys",
            MIVO_EXE, drain ? "drain" : "keep"});
  o.TypedBeforeStart = "make\nq";
  return std::make_unique<PtySession>(o);
}

TEST(DrainKeys, KeysTypedBeforeTheDemoNoLongerInterruptIt) {
  {
    TempDir dir;
    auto s = Start(dir, false);
    ASSERT_TRUE(s->WaitForExit()) << s->ScreenText();
    EXPECT_EQ(s->Exit().Code, 8) << "without the drain a typed key interrupts the run";
  }
  {
    TempDir dir;
    auto s = Start(dir, true);
    ASSERT_TRUE(term::WaitForPlotKeyWait(*s)) << s->ScreenText();
    s->Type(" ");
    ASSERT_TRUE(s->WaitForExit()) << s->ScreenText();
    EXPECT_EQ(s->Exit().Code, 0);
    EXPECT_TRUE(dir.Exists("oscosc.pcx"));
    const std::string before = term::ReadFileBytes(dir / ".tty-before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(term::ReadFileBytes(dir / ".tty-after"), before);
  }
}

// With standard input not a terminal there is nothing to drain: the script
// ends at once and leaves the input to the next reader.
TEST(DrainKeys, StandardInputNotATerminalIsLeftAlone) {
  TempDir dir;
  dir.Write("input", "keep me\n");
  term::BatchResult r = term::RunBatch(
      {"/bin/bash", "-c", "{ bash \"$0\"; cat; } < input", SOURCE_DIR "/scripts/drain-keys"},
      dir.Path());
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Exit.Code, 0);
  EXPECT_EQ(r.Out, "keep me\n");
}

}  // namespace
