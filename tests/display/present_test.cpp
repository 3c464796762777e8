// Showing the framebuffer on a terminal: the query, the three presenters,
// fitting the picture into the window.
#include <gtest/gtest.h>

#include "support/pty_harness.h"
#include <sixel.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iconv.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <cstring>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/cp866.h"
#include "display/display.h"
#include "platform/keyboard.h"
#include "display/present.h"

namespace {

const std::uint8_t kStandard[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

DisplayState Screen() {
  std::string sink;
  ConsoleCaptureForTest(&sink, true);
  DisplayState d;
  EXPECT_EQ(EnterGraphics(d, AdapterVGA, ModeVGA), 0);
  ConsoleCaptureForTest(nullptr, true);
  return d;
}

// Something like a plot: axes, grid, scattered points in many colours, text.
DisplayState PlotLikeScreen() {
  DisplayState d = Screen();
  SetColour(d, 15);
  DrawLine(d, 0, 239, 629, 239);
  DrawLine(d, 0, 479, 0, 0);
  SetColour(d, 8);
  for (int x = 50; x < 640; x += 50) DrawLine(d, x, 0, x, 477);
  for (int i = 0; i < 640; ++i) PutPixel(d, i, 239 - (i * 7) % 200, 15 - (i % 11) - 1);
  SetColour(d, 14);
  OutTextXY(d, 539, 1, "\xC4\xC4\xC4 Y1");
  for (int c = 0; c < 16; ++c) {
    SetColour(d, c);
    for (int k = 0; k < 6; ++k) DrawLine(d, 200 + c * 8, 300 + k, 207 + c * 8, 300 + k);
  }
  return d;
}

IndexedImage WholeFrame(const DisplayState& d) {
  return IndexedImage{d.MaxX + 1, d.MaxY + 1, d.Pixels};
}

// ---- the query -------------------------------------------------------------

TEST(ScanQueryReplies, SortsRepliesFromKeys) {
  struct Case {
    const char* in;
    bool answered, sixel, kitty;
    std::string keys;
  };
  const Case cases[] = {
      {"\x1b[?62;4;22c", true, true, false, ""},
      {"\x1b[?4c", true, true, false, ""},
      {"\x1b[?62;22;44c", true, false, false, ""},  // 44 is not 4
      {"\x1b[?64;1;2;6;9;15;18;21;22c", true, false, false, ""},
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, false, true, ""},
      {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;4c", true, true, false, ""},
      {"\x1b_Gi=7;OK\x1b\\\x1b[?1c", true, false, false, ""},  // not our query's answer
      {"ab\x1b[?1;2;4cxy", true, true, false, "abxy"},
      {"\x1b[Aq\x1b[?1;4c", true, true, false, "\x1b[Aq"},      // an arrow key, then q
      {"\x1b\x1b[?6c\x1b", true, false, false, "\x1b\x1b"},     // Esc pressed before and after
      {"\x1b[?6c\x1b[?62;4c", true, false, false, "\x1b[?62;4c"},  // after the reply all is keys
      {"\x03", false, false, false, "\x03"},                      // Ctrl-C, no answer
  };
  for (const Case& c : cases) {
    QueryReplies r;
    std::string keys;
    std::string_view in = c.in;
    EXPECT_EQ(ScanQueryReplies(in, true, r, keys), in.size()) << c.in;
    EXPECT_EQ(r.Answered, c.answered) << c.in;
    EXPECT_EQ(r.Sixel, c.sixel) << c.in;
    EXPECT_EQ(r.Kitty, c.kitty) << c.in;
    EXPECT_EQ(keys, c.keys) << c.in;
  }
}

TEST(ScanQueryReplies, WaitsForTheRestOfACutReply) {
  // When no more input comes, the start of an introducer was typed (Escape,
  // Alt+[, Alt+_); a reply past its introducer was the terminal's, and is
  // dropped, never keys.
  struct Case {
    const char* in;
    bool typed;
  };
  const Case cut[] = {{"\x1b", true},          {"\x1b[", true},          {"\x1b_", true},
                      {"\x1b[?", false},        {"\x1b[?62;", false},     {"\x1b_G", false},
                      {"\x1b_Gi=31;O", false},  {"\x1b_Gi=31;OK\x1b", false}};
  for (const Case& c : cut) {
    std::string input = std::string("k") + c.in;
    QueryReplies r;
    std::string keys;
    EXPECT_EQ(ScanQueryReplies(input, false, r, keys), 1u) << c.in;
    EXPECT_EQ(keys, "k");
    EXPECT_FALSE(r.Answered);
    keys.clear();
    EXPECT_EQ(ScanQueryReplies(input, true, r, keys), input.size());
    EXPECT_EQ(keys, c.typed ? input : std::string("k")) << c.in;
  }
}

// The terminal end of a socket pair stands in for the keyboard.
struct FakeTerminal {
  int fds[2];
  FakeTerminal() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~FakeTerminal() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int keyboard() const { return fds[0]; }
  void type(std::string_view s) const { EXPECT_EQ(::write(fds[1], s.data(), s.size()), ssize_t(s.size())); }
};

TEST(QueryTerminal, SendsTheQueryAndKeepsTheUsersKeys) {
  FakeTerminal t;
  t.type("k\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22cz");
  std::string sink;
  ConsoleCaptureForTest(&sink, false);
  std::string keys;
  QueryReplies r = QueryTerminal(t.keyboard(), 300, keys);
  ConsoleCaptureForTest(nullptr, true);
  EXPECT_EQ(sink, TerminalQuery());
  EXPECT_TRUE(r.Answered);
  EXPECT_TRUE(r.Sixel);
  EXPECT_TRUE(r.Kitty);
  EXPECT_EQ(keys, "kz");
  // The kitty query comes first, so the attributes reply marks the end.
  EXPECT_LT(TerminalQuery().find("\x1b_G"), TerminalQuery().find("\x1b[c"));
}

TEST(QueryTerminal, ReassemblesARepliesSplitAcrossReads) {
  FakeTerminal t;
  std::thread terminal([&] {
    t.type("\x1b[?6");
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    t.type("2;4c");
  });
  std::string sink;
  ConsoleCaptureForTest(&sink, false);
  std::string keys;
  QueryReplies r = QueryTerminal(t.keyboard(), 1000, keys);
  ConsoleCaptureForTest(nullptr, true);
  terminal.join();
  EXPECT_TRUE(r.Answered);
  EXPECT_TRUE(r.Sixel);
  EXPECT_EQ(keys, "");
}

TEST(QueryTerminal, SilentTerminalTimesOutAndKeysSurvive) {
  FakeTerminal t;
  t.type("x\x1b");
  std::string sink;
  ConsoleCaptureForTest(&sink, false);
  std::string keys;
  auto start = std::chrono::steady_clock::now();
  QueryReplies r = QueryTerminal(t.keyboard(), 150, keys);
  auto took = std::chrono::steady_clock::now() - start;
  ConsoleCaptureForTest(nullptr, true);
  EXPECT_FALSE(r.Answered);
  EXPECT_FALSE(r.Sixel);
  EXPECT_FALSE(r.Kitty);
  EXPECT_EQ(keys, "x\x1b");
  EXPECT_GE(took, std::chrono::milliseconds(140));
  EXPECT_LT(took, std::chrono::milliseconds(1000));
}

// ---- sixel -----------------------------------------------------------------

// Decodes sixel text and checks every pixel's colour against the image.
void ExpectSixelShows(const std::string& sixel, const IndexedImage& image) {
  ASSERT_GE(sixel.size(), 4u);
  EXPECT_EQ(sixel.substr(0, 2), "\x1bP");
  EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int w = 0, h = 0, n = 0;
  std::string copy = sixel;
  ASSERT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()),
                             &pixels, &w, &h, &palette, &n, nullptr),
            SIXEL_OK);
  EXPECT_EQ(w, image.Width);
  EXPECT_EQ(h, image.Height);
  int wrong = 0;
  for (int y = 0; y < std::min(h, image.Height); ++y)
    for (int x = 0; x < std::min(w, image.Width); ++x) {
      int index = pixels[y * w + x];
      int colour = image.Pixels[static_cast<std::size_t>(y) * image.Width + x];
      ASSERT_LT(index, n);
      for (int k = 0; k < 3; ++k)
        if (palette[index * 3 + k] != kStandard[colour][k] * 4 && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " colour " << colour << " component " << k
                        << " shows " << int(palette[index * 3 + k]);
    }
  EXPECT_EQ(wrong, 0);
  std::free(pixels);
  std::free(palette);
}

