#include "platform/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/background.h"
#include "platform/console.h"
#include "platform/fault.h"
#include "platform/replies.h"

namespace {

int g_fd = -1;
bool g_started = false;
bool g_saved = false;
termios g_settings;
termios g_raw;
std::string g_kept;
std::function<bool()> g_probe;
bool (*g_showBeforeWait)() = nullptr;
// Set when the process was continued after a stop (the terminal may have
// lost the screen meanwhile) or the window changed its size: a wait shows its
// screen again. The signal may be handled on another thread (an image
// library's workers) than the one that waits, so the wait is woken through a
// pipe, not by EINTR.
volatile std::sig_atomic_t g_redraw = 0;
int g_wake[2] = {-1, -1};
// The terminal is in the run's mode (so the saved settings must come back),
// and the process group is not the terminal's foreground: both change only
// at start, at a stop and when continued.
volatile std::sig_atomic_t g_rawApplied = 0;
volatile std::sig_atomic_t g_background = 0;

// A terminal call that a signal interrupts (the SIGCONT handler after a stop
// for SIGTTOU) is made again.
int SetAttributes(int fd, const termios& t) {
  int r;
  do {
    r = ::tcsetattr(fd, TCSANOW, &t);
  } while (r != 0 && errno == EINTR);
  return r;
}

bool InBackground(int fd) {
  pid_t owner = ::tcgetpgrp(fd);
  return owner > 0 && owner != ::getpgrp();
}

}  // namespace

void SetKeyWaitShow(bool (*show)()) { g_showBeforeWait = show; }

bool ShowBeforeKeyWait() { return g_showBeforeWait ? g_showBeforeWait() : true; }

namespace {

// A terminal that answers does so within milliseconds; one that never
// answers costs this once, at the first coloured output.
constexpr int kBackgroundQueryMs = 200;

// The console's question about the background, asked on the keyboard unless
// a key is waiting: the query would read past it and take it from the shell.
BackgroundAnswer AskBackground() {
  if (g_fd < 0) return {true, Background::Unknown, false};
  if (KeyWaiting()) return {};
  std::string keys;
  const TerminalAnswers a = AskTerminal(g_fd, BackgroundQuery(), kBackgroundQueryMs, keys);
  if (!keys.empty()) KeyboardKeep(keys);
  const Background shade = !a.Colour ? Background::Unknown
                           : IsLightColour(a.Red, a.Green, a.Blue) ? Background::Light
                                                                   : Background::Dark;
  return {true, shade, IsMultiplexerType(a.TerminalType)};
}

}  // namespace

void KeyboardStart() {
  if (g_started) return;
  g_started = true;
  if (ConsoleIsBatch()) return;
  int fd = -1;
  if (::isatty(STDIN_FILENO)) {
    fd = STDIN_FILENO;
  } else {
    fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
  }
  if (::tcgetattr(fd, &g_settings) != 0) {
    if (fd != STDIN_FILENO) ::close(fd);
    return;
  }
  g_fd = fd;
  g_saved = true;
  SetBackgroundQuestion(AskBackground);
  SetBeforeTerminalWrite(KeyboardStopInBackground);
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  AtProcessExit(KeyboardRestore);
  g_raw = g_settings;
  // Keys stay in the buffer unread; the break key is a key like any other.
  g_raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  g_raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  g_raw.c_cc[VMIN] = 1;
  g_raw.c_cc[VTIME] = 0;
  g_background = InBackground(fd);
  // Started in the background, the terminal stops the process here (SIGTTOU)
  // until it is brought to the foreground.
  if (SetAttributes(fd, g_raw) == 0) g_rawApplied = 1;
  g_background = InBackground(fd);
}

bool KeyboardInBackground() { return g_fd >= 0 && g_background; }

void KeyboardStopInBackground() {
  // What the terminal does to a background job that changes its settings;
  // discarded for an orphaned process group, which then goes on.
  if (KeyboardInBackground()) ::kill(0, SIGTTOU);
}

bool KeyWaiting() {
  if (g_probe) return g_probe();
  // A reply the terminal sends late is no key; keys read past with it are.
  if (!g_kept.empty()) return true;
  // The keys typed while the shell owns the terminal are the shell's.
  if (g_fd < 0 || g_background) return false;
  if (RepliesOutstanding() > 0) DropLateReplies(g_fd, g_kept);
  if (!g_kept.empty()) return true;
  int n = 0;
  if (::ioctl(g_fd, FIONREAD, &n) != 0) return false;
  return n > 0;
}

void BlockUntilKey() {
  if (g_probe) {
    while (!g_probe()) {
    }
    return;
  }
  while (!KeyWaiting()) {
    if (g_fd < 0) return;
    if (g_redraw) {
      g_redraw = 0;
      ShowBeforeKeyWait();
      ConsoleFlush();
      continue;
    }
    if (g_background) {
      // Not our keys to wait for: stop until brought to the foreground (an
      // orphaned group, which cannot stop, looks again now and then).
      KeyboardStopInBackground();
      if (g_background) {
        pollfd wake = {g_wake[0], POLLIN, 0};
        ::poll(&wake, g_wake[0] >= 0 ? 1 : 0, 200);
      }
      continue;
    }
    pollfd p[2] = {{g_fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    // Bytes held as the start of a reply become keys when nothing follows.
    int r = ::poll(p, g_wake[0] >= 0 ? 2 : 1, LateReplyDueMs());
    if (r < 0 && errno == EINTR) continue;
    if (r > 0 && (p[1].revents & POLLIN)) {
      char drain[16];
      while (::read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (r < 0 || (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      // The terminal is gone: no key can come any more.
      g_fd = -1;
      return;
    }
  }
}

int KeyboardFd() { return g_fd; }

void KeyboardKeep(std::string_view bytes) { g_kept.append(bytes); }

void KeyboardRestore() {
  if (!g_saved || g_fd < 0 || !g_rawApplied) return;
  // Never stopped on the way out: with SIGTTOU blocked the terminal takes
  // the settings back even from a background job.
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  if (SetAttributes(g_fd, g_settings) == 0) g_rawApplied = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool KeyboardResume() {
  if (!g_saved || g_fd < 0) return false;
  g_background = InBackground(g_fd);
  // Continued in the background: touching the terminal would stop us again.
  if (g_background) return false;
  if (SetAttributes(g_fd, g_raw) == 0) g_rawApplied = 1;
  KeyboardRedraw();
  return true;
}

void KeyboardRedraw() {
  g_redraw = 1;
  if (g_wake[1] >= 0) {
    ssize_t n = ::write(g_wake[1], "c", 1);
    (void)n;
  }
}

void KeyboardSimulateForTest(std::function<bool()> probe) { g_probe = std::move(probe); }
