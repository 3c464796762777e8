#include "display/pcx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The format written out pixel by pixel and byte by byte, as its table reads:
// the reference the word-at-a-time encoder is held to.
Bytes ReferencePcx(const IndexedImage& image, const std::uint8_t palette[16][3], const PcxPlacement& at) {
  const int bytesPerLine = ((image.Width + 15) / 16) * 2;
  Bytes out(128, 0);
  auto word = [&out](int offset, int value) {
    out[offset] = static_cast<std::uint8_t>(value & 0xFF);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
  };
  out[0] = 10;
  out[1] = 5;
  out[2] = 1;
  out[3] = 1;
  word(4, at.Left);
  word(6, at.Top);
  word(8, at.Left + image.Width - 1);
  word(10, at.Top + image.Height - 1);
  word(12, at.ScreenWidth);
  word(14, at.ScreenHeight);
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) out[16 + 3 * k + c] = palette[k][c];
  out[65] = 4;
  word(66, bytesPerLine);
  word(68, 1);
  for (int y = 0; y < image.Height; ++y) {
    for (int p = 0; p < 4; ++p) {
      Bytes line(bytesPerLine, 0);
      for (int x = 0; x < image.Width; ++x)
        if (image.Pixels[static_cast<std::size_t>(y) * image.Width + x] >> p & 1)
          line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      for (int i = 0; i < bytesPerLine;) {
        int run = 1;
        while (i + run < bytesPerLine && run < 63 && line[i + run] == line[i]) ++run;
        if (run > 1 || line[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 + run));
        out.push_back(line[i]);
        i += run;
      }
    }
  }
  return out;
}

IndexedImage Blank(int width, int height) {
  return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, 0)};
}

std::uint8_t TestPalette[16][3];

struct PaletteInit {
  PaletteInit() {
    for (int k = 0; k < 16; ++k)
      for (int c = 0; c < 3; ++c) TestPalette[k][c] = static_cast<std::uint8_t>(17 * k + 5 * c);
  }
} paletteInit;

// Pictures made to end runs at every offset inside and across the 8-byte
// words: long runs of one colour (plane bytes 0x00 and 0xFF), runs of 63, 64
// and more, bytes of 0xC0 and up, lone pixels, and widths that are no whole
// number of plane bytes.
TEST(EncodePcx, SameBytesAsThePlainEncoder) {
  std::mt19937 random(20261226);
  const int widths[] = {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 127, 511, 512, 513, 639, 640};
  for (int width : widths) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " pattern " << pattern);
      const int height = 12;
      IndexedImage image = Blank(width, height);
      for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
          // Spans of random length and colour; pattern 0 mostly long spans,
          // 5 mostly single pixels.
          const int longest = pattern == 5 ? 2 : 8 << (5 - pattern);
          const int span = 1 + static_cast<int>(random() % static_cast<unsigned>(longest));
          const std::uint8_t colour = static_cast<std::uint8_t>(random() % 16);
          for (int k = 0; k < span && x < width; ++k, ++x)
            image.Pixels[static_cast<std::size_t>(y) * width + x] = colour;
        }
      }
      const PcxPlacement at{static_cast<int>(random() % 8), static_cast<int>(random() % 8), 640, 350};
      const Bytes got = EncodePcx(image, TestPalette, at);
      const Bytes want = ReferencePcx(image, TestPalette, at);
      ASSERT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
    }
  }
}

// Row 0 holds the spans below, every other row is blank; the encoded row 0
// must be exactly the four plane lines given.
TEST(EncodePcx, EachPlaneLineIsRunLengthEncodedByItself) {
  struct Span {
    int from, to, colour;  // pixels from..to inclusive
  };
  struct Case {
    const char* name;
    std::vector<Span> spans;
    Bytes planes[4];
  };
  const Bytes blank = {0xFF, 0x00, 0xD1, 0x00};  // 63 + 17 zero bytes
  const Case cases[] = {
      {"blank row costs 16 bytes", {}, {blank, blank, blank, blank}},
      {"white row: runs stop at each plane line",
       {{0, 639, 15}},
       {{0xFF, 0xFF, 0xD1, 0xFF}, {0xFF, 0xFF, 0xD1, 0xFF}, {0xFF, 0xFF, 0xD1, 0xFF},
        {0xFF, 0xFF, 0xD1, 0xFF}}},
      {"lone byte 0xC0 carries a count",
       {{0, 1, 1}},
       {{0xC1, 0xC0, 0xFF, 0x00, 0xD0, 0x00}, blank, blank, blank}},
      {"lone byte below 0xC0 stands for itself",
       {{1, 1, 2}},
       {blank, {0x40, 0xFF, 0x00, 0xD0, 0x00}, blank, blank}},
      {"run of 64 splits into 63 and 1",
       {{0, 511, 4}},
       {blank, blank, {0xFF, 0xFF, 0xC1, 0xFF, 0xD0, 0x00}, blank}},
      {"a run ends one byte into a word",
       {{0, 71, 8}},
       {blank, blank, blank, {0xC9, 0xFF, 0xFF, 0x00, 0xC8, 0x00}}},
      {"last byte of the line",
       {{639, 639, 9}},
       {{0xFF, 0x00, 0xD0, 0x00, 0x01}, blank, blank, {0xFF, 0x00, 0xD0, 0x00, 0x01}}},
      {"bit p of the colour in plane p, leftmost pixel in the top bit",
       {{0, 0, 5}, {8, 8, 10}},
       {{0x80, 0xFF, 0x00, 0xD0, 0x00}, {0x00, 0x80, 0xFF, 0x00, 0xCF, 0x00},
        {0x80, 0xFF, 0x00, 0xD0, 0x00}, {0x00, 0x80, 0xFF, 0x00, 0xCF, 0x00}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexedImage image = Blank(640, 3);
    for (const Span& s : c.spans)
      for (int x = s.from; x <= s.to; ++x) image.Pixels[x] = static_cast<std::uint8_t>(s.colour);
    const Bytes b = EncodePcx(image, TestPalette);
    Bytes expected;
    for (const Bytes& p : c.planes) expected.insert(expected.end(), p.begin(), p.end());
    for (int row = 1; row < 3; ++row)
      for (int p = 0; p < 4; ++p) expected.insert(expected.end(), blank.begin(), blank.end());
    ASSERT_GE(b.size(), 128u);
    EXPECT_EQ(Bytes(b.begin() + 128, b.end()), expected);
  }
}

// The header records where the picture sat, the screen's size and the
// palette as given; bytes 70..127 stay zero.
TEST(EncodePcx, HeaderFromPlacementAndPalette) {
  const IndexedImage image = Blank(21, 4);
  const Bytes b = EncodePcx(image, TestPalette, {600, 300, 640, 350});
  ASSERT_GE(b.size(), 128u);
  auto word = [&b](int at) { return b[at] | b[at + 1] << 8; };
  EXPECT_EQ(word(4), 600);
  EXPECT_EQ(word(6), 300);
  EXPECT_EQ(word(8), 620);
  EXPECT_EQ(word(10), 303);
  EXPECT_EQ(word(12), 640);
  EXPECT_EQ(word(14), 350);
  EXPECT_EQ(word(66), 4);  // 21 pixels: 3 bytes, padded to 4
  EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 64), Bytes(&TestPalette[0][0], &TestPalette[0][0] + 48));
  EXPECT_EQ(Bytes(b.begin() + 70, b.begin() + 128), Bytes(58, 0));
  EXPECT_EQ(b.size(), 128u + 4u * 4u * 2u);  // each plane line one run of 4 zero bytes
}

}  // namespace