TEST(EncodeSixel, DecodesToTheFramebufferColoursPixelForPixel) {
  IndexedImage small{7, 13, {}};  // a height that is not a multiple of 6
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 7; ++x) small.Pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 5) % 16));
  ExpectSixelShows(EncodeSixel(small, kStandard), small);

  DisplayState d = PlotLikeScreen();
  ExpectSixelShows(EncodeSixel(WholeFrame(d), d.Palette), WholeFrame(d));
}

int CollectSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return 0;
}

// libsixel's encoder with the exact palette, no dithering: what the programs
// sent before they had their own encoder.
std::string LibsixelEncode(const IndexedImage& image, const std::uint8_t palette[16][3]) {
  std::string out;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  EXPECT_EQ(sixel_output_new(&output, CollectSixel, &out, nullptr), SIXEL_OK);
  EXPECT_EQ(sixel_dither_new(&dither, 16, nullptr), SIXEL_OK);
  unsigned char rgb[16 * 3];
  for (int c = 0; c < 16; ++c)
    for (int k = 0; k < 3; ++k) rgb[c * 3 + k] = static_cast<unsigned char>(palette[c][k] * 4);
  sixel_dither_set_palette(dither, rgb);
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
  sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
  std::vector<unsigned char> pixels(image.Pixels.begin(), image.Pixels.end());
  EXPECT_EQ(sixel_encode(pixels.data(), image.Width, image.Height, 4, dither, output), SIXEL_OK);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  return out;
}

// Pictures that exercise the encoder's choices: many colours per band, runs
// longer than one repeat can say (255), gaps just below and at the length
// that ends a run (10 columns), heights on and off the six-row bands.
std::vector<IndexedImage> EncoderPictures() {
  std::vector<IndexedImage> pictures;
  pictures.push_back(WholeFrame(PlotLikeScreen()));
  std::mt19937 random(7);
  auto picture = [&](int w, int h, auto colourAt) {
    IndexedImage im{w, h, {}};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) im.Pixels.push_back(static_cast<std::uint8_t>(colourAt(x, y) & 15));
    pictures.push_back(im);
  };
  picture(100, 60, [&](int, int) { return static_cast<int>(random() % 16); });
  picture(700, 13, [&](int x, int y) { return (x * 7 + y) % 97 == 0 ? 14 : 0; });
  picture(600, 6, [](int, int) { return 8; });
  for (int gap : {8, 9, 10, 11})
    picture(60, 7, [gap](int x, int y) { return (x == 3 || x == 4 + gap || x == 30 + 2 * gap) && y < 4 ? 12 : 0; });
  picture(257, 20, [](int x, int y) { return x == 256 ? 15 : (x + y) % 3 == 0 ? 8 : 0; });
  for (int i = 0; i < 30; ++i) {
    int w = 1 + static_cast<int>(random() % 300);
    int h = 6 + static_cast<int>(random() % 40);
    int density = 1 + static_cast<int>(random() % 20);
    picture(w, h, [&](int, int) { return random() % density == 0 ? static_cast<int>(random() % 16) : 0; });
  }
  return pictures;
}

TEST(EncodeSixel, SameBytesAsLibsixel) {
  for (const IndexedImage& image : EncoderPictures()) {
    std::string ours = EncodeSixel(image, kStandard);
    ASSERT_EQ(ours, LibsixelEncode(image, kStandard)) << image.Width << "x" << image.Height;
    ExpectSixelShows(ours, image);
  }
}

// libsixel starts a picture of fewer than six rows with a graphics new line,
// which shows it one band low; ours does not.
TEST(EncodeSixel, PicturesOfFewerThanSixRowsDecodeExactly) {
  for (int h = 1; h <= 5; ++h) {
    IndexedImage image{9, h, {}};
    for (int i = 0; i < 9 * h; ++i) image.Pixels.push_back(static_cast<std::uint8_t>(i % 16));
    std::string sixel = EncodeSixel(image, kStandard);
    EXPECT_EQ(sixel.find("-"), std::string::npos) << h;
    ExpectSixelShows(sixel, image);
  }
}

// ---- kitty -----------------------------------------------------------------

