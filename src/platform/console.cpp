#include "platform/console.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/background.h"
#include "platform/cp866.h"
#include "platform/fault.h"
#include "platform/keyboard.h"
#include "platform/replies.h"

namespace {

// A terminal that answers does so within milliseconds; one that never
// answers costs this once, at the first coloured output.
constexpr int kBackgroundQueryMs = 200;

struct ConsoleState {
  bool started = false;
  bool batch = true;
  bool escapes = false;      // a terminal that takes escape sequences
  bool colours = false;      // ... and colour SGRs
  bool multiplexer = false;  // tmux or screen in between
  Background background = Background::Unknown;
  std::string* sink = nullptr;  // test capture
  std::string out;              // bytes not yet written
  std::string pending;          // a held-back rewrite (batch runs)
  bool hasPending = false;
  int column = 1;
  int row = 1;
  iconv_t converter = reinterpret_cast<iconv_t>(-1);  // CP866 -> locale, when not UTF-8
};

ConsoleState gConsole;

// What a signal handler may know: the written output does not end at the
// start of a line, and how a line ends.
volatile std::sig_atomic_t g_lineOpen = 0;
volatile std::sig_atomic_t g_crlf = 0;

// The exit writes' own way to the terminal (or pipe), non-blocking; -1 where
// standard output is a file (which never blocks for long) or cannot be opened
// again, and the exit writes poll before each byte instead.
int g_exitFd = -1;
// CLOCK_MONOTONIC nanoseconds after which exit writes give up; 0: no limit.
volatile long long g_exitDeadline = 0;

long long MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// A new open file description of what standard output is, so that
// O_NONBLOCK on it leaves the shell's descriptor as it is.
void OpenExitDescriptor() {
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) != 0) return;
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) return;
  int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && ::isatty(STDOUT_FILENO)) {
    char name[256];
    if (::ttyname_r(STDOUT_FILENO, name, sizeof name) == 0)
      fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  // Descriptors 0-2 stay the shell's: a descriptor that took a free low
  // number would be handed out as standard input or output later.
  if (fd >= 0 && fd <= STDERR_FILENO) {
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = high;
  }
  g_exitFd = fd;
}

// Waits until `fd` takes output or the deadline passes.
bool WritableBeforeDeadline(int fd, long long deadline) {
  for (;;) {
    long long left = deadline - MonotonicNs();
    if (left <= 0) return false;
    pollfd p = {fd, POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(left / 1000000 + 1));
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
  }
}

// A locale whose character set can show Cyrillic gets it; any other (the C
// locale, Latin-1 ...) gets UTF-8, which every modern terminal shows.
void ChooseCharacterSet() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  static const char* const kCyrillic[] = {"KOI8-R", "KOI8-U", "CP1251", "ISO-8859-5",
                                          "CP866", "IBM866"};
  for (const char* name : kCyrillic) {
    if (codeset && std::strcmp(codeset, name) == 0) {
      gConsole.converter = iconv_open(codeset, "CP866");
      return;
    }
  }
}

