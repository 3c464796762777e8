// The ways out of the process on a terminal, seen in a pseudo-terminal: the
// graphics screen is left before anything else is written, an open line is
// ended, the attributes are reset last.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "display/display.h"
#include "platform/fault.h"
#include "output/test_seams.h"

namespace {

struct Ended {
  std::string out;
  int status = -1;
};

// Runs `body` in a child on a pseudo-terminal and collects what it wrote.
Ended OnTerminal(void (*body)()) {
  Ended e;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::unsetenv("NO_COLOR");
    ::unsetenv("TMUX");
    ResetTestSeams();
    ConsoleStart();
    body();
    ::_exit(99);
  }
  EXPECT_GT(pid, 0);
  char buf[4096];
  for (;;) {
    pollfd p = {master, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    e.out.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
  ::close(master);
  return e;
}

void EnterGraphicsAfterText() {
  ConsoleSetColour(12);
  ConsoleWrite("100");
  DisplayState& d = TheDisplay();
  EnterGraphics(d, AdapterVGA, ModeVGA);
}

TEST(ExitPaths, FatalFaultOnTheGraphicsScreenReportsOnTheTextScreen) {
  Ended e = OnTerminal([] {
    EnterGraphicsAfterText();
    FatalFault(205, "testing");
  });
  EXPECT_EQ(e.status, 205);
  std::size_t on = e.out.find("\x1b[?1049h");
  std::size_t off = e.out.find("\x1b[?1049l\x1b[?25h");
  std::size_t message = e.out.find("Runtime error 205 at testing.");
  ASSERT_NE(on, std::string::npos);
  ASSERT_NE(off, std::string::npos);
  ASSERT_NE(message, std::string::npos);
  EXPECT_LT(on, off);
  EXPECT_LT(off, message);
  // The message begins a line of its own (the driver turns \n into \r\n).
  EXPECT_EQ(e.out.substr(off + 14, message - off - 14).find('\n'), message - off - 14 - 1);
}

TEST(ExitPaths, StopOnTheGraphicsScreenLeavesItThenEndsTheLine) {
  Ended e = OnTerminal([] {
    EnterGraphicsAfterText();
    ExitProcess(5);
  });
  EXPECT_EQ(e.status, 5);
  std::size_t off = e.out.find("\x1b[?1049l\x1b[?25h");
  ASSERT_NE(off, std::string::npos);
  std::string tail = e.out.substr(off + 14);
  EXPECT_EQ(tail.substr(0, tail.find('\n') + 1).find_first_not_of("\r\n"), std::string::npos) << tail;
  EXPECT_EQ(tail.substr(tail.find('\n') + 1), "\x1b[0m");
}

TEST(ExitPaths, OpenLineIsEndedOnce) {
  Ended open = OnTerminal([] {
    ConsoleWrite("abc");
    ExitProcess(0);
  });
  EXPECT_EQ(open.status, 0);
  EXPECT_EQ(open.out.substr(0, 4), "abc\r");
  EXPECT_EQ(open.out.substr(open.out.size() - 5), "\n\x1b[0m");
  Ended closed = OnTerminal([] {
    ConsoleWrite("abc");
    ConsoleLineBreak();
    ExitProcess(0);
  });
  EXPECT_EQ(closed.out.find('\n'), closed.out.rfind('\n')) << "one line end only";
}

// The fault's line starts a line of its own, after what the console held,
// and the attributes are reset after it (the driver turns each \n into \r\n).
TEST(ExitPaths, FatalFaultLineAfterTheConsoleText) {
  struct Case {
    void (*body)();
    const char* out;
  };
  const Case cases[] = {
      {[] { FatalFault(205, "testing"); }, "Runtime error 205 at testing.\r\n\x1b[0m"},
      {[] {
         ConsoleWrite("abc");
         FatalFault(205, "testing");
       },
       "abc\r\r\nRuntime error 205 at testing.\r\n\x1b[0m"},
      {[] {
         ConsoleWrite("abc");
         ConsoleLineBreak();
         FatalFault(106, "testing");
       },
       "abc\r\r\nRuntime error 106 at testing.\r\n\x1b[0m"},
  };
  for (const Case& c : cases) {
    Ended e = OnTerminal(c.body);
    EXPECT_EQ(e.out, c.out);
  }
}

}  // namespace