std::string DecodeBase64(std::string_view text) {
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : text) {
    int d = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
          : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (d < 0) break;
    v = (v << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((v >> bits) & 0xFF));
    }
  }
  return out;
}

TEST(EncodeKitty, ChunksCarryTheRgbPicture) {
  for (int width : {3, 640}) {
    DisplayState d = PlotLikeScreen();
    IndexedImage image = WholeFrame(d);
    if (width == 3) image = IndexedImage{3, 2, {0, 6, 15, 9, 12, 1}};
    std::string out = EncodeKitty(image, kStandard);
    std::string data;
    std::size_t at = 0;
    int chunks = 0;
    bool ended = false;
    while (at < out.size()) {
      ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0) << "chunk " << chunks;
      std::size_t end = out.find("\x1b\\", at);
      ASSERT_NE(end, std::string::npos);
      std::string body = out.substr(at + 3, end - at - 3);
      std::string control = body.substr(0, body.find(';'));
      std::string payload = body.substr(body.find(';') + 1);
      EXPECT_FALSE(ended) << "a chunk after the last";
      EXPECT_LE(payload.size(), 4096u);
      EXPECT_NE(control.find("q=2"), std::string::npos);  // never a reply on the keyboard
      if (chunks == 0) {
        EXPECT_NE(control.find("a=T"), std::string::npos);
        EXPECT_NE(control.find("f=24"), std::string::npos);
        EXPECT_NE(control.find("s=" + std::to_string(image.Width) + ","), std::string::npos);
        EXPECT_NE(control.find("v=" + std::to_string(image.Height) + ","), std::string::npos);
      }
      ended = control.find("m=0") != std::string::npos;
      if (!ended) {
        EXPECT_NE(control.find("m=1"), std::string::npos);
      }
      data += payload;
      at = end + 2;
      ++chunks;
    }
    EXPECT_TRUE(ended);
    std::string rgb = DecodeBase64(data);
    ASSERT_EQ(rgb.size(), image.Pixels.size() * 3);
    for (std::size_t i = 0; i < image.Pixels.size(); ++i)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(static_cast<unsigned char>(rgb[i * 3 + k]), kStandard[image.Pixels[i]][k] * 4) << i;
  }
}

// ---- Unicode blocks --------------------------------------------------------

// Whether an SGR sequence of `out` sets parameter `n`.
bool HasSgr(const std::string& out, int n) {
  std::string v = std::to_string(n);
  for (const char* before : {"[", ";"})
    for (const char* after : {"m", ";"})
      if (out.find(before + v + after) != std::string::npos) return true;
  return false;
}


// Every byte is part of an SGR sequence, CR LF, or a printable UTF-8 character.
void ExpectOnlyColouredText(const std::string& s, int* lines) {
  *lines = s.empty() ? 0 : 1;
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1b) {
      ASSERT_LT(i + 1, s.size());
      ASSERT_EQ(s[i + 1], '[') << "at " << i;
      std::size_t j = i + 2;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) ++j;
      ASSERT_LT(j, s.size());
      ASSERT_EQ(s[j], 'm') << "a CSI other than SGR at " << i;
      i = j + 1;
    } else if (b == '\r') {
      ASSERT_LT(i + 1, s.size());
      ASSERT_EQ(s[i + 1], '\n') << "CR without LF at " << i;
      ++*lines;
      i += 2;
    } else if (b < 0x20 || b == 0x7F) {
      FAIL() << "control byte " << int(b) << " at " << i;
    } else if (b < 0x80) {
      ++i;
    } else {
      int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
      ASSERT_GT(extra, 0) << "stray continuation byte at " << i;
      for (int k = 1; k <= extra; ++k) {
        ASSERT_LT(i + k, s.size());
        ASSERT_EQ(static_cast<unsigned char>(s[i + k]) & 0xC0, 0x80) << "broken UTF-8 at " << i;
      }
      i += 1 + extra;
    }
  }
}

TEST(EncodeBlocks, ColouredBlocksWithinTheWindow) {
  struct Case {
    TerminalWindow window;
    int maxRows;
  };
  const Case cases[] = {{{80, 24, 0, 0}, 23}, {{0, 0, 0, 0}, 23}, {{132, 50, 1188, 900}, 49}, {{20, 6, 0, 0}, 5}};
  DisplayState d = PlotLikeScreen();
  for (const Case& c : cases) {
    std::string out = EncodeBlocks(WholeFrame(d), c.window);
    ASSERT_FALSE(out.empty());
    int lines = 0;
    ExpectOnlyColouredText(out, &lines);
    EXPECT_GE(lines, 2);
    EXPECT_LE(lines, c.maxRows) << "would scroll a " << c.window.Rows << "-row window";
    EXPECT_NE(out.substr(out.size() - 2), "\r\n");
  }
}

// A solid picture of colour k is a run of full cells in the foreground SGR of
// the text colour k (PC numbers blue-green-red, ANSI red-green-blue), on the
// black of the graphics screen.
TEST(EncodeBlocks, EachColourNumberIsTheTerminalsTextColour) {
  for (int pc = 0; pc < 16; ++pc) {
    int ansi = term::AnsiIndexOfPc(pc);
    IndexedImage solid{64, 64, std::vector<std::uint8_t>(64 * 64, static_cast<std::uint8_t>(pc))};
    std::string out = EncodeBlocks(solid, {8, 5, 0, 0});
    for (int other = 0; other < 16; ++other) {
      bool shown = pc != 0 && other == ansi;  // black is no mark at all
      EXPECT_EQ(HasSgr(out, other < 8 ? 30 + other : 90 + other - 8), shown) << "colour " << pc << " ansi " << other;
      EXPECT_EQ(HasSgr(out, other < 8 ? 40 + other : 100 + other - 8), other == 0) << "colour " << pc;
    }
    std::size_t full = 0;
    for (std::size_t at = out.find("\xE2\xA3\xBF"); at != std::string::npos; at = out.find("\xE2\xA3\xBF", at + 1)) ++full;
    EXPECT_EQ(full, pc == 0 ? 0u : 8u * 4u) << "colour " << pc;  // 8x4 cells, every one all dots
  }
}

