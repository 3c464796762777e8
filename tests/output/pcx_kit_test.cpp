/*
 * Draws known pictures into an in-memory display, has PcxWriteScreen save them as PCX files, and
 * checks the bytes, the decoded pixels and the refusals. A write depends on two earlier calls,
 * PcxSelectDisplayType and then PcxSelectDisplayMode, whose choice is kept outside the display;
 * WriteWhole does all three in that order. Results are held against maps spelled out here, against
 * Pillow and ImageMagick where installed, and against EncodePcx. The failure tests use the shared
 * seam or a file size limit to make a step fail, then look at what is left in the scratch
 * directory.
 */
#include "output/snapshot.h"
#include "display/pcx.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <fstream>
#include <filesystem>

#include "support/pcx_files.h"

namespace {

using namespace graphics_test;
using Bytes = std::vector<std::uint8_t>;

// The colour maps the header must carry, spelled out.
constexpr std::uint8_t kVgaMap[16][3] = {
    {0, 0, 0},      {0, 0, 168},    {0, 168, 0},    {0, 168, 168},  {168, 0, 0},    {168, 0, 168},
    {168, 84, 0},   {168, 168, 168}, {84, 84, 84},  {84, 84, 252},  {84, 252, 84},  {84, 252, 252},
    {252, 84, 84},  {252, 84, 252}, {252, 252, 84}, {252, 252, 252},
};
// Index bits 4, 2 and 1 add 0xAA to red, green and blue, and bit 8 adds 0x55 to all three: 14 =
// 8+4+2 gives FF FF 55. Colour 6 is therefore AA AA 00 here, where the VGA map has a brown with
// half the green.
constexpr std::uint8_t kEgaMap[16][3] = {
    {0, 0, 0},          {0, 0, 0xAA},       {0, 0xAA, 0},       {0, 0xAA, 0xAA},
    {0xAA, 0, 0},       {0xAA, 0, 0xAA},    {0xAA, 0xAA, 0},    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

class PcxKit : public ::testing::Test {
 protected:
  // The seam outlives a single test, so it is cleared on both sides: a forced failure left set
  // would make the next test's selections or writes fail too. TearDown also runs when an ASSERT
  // has ended the test early.
  void SetUp() override { ThePcxSeam() = {}; }
  void TearDown() override { ThePcxSeam() = {}; }

  // Selects the type that matches `d` and writes the whole screen.
  static int WriteWhole(const DisplayState& d, const std::string& file) {
    // The type has to fit the display, since PcxWriteScreen refuses a mismatched pair; any mode
    // other than ModeVGA is taken as EGA.
    int type = d.GraphicsMode == ModeVGA ? PcxTypeVGA : PcxTypeEGA;
    // The first non-zero code is returned and the later steps are not run, so after a refused
    // selection no file is touched.
    if (int r = PcxSelectDisplayType(type); r != 0) return r;
    if (int r = PcxSelectDisplayMode(PcxModeGraphics); r != 0) return r;
    // The corners are inclusive, hence MaxX and MaxY rather than the width and height; the last
    // argument is the page.
    return PcxWriteScreen(d, file, 0, 0, d.MaxX, d.MaxY, 0);
  }

  ScratchDir dir;
};

// A picture with every colour, long runs, short runs and lone bytes.
void FillPattern(DisplayState& d) {
  for (int y = 0; y <= d.MaxY; ++y) {
    // Rows 5, 16, 27 and so on keep the background, which gives plane lines of one long run
    // between the busy ones.
    if (y % 11 == 5) continue;  // a blank row now and then
    for (int x = 0; x <= d.MaxX; ++x) {
      // The divisor 1 + y % 9 makes runs of 1 to 9 pixels, and y / 3 shifts the colours from row
      // to row. At y = 10, x = 7 this is (7/2 + 10/3) % 16 = 6.
      int colour = (x / (1 + y % 9) + y / 3) % 16;
      // Every 13th row is 520 pixels of colour 15, or 65 whole bytes in each plane and so more
      // than the 63 one PCX run can count, followed by single pixels of changing colour.
      if (y % 13 == 0) colour = x < 520 ? 15 : x % 16;
      SetPixel(d, x, y, colour);
    }
  }
}

TEST_F(PcxKit, IndependentDecodersSeeTheFramebuffer) {
  if (!PillowAvailable()) GTEST_SKIP() << "python3 with Pillow is not installed";
  struct Case {
    int mode;
    const std::uint8_t (*map)[3];
  };
  // Each mode goes with the map its header must carry, so both the pixel indices and the colours
  // can be compared.
  for (Case c : {Case{ModeVGA, kVgaMap}, Case{ModeEGA, kEgaMap}}) {
    SCOPED_TRACE(c.mode == ModeVGA ? "VGA" : "EGA");
    DisplayState d = GraphicsDisplay(c.mode);
    FillPattern(d);
    std::string file = dir.File("pattern.pcx");
    ASSERT_EQ(WriteWhole(d, file), 0);

    auto decoded = DecodeWithPillow(file);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->Width, 640);
    EXPECT_EQ(decoded->Height, d.MaxY + 1);
    // Compared inside EXPECT_TRUE so that a failure prints one line and not both vectors, 307200
    // pixels each for VGA.
    EXPECT_TRUE(decoded->Indices == d.Pixels) << "pixel indices differ from the framebuffer";
    // The 16 rows of 3 lie contiguously, so the table is read as 48 flat bytes, the form the
    // decoded palette has.
    Bytes map(&c.map[0][0], &c.map[0][0] + 48);
    EXPECT_EQ(decoded->Palette, map);

    // Optional within the test: without ImageMagick the Pillow checks above still count.
    if (ImageMagickAvailable()) {
      auto rgb = DecodeWithImageMagick(file);
      ASSERT_TRUE(rgb.has_value());
      // Must stop the test on a mismatch, as the loop below indexes rgb up to 3 * size - 1.
      ASSERT_EQ(rgb->size(), d.Pixels.size() * 3);
      // Differences are counted and reported once; a check per component could give hundreds of
      // thousands of messages.
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < d.Pixels.size(); ++i)
        for (int k = 0; k < 3; ++k) wrong += (*rgb)[3 * i + k] != c.map[d.Pixels[i]][k];
      EXPECT_EQ(wrong, 0u) << "colour components that differ";
    }
  }
}

