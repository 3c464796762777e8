// Showing the framebuffer on a terminal: the query, the three presenters,
// fitting the picture into the window.
#include <gtest/gtest.h>

#include "support/pty_harness.h"
#include <sixel.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/present.h"

namespace {

// One row per colour number, with components as 6-bit levels from 0 to 63. The checks multiply
// them by 4 to get 8-bit values, so 42 becomes 168 and full intensity is 252, not 255.
const std::uint8_t kStandard[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// Entering graphics may write to the console, so that output goes to a throwaway string and stays
// out of the text a test examines later.
DisplayState Screen() {
  std::string sink;
  ConsoleCaptureForTest(&sink, true);
  DisplayState d;
  EXPECT_EQ(EnterGraphics(d, AdapterVGA, ModeVGA), 0);
  // The capture points at the local string, so it has to be detached before the function returns.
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
  // Rows stay within 40 to 239 and colours within 4 to 14, so no point is drawn in black. For i =
  // 10 the point is at row 239 - 70 = 169 in colour 14 - 10 = 4.
  for (int i = 0; i < 640; ++i) PutPixel(d, i, 239 - (i * 7) % 200, 15 - (i % 11) - 1);
  SetColour(d, 14);
  OutTextXY(d, 539, 1, "\xC4\xC4\xC4 Y1");
  // Sixteen swatches, 8 pixels wide, on rows 300 to 305. As 300 = 50 * 6, they fill exactly one
  // six-row sixel band, which then has to carry all sixteen colours.
  for (int c = 0; c < 16; ++c) {
    SetColour(d, c);
    for (int k = 0; k < 6; ++k) DrawLine(d, 200 + c * 8, 300 + k, 207 + c * 8, 300 + k);
  }
  return d;
}

// MaxX and MaxY are the last valid coordinates, 639 and 479 here, so the size is one more in both
// directions.
IndexedImage WholeFrame(const DisplayState& d) {
  return IndexedImage{d.MaxX + 1, d.MaxY + 1, d.Pixels};
}

// ---- the query -------------------------------------------------------------

TEST(ScanQueryReplies, SortsRepliesFromKeys) {
  // The flags say what the replies must reveal, and keys holds the bytes that must come out as
  // typed input, in their original order.
  struct Case {
    const char* in;
    bool answered, sixel, kitty;
    std::string keys;
  };
  // Sixel needs a parameter that is exactly 4, wherever it stands in the attributes reply. Kitty
  // needs both the id 31 and the text OK, so an error text or another id leaves it false while the
  // reply is still swallowed.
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
    // Replies and keys are made anew for each case because the scanner adds to them.
    QueryReplies r;
    std::string keys;
    std::string_view in = c.in;
    // The second argument says that no more input will come, so the scanner may hold nothing back
    // and must consume the whole string.
    EXPECT_EQ(ScanQueryReplies(in, true, r, keys), in.size()) << c.in;
    EXPECT_EQ(r.Answered, c.answered) << c.in;
    EXPECT_EQ(r.Sixel, c.sixel) << c.in;
    EXPECT_EQ(r.Kitty, c.kitty) << c.in;
    EXPECT_EQ(keys, c.keys) << c.in;
  }
}

TEST(ScanQueryReplies, WaitsForTheRestOfACutReply) {
  // The cuts fall inside the introducers, the parameters and the kitty text; the last one stops
  // between the two bytes of the closing ESC backslash.
  const char* cut[] = {"\x1b", "\x1b[", "\x1b[?", "\x1b[?62;", "\x1b_", "\x1b_Gi=31;O", "\x1b_Gi=31;OK\x1b"};
  for (const char* in : cut) {
    std::string input = std::string("k") + in;
    QueryReplies r;
    std::string keys;
    // Only the k counts as consumed. The return value tells the caller where the unfinished reply
    // begins, so that it can offer those bytes again with the rest.
    EXPECT_EQ(ScanQueryReplies(input, false, r, keys), 1u) << in;
    EXPECT_EQ(keys, "k");
    EXPECT_FALSE(r.Answered);
    // No more input will come: the fragment was typed.
    keys.clear();
    // The same input is offered again from its start, k included, which is why keys was cleared
    // first.
    EXPECT_EQ(ScanQueryReplies(input, true, r, keys), input.size());
    EXPECT_EQ(keys, input);
  }
}

// The terminal end of a socket pair stands in for the keyboard.
struct FakeTerminal {
  // The code under test reads from fds[0]; the test writes to fds[1] as the terminal.
  int fds[2];
  FakeTerminal() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~FakeTerminal() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int keyboard() const { return fds[0]; }
  // A short write would leave a cut reply in the socket, so the full length is checked.
  void type(std::string_view s) const { EXPECT_EQ(::write(fds[1], s.data(), s.size()), ssize_t(s.size())); }
};

TEST(QueryTerminal, SendsTheQueryAndKeepsTheUsersKeys) {
  FakeTerminal t;
  // Everything is in the socket buffer before the query starts, so no second thread is needed. The
  // k lies ahead of the replies and the z behind the closing one; both must be handed back.
  t.type("k\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22cz");
  std::string sink;
  // With false the console does not count as a batch run, so the query is really written and lands
  // in sink.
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
  // The first part goes out alone and the rest follows 40 ms later, well within the 1000 ms the
  // query may wait. The query must keep the fragment and not return it as keys.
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
  // The thread writes through t by reference, so it must end before t closes its descriptors.
  terminal.join();
  EXPECT_TRUE(r.Answered);
  EXPECT_TRUE(r.Sixel);
  EXPECT_EQ(keys, "");
}

TEST(QueryTerminal, SilentTerminalTimesOutAndKeysSurvive) {
  FakeTerminal t;
  // The lone ESC could be the start of a reply, so it can be given back as a key only once the
  // wait is over.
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
  // The lower bound allows 10 ms of timer rounding below the 150 ms wait. The upper one is loose
  // enough for a busy machine.
  EXPECT_GE(took, std::chrono::milliseconds(140));
  EXPECT_LT(took, std::chrono::milliseconds(1000));
}

// ---- sixel -----------------------------------------------------------------

// Decodes sixel text and checks every pixel's colour against the image.
void ExpectSixelShows(const std::string& sixel, const IndexedImage& image) {
  // With fewer than four bytes the introducer and the terminator would overlap, and the size() - 2
  // below could wrap around. An ASSERT here leaves only this helper, not the calling test.
  ASSERT_GE(sixel.size(), 4u);
  EXPECT_EQ(sixel.substr(0, 2), "\x1bP");
  EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int w = 0, h = 0, n = 0;
  // The decoder takes a pointer to non-const bytes, so it gets a copy.
  std::string copy = sixel;
  // With no allocator given, the decoder allocates both buffers with malloc; the caller owns them
  // and releases them with free.
  ASSERT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()),
                             &pixels, &w, &h, &palette, &n, nullptr),
            SIXEL_OK);
  EXPECT_EQ(w, image.Width);
  EXPECT_EQ(h, image.Height);
  int wrong = 0;
  for (int y = 0; y < std::min(h, image.Height); ++y)
    for (int x = 0; x < std::min(w, image.Width); ++x) {
      // The index refers to the palette the decoder built, which need not number colours as the
      // framebuffer does. The comparison therefore goes through the colour components, never from
      // index to index.
      int index = pixels[y * w + x];
      int colour = image.Pixels[static_cast<std::size_t>(y) * image.Width + x];
      ASSERT_LT(index, n);
      // Sixel palettes give components in percent, and these levels survive that: 42 * 4 = 168 is
      // 65.9 %, rounded to 66, and 66 % of 255 is 168 again. Mismatches are all counted, but only
      // the first five are printed.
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
  // Thirteen rows make two full bands and one row of a third; the decoded height must still be 13,
  // not 18.
  IndexedImage small{7, 13, {}};  // a height that is not a multiple of 6
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 7; ++x) small.Pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 5) % 16));
  ExpectSixelShows(EncodeSixel(small, kStandard), small);

  DisplayState d = PlotLikeScreen();
  // Encoded with the screen's own palette but checked against kStandard, so this also proves that
  // entering graphics loads those default colours.
  ExpectSixelShows(EncodeSixel(WholeFrame(d), d.Palette), WholeFrame(d));
}

