// The user's key in whole MIPA runs on a terminal: it stops the run within
// a fraction of a second wherever the work is, in the prediction pass over
// the whole grid or in a correction that needs all its iterations, with the
// abort report of every user abort.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/pty_harness.h"

namespace {

using term::PtySession;
using term::TempDir;

// A power of a base near -1 to 65535 takes 65,534 products: a formula with a
// few of them takes about a millisecond. The base depends on x and on y_k, so
// the power is computed anew at every evaluation (a term that cannot change
// is computed once for the run), and its product with 0 adds nothing.
std::string Slow(int k) {
  const std::string y = std::string("y").append(std::to_string(k));
  return std::string("0*((((x-").append(y).append(")-1)-x+").append(y).append(")^65535)");
}

struct SlowRun {
  const char* name;
  std::string equations;
  std::string conditions;
};

TEST(AbortLatency, KeyStopsMipaAtOnceInEitherPass) {
  std::string eleven;
  for (int k = 1; k <= 11; ++k)
    eleven.append("y").append(std::to_string(k)).append("+").append(Slow(k)).append("\r\n");
  const SlowRun runs[] = {
      // Eleven slow equations on the largest grid: seconds of prediction.
      {"prediction pass", eleven, "744 0 1 4 0 50 40 1 1 1 1 1 1 1 1 1 1 1\r\n"},
      // h * lambda / 2 = -1: the first correction never settles, and each
      // of its 10,000 iterations is slow.
      {"correction", std::string("-16*y1+").append(Slow(1)).append("\r\n"),
       "58 0 7.125 4 0 50 40 1\r\n"},
  };
  for (const SlowRun& run : runs) {
    SCOPED_TRACE(run.name);
    TempDir dir;
    dir.Write("slow.rhs", run.equations);
    dir.Write("slow.ivp", run.conditions);
    PtySession s(term::OptionsIn(dir, {MIPA_EXE, "slow.rhs", "slow.ivp"}));
    ASSERT_TRUE(s.WaitForText("Задача решена в процентах на")) << s.ScreenText();
    s.PumpFor(term::Duration(300));
    ASSERT_FALSE(s.Exited()) << "the problem is meant to take seconds";
    const auto typed = std::chrono::steady_clock::now();
    s.Type("a");
    ASSERT_TRUE(s.WaitForExit(term::Duration(20000)));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count();
    EXPECT_LT(seconds, 0.5) << "from the key to the end of the run";
    EXPECT_TRUE(s.Exit().Exited);
    EXPECT_EQ(s.Exit().Code, 8);
    // The progress line (after the note line of a grid under 101 points)
    // still at 0, the abort message below it.
    const int row = s.Row(1) == "Задача решена в процентах на   0" ? 1 : 2;
    EXPECT_EQ(s.Row(row), "Задача решена в процентах на   0");
    EXPECT_EQ(s.Row(row + 1), "Задача прервана по желанию пользователя!");
    EXPECT_FALSE(dir.Exists("slowslow.txt"));
  }
}

}  // namespace