// Pillow ignores the padding of plane lines narrower than their byte count,
// so rectangles are checked with ImageMagick alone.
TEST_F(PcxKit, WritesAScreenRectangle) {
  if (!ImageMagickAvailable()) GTEST_SKIP() << "ImageMagick is not installed";
  struct Case {
    int left, top, right, bottom, bytesPerLine;
  };
  // The last number is the pixel width in whole bytes, rounded up to an even count: 16 pixels give
  // 2, 10 give 2, 40 give 5 and so 6, and a single pixel gives 1 and so 2.
  const Case cases[] = {{8, 2, 23, 5, 2}, {3, 7, 12, 7, 2}, {600, 300, 639, 349, 6}, {0, 0, 0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << "," << c.top << " - " << c.right << "," << c.bottom);
    DisplayState d = GraphicsDisplay(ModeEGA);
    FillPattern(d);
    // Gives the corner a colour the pattern does not have there, so a shifted origin shows. In the
    // one-pixel case it is the whole picture: 14, while its neighbour at (1, 0) is 15.
    SetPixel(d, c.left, c.top, 14);
    std::string file = dir.File("part.pcx");
    ASSERT_EQ(PcxSelectDisplayType(PcxTypeEGA), 0);
    ASSERT_EQ(PcxSelectDisplayMode(PcxModeGraphics), 0);
    ASSERT_EQ(PcxWriteScreen(d, file, c.left, c.top, c.right, c.bottom, 0), 0);
    Bytes b = ReadBytes(file);
    ASSERT_GE(b.size(), 128u);
    // Header words are low byte first; << binds tighter than |, so no parentheses are needed.
    EXPECT_EQ(b[66] | b[67] << 8, c.bytesPerLine);
    // Bytes 12 to 15 keep the size of the full screen even when only a part is written.
    EXPECT_EQ(b[12] | b[13] << 8, 640);
    EXPECT_EQ(b[14] | b[15] << 8, 350);
    auto rgb = DecodeWithImageMagick(file);
    ASSERT_TRUE(rgb.has_value());
    // Built from the framebuffer row by row, three components a pixel, the order in which the
    // decoder returns them.
    Bytes want;
    for (int y = c.top; y <= c.bottom; ++y)
      for (int x = c.left; x <= c.right; ++x)
        for (int k = 0; k < 3; ++k) want.push_back(kEgaMap[GetPixel(d, x, y)][k]);
    EXPECT_EQ(*rgb, want);
  }
  // Outside the screen, upside down, or another page: refused.
  DisplayState d = GraphicsDisplay(ModeEGA);
  // The last valid corner is (639, 349), so 640 and 350 are each one too far; left 5 with right 4
  // is an empty range, and only page 0 is accepted.
  for (auto [l, t, r, bt, page] : {std::array{0, 0, 640, 349, 0}, std::array{0, 0, 639, 350, 0},
                                   std::array{-1, 0, 639, 349, 0}, std::array{5, 0, 4, 349, 0},
                                   std::array{0, 0, 639, 349, 1}}) {
    EXPECT_NE(PcxWriteScreen(d, dir.File("bad.pcx"), l, t, r, bt, page), 0) << l << "," << t << "," << r
                                                                             << "," << bt << " page " << page;
  }
  // A refusal comes before any file is made under the name.
  EXPECT_FALSE(std::filesystem::exists(dir.File("bad.pcx")));
}

