#include "platform/console.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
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

namespace {

struct ConsoleState {
  bool started = false;
  bool batch = true;
  bool escapes = false;      // a terminal that takes escape sequences
  bool colours = false;      // ... and colour SGRs
  bool multiplexer = false;  // tmux or screen in between
  bool colours256 = false;   // the 256-colour palette
  Background background = Background::Unknown;
  bool backgroundAsked = false;  // asked once; no answer leaves it unknown
  std::string* sink = nullptr;  // test capture
  std::string out;              // bytes not yet written
  std::string pending;          // a held-back rewrite (batch runs)
  bool hasPending = false;
  int column = 1;
  int row = 1;
  iconv_t converter = reinterpret_cast<iconv_t>(-1);  // CP866 -> locale, when not UTF-8
};

ConsoleState g_console;
BackgroundAnswer (*g_askBackground)() = nullptr;
void (*g_beforeTerminalWrite)() = nullptr;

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
  if (const char* codeset = CyrillicCharacterSet()) g_console.converter = iconv_open(codeset, "CP866");
}

void AppendText(std::string_view cp866) {
  if (g_console.converter == reinterpret_cast<iconv_t>(-1)) {
    for (char ch : cp866) cp866::AppendUtf8(g_console.out, static_cast<unsigned char>(ch));
    return;
  }
  for (char ch : cp866) {
    char in = ch;
    char buf[8];
    char* ip = &in;
    std::size_t il = 1;
    char* op = buf;
    std::size_t ol = sizeof buf;
    if (iconv(g_console.converter, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
      cp866::AppendUtf8(g_console.out, static_cast<unsigned char>(ch));
    } else {
      g_console.out.append(buf, static_cast<std::size_t>(op - buf));
    }
  }
}

void WriteOut() {
  if (g_console.out.empty()) return;
  if (g_console.sink) {
    g_console.sink->append(g_console.out);
  } else {
    if (!g_console.batch && g_beforeTerminalWrite) g_beforeTerminalWrite();
    const char* p = g_console.out.data();
    std::size_t left = g_console.out.size();
    while (left > 0) {
      ssize_t n = ::write(STDOUT_FILENO, p, left);
      if (n < 0 && errno == EINTR) continue;  // a stop and a continue on the way
      if (n <= 0) break;  // a closed terminal: nothing more to show
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  g_console.out.clear();
  g_lineOpen = g_console.column > 1 || g_console.hasPending;
}

void CommitPending() {
  if (!g_console.hasPending) return;
  g_console.hasPending = false;
  AppendText(g_console.pending);
  g_console.pending.clear();
}

void MaybeWrite() {
  if (g_console.out.size() > 4096) WriteOut();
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
  g_console.escapes = !g_console.batch && t != "dumb";
  g_console.colours = g_console.escapes && !IsSet("NO_COLOR");
  g_console.multiplexer = IsSet("TMUX") || t.starts_with("tmux") || t.starts_with("screen");
  const char* colorterm = std::getenv("COLORTERM");
  std::string_view ct = colorterm ? colorterm : "";
  g_console.colours256 = t.find("256color") != std::string_view::npos || t.ends_with("-direct") ||
                        t == "xterm-kitty" || ct == "truecolor" || ct == "24bit";
  if (const char* fgbg = std::getenv("COLORFGBG")) g_console.background = BackgroundFromColorFgBg(fgbg);
}

// Asks the terminal for its background the first time a colour is set,
// through the question the keyboard registers. Until an answer comes, and
// when none comes in time (tmux does not pass the query on, a slow link) or
// there is no keyboard to read it, the background stays unknown and the
// colours are the ones that read on both.
void LearnBackground() {
  if (g_console.background != Background::Unknown || g_console.backgroundAsked || g_console.sink) return;
  if (!g_askBackground) {
    g_console.backgroundAsked = true;
    return;
  }
  const BackgroundAnswer a = g_askBackground();
  if (!a.Asked) return;  // a key was waiting: ask at the next colour
  g_console.backgroundAsked = true;
  if (a.Multiplexer) g_console.multiplexer = true;
  g_console.background = a.Shade;
}

}  // namespace

bool NamesUtf8CharacterSet(const char* locale) {
  if (locale == nullptr) return false;
  // language[_territory][.set][@modifier]: a '.' after the '@' belongs to
  // the modifier.
  const std::size_t beforeModifier = std::strcspn(locale, "@");
  const char* dot = static_cast<const char*>(std::memchr(locale, '.', beforeModifier));
  if (dot == nullptr) return false;
  const char* set = dot + 1;
  const std::size_t length = beforeModifier - static_cast<std::size_t>(set - locale);
  return (length == 5 && strncasecmp(set, "UTF-8", 5) == 0) || (length == 4 && strncasecmp(set, "utf8", 4) == 0);
}

const char* LocaleCharacterSet() {
  static const char* const codeset = []() -> const char* {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value != nullptr && *value != '\0') {
        name = value;
        break;
      }
    }
    if (NamesUtf8CharacterSet(name)) return "UTF-8";
    std::setlocale(LC_CTYPE, "");
    return nl_langinfo(CODESET);
  }();
  return codeset;
}