// ---- kitty -----------------------------------------------------------------

std::string DecodeBase64(std::string_view text) {
  // Collects 6 bits per character and emits a byte as soon as 8 are there. For "TW" that is 19 *
  // 64 + 22 = 1238 with 12 bits; shifting out the 4 spare ones gives 77, the letter M. Used bits
  // stay in v and are masked off.
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : text) {
    int d = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
          : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : c == '/' ? 63 : -1;
    // Padding ends the decoding. Since the payloads are joined first, a '=' in a chunk before the
    // last would make the result too short and fail the size check.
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
  // The small picture is 18 bytes, or 24 base64 characters, and fits one chunk. The full screen is
  // 921600 bytes, or 1228800 characters, and needs at least 300 chunks of 4096.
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
      // A chunk must start exactly where the one before it ended, so stray bytes between chunks
      // fail here.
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
        // The comma closes the number: without it a width of 640 would also be found in s=6400.
        EXPECT_NE(control.find("s=" + std::to_string(image.Width) + ","), std::string::npos);
        EXPECT_NE(control.find("v=" + std::to_string(image.Height) + ","), std::string::npos);
      }
      // Remembered for the next round, where the check above rejects a chunk that follows the one
      // marked m=0.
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
  // The number must be bounded on both sides, so 4 is not found inside 40 or 94.
  std::string v = std::to_string(n);
  for (const char* before : {"[", ";"})
    for (const char* after : {"m", ";"})
      if (out.find(before + v + after) != std::string::npos) return true;
  return false;
}