TEST(EncodeBlocks, SinglePointsStayVisible) {
  DisplayState d = Screen();
  SetColour(d, 8);
  for (int x = 0; x < 640; x += 10) DrawLine(d, x, 0, x, 479);
  PutPixel(d, 333, 222, 14);  // one yellow point among the grid
  std::string out = EncodeBlocks(WholeFrame(d), {80, 24, 0, 0});
  EXPECT_TRUE(HasSgr(out, 93) || HasSgr(out, 103));  // yellow
  EXPECT_TRUE(HasSgr(out, 90) || HasSgr(out, 100));  // grey
}

// The text-cell picture as a screen: one string per row of cells, each cell
// its character and the ANSI foreground number in force (-1: the default;
// 1000 + N for the 256-colour index N).
struct CellScreen {
  struct Cell {
    std::string Text;
    int Foreground = -1;
  };
  std::vector<std::vector<Cell>> Rows;

  std::string RowText(std::size_t r) const {
    std::string t;
    for (const Cell& c : Rows[r]) t += c.Text;
    return t;
  }
  // Row and column (0-based) of the first cell of `text`; -1, -1 if absent.
  std::pair<int, int> Find(const std::string& text) const {
    for (std::size_t r = 0; r < Rows.size(); ++r)
      for (std::size_t c = 0; c < Rows[r].size(); ++c) {
        std::string rest;
        for (std::size_t k = c; k < Rows[r].size() && rest.size() < text.size(); ++k) rest += Rows[r][k].Text;
        if (rest == text) return {static_cast<int>(r), static_cast<int>(c)};
      }
    return {-1, -1};
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (std::size_t r = 0; r < Rows.size(); ++r)
      for (std::size_t at = RowText(r).find(text); at != std::string::npos; at = RowText(r).find(text, at + 1)) ++n;
    return n;
  }
};

// Reads UTF-8 text with SGR sequences and CR LF row breaks (as
// ExpectOnlyColouredText accepts); `utf8` false takes each byte as a cell.
CellScreen ReadCells(const std::string& s, bool utf8 = true) {
  CellScreen screen;
  screen.Rows.emplace_back();
  int fg = -1;
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1b) {
      std::size_t end = s.find('m', i);
      std::string params = s.substr(i + 2, end - i - 2);
      std::size_t at = 0;
      if (params.starts_with("38;5;")) {
        fg = 1000 + std::atoi(params.c_str() + 5);
        at = params.size() + 1;
      }
      while (at <= params.size()) {
        std::size_t semi = params.find(';', at);
        if (semi == std::string::npos) semi = params.size();
        int p = params.empty() ? 0 : std::atoi(params.substr(at, semi - at).c_str());
        if (p == 0 || p == 39) fg = -1;
        else if (p >= 30 && p <= 37) fg = p - 30;
        else if (p >= 90 && p <= 97) fg = p - 90 + 8;
        at = semi + 1;
      }
      i = end + 1;
    } else if (b == '\r') {
      screen.Rows.emplace_back();
      i += 2;
    } else {
      std::size_t n = !utf8 || b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      screen.Rows.back().push_back({s.substr(i, n), fg});
      i += n;
    }
  }
  return screen;
}

// A plot in miniature, drawn as the plot is: a grey grid every 40 pixels,
// white axes with the two labels, a yellow and a magenta curve of points, the
// legend at the top right in the curves' colours.
DisplayState SmallPlot() {
  DisplayState d = Screen();
  SetColour(d, 15);
  DrawLine(d, 0, 239, 629, 239);
  DrawLine(d, 0, 479, 0, 0);
  SetColour(d, 8);
  for (int x = 40; x < 640; x += 40) DrawLine(d, x, 0, x, 477);
  for (int y = 39; y < 480; y += 40)
    if (y != 239) DrawLine(d, 0, y, 637, y);
  SetColour(d, 15);
  OutTextXY(d, 10, 249, "  0.000");
  OutTextXY(d, 10, 229, "0");
  for (int x = 0; x < 640; x += 2) PutPixel(d, x, 239 - x * 200 / 640, 14);
  for (int x = 0; x < 640; x += 3) PutPixel(d, x, 300 + x / 8, 13);
  SetColour(d, 14);
  OutTextXY(d, 539, 1, CP866("─── Y1"));
  SetColour(d, 13);
  OutTextXY(d, 539, 10, CP866("─── Y2"));
  return d;
}

// The cell that shows framebuffer pixel (x, y): cell k of n covers pixels
// k*640/n up to (k+1)*640/n, rounded down. The picture is n cells wide: the
// shortest row (text beside it makes rows longer).
const CellScreen::Cell& CellAt(const CellScreen& s, int x, int y) {
  int rows = static_cast<int>(s.Rows.size());
  std::size_t shortest = s.Rows[0].size();
  for (const auto& row : s.Rows) shortest = std::min(shortest, row.size());
  int columns = static_cast<int>(shortest);
  return s.Rows[static_cast<std::size_t>(((y + 1) * rows - 1) / 480)]
               [static_cast<std::size_t>(((x + 1) * columns - 1) / 640)];
}

bool IsBraille(const std::string& cell) {
  return cell.size() == 3 && static_cast<unsigned char>(cell[0]) == 0xE2 &&
         (static_cast<unsigned char>(cell[1]) & 0xFC) == 0xA0;
}