TEST_F(PcxKit, VgaColourMapFollowsTheShownPalette) {
  DisplayState d = GraphicsDisplay(ModeVGA);
  d.Palette[3][0] = 1;
  d.Palette[3][1] = 2;
  d.Palette[3][2] = 63;
  std::string file = dir.File("palette.pcx");
  ASSERT_EQ(WriteWhole(d, file), 0);
  Bytes b = ReadBytes(file);
  ASSERT_GE(b.size(), 128u);
  // Entry 3 starts at 16 + 3 * 3. The palette's 6-bit levels are written times four: 1, 2, 63
  // become 4, 8, 252. Entry 6, left alone, shows that only the changed colour moved.
  EXPECT_EQ(Bytes(b.begin() + 16 + 9, b.begin() + 16 + 12), (Bytes{4, 8, 252}));
  EXPECT_EQ(Bytes(b.begin() + 16 + 18, b.begin() + 16 + 21), (Bytes{168, 84, 0}));  // brown
}

TEST_F(PcxKit, HeaderFields) {
  struct Field {
    std::size_t offset;
    int size;
    int vga;
    int ega;
  };
  // Columns are offset, size in bytes, then the value for VGA and for EGA. Only the heights
  // differ: the last row, 479 or 349, at offset 10 and the row count, 480 or 350, at 14.
  const Field fields[] = {
      {0, 1, 10, 10},     {1, 1, 5, 5},       {2, 1, 1, 1},     {3, 1, 1, 1},
      {4, 2, 0, 0},       {6, 2, 0, 0},       {8, 2, 639, 639}, {10, 2, 479, 349},
      {12, 2, 640, 640},  {14, 2, 480, 350},  {64, 1, 0, 0},    {65, 1, 4, 4},
      {66, 2, 80, 80},    {68, 2, 1, 1},
  };
  for (int mode : {ModeVGA, ModeEGA}) {
    SCOPED_TRACE(mode == ModeVGA ? "VGA" : "EGA");
    DisplayState d = GraphicsDisplay(mode);
    std::string file = dir.File("header.pcx");
    ASSERT_EQ(WriteWhole(d, file), 0);
    Bytes b = ReadBytes(file);
    ASSERT_GE(b.size(), 128u);
    for (const Field& f : fields) {
      int value = f.size == 1 ? b[f.offset] : b[f.offset] | b[f.offset + 1] << 8;
      EXPECT_EQ(value, mode == ModeVGA ? f.vga : f.ega) << "offset " << f.offset;
    }
    const std::uint8_t(*map)[3] = mode == ModeVGA ? kVgaMap : kEgaMap;
    EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 64), Bytes(&map[0][0], &map[0][0] + 48));
    EXPECT_EQ(Bytes(b.begin() + 70, b.begin() + 128), Bytes(58, 0));
    // A black screen: 16 bytes a row, and nothing after the image data.
    EXPECT_EQ(b.size(), 128u + 16u * (d.MaxY + 1));
  }
}