// Every byte is part of an SGR sequence, CR LF, or a printable UTF-8 character.
void ExpectOnlyColouredText(const std::string& s, int* lines) {
  *lines = s.empty() ? 0 : 1;
  // The line count starts at 1 because the last line has no CR LF after it; i always stands on the
  // first byte of a sequence or character.
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == 0x1b) {
      ASSERT_LT(i + 1, s.size());
      ASSERT_EQ(s[i + 1], '[') << "at " << i;
      std::size_t j = i + 2;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) ++j;
      ASSERT_LT(j, s.size());
      // Cursor movements and erasures end in other letters and are refused, so the picture stays
      // plain coloured text.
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
      // The lead byte tells how many bytes follow. For the full braille cell E2 A3 BF that is 2,
      // so i moves on by 3; a byte from 80 to BF cannot lead and gives -1.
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
  // The window is columns, rows, then width and height in pixels, where 0 means unknown. One row
  // stays free, so 24 rows allow 23; a window of unknown size is held to the same 23.
  const Case cases[] = {{{80, 24, 0, 0}, 23}, {{0, 0, 0, 0}, 23}, {{132, 50, 1188, 900}, 49}, {{20, 6, 0, 0}, 5}};
  DisplayState d = PlotLikeScreen();
  for (const Case& c : cases) {
    std::string out = EncodeBlocks(WholeFrame(d), c.window);
    ASSERT_FALSE(out.empty());
    int lines = 0;
    ExpectOnlyColouredText(out, &lines);
    EXPECT_GE(lines, 2);
    EXPECT_LE(lines, c.maxRows) << "would scroll a " << c.window.Rows << "-row window";
    // A line end after the last line would move the cursor down one more row for nothing.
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
    // Eight columns by five rows with one row kept free leaves 8x4 cells, the same square shape as
    // the picture, so it fills them completely.
    std::string out = EncodeBlocks(solid, {8, 5, 0, 0});
    // All sixteen foregrounds and backgrounds are tried, so an extra colour fails as well as a
    // missing one. Blue is PC 1 and ANSI 4 and needs SGR 34; bright blue, PC 9 and ANSI 12, needs
    // 94.
    for (int other = 0; other < 16; ++other) {
      bool shown = pc != 0 && other == ansi;  // black is no mark at all
      EXPECT_EQ(HasSgr(out, other < 8 ? 30 + other : 90 + other - 8), shown) << "colour " << pc << " ansi " << other;
      EXPECT_EQ(HasSgr(out, other < 8 ? 40 + other : 100 + other - 8), other == 0) << "colour " << pc;
    }
    std::size_t full = 0;
    // E2 A3 BF is U+28FF, the braille character with all eight dots set.
    for (std::size_t at = out.find("\xE2\xA3\xBF"); at != std::string::npos; at = out.find("\xE2\xA3\xBF", at + 1)) ++full;
    EXPECT_EQ(full, pc == 0 ? 0u : 8u * 4u) << "colour " << pc;  // 8x4 cells, every one all dots
  }
}