TEST(EncodeBlocks, TextAsCharactersCurvesOverTheGrid) {
  struct Case {
    TerminalWindow window;
    int columns, rows;  // the picture keeps its shape in 1:2 cells
  };
  const Case cases[] = {{{80, 24, 0, 0}, 61, 23}, {{200, 60, 0, 0}, 157, 59}};
  DisplayState d = SmallPlot();
  const int yellow = term::AnsiIndexOfPc(14), magenta = term::AnsiIndexOfPc(13);
  const int white = term::AnsiIndexOfPc(15), grey = term::AnsiIndexOfPc(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.Columns);
    std::string out = EncodeBlocks(WholeFrame(d), c.window, d.Texts);
    int lines = 0;
    ExpectOnlyColouredText(out, &lines);
    CellScreen s = ReadCells(out);
    ASSERT_EQ(static_cast<int>(s.Rows.size()), c.rows);
    // The picture's cells, and on the legend's rows the legend beside them.
    for (std::size_t r = 0; r < s.Rows.size(); ++r)
      ASSERT_EQ(static_cast<int>(s.Rows[r].size()), r < 2 ? c.columns + 7 : c.columns) << r;

    // The legend: each line once, exactly its characters in its colour, the
    // second on the row below the first, beside the picture (one blank
    // between) from the first line's row, since the window has room there.
    auto [r1, c1] = s.Find("─── Y1");
    auto [r2, c2] = s.Find("─── Y2");
    ASSERT_GE(r1, 0) << s.RowText(0);
    ASSERT_GE(r2, 0) << s.RowText(1);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, r1 + 1);
    EXPECT_EQ(c1, c.columns + 1);
    EXPECT_EQ(c2, c1);
    // Text starts at the cell boundary nearest to its left edge.
    auto startColumn = [&](int x) { return (x * c.columns * 2 + 640) / 1280; };
    EXPECT_EQ(s.Count("Y1"), 1);
    EXPECT_EQ(s.Count("Y2"), 1);
    for (int k = 0; k < 6; ++k) {
      if (k == 3) continue;  // the blank
      EXPECT_EQ(s.Rows[r1][c1 + k].Foreground, yellow) << k;
      EXPECT_EQ(s.Rows[r2][c2 + k].Foreground, magenta) << k;
    }
    // The legend's own pixels in the picture become no dots: the only
    // yellow in its rows is its text.
    for (int r : {r1, r2})
      for (int col = startColumn(539); col < c.columns; ++col)
        if (s.Rows[r][col].Text != " ") {
          EXPECT_NE(s.Rows[r][col].Foreground, r == r1 ? yellow : magenta) << r << "," << col;
        }

    // The labels in white, never broken by the grid or the axis.
    auto [rl, cl] = s.Find("0.000");
    ASSERT_GE(rl, 0);
    EXPECT_EQ(rl, 253 * c.rows / 480);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s.Rows[rl][cl + k].Foreground, white);
    EXPECT_EQ(cl, startColumn(26));  // after the two blanks
    EXPECT_EQ(s.Rows[233 * c.rows / 480][startColumn(10)].Text, "0");

    // Where a curve crosses a grid line the cell shows the curve; elsewhere
    // the grid shows in grey dots, the axis in white.
    const CellScreen::Cell& crossing = CellAt(s, 320, 139);
    EXPECT_TRUE(IsBraille(crossing.Text)) << crossing.Text;
    EXPECT_EQ(crossing.Foreground, yellow);
    EXPECT_EQ(CellAt(s, 400, 350).Foreground, magenta);
    EXPECT_EQ(CellAt(s, 40, 425).Foreground, grey);
    EXPECT_TRUE(IsBraille(CellAt(s, 40, 425).Text));
    EXPECT_EQ(CellAt(s, 500, 239).Foreground, white);
    EXPECT_EQ(CellAt(s, 300, 425).Text, " ") << "black stays blank";
  }
}

// Which braille dot each pixel of a cell sets: 2x4 dots of 2x2 pixels here.
TEST(EncodeBlocks, BrailleDotsFollowThePixels) {
  struct Case {
    std::vector<std::pair<int, int>> pixels;
    char32_t symbol;
  };
  const Case cases[] = {
      {{{0, 0}}, 0x2801},           {{{1, 1}}, 0x2801},         {{{2, 0}}, 0x2808},
      {{{0, 2}}, 0x2802},           {{{0, 5}}, 0x2804},         {{{3, 5}}, 0x2820},
      {{{0, 7}}, 0x2840},           {{{3, 6}}, 0x2880},         {{{0, 0}, {0, 3}, {0, 4}, {1, 7}}, 0x2847},
      {{{0, 7}, {2, 7}}, 0x28C0},   {{}, U' '},
  };
  for (const Case& c : cases) {
    IndexedImage image{16, 16, std::vector<std::uint8_t>(256, 0)};
    for (auto [x, y] : c.pixels) image.Pixels[static_cast<std::size_t>(y) * 16 + x] = 10;
    CellScreen s = ReadCells(EncodeBlocks(image, {4, 3, 0, 0}));
    ASSERT_EQ(s.Rows.size(), 2u);
    ASSERT_EQ(s.Rows[0].size(), 4u);
    std::string expected;
    cp866::AppendUtf8(expected, ' ');
    if (c.symbol != U' ') {
      expected.clear();
      expected += static_cast<char>(0xE2);
      expected += static_cast<char>(0xA0 | ((c.symbol - 0x2800) >> 6));
      expected += static_cast<char>(0x80 | ((c.symbol - 0x2800) & 0x3F));
    }
    EXPECT_EQ(s.Rows[0][0].Text, expected) << std::hex << static_cast<unsigned>(c.symbol);
  }
}

// Bytes of UTF-8 text in another character set (iconv; empty on failure).
std::string Recode(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string in = text;
  std::string out(in.size() * 4 + 16, '\0');
  char* ip = in.data();
  std::size_t il = in.size();
  char* op = out.data();
  std::size_t ol = out.size();
  std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return "";
  out.resize(out.size() - ol);
  return out;
}

TEST(BlockCharsetFor, EachLocaleGetsSymbolsItCanShow) {
  struct Case {
    const char* codeset;
    CellSymbols symbols;
  };
  const Case cases[] = {
      {"UTF-8", CellSymbols::Braille},        {"utf8", CellSymbols::Braille},
      {"ANSI_X3.4-1968", CellSymbols::Braille},  // the C locale: the console writes UTF-8 there
      {"KOI8-R", CellSymbols::HalfBlocks},    {"KOI8-U", CellSymbols::HalfBlocks},
      {"IBM866", CellSymbols::HalfBlocks},    {"CP1251", CellSymbols::Ascii},
      {"ISO-8859-5", CellSymbols::Ascii},     {"ISO-8859-1", CellSymbols::Ascii},
      {"NO-SUCH-CHARACTER-SET", CellSymbols::Ascii},
  };
  for (const Case& c : cases) EXPECT_EQ(BlockCharsetFor(c.codeset).Symbols, c.symbols) << c.codeset;

  // The Linux console's fonts have no braille: half blocks, still in UTF-8.
  const BlockCharset console = BlockCharsetFor("UTF-8", "linux");
  EXPECT_EQ(console.Symbols, CellSymbols::HalfBlocks);
  EXPECT_EQ(console.Text[0xDF], "▀");
  EXPECT_EQ(console.Text[0xC4], "─");
  EXPECT_EQ(BlockCharsetFor("UTF-8", "xterm-256color").Symbols, CellSymbols::Braille);
  EXPECT_EQ(BlockCharsetFor("UTF-8", "tmux-256color").Symbols, CellSymbols::Braille);
}