// The file is the encoder's image of the screen, with the colour map of the
// selected type; the encoding itself is held to its format in
// tests/display/pcx_test.cpp.
TEST_F(PcxKit, WritesTheEncodersImageOfTheScreen) {
  for (int mode : {ModeVGA, ModeEGA}) {
    SCOPED_TRACE(mode == ModeVGA ? "VGA" : "EGA");
    DisplayState d = GraphicsDisplay(mode);
    FillPattern(d);
    std::string file = dir.File("screen.pcx");
    ASSERT_EQ(WriteWhole(d, file), 0);
    IndexedImage screen{640, d.MaxY + 1, d.Pixels};
    // The rectangle here takes 640 and MaxY + 1, one more than the inclusive corners given to
    // PcxWriteScreen.
    const Bytes want = EncodePcx(screen, mode == ModeVGA ? kVgaMap : kEgaMap, {0, 0, 640, d.MaxY + 1});
    EXPECT_TRUE(ReadBytes(file) == want);
  }
}

TEST_F(PcxKit, ReplacesAnExistingFile) {
  std::string file = dir.File("again.pcx");
  DisplayState d = GraphicsDisplay(ModeVGA);
  FillPattern(d);
  ASSERT_EQ(WriteWhole(d, file), 0);
  DisplayState black = GraphicsDisplay(ModeVGA);
  ASSERT_EQ(WriteWhole(black, file), 0);
  // The exact size of a black screen: any tail left from the larger pattern image would add to it.
  EXPECT_EQ(ReadBytes(file).size(), 128u + 480u * 16u);
}

TEST_F(PcxKit, KnowsOnlyItsTwoTypesAndTheGraphicsMode) {
  for (int type : {0, 1, 4, 6, 8, -7, 255}) EXPECT_NE(PcxSelectDisplayType(type), 0) << type;
  for (int type : {PcxTypeEGA, PcxTypeVGA}) EXPECT_EQ(PcxSelectDisplayType(type), 0) << type;
  for (int mode : {0, 2, -1}) EXPECT_NE(PcxSelectDisplayMode(mode), 0) << mode;
  EXPECT_EQ(PcxSelectDisplayMode(PcxModeGraphics), 0);
}

TEST_F(PcxKit, SelectingTheModeLeavesThePicture) {
  DisplayState d = GraphicsDisplay(ModeEGA);
  FillPattern(d);
  // A copy, not a reference, so that later changes to d.Pixels would show.
  const auto before = d.Pixels;
  ASSERT_EQ(PcxSelectDisplayType(PcxTypeEGA), 0);
  ASSERT_EQ(PcxSelectDisplayMode(PcxModeGraphics), 0);
  std::string file = dir.File("kept.pcx");
  ASSERT_EQ(PcxWriteScreen(d, file, 0, 0, d.MaxX, d.MaxY, 0), 0);
  EXPECT_TRUE(d.Pixels == before);
}

// The names in `dir` other than those listed: no temporary file stays.
std::vector<std::string> OtherNames(const std::filesystem::path& dir,
                                    const std::vector<std::string>& listed) {
  // Directory order is unspecified; callers compare the result only with an empty list, so it
  // needs no sorting.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (std::find(listed.begin(), listed.end(), name) == listed.end()) names.push_back(name);
  }
  return names;
}

// A disk that fills: the process may write no more than `limit` bytes into a
// file (the write then fails as on a full disk).
struct FileSizeLimit {
  rlimit saved;
  void (*handler)(int);
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process; ignored, the write past the limit returns an error that
    // the code under test can handle.
    handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so an unprivileged process may raise the
    // limit again in the destructor.
    small.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  // Limit and handler belong to the whole process, so both are put back before other files are
  // written.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
  }
};

