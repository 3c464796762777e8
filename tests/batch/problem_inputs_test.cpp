// Problem files that never end, in whole runs: each must be refused at once
// as a file that cannot be opened (status 11 for the equations, 3 for the
// conditions), never block or spin. Every run has a time limit, so a
// regression fails instead of hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/problems.h"
#include "support/pty_harness.h"

namespace {

using term::BatchResult;
using term::RunBatch;
using term::TempDir;

TEST(BatchProblemInputs, OnlyRegularFilesAreRead) {
  struct Case {
    const char* name;
    const char* equations;
    const char* conditions;
    int status;
  };
  const Case cases[] = {
      {"FIFO as equations", "fifo.rhs", "osc.ivp", 11},
      {"FIFO as conditions", "osc.rhs", "fifo.ivp", 3},
      {"/dev/zero as equations", "zero.rhs", "osc.ivp", 11},
      {"/dev/zero as conditions", "osc.rhs", "zero.ivp", 3},
      {"directory as equations", "dir.rhs", "osc.ivp", 11},
      {"link to a regular file", "link.rhs", "link.ivp", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    problems::WriteOsc(dir);
    for (const char* fifo : {"fifo.rhs", "fifo.ivp"}) ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", dir.Path() / "zero.rhs");
    std::filesystem::create_symlink("/dev/zero", dir.Path() / "zero.ivp");
    std::filesystem::create_directory(dir.Path() / "dir.rhs");
    std::filesystem::create_symlink("osc.rhs", dir.Path() / "link.rhs");
    std::filesystem::create_symlink("osc.ivp", dir.Path() / "link.ivp");
    BatchResult r = RunBatch({MIVO_EXE, c.equations, c.conditions}, dir.Path(), "C.UTF-8",
                             term::Duration(5000));
    ASSERT_FALSE(r.TimedOut) << "the run did not end";
    EXPECT_TRUE(r.Exit.Exited);
    EXPECT_EQ(r.Exit.Code, c.status) << r.Out;
    if (c.status != 0) {
      EXPECT_EQ(r.Out, "\nСинтаксическая ошибка в файле .IVP!\nНажмите любую клавишу...\n");
      EXPECT_LT(r.Seconds, 2.0);
    }
  }
}

}  // namespace
