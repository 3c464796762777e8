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

ConsoleState gConsole;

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
    const char* p = gConsole.out.data();
    std::size_t left = gConsole.out.size();
    while (left > 0) {
      ssize_t n = ::write(STDOUT_FILENO, p, left);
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
  gConsole.escapes = !gConsole.batch && t != "dumb";
  gConsole.colours = gConsole.escapes && !IsSet("NO_COLOR");
  gConsole.multiplexer = IsSet("TMUX") || t.starts_with("tmux") || t.starts_with("screen");
  const char* colorterm = std::getenv("COLORTERM");
  std::string_view ct = colorterm ? colorterm : "";
  gConsole.colours256 = t.find("256color") != std::string_view::npos || t.ends_with("-direct") ||
                        t == "xterm-kitty" || ct == "truecolor" || ct == "24bit";
  if (const char* fgbg = std::getenv("COLORFGBG")) gConsole.background = BackgroundFromColorFgBg(fgbg);
}

// Asks the terminal for its background the first time a colour is set,
// unless a key is waiting: the query would read past it and take it from the
// shell. Until an answer comes, and when none comes in time (tmux does not
// pass the query on, a slow link), the background stays unknown and the
// colours are the ones that read on both.
void LearnBackground() {
  if (gConsole.background != Background::Unknown || gConsole.backgroundAsked || gConsole.sink) return;
  int fd = KeyboardFd();
  if (fd < 0) {
    gConsole.backgroundAsked = true;
    return;
  }
  if (KeyWaiting()) return;
  gConsole.backgroundAsked = true;
  std::string keys;
  TerminalAnswers a = AskTerminal(fd, BackgroundQuery(), kBackgroundQueryMs, keys);
  if (!keys.empty()) KeyboardKeep(keys);
  if (IsMultiplexerType(a.TerminalType)) gConsole.multiplexer = true;
  if (a.Colour)
    gConsole.background = IsLightColour(a.Red, a.Green, a.Blue) ? Background::Light : Background::Dark;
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
  if (!gConsole.sink && gConsole.escapes) AtProcessExit(ResetAttributes);
  ChooseCharacterSet();
}

bool ConsoleIsBatch() { return gConsole.batch; }
bool ConsoleEscapes() { return gConsole.escapes; }
bool ConsoleBehindMultiplexer() { return gConsole.multiplexer; }
bool ConsoleHas256Colours() { return gConsole.colours256; }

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
  if (gConsole.background != Background::Dark) {
    std::string_view sgr =
        gConsole.background == Background::Light ? LightColourSgr(pc) : NeutralColourSgr(pc);
    gConsole.out.append("\x1b[").append(sgr).append("m");
    return;
  }
  int ansi = AnsiColourOf(pc);
  int sgr = ansi < 8 ? 30 + ansi : 90 + (ansi - 8);
  gConsole.out.append("\x1b[").append(std::to_string(sgr)).append("m");
}

void ConsoleNormal() {
  if (!gConsole.colours) return;
  if (gConsole.background != Background::Dark) {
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
    WriteOut();  // what stands before the number shows while it counts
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
  ssize_t n = g_crlf ? ::write(STDOUT_FILENO, "\r\n", 2) : ::write(STDOUT_FILENO, "\n", 1);
  (void)n;
}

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
  gConsole.backgroundAsked = false;
  gConsole.column = 1;
  gConsole.row = 1;
  gConsole.pending.clear();
  gConsole.hasPending = false;
}

void ConsoleBackgroundForTest(Background background) {
  gConsole.background = background;
  gConsole.backgroundAsked = true;
}
