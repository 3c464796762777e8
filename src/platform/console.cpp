#include "platform/console.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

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

ConsoleState g;

// What a signal handler may know: the written output does not end at the
// start of a line, and how a line ends.
volatile std::sig_atomic_t g_lineOpen = 0;
volatile std::sig_atomic_t g_crlf = 0;

// A locale whose character set can show Cyrillic gets it; any other (the C
// locale, Latin-1 ...) gets UTF-8, which every modern terminal shows.
void ChooseCharacterSet() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  static const char* const kCyrillic[] = {"KOI8-R", "KOI8-U", "CP1251", "ISO-8859-5",
                                          "CP866", "IBM866"};
  for (const char* name : kCyrillic) {
    if (codeset && std::strcmp(codeset, name) == 0) {
      g.converter = iconv_open(codeset, "CP866");
      return;
    }
  }
}

void AppendText(std::string_view cp866) {
  if (g.converter == reinterpret_cast<iconv_t>(-1)) {
    for (char ch : cp866) cp866::AppendUtf8(g.out, static_cast<unsigned char>(ch));
    return;
  }
  for (char ch : cp866) {
    char in = ch;
    char buf[8];
    char* ip = &in;
    std::size_t il = 1;
    char* op = buf;
    std::size_t ol = sizeof buf;
    if (iconv(g.converter, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
      cp866::AppendUtf8(g.out, static_cast<unsigned char>(ch));
    } else {
      g.out.append(buf, static_cast<std::size_t>(op - buf));
    }
  }
}

void WriteOut() {
  if (g.out.empty()) return;
  if (g.sink) {
    g.sink->append(g.out);
  } else {
    const char* p = g.out.data();
    std::size_t left = g.out.size();
    while (left > 0) {
      ssize_t n = ::write(STDOUT_FILENO, p, left);
      if (n <= 0) break;  // a closed terminal: nothing more to show
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  g.out.clear();
  g_lineOpen = g.column > 1 || g.hasPending;
}

void CommitPending() {
  if (!g.hasPending) return;
  g.hasPending = false;
  AppendText(g.pending);
  g.pending.clear();
}

void MaybeWrite() {
  if (g.out.size() > 4096) WriteOut();
}

// The shell must not go on in the colour the run left in force.
void ResetAttributes() {
  static const char kReset[] = "\x1b[0m";
  ssize_t ignored = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  (void)ignored;
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// TERM=dumb, NO_COLOR, a multiplexer, a background COLORFGBG tells.
void ReadEnvironment() {
  const char* term = std::getenv("TERM");
  std::string_view t = term ? term : "";
  g.escapes = !g.batch && t != "dumb";
  g.colours = g.escapes && !IsSet("NO_COLOR");
  g.multiplexer = IsSet("TMUX") || t.starts_with("tmux") || t.starts_with("screen");
  if (const char* fgbg = std::getenv("COLORFGBG")) g.background = BackgroundFromColorFgBg(fgbg);
}

// Asks the terminal for its background the first time a colour is set,
// unless a key is waiting: the query would read past it and take it from the
// shell. Until then, and when nothing answers, the background is dark.
void LearnBackground() {
  if (g.background != Background::Unknown || g.sink) return;
  int fd = KeyboardFd();
  if (fd < 0) {
    g.background = Background::Dark;
    return;
  }
  if (KeyWaiting()) return;
  std::string keys;
  TerminalAnswers a = AskTerminal(fd, BackgroundQuery(), kBackgroundQueryMs, keys);
  if (!keys.empty()) KeyboardKeep(keys);
  if (IsMultiplexerType(a.TerminalType)) g.multiplexer = true;
  g.background = a.Colour && IsLightColour(a.Red, a.Green, a.Blue) ? Background::Light
                                                                    : Background::Dark;
}

}  // namespace

void ConsoleStart() {
  if (g.started) return;
  g.started = true;
  if (!g.sink) {
    g.batch = !::isatty(STDOUT_FILENO);
    ReadEnvironment();
  }
  g_crlf = g.escapes;
  if (!g.sink && g.escapes) AtProcessExit(ResetAttributes);
  ChooseCharacterSet();
}

bool ConsoleIsBatch() { return g.batch; }
bool ConsoleEscapes() { return g.escapes; }
bool ConsoleBehindMultiplexer() { return g.multiplexer; }

void ConsoleWrite(std::string_view text) {
  CommitPending();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\a') continue;
    AppendText(text.substr(start, i - start));
    g.column += static_cast<int>(i - start);
    if (!g.batch) g.out.push_back('\a');  // a dumb terminal has a bell too
    start = i + 1;
  }
  AppendText(text.substr(start));
  g.column += static_cast<int>(text.size() - start);
  MaybeWrite();
}

void ConsoleLineBreak() {
  CommitPending();
  g.out.append(g.escapes ? "\r\n" : "\n");
  g.column = 1;
  ++g.row;
  MaybeWrite();
}

void ConsoleSetColour(int colour) {
  if (!g.colours) return;
  LearnBackground();
  int pc = colour & 15;
  if (g.background == Background::Light) {
    g.out.append("\x1b[").append(LightColourSgr(pc)).append("m");
    return;
  }
  int ansi = AnsiColourOf(pc);
  int sgr = ansi < 8 ? 30 + ansi : 90 + (ansi - 8);
  g.out.append("\x1b[").append(std::to_string(sgr)).append("m");
}

void ConsoleNormal() {
  if (!g.colours) return;
  if (g.background == Background::Light) {
    g.out.append("\x1b[").append(kLightNormalSgr).append("m");
    return;
  }
  g.out.append("\x1b[39;49m");
}

void ConsoleCursorUp() {
  if (g.row > 1) --g.row;
  if (!g.escapes) return;
  g.out.append("\x1b[A");
}

void ConsoleRewriteAt(int column, std::string_view text) {
  if (!g.escapes) {
    g.pending.assign(text);
    g.hasPending = true;
    g.column = column + static_cast<int>(text.size());
    return;
  }
  g.out.append("\r\x1b[").append(std::to_string(column)).append("G");
  AppendText(text);
  g.column = column + static_cast<int>(text.size());
  WriteOut();
}

int ConsoleRow() { return g.row; }
int ConsoleColumn() { return g.column; }

void ConsoleFlush() {
  CommitPending();
  WriteOut();
}

void ConsoleEndLine() {
  CommitPending();
  if (g.column > 1) ConsoleLineBreak();
  WriteOut();
}

void ConsoleEndLineInSignal() {
  if (!g_lineOpen) return;
  g_lineOpen = 0;
  ssize_t n = g_crlf ? ::write(STDOUT_FILENO, "\r\n", 2) : ::write(STDOUT_FILENO, "\n", 1);
  (void)n;
}

void ConsoleWriteRaw(std::string_view bytes) {
  if (!g.escapes) return;
  CommitPending();
  g.out.append(bytes);
  MaybeWrite();
}

void ConsoleCaptureForTest(std::string* sink, bool batch) {
  ConsoleFlush();
  g.sink = sink;
  g.started = sink != nullptr;
  g.batch = sink ? batch : !::isatty(STDOUT_FILENO);
  g.escapes = !g.batch;
  g.colours = !g.batch;
  g.multiplexer = false;
  g.background = sink ? Background::Dark : Background::Unknown;
  g.column = 1;
  g.row = 1;
  g.pending.clear();
  g.hasPending = false;
}

void ConsoleLightBackgroundForTest(bool light) {
  g.background = light ? Background::Light : Background::Dark;
}