// In KOI8-R the picture is half blocks and the legend KOI8-R text: every
// byte from 0x80 up is one of those characters, and read as KOI8-R the
// screen has the legend in its colour.
TEST(EncodeBlocks, Koi8rLocaleGetsItsOwnHalfBlocks) {
  DisplayState d = SmallPlot();
  const BlockCharset koi8 = BlockCharsetFor("KOI8-R");
  ASSERT_EQ(koi8.Symbols, CellSymbols::HalfBlocks);
  const std::string allowed = Recode("▀▄█▌▐─│┼·", "KOI8-R", "UTF-8");
  ASSERT_EQ(allowed.size(), 9u);
  for (const TerminalWindow& w : {TerminalWindow{80, 24, 0, 0}, TerminalWindow{200, 60, 0, 0}}) {
    std::string out = EncodeBlocks(WholeFrame(d), w, d.Texts, koi8);
    std::set<unsigned char> high;
    for (char ch : out)
      if (static_cast<unsigned char>(ch) >= 0x80) high.insert(static_cast<unsigned char>(ch));
    for (unsigned char b : high) EXPECT_NE(allowed.find(static_cast<char>(b)), std::string::npos) << int(b);
    EXPECT_GE(high.size(), 3u);  // half blocks are used, not only the text's line

    std::string utf8 = Recode(out, "UTF-8", "KOI8-R");
    ASSERT_FALSE(utf8.empty());
    int lines = 0;
    ExpectOnlyColouredText(utf8, &lines);
    CellScreen s = ReadCells(utf8);
    auto [r, c] = s.Find("─── Y1");
    ASSERT_GE(r, 0);
    EXPECT_EQ(s.Rows[r][c + 5].Foreground, term::AnsiIndexOfPc(14));
    EXPECT_EQ(CellAt(s, 320, 139).Foreground, term::AnsiIndexOfPc(14));
    EXPECT_NE(CellAt(s, 320, 139).Text, " ");
    // The grid in thin lines, not in half blocks as thick as the curves.
    EXPECT_EQ(CellAt(s, 40, 425).Text, "│");
    EXPECT_EQ(CellAt(s, 40, 425).Foreground, term::AnsiIndexOfPc(8));
    EXPECT_EQ(CellAt(s, 300, 359).Text, "─");
    EXPECT_EQ(CellAt(s, 320, 359).Text, "┼");
    for (const char* thin : {"│", "┼", "─", "·"})
      EXPECT_NE(CellAt(s, 320, 139).Text, thin) << "the curve keeps its blocks";
  }
}

// Eleven legend lines as the plot writes them (at x = 539, 9 pixels apart,
// colours 14 down to 4) over a picture with a curve along the top.
DisplayState ElevenCurves(int curveRow) {
  DisplayState d = Screen();
  SetColour(d, 15);
  DrawLine(d, 0, 239, 629, 239);
  for (int i = 1; i <= 11; ++i)
    for (int x = 0; x < 640; x += 2) PutPixel(d, x, curveRow + 4 * i, 15 - i);
  for (int i = 1; i <= 11; ++i) {
    SetColour(d, 15 - i);
    OutTextXY(d, 539, 1 + (i - 1) * 9, std::string(CP866("─── Y")) + std::to_string(i));
  }
  return d;
}

// The legend stays together: beside the picture where the window has room,
// every line on the row after the one before (no empty rows between, at any
// size); where it has none, packed into a few rows at the picture's right,
// in the rows where it hides no curve.
TEST(EncodeBlocks, LegendCompactAndOffTheCurves) {
  struct Case {
    TerminalWindow window;
    bool beside;
    int maxRows;  // rows the legend takes
  };
  const Case cases[] = {
      {{80, 24, 0, 0}, true, 11},   {{200, 60, 0, 0}, true, 11}, {{240, 70, 0, 0}, true, 11},
      {{80, 45, 0, 0}, false, 3},   {{100, 80, 0, 0}, false, 3}, {{40, 30, 0, 0}, false, 6},
  };
  const DisplayState d = ElevenCurves(2);  // the curves fill the top rows
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.Columns) + "x" + std::to_string(c.window.Rows));
    CellScreen s = ReadCells(EncodeBlocks(WholeFrame(d), c.window, d.Texts));
    std::size_t shortest = s.Rows[0].size();
    for (const auto& row : s.Rows) shortest = std::min(shortest, row.size());
    const int pictureColumns = static_cast<int>(shortest);
    std::set<int> rows;
    int previousRow = -1, previousColumn = -1;
    for (int i = 1; i <= 11; ++i) {
      std::string text = "─── Y" + std::to_string(i);
      auto [r, col] = s.Find(text);
      ASSERT_GE(r, 0) << text;
      EXPECT_EQ(s.Count(text), i == 1 ? 3 : 1) << text;  // Y1 begins Y10 and Y11 too
      EXPECT_EQ(s.Rows[r][col].Foreground, term::AnsiIndexOfPc(15 - i)) << text;
      if (c.beside) {
        EXPECT_EQ(col, pictureColumns + 1) << text;
        if (i > 1) {
          EXPECT_EQ(r, previousRow + 1) << text;
        }
      } else {
        EXPECT_LE(col + 7, pictureColumns) << text << " inside the picture";
        if (i > 1) {
          EXPECT_TRUE((r == previousRow && col > previousColumn) || r == previousRow + 1) << text;
        }
      }
      rows.insert(r);
      previousRow = r;
      previousColumn = col;
    }
    EXPECT_LE(static_cast<int>(rows.size()), c.maxRows);
    if (!c.beside) {
      // Each curve still shows in its colour in the rows at the top.
      for (int i = 1; i <= 11; ++i) {
        const CellScreen::Cell& cell = CellAt(s, 600, 2 + 4 * i);
        EXPECT_TRUE(IsBraille(cell.Text)) << i << ": " << cell.Text;
      }
    }
  }
}

