// Whole runs with little memory (the shell's `ulimit -v`): whatever runs
// out, the run ends with fatal fault 203 and its line, the terminal gets its
// settings back, and no temporary output file stays; a condition token of
// any length takes no more memory than a short one.
//
// The sanitizers reserve far more address space than any such limit allows,
// so these tests are skipped in a sanitizer build.
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/problems.h"
#include "support/pty_harness.h"

#if defined(__SANITIZE_ADDRESS__)
#define ODE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ODE_SANITIZED 1
#endif
#endif

namespace {

using term::BatchResult;
using term::RunBatch;
using term::TempDir;

bool Sanitized() {
#ifdef ODE_SANITIZED
  return true;
#else
  return false;
#endif
}

// How one run under a limit ended.
enum class Outcome {
  NotLoaded,  // before main: the dynamic loader could not map the libraries,
              // or a library's start-up (GLib's) could not allocate
  Completed,  // status 0
  Fault203,   // status 203 with its one line, last on standard output
  Other,      // anything else: a signal, an abort, another status
};

struct LimitedRun {
  Outcome Result;
  BatchResult Run;
  std::vector<std::string> Names;  // the folder's names afterwards
};

// Runs `exe` on osc.rhs / `conditions` in `dir` with `kib` KiB of address
// space.
LimitedRun RunLimited(const TempDir& dir, const char* exe, long kib,
                      const char* conditions = "osc.ivp") {
  const std::string command = "ulimit -v " + std::to_string(kib) + "; exec " + exe +
                              " osc.rhs " + conditions;
  LimitedRun r{Outcome::Other, RunBatch({"/bin/sh", "-c", command}, dir.Path()), {}};
  const BatchResult& b = r.Run;
  std::vector<std::string> lines = term::SplitLines(b.Out);
  // The loader or the shell's exec failing before the program starts.
  if (b.Out.empty() && (b.Err.find("error while loading shared libraries") != std::string::npos ||
                        b.Err.rfind("GLib", 0) == 0 ||
                        (b.Exit.Exited && b.Exit.Code == 127)))  // the loader's own failures
    r.Result = Outcome::NotLoaded;
  else if (b.Exit.Exited && b.Exit.Code == 0 && b.Err.empty())
    r.Result = Outcome::Completed;
  else if (b.Exit.Exited && b.Exit.Code == 203 && b.Err.empty() && !lines.empty() &&
           lines.back().rfind("Runtime error 203 at ", 0) == 0 && lines.back().back() == '.' &&
           b.Out.back() == '\n')
    r.Result = Outcome::Fault203;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    r.Names.push_back(entry.path().filename().string());
  return r;
}

std::string Describe(const LimitedRun& r, long kib) {
  return std::to_string(kib) + " KiB: status " + std::to_string(r.Run.Exit.Code) + ", signal " +
         std::to_string(r.Run.Exit.Signal) + ", out [" + r.Run.Out + "], err [" + r.Run.Err + "]";
}

// The smallest limit (to `step`) under which the oscillator runs to its end.
long SmallestCompletingLimit(const char* exe, long step) {
  TempDir dir;
  problems::WriteOsc(dir);
  long low = 1024, high = 1024;
  while (RunLimited(dir, exe, high).Result != Outcome::Completed) {
    low = high;
    high *= 2;
    if (high > (1L << 22)) return -1;  // 4 GiB: something else is wrong
  }
  while (high - low > step) {
    long mid = (low + high) / 2;
    (RunLimited(dir, exe, mid).Result == Outcome::Completed ? high : low) = mid;
  }
  return high;
}

// Every limit between "cannot even start" and "runs to its end", in small
// steps: each run that gets going ends either normally or as fault 203 with
// its line (never an abort), and leaves only the inputs and complete outputs.
TEST(BatchMemory, EveryShortageIsFault203) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizers need more address space than any limit here";
  for (const char* exe : {MIVO_EXE, MIPA_EXE}) {
    SCOPED_TRACE(exe);
    const long enough = SmallestCompletingLimit(exe, 16);
    ASSERT_GT(enough, 0);
    std::map<Outcome, int> seen;
    for (long kib = enough - 1600; kib <= enough + 64; kib += 16) {
      TempDir dir;
      problems::WriteOsc(dir);
      LimitedRun r = RunLimited(dir, exe, kib);
      ++seen[r.Result];
      EXPECT_NE(r.Result, Outcome::Other) << Describe(r, kib);
      for (const std::string& name : r.Names)
        EXPECT_NE(name[0], '.') << "a temporary file stays: " << name << " at " << kib << " KiB";
    }
    EXPECT_GT(seen[Outcome::Fault203], 0) << "no limit ran out of memory inside the run";
    EXPECT_GT(seen[Outcome::Completed], 0);
  }
}

