// The rhscheck program: exit statuses, where its messages go, colours.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/pty_harness.h"

namespace {

using term::RunBatch;
using term::TempDir;

TEST(Rhscheck, ExamplesAreClean) {
  for (const char* name : {"osc", "growth", "lotka", "pendulum", "vdpol", "chain11"}) {
    const std::string dir = std::string(SOURCE_DIR) + "/examples/";
    term::BatchResult r = RunBatch({RHSCHECK_EXE, dir + name + ".rhs", dir + name + ".ivp", "--at", "x=1,y1=0.5"}, dir);
    EXPECT_EQ(r.Exit.Code, 0) << name << "\n" << r.Out;
    EXPECT_NE(r.Out.find("all accepted by MIVO and MIPA"), std::string::npos) << name;
    EXPECT_EQ(r.Err, "");
  }
}

TEST(Rhscheck, StatusByFindings) {
  TempDir dir;
  dir.Write("warn.rhs", "2*x-x^2*2\n3y1+1\n");
  dir.Write("bad.rhs", "y2\n-y1 \n");
  dir.Write("ok.rhs", "y2\r\n-y1\r\n");
  dir.Write("ok.ivp", "10 0 1 4 0 1 1 1 0\n");
  term::BatchResult warn = RunBatch({RHSCHECK_EXE, "warn.rhs"}, dir.Path().string());
  EXPECT_EQ(warn.Exit.Code, 1);
  EXPECT_NE(warn.Out.find("warn.rhs:1: y1' = ((2*x)*2)-(x^2)\n"), std::string::npos) << warn.Out;
  EXPECT_NE(warn.Out.find("warn.rhs:1:8: warning:"), std::string::npos) << warn.Out;
  term::BatchResult bad = RunBatch({RHSCHECK_EXE, "bad.rhs", "ok.ivp"}, dir.Path().string());
  EXPECT_EQ(bad.Exit.Code, 2);
  EXPECT_NE(bad.Out.find("bad.rhs:2:4: error: a trailing blank (code 32)"), std::string::npos) << bad.Out;
  EXPECT_NE(bad.Out.find("    -y1 \n       ^\n"), std::string::npos) << bad.Out;
  EXPECT_NE(bad.Out.find("stop at line 2 with status 13"), std::string::npos) << bad.Out;
  // MIPA raises T = 10 to 58: a warning, not an error.
  term::BatchResult ok = RunBatch({RHSCHECK_EXE, "ok.rhs", "ok.ivp"}, dir.Path().string());
  EXPECT_EQ(ok.Exit.Code, 1);
  EXPECT_NE(ok.Out.find("raised to 58 in MIPA"), std::string::npos) << ok.Out;
  // A stop at the point is an error of its own.
  dir.Write("div.rhs", "1/x\n");
  term::BatchResult div = RunBatch({RHSCHECK_EXE, "div.rhs", "--at", "x=0"}, dir.Path().string());
  EXPECT_EQ(div.Exit.Code, 2);
  EXPECT_NE(div.Out.find("div.rhs:1: error: division by zero at this point"), std::string::npos) << div.Out;
  for (const term::BatchResult* r : {&warn, &bad, &ok, &div}) {
    EXPECT_EQ(r->Out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r->Err, "");
  }
}

// What the programs refuse to open, the checker refuses too, and a FIFO
// never holds it (the run is bounded by the harness's timeout).
TEST(Rhscheck, OnlyRegularFilesAreRead) {
  TempDir dir;
  dir.Write("ok.rhs", "y1\n");
  ASSERT_EQ(::mkfifo((dir.Path() / "fifo.rhs").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir.Path() / "fifo.ivp").c_str(), 0600), 0);
  term::BatchResult eq = RunBatch({RHSCHECK_EXE, "fifo.rhs"}, dir.Path().string());
  EXPECT_EQ(eq.Exit.Code, 2);
  EXPECT_NE(eq.Out.find("not a regular file [status 11]"), std::string::npos) << eq.Out;
  term::BatchResult cd = RunBatch({RHSCHECK_EXE, "ok.rhs", "fifo.ivp"}, dir.Path().string());
  EXPECT_EQ(cd.Exit.Code, 2);
  EXPECT_NE(cd.Out.find("not a regular file [status 3]"), std::string::npos) << cd.Out;
}