// With the palette the cells take the 256-colour shades nearest to it, one
// of its own for every colour number; brown and yellow, red and light red
// differ, as they do not in many terminals' 16 text colours.
TEST(EncodeBlocks, PaletteGivesEveryColourADistinct256Shade) {
  const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  std::set<int> seen;
  for (int pc = 1; pc < 16; ++pc) {
    IndexedImage solid{64, 64, std::vector<std::uint8_t>(64 * 64, static_cast<std::uint8_t>(pc))};
    std::string out = EncodeBlocks(solid, {8, 5, 0, 0}, {}, Utf8BlockCharset(), kStandard);
    CellScreen s = ReadCells(out);
    EXPECT_EQ(s.Rows[0][0].Foreground, 1000 + expected[pc]) << pc;
    seen.insert(s.Rows[0][0].Foreground);
    for (int n = 30; n < 38; ++n) EXPECT_FALSE(HasSgr(out, n) && !HasSgr(out, 38)) << pc;
  }
  EXPECT_EQ(seen.size(), 15u);
}

// Character sets without block symbols get plain ASCII: no byte from 0x80
// up at all, the legend's line drawn with '-'.
TEST(EncodeBlocks, OtherLocalesGetPlainAscii) {
  DisplayState d = SmallPlot();
  for (const char* codeset : {"CP1251", "ISO-8859-1", "NO-SUCH-CHARACTER-SET"}) {
    const BlockCharset cs = BlockCharsetFor(codeset);
    for (const TerminalWindow& w : {TerminalWindow{80, 24, 0, 0}, TerminalWindow{200, 60, 0, 0}}) {
      std::string out = EncodeBlocks(WholeFrame(d), w, d.Texts, cs);
      for (char ch : out) ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << codeset;
      int lines = 0;
      ExpectOnlyColouredText(out, &lines);
      CellScreen s = ReadCells(out, false);
      auto [r, c] = s.Find("--- Y1");
      ASSERT_GE(r, 0) << codeset;
      EXPECT_EQ(s.Rows[r][c].Foreground, term::AnsiIndexOfPc(14));
      const CellScreen::Cell& crossing = CellAt(s, 320, 139);
      EXPECT_EQ(crossing.Foreground, term::AnsiIndexOfPc(14)) << codeset;
      EXPECT_NE(crossing.Text, " ");
      EXPECT_EQ(CellAt(s, 40, 425).Text, "|") << "a vertical grid line";
    }
  }
}

// ---- fitting and presenting -----------------------------------------------

TEST(FitImage, OneToOneUnlessTheWindowIsTooSmall) {
  DisplayState d = PlotLikeScreen();
  const TerminalWindow fits[] = {{80, 24, 0, 0}, {0, 0, 0, 0}, {100, 40, 1000, 800}, {80, 31, 640, 496}};
  for (const TerminalWindow& w : fits) {
    IndexedImage image = FitImage(d, w);
    EXPECT_EQ(image.Width, 640);
    EXPECT_EQ(image.Height, 480);
    EXPECT_EQ(image.Pixels, d.Pixels);
  }
  struct Case {
    TerminalWindow window;
    int width, height;
  };
  const Case smaller[] = {
      {{40, 10, 320, 250}, 300, 225},   // the last row (25 px) stays free
      {{80, 30, 640, 480}, 618, 464},   // one text row too few at 1:1
      {{50, 100, 400, 2000}, 400, 300}, // narrow: the width decides
  };
  for (const Case& c : smaller) {
    IndexedImage image = FitImage(d, c.window);
    EXPECT_EQ(image.Width, c.width);
    EXPECT_EQ(image.Height, c.height);
    EXPECT_EQ(image.Pixels.size(), static_cast<std::size_t>(c.width) * c.height);
  }
}

// Whether `image` is the framebuffer with every pixel a factor x factor square.
::testing::AssertionResult ScaledUpFrom(const IndexedImage& image, const DisplayState& d, int factor) {
  if (image.Width != (d.MaxX + 1) * factor || image.Height != (d.MaxY + 1) * factor)
    return ::testing::AssertionFailure() << "size " << image.Width << "x" << image.Height;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      if (image.Pixels[static_cast<std::size_t>(y) * image.Width + x] != GetPixel(d, x / factor, y / factor))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y;
  return ::testing::AssertionSuccess();
}

TEST(FitImage, WholeFactorsUpWhereTheWindowHasRoomForThem) {
  DisplayState d = PlotLikeScreen();
  struct Case {
    TerminalWindow window;
    int factor;
  };
  const Case cases[] = {
      {{200, 61, 1400, 1220}, 2},  // 1400 x (1220 - 20) holds 1280 x 960
      {{200, 48, 1400, 960}, 1},   // one text row short of that
      {{160, 48, 1279, 1100}, 1},  // one pixel too narrow
      {{300, 100, 2600, 2100}, 4},
      {{400, 90, 2200, 1800}, 3},
      {{1000, 500, 65535, 65535}, MaxScaleUp},  // no picture beyond that, whatever the window says
  };
  for (const Case& c : cases) {
    IndexedImage image = FitImage(d, c.window);
    EXPECT_TRUE(ScaledUpFrom(image, d, c.factor)) << c.window.PixelWidth << "x" << c.window.PixelHeight;
  }
}

// A limit bounds the picture as the window does: no scaling up past it, a
// reduction where the picture itself is larger; the unknown window too.
TEST(FitImage, WithinTheTerminalsLimit) {
  struct Case {
    TerminalWindow window;
    int limit;
    int width, height;
  };
  const Case cases[] = {
      {{160, 50, 2560, 1600}, 0, 1920, 1440},  // 3x without a limit
      {{160, 50, 2560, 1600}, 1000, 640, 480},
      {{160, 50, 2560, 1600}, 2000, 1920, 1440},
      {{0, 0, 0, 0}, 1000, 640, 480},
      {{0, 0, 0, 0}, 400, 400, 300},
      {{80, 24, 800, 480}, 2000, 613, 460},  // the window is the bound
      {{80, 24, 1200, 960}, 500, 500, 375},
  };
  DisplayState d = PlotLikeScreen();
  for (const Case& c : cases) {
    IndexedImage image = FitImage(d, c.window, c.limit, c.limit);
    SCOPED_TRACE(std::to_string(c.window.PixelWidth) + " limit " + std::to_string(c.limit));
    EXPECT_EQ(image.Width, c.width);
    EXPECT_EQ(image.Height, c.height);
  }
  // Padding to whole cells stays within the limit: 1000 is 31 cells of 32
  // and a bit, so at most 992 rows are used.
  IndexedImage tall = FitImage(d, {100, 50, 5000, 1600}, 5000, 1000);
  EXPECT_LE(PadToCellRows(tall, {100, 50, 5000, 1600}, 0).Height, 1000);
}

