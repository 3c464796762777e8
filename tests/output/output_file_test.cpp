// The temporary file of an output does not outlive the process: a fatal
// fault or a terminating signal while it is written removes it, and the file
// of the name stays as it was.
#include "platform/output_file.h"
#include "platform/descriptors.h"
#include "platform/fault.h"
#include "platform/signals.h"

#include <sys/stat.h>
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

// A replaced file passes its permission bits on, whatever the umask; a new
// name gets 0666 less the umask. The owner stays ours, and ours it was.
TEST(OutputFile, AReplacedFileKeepsItsPermissions) {
  struct Case {
    mode_t before;  // 0: no file of the name yet
    mode_t umask;
    mode_t after;
  };
  const Case cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0604, 022, 0604}, {0755, 022, 0755},
      {0644, 077, 0644}, {0666, 022, 0666}, {04755, 022, 0755}, {0, 022, 0644}, {0, 077, 0600},
  };
  for (const Case& c : cases) {
    fs::path dir = fs::temp_directory_path() / ("output-mode-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string name = (dir / "oscosc.txt").string();
    if (c.before != 0) {
      std::ofstream(name) << "earlier table";
      ASSERT_EQ(::chmod(name.c_str(), c.before), 0);
    }
    mode_t saved = ::umask(c.umask);
    OutputFile file;
    bool created = CreateOutputFile(file, name);
    ::umask(saved);
    ASSERT_TRUE(created);
    ASSERT_TRUE(WriteOutputFile(file, "new table", 9));
    ASSERT_EQ(CommitOutputFile(file), OutputCommit::Done);
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before << " umask " << c.umask;
    EXPECT_EQ(st.st_uid, ::geteuid());  // ours before, ours after
    fs::remove_all(dir);
  }
}

// Run by root, the new file goes to the old one's owner and group as well.
TEST(OutputFile, AsRootTheOwnerIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  fs::path dir = fs::temp_directory_path() / ("output-owner-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string name = (dir / "oscosc.txt").string();
  std::ofstream(name) << "earlier table";
  ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(name.c_str(), 0600), 0);
  OutputFile file;
  ASSERT_TRUE(CreateOutputFile(file, name));
  ASSERT_TRUE(WriteOutputFile(file, "new table", 9));
  ASSERT_EQ(CommitOutputFile(file), OutputCommit::Done);
  struct stat st;
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  fs::remove_all(dir);
}

// Started with standard descriptors closed: each is /dev/null, and an output
// file never takes the number of one (its bytes would mix with the console's).
TEST(OutputFile, ClosedStandardDescriptorsAreNeverAnOutput) {
  struct stat null;
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 1}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    fs::path dir = fs::temp_directory_path() / ("output-fds-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (int fd : closed) ::close(fd);
      if (!OpenStandardDescriptors()) ::_exit(80);
      for (int fd : closed) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_rdev != null.st_rdev) ::_exit(81 + fd);
      }
      OutputFile file;
      if (!CreateOutputFile(file, (dir / "oscosc.txt").string())) ::_exit(90);
      ::_exit(file.Fd > 2 ? 0 : 91);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "closed " << closed.size() << " from " << closed[0] << ": status " << WEXITSTATUS(status);
    fs::remove_all(dir);
  }
}

}  // namespace