TEST_F(PcxKit, WriteRefusals) {
  struct Case {
    const char* name;
    int displayMode;
    bool inGraphics;
    int type;
    std::string file;
    // Failures to force; the third flag makes the write itself fail.
    PcxSeam seam;
    rlim_t sizeLimit = RLIM_INFINITY;
  };
  const std::string good = dir.File("refused.pcx");
  std::filesystem::create_directory(dir.File("sub"));
  std::vector<Case> cases = {
      {"VGA type, EGA display", ModeEGA, true, PcxTypeVGA, good, {}},
      {"EGA type, VGA display", ModeVGA, true, PcxTypeEGA, good, {}},
      {"display in text mode", ModeVGA, false, PcxTypeVGA, good, {}},
      {"directory missing", ModeVGA, true, PcxTypeVGA, dir.File("no/such/dir.pcx"), {}},
      {"file is a directory", ModeVGA, true, PcxTypeVGA, dir.File("sub"), {}},
      {"forced write failure", ModeVGA, true, PcxTypeVGA, good, {false, false, true}},
      {"disk full at once", ModeVGA, true, PcxTypeVGA, good, {}, 0},
      {"disk full midway", ModeVGA, true, PcxTypeVGA, good, {}, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayState d = GraphicsDisplay(c.displayMode);
    FillPattern(d);
    d.InGraphics = c.inGraphics;
    ThePcxSeam() = c.seam;
    // Selecting succeeds even for a type that does not fit the display: the mismatch is refused
    // only by PcxWriteScreen, which sees both.
    ASSERT_EQ(PcxSelectDisplayType(c.type), 0);
    ASSERT_EQ(PcxSelectDisplayMode(PcxModeGraphics), 0);
    {
      // The inner scope lifts the limit before the checks. At 3000 bytes the 128-byte header fits
      // but the image does not, as even a black VGA screen needs 7808.
      FileSizeLimit limit(c.sizeLimit);
      EXPECT_NE(PcxWriteScreen(d, c.file, 0, 0, d.MaxX, d.MaxY, 0), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(good));
    EXPECT_EQ(OtherNames(dir.path, {"sub"}), std::vector<std::string>{}) << "a file stays behind";
    ThePcxSeam() = {};
  }
}

// A write that fails leaves the previous image of the name as it was; one
// that succeeds replaces it, and a link at the name is replaced, not followed.
TEST_F(PcxKit, PreviousImageStaysUntilTheNewOneIsComplete) {
  DisplayState d = GraphicsDisplay(ModeVGA);
  FillPattern(d);
  const std::string old = "an older image";
  // Nothing can be written at 0; at 3000 the new image breaks off after its header.
  for (rlim_t limit : {rlim_t{0}, rlim_t{3000}}) {
    SCOPED_TRACE(limit);
    {
      // The scope closes the stream, so the old bytes are in the file before the limit applies.
      std::ofstream f(dir.File("old.pcx"), std::ios::binary);
      f << old;
    }
    {
      FileSizeLimit small(limit);
      EXPECT_NE(WriteWhole(d, dir.File("old.pcx")), 0);
    }
    const Bytes kept = ReadBytes(dir.File("old.pcx"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
    EXPECT_EQ(OtherNames(dir.path, {"old.pcx"}), std::vector<std::string>{});
  }
  {
    std::ofstream f(dir.File("target"), std::ios::binary);
    f << old;
  }
  // The relative target is resolved from the link's own directory, so it names the file just made.
  std::filesystem::create_symlink("target", dir.File("link.pcx"));
  ASSERT_EQ(WriteWhole(d, dir.File("link.pcx")), 0);
  ASSERT_EQ(WriteWhole(d, dir.File("old.pcx")), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.File("link.pcx")));
  const Bytes target = ReadBytes(dir.File("target"));
  EXPECT_EQ(std::string(target.begin(), target.end()), old);
  // Both names got the same picture, so equal bytes show that the link's name now holds a complete
  // image of its own.
  EXPECT_EQ(ReadBytes(dir.File("link.pcx")), ReadBytes(dir.File("old.pcx")));
  EXPECT_GT(ReadBytes(dir.File("old.pcx")).size(), 128u);
}

TEST_F(PcxKit, SeamForcesEachSelectionFailure) {
  ThePcxSeam().FailType = true;
  EXPECT_NE(PcxSelectDisplayType(PcxTypeVGA), 0);
  ThePcxSeam() = {};
  // With the seam cleared the same call succeeds, so the refusal above came from FailType alone.
  ASSERT_EQ(PcxSelectDisplayType(PcxTypeVGA), 0);
  ThePcxSeam().FailMode = true;
  EXPECT_NE(PcxSelectDisplayMode(PcxModeGraphics), 0);
}

}  // namespace