// The image ends on a whole cell row: black rows are added below it.
TEST(PadToCellRows, FillsTheLastCellRowWithTheBackground) {
  struct Case {
    TerminalWindow window;
    int height, padded;
  };
  const Case cases[] = {
      {{80, 24, 500, 480}, 375, 380},  // cells 20 high
      {{80, 24, 500, 480}, 380, 380},
      {{80, 25, 640, 400}, 1, 16},
      {{80, 24, 0, 0}, 375, 375},      // cell size unknown: as it is
  };
  for (const Case& c : cases) {
    IndexedImage image{3, c.height, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(c.height), 14)};
    IndexedImage padded = PadToCellRows(image, c.window, 0);
    EXPECT_EQ(padded.Width, 3);
    ASSERT_EQ(padded.Height, c.padded) << c.height;
    for (int y = 0; y < padded.Height; ++y)
      EXPECT_EQ(padded.Pixels[static_cast<std::size_t>(y) * 3 + 1], y < c.height ? 14 : 0) << y;
  }
}

TEST(FitImage, ScaledPointsSurviveOnGridLines) {
  DisplayState d = Screen();
  SetColour(d, 8);
  for (int x = 0; x < 640; x += 2) DrawLine(d, x, 0, x, 479);  // dense grey grid
  PutPixel(d, 301, 201, 14);                                   // a point between grid lines
  PutPixel(d, 400, 100, 13);                                   // a point on a grid line
  IndexedImage image = FitImage(d, {32, 12, 320, 264});         // halves the picture
  ASSERT_EQ(image.Width, 320);
  ASSERT_EQ(image.Height, 240);
  auto at = [&](int x, int y) { return image.Pixels[static_cast<std::size_t>(y) * image.Width + x]; };
  EXPECT_EQ(at(150, 100), 14);
  EXPECT_EQ(at(200, 50), 13);
  EXPECT_EQ(at(10, 10), 8);
}

TEST(PresentDisplay, WritesTheChosenPresenterFromTheHomePosition) {
  DisplayState d = PlotLikeScreen();
  struct Case {
    Presenter use;
    const char* starts;
  };
  const Case cases[] = {{Presenter::Sixel, "\x1b[H\x1bP"}, {Presenter::Kitty, "\x1b[H\x1b_G"}, {Presenter::Blocks, "\x1b[H"}};
  for (const Case& c : cases) {
    PresentOverride o{c.use, {80, 24, 0, 0}};
    PresentOverrideForTest(&o);
    std::string sink;
    ConsoleCaptureForTest(&sink, false);
    PresentDisplay(d);
    ConsoleFlush();
    ConsoleCaptureForTest(nullptr, true);
    PresentOverrideForTest(nullptr);
    EXPECT_EQ(sink.rfind(c.starts, 0), 0u) << static_cast<int>(c.use);
    if (c.use == Presenter::Sixel) ExpectSixelShows(sink.substr(3), WholeFrame(d));
    if (c.use == Presenter::Blocks) {
      int lines = 0;
      ExpectOnlyColouredText(sink.substr(3), &lines);
    }
  }
}

// In a big window both pixel presenters send the picture scaled up by whole
// pixels: the sixel image decodes to it, the kitty image carries it.
// Sixel images are kept within the terminal's limit (1000 pixels each way
// unless it says otherwise); kitty has none.
TEST(PresentDisplay, BigWindowGetsThePictureScaledUpPixelExactly) {
  DisplayState d = PlotLikeScreen();
  const TerminalWindow big{200, 61, 1400, 1220};
  IndexedImage scaled = FitImage(d, big);
  ASSERT_TRUE(ScaledUpFrom(scaled, d, 2));
  const IndexedImage whole = FitImage(d, big, DefaultSixelLimit, DefaultSixelLimit);
  ASSERT_EQ(whole.Width, 640);
  ASSERT_EQ(whole.Height, 480);
  for (Presenter use : {Presenter::Sixel, Presenter::Kitty}) {
    PresentOverride o{use, big};
    PresentOverrideForTest(&o);
    std::string sink;
    ConsoleCaptureForTest(&sink, false);
    PresentDisplay(d);
    ConsoleFlush();
    ConsoleCaptureForTest(nullptr, true);
    PresentOverrideForTest(nullptr);
    ASSERT_EQ(sink.rfind("\x1b[H", 0), 0u);
    if (use == Presenter::Sixel) {
      ExpectSixelShows(sink.substr(3), whole);  // 480 rows: 24 whole cells of 20
    } else {
      EXPECT_EQ(sink.substr(3), EncodeKitty(scaled, d.Palette));
      EXPECT_NE(sink.find("s=1280,v=960,"), std::string::npos);
    }
  }
}

TEST(PresentDisplay, NothingOutsideGraphicsOrInABatchRun) {
  PresentOverride o{Presenter::Sixel, {80, 24, 0, 0}};
  PresentOverrideForTest(&o);
  DisplayState text;  // never entered graphics
  DisplayState d = PlotLikeScreen();
  std::string sink;
  ConsoleCaptureForTest(&sink, false);
  PresentDisplay(text);
  ConsoleFlush();
  EXPECT_EQ(sink, "");
  ConsoleCaptureForTest(&sink, true);
  PresentDisplay(d);
  ConsoleFlush();
  EXPECT_EQ(sink, "");
  ConsoleCaptureForTest(nullptr, true);
  PresentOverrideForTest(nullptr);
}

TEST(PresentDisplay, WithoutAKeyboardUsesBlocks) {
  // No keyboard was started in this process: nobody could read an answer,
  // so nothing is asked and the picture comes as text.
  ASSERT_EQ(KeyboardFd(), -1);
  DisplayState d = PlotLikeScreen();
  std::string sink;
  ConsoleCaptureForTest(&sink, false);
  PresentDisplay(d);
  ConsoleFlush();
  ConsoleCaptureForTest(nullptr, true);
  ASSERT_EQ(sink.rfind("\x1b[H", 0), 0u);
  EXPECT_EQ(sink.find(TerminalQuery()), std::string::npos);
  int lines = 0;
  ExpectOnlyColouredText(sink.substr(3), &lines);
  EXPECT_GE(lines, 10);
}

}  // namespace