TEST(EncodeBlocks, SinglePointsStayVisible) {
  DisplayState d = Screen();
  SetColour(d, 8);
  for (int x = 0; x < 640; x += 10) DrawLine(d, x, 0, x, 479);
  // At two by four dots a cell, 80x23 cells hold at most 160x92 dots for 640x480 pixels, so a dot
  // stands for at least 4 pixels across. Column 333 lies between the grid lines at 330 and 340.
  PutPixel(d, 333, 222, 14);  // one yellow point among the grid
  std::string out = EncodeBlocks(WholeFrame(d), {80, 24, 0, 0});
  EXPECT_TRUE(HasSgr(out, 93) || HasSgr(out, 103));  // yellow
  EXPECT_TRUE(HasSgr(out, 90) || HasSgr(out, 100));  // grey
}

// ---- fitting and presenting -----------------------------------------------

TEST(FitImage, OneToOneUnlessTheWindowIsTooSmall) {
  DisplayState d = PlotLikeScreen();
  // Without a pixel size nothing is scaled. In the last window a row is 496 / 31 = 16 pixels,
  // which leaves exactly 480 above the free row.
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
  // In the second window 480 - 16 = 464 rows remain, and 464 * 640 / 480 = 618.67 is cut to 618,
  // so the picture never exceeds the room it has.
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

TEST(FitImage, ScaledPointsSurviveOnGridLines) {
  DisplayState d = Screen();
  SetColour(d, 8);
  for (int x = 0; x < 640; x += 2) DrawLine(d, x, 0, x, 479);  // dense grey grid
  PutPixel(d, 301, 201, 14);                                   // a point between grid lines
  PutPixel(d, 400, 100, 13);                                   // a point on a grid line
  // A row is 22 pixels, leaving 242 in height, but the width of 320 allows only half size,
  // 320x240.
  IndexedImage image = FitImage(d, {32, 12, 320, 264});         // halves the picture
  ASSERT_EQ(image.Width, 320);
  ASSERT_EQ(image.Height, 240);
  auto at = [&](int x, int y) { return image.Pixels[static_cast<std::size_t>(y) * image.Width + x]; };
  // This pixel stands for columns 300 and 301 of rows 200 and 201: two grey, one black and one
  // yellow. The single point must win over the more frequent grid colour.
  EXPECT_EQ(at(150, 100), 14);
  EXPECT_EQ(at(200, 50), 13);
  // Here two pixels are grey and two black, and the drawn colour must win over the background.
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
    // The override fixes both presenter and window. It is passed by address, so it is withdrawn
    // before o goes out of scope.
    PresentOverride o{c.use, {80, 24, 0, 0}};
    PresentOverrideForTest(&o);
    std::string sink;
    ConsoleCaptureForTest(&sink, false);
    PresentDisplay(d);
    // Buffered output must reach sink while the capture is still in place.
    ConsoleFlush();
    ConsoleCaptureForTest(nullptr, true);
    PresentOverrideForTest(nullptr);
    EXPECT_EQ(sink.rfind(c.starts, 0), 0u) << static_cast<int>(c.use);
    // The first three bytes are the cursor-home sequence. With no pixel size in the window the
    // picture is not scaled, so it can be compared with the whole frame.
    if (c.use == Presenter::Sixel) ExpectSixelShows(sink.substr(3), WholeFrame(d));
    if (c.use == Presenter::Blocks) {
      int lines = 0;
      ExpectOnlyColouredText(sink.substr(3), &lines);
    }
  }
}

TEST(PresentDisplay, NothingOutsideGraphicsOrInABatchRun) {
  PresentOverride o{Presenter::Sixel, {80, 24, 0, 0}};
  PresentOverrideForTest(&o);
  DisplayState text;  // never entered graphics
  // Built before the capture is set, because Screen() installs and removes a capture of its own
  // and would undo this one.
  DisplayState d = PlotLikeScreen();
  std::string sink;
  ConsoleCaptureForTest(&sink, false);
  PresentDisplay(text);
  ConsoleFlush();
  EXPECT_EQ(sink, "");
  // The same sink, now marked as a batch run: even a screen in graphics mode must write nothing.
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
  // Must hold before the substr(3) below, which would throw on a shorter string.
  ASSERT_EQ(sink.rfind("\x1b[H", 0), 0u);
  EXPECT_EQ(sink.find(TerminalQuery()), std::string::npos);
  int lines = 0;
  ExpectOnlyColouredText(sink.substr(3), &lines);
  EXPECT_GE(lines, 10);
}

}  // namespace
