// Showing the framebuffer on the terminal: the terminal query that picks a
// presenter, and the three presenters (sixel, kitty graphics, text cells).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"

enum class Presenter { Sixel, Kitty, Blocks };

// Window size in character cells and, when the terminal tells it, in pixels
// (0 when unknown).
struct TerminalWindow {
  int Columns = 0;
  int Rows = 0;
  int PixelWidth = 0;
  int PixelHeight = 0;
};

// What the terminal answered to the query.
struct QueryReplies {
  bool Answered = false;  // the primary device attributes came back
  bool Sixel = false;     // ... and list sixel graphics (attribute 4)
  bool Kitty = false;     // the kitty graphics query was answered OK
  int SixelWidth = 0;     // the largest sixel image the terminal said it
  int SixelHeight = 0;    // takes (0: it did not say)
};

// A sixel image without a size from the terminal is kept within this many
// pixels each way: xterm's default limit, and larger images it drops.
inline constexpr int DefaultSixelLimit = 1000;

// The bytes of the query: the kitty graphics query, then the primary device
// attributes request, so a terminal without kitty graphics answers only the
// latter.
std::string_view TerminalQuery();

// Sorts bytes read from the keyboard during the query into replies and the
// user's keys (appended to `keys`). Returns how many bytes were consumed; an
// escape sequence cut off at the end is left unconsumed unless `final`.
// Everything after the device attributes reply is keys.
std::size_t ScanQueryReplies(std::string_view in, bool final, QueryReplies& replies, std::string& keys);

// Sends the query to the console and reads the replies from `fd` for at most
// `timeoutMs`. Bytes that belong to no reply are appended to `keys`.
QueryReplies QueryTerminal(int fd, int timeoutMs, std::string& keys);

// The bytes of the sixel size query (XTSMGRAPHICS: the current and the
// largest sixel geometry), closed by the primary device attributes request.
std::string_view SixelGeometryQuery();
// Asks it (sixel chosen, no multiplexer in between, which would not pass it
// on) and adds the size the terminal answers to `replies`.
void QuerySixelGeometry(int fd, int timeoutMs, QueryReplies& replies, std::string& keys);

// The terminal window's size (TIOCGWINSZ), zeros where unknown.
TerminalWindow CurrentWindow();

// The framebuffer as it fits the window: 1:1 when the window's pixel size is
// unknown or large enough, otherwise scaled down keeping its aspect, leaving
// the bottom text row free. A scaled pixel takes the least common colour of
// its block other than black, so single points and thin lines survive. A
// window at least twice the picture's size both ways (bottom row left free)
// gets it scaled up by the largest whole factor that fits, at most
// MaxScaleUp: each pixel becomes a square of whole pixels.
// A `limitWidth` x `limitHeight` (0: none) bounds the picture as the window
// does.
inline constexpr int MaxScaleUp = 4;
IndexedImage FitImage(const DisplayState& d, const TerminalWindow& w, int limitWidth = 0, int limitHeight = 0);

// `image` with rows of `background` added below it up to a whole number of
// the window's text cell rows, when the window tells its pixel size: the
// terminal leaves the rest of a last cell row it covers in part in its own
// background colour (a white strip under a black plot on a light terminal).
IndexedImage PadToCellRows(const IndexedImage& image, const TerminalWindow& w, std::uint8_t background);

// `src` scaled down to width x height by that rule: each new pixel takes,
// among the non-black colours of the block it covers, the one least common in
// the whole picture (black only when the block is all black).
IndexedImage ReduceImage(const IndexedImage& src, int width, int height);

// DCS sixel image with the exact 16-colour palette (6-bit components x 4).
std::string EncodeSixel(const IndexedImage& image, const std::uint8_t palette[16][3]);

// Kitty graphics protocol: raw RGB in base64 chunks, placed at the cursor
// without moving it.
std::string EncodeKitty(const IndexedImage& image, const std::uint8_t palette[16][3]);

// `src` with every pixel a factor x factor square.
IndexedImage ScaleUpImage(const IndexedImage& src, int factor);

// The symbols a picture made of text cells can use.
enum class CellSymbols {
  Braille,     // U+2800..U+28FF: 2x4 dots a cell (UTF-8)
  HalfBlocks,  // the upper, lower, left, right half and the full block: 2x2
  Ascii,       // ' - _ | / \ . and friends: 2x3
};

// What the terminal's character set can show.
struct BlockCharset {
  CellSymbols Symbols = CellSymbols::Braille;
  // Each CP866 code as the terminal's bytes; empty where the set has no such
  // character (text falls back to ASCII look-alikes then). The half blocks
  // are codes 0xDB..0xDF.
  std::string Text[256];
};

// The character set of a locale by its codeset name (nl_langinfo(CODESET)):
// UTF-8 and plain ASCII (the C locale, where the console writes UTF-8 too)
// get braille, except on the Linux console (`term` "linux"), whose fonts have
// the half blocks but no braille; any other set gets its half blocks when it
// has them (KOI8-R, CP866), otherwise ASCII.
BlockCharset BlockCharsetFor(const char* codeset, const char* term = nullptr);
// The same for the current locale and $TERM, worked out once; and for UTF-8.
const BlockCharset& LocaleBlockCharset();
const BlockCharset& Utf8BlockCharset();

// The picture as coloured text cells, sized to the window (80x24 when
// unknown) keeping its aspect, the bottom row left free. Each cell shows one
// colour: the rarest in the picture among those it covers, so points and
// curves (few pixels) win over axes and the grid (many), and its shape in
// that colour as braille dots (half blocks, ASCII; with half blocks the
// commonest colour, the grid, in thin line characters). `texts` are written
// as real characters in their colours at their places, over everything,
// moved to the next free row where two would overlap. Lines written one
// below the other at the picture's right (the legend) stay together: beside
// the picture, one a row, where the window has room there, else packed into
// a few rows where they hide the fewest points of their colours. Colour
// number k shows as the terminal's text colour k (SGR in ANSI order), or with
// a `palette` as the 256-colour shade nearest to palette[k], on black; rows
// separated by CR LF, no line break after the last.
std::string EncodeBlocks(const IndexedImage& image, const TerminalWindow& w,
                         const std::vector<TextItem>& texts = {},
                         const BlockCharset& charset = Utf8BlockCharset(),
                         const std::uint8_t (*palette)[3] = nullptr);

// Called when graphics mode ends: removes what a presenter left on the
// terminal that the screen switch does not.
void PresentForget();

// Test seam: fixes the presenter and the window instead of asking the
// terminal (nullptr resets).
struct PresentOverride {
  Presenter Use = Presenter::Blocks;
  TerminalWindow Window;
};
void PresentOverrideForTest(const PresentOverride* o);
