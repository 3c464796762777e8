// A batch run whose reader has gone away still writes its files and ends
// with its own status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/pty_harness.h"

namespace {

TEST(ClosedOutputPipe, RunStillWritesItsFiles) {
  term::TempDir dir;
  dir.Write("osc.rhs", "y2\r\n-y1\r\n\x1a");
  dir.Write("osc.ivp", "101 0 6.28 4 0 50 40 1 0\r\n");
  // The reader exits at once; the program writes only after it is gone.
  std::string command = "cd '" + dir.Path().string() + "' && (sleep 0.3; '" MIVO_EXE
                        "' osc.rhs osc.ivp; echo $? > status) </dev/null | true";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream status(dir / "status");
  int code = -1;
  status >> code;
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(dir.Exists("oscosc.txt"));
  EXPECT_TRUE(dir.Exists("oscosc.pcx"));
}

}  // namespace