// A condition token of many megabytes, with a limit that leaves a few
// megabytes beyond what a run needs: as T (far out of range) it is
// malformed at once, status 10; as an initial value with leading zeros it is
// a valid 1 and the run goes on.
TEST(BatchMemory, LongTokensTakeNoMemory) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizers need more address space than any limit here";
  const long enough = SmallestCompletingLimit(MIVO_EXE, 64);
  ASSERT_GT(enough, 0);
  const long limit = enough + 4096;
  const std::size_t size = 24u << 20;  // 24 MiB, far beyond the 4 MiB to spare
  TempDir dir;
  dir.Write("osc.rhs", problems::kOscEquations);
  dir.Write("big.ivp", std::string(size, '7'));
  dir.Write("long.ivp", "101 0 6.28 4 0 50 40 " + std::string(size, '0') + "1 0\r\n");

  LimitedRun big = RunLimited(dir, MIVO_EXE, limit, "big.ivp");
  EXPECT_EQ(big.Run.Exit.Code, 10) << Describe(big, limit);
  EXPECT_EQ(big.Run.Out, "\nСинтаксическая ошибка в файле .IVP!\nНажмите любую клавишу...\n");
  EXPECT_LT(big.Run.Seconds, 1.0);

  LimitedRun valid = RunLimited(dir, MIVO_EXE, limit, "long.ivp");
  ASSERT_EQ(valid.Result, Outcome::Completed) << Describe(valid, limit);
  std::vector<std::string> lines =
      term::SplitLines(term::ReadFileBytes(dir / "osclong.txt"), /*crlf=*/true);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(lines[5], "   0.0000     1.0000     0.0000  ");
}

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

// On a terminal: a run that runs out of memory (here, found by trying limits
// just below what a run needs) ends as fault 203 with the terminal's
// settings restored: line editing and echo back on.
TEST(TerminalMemory, Fault203RestoresTheTerminal) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizers need more address space than any limit here";
  const long enough = SmallestCompletingLimit(MIVO_EXE, 64);
  ASSERT_GT(enough, 0);
  bool faulted = false;
  // An interactive run needs a little more than a batch run: from the batch
  // run's limit down, the first run that gets going runs out inside it.
  for (long kib = enough; kib > enough - 2048 && !faulted; kib -= 128) {
    TempDir dir;
    problems::WriteOsc(dir);
    const std::string command =
        "ulimit -v " + std::to_string(kib) + "; exec " + MIVO_EXE + " osc.rhs osc.ivp";
    term::PtyOptions o;
    o.Argv = term::WrappedInShell("/bin/sh", {"-c", command});
    o.Cwd = dir.Path();
    term::PtySession s(o);
    // A run with enough memory shows its plot and waits for a key.
    s.WaitUntil([&] { return s.Exited() || s.AltScreen(); }, term::Duration(10000));
    if (!s.Exited() && term::WaitForPlotKeyWait(s)) s.Type("p");
    ASSERT_TRUE(s.WaitForExit()) << s.ScreenText();
    term::ShellRecord r = term::ReadShellRecord(dir);
    ASSERT_TRUE(r.Complete);
    if (r.Status == "127") continue;  // not even loaded
    EXPECT_TRUE(r.Status == "0" || r.Status == "203") << kib << " KiB: " << r.Status << "\n"
                                                     << s.ScreenText();
    EXPECT_EQ(r.SettingsAfter, r.SettingsBefore) << kib << " KiB";
    EXPECT_TRUE(LocalFlags(r.SettingsAfter) & ICANON);
    EXPECT_TRUE(LocalFlags(r.SettingsAfter) & ECHO);
    if (r.Status == "203") {
      faulted = true;
      EXPECT_NE(s.ScreenText().find("Runtime error 203 at "), std::string::npos) << s.ScreenText();
      // (A fault in the graphics stage leaves the plot's screen on, as every
      // exit there does; the cursor comes back.)
      EXPECT_TRUE(s.CursorVisible());
    }
  }
  EXPECT_TRUE(faulted) << "no limit ran out of memory inside an interactive run";
}

}  // namespace
