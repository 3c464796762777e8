// The text console: output at the cursor in a current colour, the normal
// attribute, cursor moves, the bell.
//
// On a terminal, PC colour numbers become SGR foreground colours, the normal
// attribute is the terminal's default colours, CP866 text is transcoded to
// the locale's character set. When standard output is not a terminal the run
// is a batch run: plain text only, no escape sequences and no BEL. TERM=dumb
// gets the batch run's text (with the bell) on a terminal; NO_COLOR (set and
// not empty) means no colour SGRs. On a light background the light colours
// are shown in readable shades: the background is learned at the first
// coloured output (COLORFGBG where it tells, else the terminal is asked).
// While it is not known, the colours are ones that read on light and dark.
#pragma once

#include <string>
#include <string_view>

#include "platform/background.h"

// Detects terminal or batch run and the locale's character set. Idempotent.
void ConsoleStart();

// The character set of the locale that the environment names for LC_CTYPE
// (LC_ALL, LC_CTYPE, LANG: the first set and not empty), as
// setlocale(LC_CTYPE, "") and nl_langinfo(CODESET) give it. A name that
// states UTF-8 ("C.UTF-8", "ru_RU.utf8@x") answers "UTF-8" without loading
// the locale's files (a fifth of a millisecond): the same answer where the
// locale is installed, and where it is not (the C locale and its ASCII stay
// in force) every caller treats ASCII as UTF-8. Asked once.
const char* LocaleCharacterSet();

// Whether a locale name states UTF-8 as its character set: the part after
// the first '.' and before the '@' of a modifier is "UTF-8" or "utf8", in
// any case.
bool NamesUtf8CharacterSet(const char* locale);

// The locale's character set when it can show Cyrillic and so gets the text
// in its own encoding: "KOI8-R", "CP1251", ...; nullptr for every other
// locale, which gets UTF-8.
const char* CyrillicCharacterSet();

// What the terminal answers about its background: the keyboard, which reads
// the answer, registers the question once it is open. Not asked means a key
// was waiting, which the question would read past: it is asked again at the
// next colour. Asked with an unknown shade means nothing answered in time.
// Without a registered question the background stays unknown.
struct BackgroundAnswer {
  bool Asked = false;
  Background Shade = Background::Unknown;
  bool Multiplexer = false;  // the terminal type is tmux's or screen's
};
void SetBackgroundQuestion(BackgroundAnswer (*ask)());
// What runs before every write to the terminal: the keyboard registers the
// stop of a run in the background (SIGTTOU) there.
void SetBeforeTerminalWrite(void (*before)());
bool ConsoleIsBatch();
// The console writes escape sequences: a terminal, and TERM is not "dumb".
bool ConsoleEscapes();
// The terminal has the 256-colour palette: TERM says so (…-256color,
// …-direct, xterm-kitty) or COLORTERM does (truecolor, 24bit).
bool ConsoleHas256Colours();
// A terminal multiplexer (tmux, screen) stands between the program and the
// terminal: from TMUX or TERM, or from the terminal type it reports.
bool ConsoleBehindMultiplexer();

// Writes CP866 text at the cursor in the current colour. A BEL (7) sounds the
// bell on a terminal and takes no place; it is dropped in a batch run.
void ConsoleWrite(std::string_view cp866);
void ConsoleLineBreak();

// The ANSI colour number (0..15, SGR 30-37 and 90-97 in that order) of a PC
// colour number: PC numbers count blue, green, red; ANSI numbers red, green,
// blue; bit 3 is the bright half in both.
constexpr int AnsiColourOf(int pc) {
  return (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

// Text colour by PC number (0..15): replaces the foreground only.
void ConsoleSetColour(int colour);
// Back to the normal attribute (the terminal's default colours).
void ConsoleNormal();

// One row up, keeping the column (CUU).
void ConsoleCursorUp();

// Writes text at `column` (1-based) of the current row, over what stands
// there: CR then CHA on a terminal. In a batch run the text is held back and
// replaced by the next rewrite; it reaches the output only before any other
// output or at the end of the process, so a progress number shows only its
// final value.
void ConsoleRewriteAt(int column, std::string_view cp866);

// Cursor as the program itself wrote it (1-based); never read back.
int ConsoleRow();
int ConsoleColumn();

void ConsoleFlush();

// Ends the line if the cursor is not at the start of one, and flushes.
void ConsoleEndLine();
// The same with one write of what has been written so far, allocating
// nothing: for a fatal fault and a signal handler (async-signal-safe).
void ConsoleEndLineInSignal();

// Writes bytes to standard output from an exit path or a signal handler
// (async-signal-safe). Blocks as an ordinary write does until
// ConsoleLimitExitWrites sets a deadline; from then on it writes only what
// the output takes before the deadline and never blocks past it, on the
// terminal through a descriptor of its own opened non-blocking at start (the
// shell's descriptors 0-2 keep their flags).
void ConsoleWriteAtExit(std::string_view bytes);
// From now on exit writes give up `ms` milliseconds from now
// (async-signal-safe).
void ConsoleLimitExitWrites(int ms);

// Bytes for the terminal as they are (the display layer's escape sequences).
// Ignored in a batch run.
void ConsoleWriteRaw(std::string_view bytes);

// Test seam: all console output (as the terminal would receive it, or plain
// text when `batch`) goes to `sink` until the seam is reset with nullptr.
// The captured terminal has a dark background and is no multiplexer.
void ConsoleCaptureForTest(std::string* sink, bool batch);
// Test seam for a capture: the background as if learned.
void ConsoleBackgroundForTest(Background background);
