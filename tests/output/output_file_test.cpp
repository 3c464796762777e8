// The temporary file of an output does not outlive the process: a fatal
// fault or a terminating signal while it is written removes it, and the file
// of the name stays as it was.
#include "platform/output_file.h"
#include "platform/fault.h"
#include "platform/signals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// Runs `body` in a child process that starts writing dir/out.txt and then
// ends the way `body` ends it; returns the child's wait status.
template <typename F>
int InChild(const fs::path& dir, F body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    InstallSignalHandlers();
    OutputFile file;
    if (!CreateOutputFile(file, (dir / "out.txt").string())) ::_exit(90);
    if (!WriteOutputFile(file, "new bytes", 9)) ::_exit(91);
    if (Names(dir).size() != 2) ::_exit(92);  // the old file and the temporary one
    body();
    ::_exit(93);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(OutputFile, TemporaryFileGoesWithTheProcess) {
  struct Case {
    const char* name;
    void (*end)();
    bool signalled;
    int code;  // exit status, or the signal
  };
  const Case cases[] = {
      {"fatal fault", [] { FatalFault(FaultNoMemory, "a test"); }, false, 203},
      {"exit", [] { ExitProcess(5); }, false, 5},
      {"SIGTERM", [] { ::raise(SIGTERM); }, true, SIGTERM},
      {"SIGHUP", [] { ::raise(SIGHUP); }, true, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char pattern[] = "/tmp/output-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "out.txt") << "old bytes";
    const int status = InChild(dir, c.end);
    if (c.signalled) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.code);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), c.code);
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});
    std::ifstream in(dir / "out.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old bytes");
    fs::remove_all(dir);
  }
}

// A stop (SIGTSTP) in the middle of a write is no end: when the process goes
// on, its temporary file is still there and becomes the output.
TEST(OutputFile, AStopInTheMiddleKeepsTheTemporaryFile) {
  char pattern[] = "/tmp/output-file-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "out.txt") << "old bytes";
  const pid_t pid = ::fork();
  if (pid == 0) {
    InstallSignalHandlers();
    OutputFile file;
    if (!CreateOutputFile(file, (dir / "out.txt").string())) ::_exit(90);
    if (!WriteOutputFile(file, "new bytes", 9)) ::_exit(91);
    // The handler runs either way; the process then stops until the parent
    // continues it, or, in an orphaned process group (no terminal, as in
    // CI), the kernel discards the stop and it goes straight on.
    ::raise(SIGTSTP);
    ::_exit(CommitOutputFile(file) == OutputCommit::Done ? 0 : 92);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  if (WIFSTOPPED(status)) {
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"out.txt"});
  std::ifstream in(dir / "out.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new bytes");
  fs::remove_all(dir);
}

}  // namespace