void AppendText(std::string_view cp866) {
  if (gConsole.converter == reinterpret_cast<iconv_t>(-1)) {
    for (char ch : cp866) cp866::AppendUtf8(gConsole.out, static_cast<unsigned char>(ch));
    return;
  }
  for (char ch : cp866) {
    char in = ch;
    char buf[8];
    char* ip = &in;
    std::size_t il = 1;
    char* op = buf;
    std::size_t ol = sizeof buf;
    if (iconv(gConsole.converter, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
      cp866::AppendUtf8(gConsole.out, static_cast<unsigned char>(ch));
    } else {
      gConsole.out.append(buf, static_cast<std::size_t>(op - buf));
    }
  }
}

void WriteOut() {
  if (gConsole.out.empty()) return;
  if (gConsole.sink) {
    gConsole.sink->append(gConsole.out);
  } else {
    if (!gConsole.batch) KeyboardStopInBackground();
    const char* p = gConsole.out.data();
    std::size_t left = gConsole.out.size();
    while (left > 0) {
      ssize_t n = ::write(STDOUT_FILENO, p, left);
      if (n < 0 && errno == EINTR) continue;  // a stop and a continue on the way
      if (n <= 0) break;  // a closed terminal: nothing more to show
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  gConsole.out.clear();
  g_lineOpen = gConsole.column > 1 || gConsole.hasPending;
}

void CommitPending() {
  if (!gConsole.hasPending) return;
  gConsole.hasPending = false;
  AppendText(gConsole.pending);
  gConsole.pending.clear();
}

void MaybeWrite() {
  if (gConsole.out.size() > 4096) WriteOut();
}

// The shell must not go on in the colour the run left in force.
void ResetAttributes() { ConsoleWriteAtExit("\x1b[0m"); }

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// TERM=dumb, NO_COLOR, a multiplexer, a background COLORFGBG tells.
void ReadEnvironment() {
  const char* term = std::getenv("TERM");
  std::string_view t = term ? term : "";
  gConsole.escapes = !gConsole.batch && t != "dumb";
  gConsole.colours = gConsole.escapes && !IsSet("NO_COLOR");
  gConsole.multiplexer = IsSet("TMUX") || t.starts_with("tmux") || t.starts_with("screen");
  if (const char* fgbg = std::getenv("COLORFGBG")) gConsole.background = BackgroundFromColorFgBg(fgbg);
}

// Asks the terminal for its background the first time a colour is set,
// unless a key is waiting: the query would read past it and take it from the
// shell. Until then, and when nothing answers, the background is dark.
void LearnBackground() {
  if (gConsole.background != Background::Unknown || gConsole.sink) return;
  int fd = KeyboardFd();
  if (fd < 0) {
    gConsole.background = Background::Dark;
    return;
  }
  if (KeyWaiting()) return;
  std::string keys;
  TerminalAnswers a = AskTerminal(fd, BackgroundQuery(), kBackgroundQueryMs, keys);
  if (!keys.empty()) KeyboardKeep(keys);
  if (IsMultiplexerType(a.TerminalType)) gConsole.multiplexer = true;
  gConsole.background = a.Colour && IsLightColour(a.Red, a.Green, a.Blue) ? Background::Light
                                                                    : Background::Dark;
}

}  // namespace

void ConsoleStart() {
  if (gConsole.started) return;
  gConsole.started = true;
  if (!gConsole.sink) {
    gConsole.batch = !::isatty(STDOUT_FILENO);
    ReadEnvironment();
  }
  g_crlf = gConsole.escapes;
  if (!gConsole.sink) OpenExitDescriptor();
  if (!gConsole.sink && gConsole.escapes) AtProcessExit(ResetAttributes);
  ChooseCharacterSet();
}

bool ConsoleIsBatch() { return gConsole.batch; }
bool ConsoleEscapes() { return gConsole.escapes; }
bool ConsoleBehindMultiplexer() { return gConsole.multiplexer; }

void ConsoleWrite(std::string_view text) {
  CommitPending();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\a') continue;
    AppendText(text.substr(start, i - start));
    gConsole.column += static_cast<int>(i - start);
    if (!gConsole.batch) gConsole.out.push_back('\a');  // a dumb terminal has a bell too
    start = i + 1;
  }
  AppendText(text.substr(start));
  gConsole.column += static_cast<int>(text.size() - start);
  MaybeWrite();
}

void ConsoleLineBreak() {
  CommitPending();
  gConsole.out.append(gConsole.escapes ? "\r\n" : "\n");
  gConsole.column = 1;
  ++gConsole.row;
  MaybeWrite();
}

void ConsoleSetColour(int colour) {
  if (!gConsole.colours) return;
  LearnBackground();
  int pc = colour & 15;
  if (gConsole.background == Background::Light) {
    gConsole.out.append("\x1b[").append(LightColourSgr(pc)).append("m");
    return;
  }
  int ansi = AnsiColourOf(pc);
  int sgr = ansi < 8 ? 30 + ansi : 90 + (ansi - 8);
  gConsole.out.append("\x1b[").append(std::to_string(sgr)).append("m");
}

void ConsoleNormal() {
  if (!gConsole.colours) return;
  if (gConsole.background == Background::Light) {
    gConsole.out.append("\x1b[").append(kLightNormalSgr).append("m");
    return;
  }
  gConsole.out.append("\x1b[39;49m");
}

void ConsoleCursorUp() {
  if (gConsole.row > 1) --gConsole.row;
  if (!gConsole.escapes) return;
  gConsole.out.append("\x1b[A");
}

void ConsoleRewriteAt(int column, std::string_view text) {
  if (!gConsole.escapes) {
    gConsole.pending.assign(text);
    gConsole.hasPending = true;
    gConsole.column = column + static_cast<int>(text.size());
    return;
  }
  gConsole.out.append("\r\x1b[").append(std::to_string(column)).append("G");
  AppendText(text);
  gConsole.column = column + static_cast<int>(text.size());
  WriteOut();
}

int ConsoleRow() { return gConsole.row; }
int ConsoleColumn() { return gConsole.column; }

void ConsoleFlush() {
  CommitPending();
  WriteOut();
}

void ConsoleEndLine() {
  CommitPending();
  if (gConsole.column > 1) ConsoleLineBreak();
  WriteOut();
}

void ConsoleEndLineInSignal() {
  if (!g_lineOpen) return;
  g_lineOpen = 0;
  ConsoleWriteAtExit(g_crlf ? "\r\n" : "\n");
}

void ConsoleWriteAtExit(std::string_view bytes) {
  int saved = errno;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  const long long deadline = g_exitDeadline;
  while (left > 0) {
    ssize_t n;
    if (deadline == 0) {
      n = ::write(STDOUT_FILENO, p, left);
    } else if (g_exitFd >= 0) {
      n = ::write(g_exitFd, p, left);
      if (n < 0 && errno == EAGAIN) {
        if (!WritableBeforeDeadline(g_exitFd, deadline)) break;
        continue;
      }
    } else {
      // Standard output itself must not block: a byte at a time, each one
      // only when there is room for it.
      if (!WritableBeforeDeadline(STDOUT_FILENO, deadline)) break;
      n = ::write(STDOUT_FILENO, p, 1);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a closed terminal: nothing more to show
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  errno = saved;
}

void ConsoleLimitExitWrites(int ms) { g_exitDeadline = MonotonicNs() + static_cast<long long>(ms) * 1000000; }

void ConsoleWriteRaw(std::string_view bytes) {
  if (!gConsole.escapes) return;
  CommitPending();
  gConsole.out.append(bytes);
  MaybeWrite();
}

void ConsoleCaptureForTest(std::string* sink, bool batch) {
  ConsoleFlush();
  gConsole.sink = sink;
  gConsole.started = sink != nullptr;
  gConsole.batch = sink ? batch : !::isatty(STDOUT_FILENO);
  gConsole.escapes = !gConsole.batch;
  gConsole.colours = !gConsole.batch;
  gConsole.multiplexer = false;
  gConsole.background = sink ? Background::Dark : Background::Unknown;
  gConsole.column = 1;
  gConsole.row = 1;
  gConsole.pending.clear();
  gConsole.hasPending = false;
}

void ConsoleLightBackgroundForTest(bool light) {
  gConsole.background = light ? Background::Light : Background::Dark;
}