TEST(Rhscheck, UsageErrorsGoToStandardError) {
  TempDir dir;
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"a.rhs", "b.ivp", "c"}, {"--frob", "a.rhs"},
                                        {"a.rhs", "--at", "z=1"}, {"a.rhs", "--at"}}) {
    args.insert(args.begin(), RHSCHECK_EXE);
    term::BatchResult r = RunBatch(args, dir.Path().string());
    EXPECT_EQ(r.Exit.Code, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("usage: rhscheck"), std::string::npos);
  }
  term::BatchResult missing = RunBatch({RHSCHECK_EXE, "none.rhs"}, dir.Path().string());
  EXPECT_EQ(missing.Exit.Code, 2);
  EXPECT_NE(missing.Out.find("cannot open the equations file"), std::string::npos);
}

TEST(Rhscheck, ColoursOnlyOnATerminalWithoutNoColor) {
  TempDir dir;
  dir.Write("e.rhs", "x )\n");
  {
    term::PtySession s(term::OptionsIn(dir, {RHSCHECK_EXE, "e.rhs"}));
    ASSERT_TRUE(s.WaitForExit());
    EXPECT_EQ(s.Exit().Code, 2);
    EXPECT_NE(s.Output().find("\x1b[1;31merror"), std::string::npos) << s.Output();
  }
  // The harness gives the child an environment of its own; env adds to it.
  term::PtySession s(term::OptionsIn(dir, {"/usr/bin/env", "NO_COLOR=1", RHSCHECK_EXE, "e.rhs"}));
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_EQ(s.Exit().Code, 2);
  EXPECT_NE(s.Output().find("error:"), std::string::npos);
  EXPECT_EQ(s.Output().find('\x1b'), std::string::npos) << s.Output();
}

// A report that cannot be written (a full disk) is an error, said on
// standard error, whatever the findings.
TEST(Rhscheck, AFailedReportWriteIsAnError) {
  TempDir dir;
  dir.Write("ok.rhs", "y2\n0-y1\n");
  term::BatchResult r =
      RunBatch({"/bin/sh", "-c", std::string("exec ") + RHSCHECK_EXE + " ok.rhs > /dev/full"}, dir.Path().string());
  EXPECT_EQ(r.Exit.Code, 2);
  EXPECT_NE(r.Err.find("rhscheck: the report could not be written"), std::string::npos) << r.Err;
}

// A conditions token of 64 MB is read in bounded memory, as the programs
// read it: the run fits in far less address space than the token, shows its
// start, and judges the whole token as the programs do.
TEST(Rhscheck, AHugeTokenCostsNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#else
  TempDir dir;
  dir.Write("ok.rhs", "y1\n");
  struct Case {
    const char* name;
    std::string conditions;
    std::string shown;
  };
  const Case cases[] = {
      {"integer", std::string(64 << 20, '7') + " 0 1 4 0 1 1 1\n", "7777777777"},
      {"real", "10 0." + std::string(64 << 20, '0') + "1 1 4 0 1 1 1\n", "0.00000000"},
  };
  for (const Case& c : cases) {
    dir.Write("big.ivp", c.conditions);
    term::BatchResult r = RunBatch({"/bin/sh", "-c", std::string("ulimit -v 120000; exec ") + RHSCHECK_EXE +
                                                          " ok.rhs big.ivp"},
                                   dir.Path().string());
    EXPECT_TRUE(r.Exit.Exited) << c.name;
    EXPECT_TRUE(r.Exit.Code == 1 || r.Exit.Code == 2) << c.name << ": " << r.Exit.Code << "\n" << r.Err;
    EXPECT_NE(r.Out.find(c.shown), std::string::npos) << c.name;
    EXPECT_NE(r.Out.find("..."), std::string::npos) << c.name;
    EXPECT_EQ(r.Err, "") << c.name;
  }
#endif
}

