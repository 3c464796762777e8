// Showing the framebuffer on the terminal: the terminal query that picks a
// presenter, and the three presenters (sixel, kitty graphics, Unicode blocks).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

enum class Presenter { Sixel, Kitty, Blocks };

// Clears the terminal screen to black, as the graphics screen is, and leaves
// the background colour as it was.
inline constexpr std::string_view ClearScreenBlack = "\x1b[40m\x1b[2J\x1b[49m";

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
};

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

// The terminal window's size (TIOCGWINSZ), zeros where unknown.
TerminalWindow CurrentWindow();

// A picture of colour numbers.
struct IndexedImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // row-major
};

// The framebuffer as it fits the window: 1:1 when the window's pixel size is
// unknown or large enough, otherwise scaled down keeping its aspect, leaving
// the bottom text row free. A scaled pixel takes the least common colour of
// its block other than black, so single points and thin lines survive.
IndexedImage FitImage(const DisplayState& d, const TerminalWindow& w);

// `src` scaled down to width x height by that rule: each new pixel takes,
// among the non-black colours of the block it covers, the one least common in
// the whole picture (black only when the block is all black).
IndexedImage ReduceImage(const IndexedImage& src, int width, int height);

// DCS sixel image with the exact 16-colour palette (6-bit components x 4).
std::string EncodeSixel(const IndexedImage& image, const std::uint8_t palette[16][3]);

// Kitty graphics protocol: raw RGB in base64 chunks, placed at the cursor
// without moving it.
std::string EncodeKitty(const IndexedImage& image, const std::uint8_t palette[16][3]);

// Unicode block symbols, sized to the window (80x24 when unknown): the
// picture is first reduced to 2x2 points a cell, then each cell becomes a
// quadrant or half block in two colours. Colour number k shows as the
// terminal's text colour k (SGR in ANSI order); rows separated by CR LF, no
// line break after the last.
std::string EncodeBlocks(const IndexedImage& image, const TerminalWindow& w);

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