const char* CyrillicCharacterSet() {
  const char* codeset = LocaleCharacterSet();
  static const char* const kCyrillic[] = {"KOI8-R", "KOI8-U", "CP1251", "ISO-8859-5", "CP866", "IBM866"};
  for (const char* name : kCyrillic)
    if (codeset && std::strcmp(codeset, name) == 0) return name;
  return nullptr;
}

void SetBackgroundQuestion(BackgroundAnswer (*ask)()) { g_askBackground = ask; }

void SetBeforeTerminalWrite(void (*before)()) { g_beforeTerminalWrite = before; }

void ConsoleStart() {
  if (g_console.started) return;
  g_console.started = true;
  if (!g_console.sink) {
    g_console.batch = !::isatty(STDOUT_FILENO);
    ReadEnvironment();
  }
  g_crlf = g_console.escapes;
  SetConsoleActions(ConsoleFlush, ConsoleEndLine, ConsoleEndLineInSignal);
  if (!g_console.sink) OpenExitDescriptor();
  if (!g_console.sink && g_console.escapes) AtProcessExit(ResetAttributes);
  ChooseCharacterSet();
}

bool ConsoleIsBatch() { return g_console.batch; }
bool ConsoleEscapes() { return g_console.escapes; }
bool ConsoleBehindMultiplexer() { return g_console.multiplexer; }
bool ConsoleHas256Colours() { return g_console.colours256; }

void ConsoleWrite(std::string_view text) {
  CommitPending();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\a') continue;
    AppendText(text.substr(start, i - start));
    g_console.column += static_cast<int>(i - start);
    if (!g_console.batch) g_console.out.push_back('\a');  // a dumb terminal has a bell too
    start = i + 1;
  }
  AppendText(text.substr(start));
  g_console.column += static_cast<int>(text.size() - start);
  MaybeWrite();
}

void ConsoleLineBreak() {
  CommitPending();
  g_console.out.append(g_console.escapes ? "\r\n" : "\n");
  g_console.column = 1;
  ++g_console.row;
  MaybeWrite();
}

void ConsoleSetColour(int colour) {
  if (!g_console.colours) return;
  LearnBackground();
  int pc = colour & 15;
  if (g_console.background != Background::Dark) {
    std::string_view sgr =
        g_console.background == Background::Light ? LightColourSgr(pc) : NeutralColourSgr(pc);
    g_console.out.append("\x1b[").append(sgr).append("m");
    return;
  }
  int ansi = AnsiColourOf(pc);
  int sgr = ansi < 8 ? 30 + ansi : 90 + (ansi - 8);
  g_console.out.append("\x1b[").append(std::to_string(sgr)).append("m");
}

void ConsoleNormal() {
  if (!g_console.colours) return;
  if (g_console.background != Background::Dark) {
    g_console.out.append("\x1b[").append(kLightNormalSgr).append("m");
    return;
  }
  g_console.out.append("\x1b[39;49m");
}

void ConsoleCursorUp() {
  if (g_console.row > 1) --g_console.row;
  if (!g_console.escapes) return;
  g_console.out.append("\x1b[A");
}

void ConsoleRewriteAt(int column, std::string_view text) {
  if (!g_console.escapes) {
    g_console.pending.assign(text);
    g_console.hasPending = true;
    g_console.column = column + static_cast<int>(text.size());
    WriteOut();  // what stands before the number shows while it counts
    return;
  }
  g_console.out.append("\r\x1b[").append(std::to_string(column)).append("G");
  AppendText(text);
  g_console.column = column + static_cast<int>(text.size());
  WriteOut();
}

int ConsoleRow() { return g_console.row; }
int ConsoleColumn() { return g_console.column; }

void ConsoleFlush() {
  CommitPending();
  WriteOut();
}

void ConsoleEndLine() {
  CommitPending();
  if (g_console.column > 1) ConsoleLineBreak();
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
  if (!g_console.escapes) return;
  CommitPending();
  g_console.out.append(bytes);
  MaybeWrite();
}

void ConsoleCaptureForTest(std::string* sink, bool batch) {
  ConsoleFlush();
  g_console.sink = sink;
  g_console.started = sink != nullptr;
  g_console.batch = sink ? batch : !::isatty(STDOUT_FILENO);
  g_console.escapes = !g_console.batch;
  g_console.colours = !g_console.batch;
  g_console.multiplexer = false;
  g_console.background = sink ? Background::Dark : Background::Unknown;
  g_console.backgroundAsked = false;
  g_console.column = 1;
  g_console.row = 1;
  g_console.pending.clear();
  g_console.hasPending = false;
}

void ConsoleBackgroundForTest(Background background) {
  g_console.background = background;
  g_console.backgroundAsked = true;
}