// Names and arguments reach the terminal only as text: every control
// character of a file name, of the --at text and of an unknown option is
// shown as its control picture (ESC as U+241B), never sent as it is.
TEST(Rhscheck, NamesAndArgumentsAreShownNotObeyed) {
  TempDir dir;
  dir.Write("ok.rhs", "y1\n");
  const std::string title = "\x1b]0;PWNED\a.rhs";
  const std::string clear = "a\x1b[2Jb.rhs";
  dir.Write(title, "y1\n");
  dir.Write(clear, "y1 \n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      // A control character splits the name for the programs: an error.
      {"title in a file name", {title}, 2},
      {"clear screen in a file name", {clear}, 2},
      {"missing file", {"no\x1b[2J.rhs"}, 2},
      {"conditions name", {"ok.rhs", "c\x1b[2J.ivp"}, 2},
      {"--at text", {"ok.rhs", "--at", "x=1\x1b[2J"}, 2},
      {"--at name", {"ok.rhs", "--at", "\x1b[2J=1"}, 2},
      {"unknown option", {"--\x1b]0;x\a", "ok.rhs"}, 2},
      {"C1 control", {"ok.rhs", "--at", "x=\xc2\x9b" "2J"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), RHSCHECK_EXE);
    term::BatchResult r = RunBatch(argv, dir.Path().string());
    EXPECT_EQ(r.Exit.Code, c.status) << c.name << "\n" << r.Out << r.Err;
    const std::string all = r.Out + r.Err;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << c.name << ": " << all;
    EXPECT_EQ(all.find('\a'), std::string::npos) << c.name;
    EXPECT_EQ(all.find("\xc2\x9b"), std::string::npos) << c.name;
    const bool c1 = std::string(c.name) == "C1 control";
    EXPECT_NE(all.find(c1 ? "\\x9b" : "\xe2\x90\x9b"), std::string::npos) << c.name << ": " << all;
  }
}

// A point given with a repeated name, a y beyond the equations, or a comma
// too many is refused with a message that says so.
TEST(Rhscheck, APointIsGivenOnceAndWhole) {
  TempDir dir;
  dir.Write("two.rhs", "y2\n0-y1\n");
  struct Case {
    const char* at;
    const char* message;
  };
  const Case cases[] = {
      {"y1=1,y1=2", "y1 is given twice"},
      {"x=0,x=1", "x is given twice"},
      {"y3=4", "--at gives y3, but two.rhs has 2 equations"},
      {"x=1,y11=2", "--at gives y11"},
      {",x=1", "empty item"},
      {"x=1,,y1=2", "empty item"},
      {"x=1,", "empty item"},
      {",", "empty item"},
  };
  for (const Case& c : cases) {
    term::BatchResult r = RunBatch({RHSCHECK_EXE, "two.rhs", "--at", c.at}, dir.Path().string());
    EXPECT_EQ(r.Exit.Code, 2) << c.at;
    EXPECT_EQ(r.Out, "") << c.at;
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << c.at << ": " << r.Err;
  }
  term::BatchResult good = RunBatch({RHSCHECK_EXE, "two.rhs", "--at", "x=1,y1=2,y2=3"}, dir.Path().string());
  EXPECT_EQ(good.Exit.Code, 0) << good.Err;
}

// Under a KOI8-R locale the report is KOI8-R, as the programs' screens are:
// the quoted line (CP866 in the file) and a Cyrillic file name (KOI8-R on
// the command line) in that set, and no UTF-8.
TEST(Rhscheck, TheReportFollowsTheLocalesCharacterSet) {
  TempDir dir;
  const std::string locales = dir / "locales";
  std::filesystem::create_directories(locales);
  term::BatchResult made = RunBatch({"/usr/bin/localedef", "-i", "ru_RU", "-f", "KOI8-R", locales + "/ru_RU.KOI8-R"},
                                    dir.Path().string());
  if (made.Exit.Code != 0 && made.Exit.Code != 1) GTEST_SKIP() << "no KOI8-R locale can be made: " << made.Err;
  dir.Write("\xd6.rhs", "x+\xa6\n");  // the name is KOI8-R zhe, the line CP866 zhe
  term::BatchResult r = RunBatch({"/usr/bin/env", "LOCPATH=" + locales, "LC_ALL=ru_RU.KOI8-R", RHSCHECK_EXE,
                                  "\xd6.rhs"},
                                 dir.Path().string());
  EXPECT_EQ(r.Exit.Code, 2) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("\xd6.rhs:1:"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("x+\xd6"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find("\xd0\xb6"), std::string::npos) << "UTF-8 in a KOI8-R report";
}

}  // namespace
