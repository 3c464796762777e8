// rhscheck --fix: a new file with the rewrites, the rest as it was, checked;
// never over an existing file, never under a name the programs refuse.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "check/names.h"
#include "support/pty_harness.h"

namespace {

using term::RunBatch;
using term::TempDir;

// Each test runs the checker as a separate process, or calls the name check directly, on files in
// a temporary directory of its own. A fix run goes from the input to a new file, which is then
// checked under its new name, so the exit status and messages depend on what was written. The
// tests read the files back as raw bytes, since line ends and the Ctrl-Z must survive and the
// input must stay unchanged.
TEST(Fix, FileOfQuirksBecomesClean) {
  TempDir dir;
  // CR LF line ends, a line already clean, the Ctrl-Z at the end.
  const std::string in =
      "x^2*y1-y2^2\r\n-sin(x)\r\nx*-1\r\nsqrt(x)+y3\r\n1e-3*y1\r\ny1**2\r\nx + 1\r\n2x\r\n(x+1\r\ny2\r\n"
      "y1*y2-(8/3)*y3\r\n\x1a";
  dir.Write("quirks.rhs", in);
  const term::BatchResult r = RunBatch({RHSCHECK_EXE, "--fix", "quirks.rhs", "new.rhs"}, dir.Path().string());
  EXPECT_EQ(r.Exit.Code, 0) << r.Out;
  // Of the eleven lines only `y2` stays as it is; the Ctrl-Z after the last line end is not
  // counted as a line.
  EXPECT_NE(r.Out.find("new.rhs: written, 10 of 11 lines rewritten; checked: 0 errors, 0 warnings"),
            std::string::npos)
      << r.Out;
  const std::string out = term::ReadFileBytes(dir.Path() / "new.rhs");
  EXPECT_EQ(out,
            "(x^2*y1)-y2^2\r\n0-sin(x)\r\nx*(-1)\r\nsqt(x)+y3\r\n0.001*y1\r\ny1^2\r\nx+1\r\n2*x\r\nx+1\r\ny2\r\n"
            "y1*y2-8/3*y3\r\n\x1a");
  // Fed back to the checker: clean.
  const term::BatchResult check = RunBatch({RHSCHECK_EXE, "new.rhs"}, dir.Path().string());
  EXPECT_EQ(check.Exit.Code, 0) << check.Out;
  EXPECT_EQ(term::ReadFileBytes(dir.Path() / "quirks.rhs"), in);
}

// One line without a rewrite does not stop the run: `y0` is copied, `2x` still becomes `2*x`, the
// file is written, and the status is 2.
TEST(Fix, LinesWithoutRewriteStayAndTheStatusSaysSo) {
  TempDir dir;
  // Lone LF line ends; what follows the Ctrl-Z is kept as it is.
  dir.Write("eq.rhs", "y0\n2x\n\x1a notes\r\n");
  const term::BatchResult r = RunBatch({RHSCHECK_EXE, "--fix", "eq.rhs", "new.rhs"}, dir.Path().string());
  EXPECT_EQ(r.Exit.Code, 2) << r.Out;
  EXPECT_NE(r.Out.find("eq.rhs:1: left as it is"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("eq.rhs:2: `2x` -> `2*x`"), std::string::npos) << r.Out;
  // The error carries the new file's name, because `y0` is still refused there.
  EXPECT_NE(r.Out.find("new.rhs:1:1: error:"), std::string::npos) << r.Out;
  EXPECT_EQ(term::ReadFileBytes(dir.Path() / "new.rhs"), "y0\n2*x\n\x1a notes\r\n");
}

// The input is the same valid file in every case, so a refusal can come only from the target name.
TEST(Fix, NeverOverwritesNorWritesUnderARefusedName) {
  TempDir dir;
  dir.Write("eq.rhs", "2x\n");
  dir.Write("old.rhs", "keep\n");
  ASSERT_EQ(::symlink((dir.Path() / "old.rhs").c_str(), (dir.Path() / "link.rhs").c_str()), 0);
  // Opening this link for writing in the ordinary way would create gone.rhs, so its absence at the
  // end shows that the link was not followed.
  ASSERT_EQ(::symlink((dir.Path() / "gone.rhs").c_str(), (dir.Path() / "dangle.rhs").c_str()), 0);
  const struct {
    const char* Name;
    const char* Why;
  } cases[] = {
      {"old.rhs", "the file exists"},
      {"link.rhs", "the file exists"},
      {"dangle.rhs", "the file exists"},  // a link to nowhere is not followed either
      {"eq.rhs", "the file exists"},
      {"new.txt", "must end in .rhs or .RHS"},
      {"newfile_long.rhs", "keep the first 12"},
      {"new.rhs_backup", "keep the first 12"},
      {"a b.rhs", "a blank"},
  };
  for (const auto& c : cases) {
    const term::BatchResult r = RunBatch({RHSCHECK_EXE, "--fix", "eq.rhs", c.Name}, dir.Path().string());
    EXPECT_EQ(r.Exit.Code, 2) << c.Name;
    EXPECT_NE(r.Out.find("not written"), std::string::npos) << c.Name << ": " << r.Out;
    EXPECT_NE(r.Out.find(c.Why), std::string::npos) << c.Name << ": " << r.Out;
  }
  // Two cases aim at this file, one by name and one through link.rhs.
  EXPECT_EQ(term::ReadFileBytes(dir.Path() / "old.rhs"), "keep\n");
  // In one case eq.rhs is both input and target.
  EXPECT_EQ(term::ReadFileBytes(dir.Path() / "eq.rhs"), "2x\n");
  EXPECT_FALSE(dir.Exists("gone.rhs"));
  EXPECT_FALSE(dir.Exists("new.txt"));
}

// A name the programs cut: the cut name, what they do then, the longest
// name that works.
TEST(Names, CutNames) {
  TempDir dir;
  // These are the first 12 characters of `abcd.rhs_backup`, so that case finds another file to
  // open. No `abcd.ivp_bac` exists, so the .ivp case fails on opening.
  dir.Write("abcd.rhs_bac", "y1\n");
  const std::string folder = dir.Path().string() + "/";
  // The cut keeps 12 characters: `lorenz_attractor.rhs` loses its dot and extension, while
  // `abcdefgh.xy.rhs` becomes `abcdefgh.xy.` and ends in `.xy.`.
  const struct {
    const char* Name;
    bool Equations;
    const char* Says;
  } cases[] = {
      {"lorenz_attractor.rhs", true, "`lorenz_attra`: no extension is left, so they refuse it as not .RHS [status 10]"},
      {"lorenz_attractor.rhs", true, "the longest name that works is `lorenz_a.rhs`"},
      {"lorenz_attractor.ivp", false, "not .IVP [status 2]"},
      {"abcd.rhs_backup", true, "they open `abcd.rhs_bac`, another file"},
      {"abcd.ivp_backup", false, "opening it fails [status 3]"},
      {"abcdefgh.xy.rhs", true, "its extension is `.xy.`"},
  };
  for (const auto& c : cases) {
    const NameVerdict v = ProgramNameVerdict(c.Name, c.Equations, folder);
    EXPECT_TRUE(v.Cut) << c.Name;
    // A cut name is refused even when the shortened one exists, since the programs would read a
    // different file.
    EXPECT_FALSE(v.Accepted) << c.Name;
    EXPECT_NE(v.Message.find(c.Says), std::string::npos) << c.Name << ": " << v.Message;
  }
  // Exactly 12 characters, so nothing is cut.
  EXPECT_TRUE(ProgramNameVerdict("lorenz_a.rhs", true).Accepted);
  // Also 12 characters; what follows `.rhs` does not spoil the extension.
  EXPECT_TRUE(ProgramNameVerdict("abcd.rhs_bac", true).Accepted);
  EXPECT_FALSE(ProgramNameVerdict("abcd.txt", true).Accepted);
  // The checker reports a cut name as an error.
  dir.Write("lorenz_attractor.rhs", "y1\n");
  // The equation `y1` is valid, so the status comes from the name alone.
  const term::BatchResult r = RunBatch({RHSCHECK_EXE, "lorenz_attractor.rhs"}, dir.Path().string());
  EXPECT_EQ(r.Exit.Code, 2);
  EXPECT_NE(r.Out.find("lorenz_attractor.rhs: error: the name has 20 characters"), std::string::npos) << r.Out;
}

TEST(Rhscheck, Version) {
  TempDir dir;
  const term::BatchResult r = RunBatch({RHSCHECK_EXE, "--version"}, dir.Path().string());
  EXPECT_EQ(r.Exit.Code, 0);
  // Searching backwards from position 0 matches only at the start of the output, which leaves the
  // version text itself open.
  EXPECT_EQ(r.Out.rfind("rhscheck (odesolvers) ", 0), 0u) << r.Out;
}

}  // namespace
