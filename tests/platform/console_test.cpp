#include "platform/console.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/background.h"
#include "platform/cp866.h"
#include "support/stopper.h"

namespace {

TEST(Console, PcColoursMapToAnsiOrder) {
  // PC order: blue 1, green 2, cyan 3, red 4, magenta 5, brown 6, grey 7, then bright.
  const int sgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int pc = 0; pc < 16; ++pc) {
    RunCapture run(false);
    ConsoleSetColour(pc);
    EXPECT_EQ(run.Text(), "\x1b[" + std::to_string(sgr[pc]) + "m") << pc;
  }
}

TEST(Console, BatchRunWritesPlainText) {
  RunCapture run(true);
  ConsoleSetColour(12);
  ConsoleWrite(CP866("\aДеление на ноль!"));
  ConsoleNormal();
  ConsoleLineBreak();
  ConsoleCursorUp();
  ConsoleWriteRaw("\x1b[?1049h");
  EXPECT_EQ(run.Text(), "Деление на ноль!\n");
}

TEST(Console, TerminalGetsBellAndUtf8) {
  RunCapture run(false);
  ConsoleWrite(CP866("\a─ Ёё"));
  ConsoleLineBreak();
  EXPECT_EQ(run.Text(), "\a─ Ёё\r\n");
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 2);
}

TEST(Console, BatchRewriteKeepsOnlyTheLastText) {
  RunCapture run(true);
  ConsoleWrite("label ");
  ConsoleRewriteAt(7, "  1");
  ConsoleRewriteAt(7, " 42");
  ConsoleWrite("!");
  EXPECT_EQ(run.Text(), "label  42!");
}

// Names whose character set is UTF-8 answer without loading the locale;
// every other name goes to setlocale.
TEST(Console, LocaleNamesThatStateUtf8) {
  struct Case {
    const char* name;
    bool utf8;
  };
  const Case cases[] = {
      {"C.UTF-8", true},       {"en_US.utf8", true},     {"ru_RU.UTF-8@latin", true}, {"ru_RU.Utf-8", true},
      {"C", false},            {"POSIX", false},         {"ru_RU", false},            {"ru_RU.KOI8-R", false},
      {"ru_RU.CP1251", false}, {"ru_RU.UTF-16", false},  {"de_DE@euro.UTF-8", false}, {"x.UTF-80", false},
      {"x.UTF8", true},        {"x.utf-8x", false},      {".", false},                {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesUtf8CharacterSet(c.name), c.utf8) << c.name;
  EXPECT_FALSE(NamesUtf8CharacterSet(nullptr));
}

TEST(Cp866, CompileTimeLiteralsAndRoundTrip) {
  constexpr std::string_view text = CP866("Ая─");
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(static_cast<unsigned char>(text[0]), 0x80);
  EXPECT_EQ(static_cast<unsigned char>(text[1]), 0xEF);
  EXPECT_EQ(static_cast<unsigned char>(text[2]), 0xC4);
  for (int code = 32; code < 256; ++code) {
    std::string one(1, static_cast<char>(code));
    if (code == 127) continue;
    EXPECT_EQ(cp866::FromUtf8(cp866::ToUtf8(one)), one) << code;
  }
}

}  // namespace

namespace {

// On a light background the light colours become darker shades; 7 and 15
// the default foreground, 15 in bold; every other colour switches bold off.
TEST(Console, LightBackgroundShades) {
  const char* const sgr[16] = {
      "22;30", "22;34", "22;32", "22;36", "22;31", "22;35", "22;33", "22;39",
      "22;90", "22;38;5;19", "22;38;5;22", "22;38;5;23", "22;38;5;124", "22;38;5;127",
      "22;38;5;94", "1;39",
  };
  for (int pc = 0; pc < 16; ++pc) {
    RunCapture run(false);
    ConsoleBackgroundForTest(Background::Light);
    ConsoleSetColour(pc);
    EXPECT_EQ(run.Text(), std::string("\x1b[") + sgr[pc] + "m") << pc;
  }
  RunCapture run(false);
  ConsoleBackgroundForTest(Background::Light);
  ConsoleNormal();
  EXPECT_EQ(run.Text(), "\x1b[22;39;49m");
}

// The shades for 9..14 are read at 4.5:1 or better on white and on an
// off-white of luminance 0.9: the 256-colour cube's values, contrast by the
// WCAG formula.
TEST(Console, LightShadesHaveContrast) {
  auto linear = [](int c) {
    double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const int cube[6] = {0, 95, 135, 175, 215, 255};
  for (int pc = 9; pc <= 14; ++pc) {
    RunCapture run(false);
    ConsoleBackgroundForTest(Background::Light);
    ConsoleSetColour(pc);
    std::string text = run.Text();
    std::size_t at = text.find("38;5;");
    ASSERT_NE(at, std::string::npos) << pc;
    int index = std::stoi(text.substr(at + 5)) - 16;
    ASSERT_GE(index, 0);
    double l = 0.2126 * linear(cube[index / 36]) + 0.7152 * linear(cube[index / 6 % 6]) +
               0.0722 * linear(cube[index % 6]);
    EXPECT_GE(1.05 / (l + 0.05), 5.0) << pc;
    EXPECT_GE(0.95 / (l + 0.05), 4.5) << pc;
  }
}

// While the background is unknown, 7 and 15 are the default foreground (15
// bold) and 9..14 read at 3.5:1 or better on white and on black alike: the
// 256-colour cube's values, contrast by the WCAG formula.
TEST(Console, UnknownBackgroundColoursReadOnBoth) {
  for (int pc : {7, 15}) {
    RunCapture run(false);
    ConsoleBackgroundForTest(Background::Unknown);
    ConsoleSetColour(pc);
    EXPECT_EQ(run.Text(), pc == 7 ? "\x1b[22;39m" : "\x1b[1;39m");
  }
  auto linear = [](int c) {
    double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const int cube[6] = {0, 95, 135, 175, 215, 255};
  for (int pc = 9; pc <= 14; ++pc) {
    RunCapture run(false);
    ConsoleBackgroundForTest(Background::Unknown);
    ConsoleSetColour(pc);
    std::string text = run.Text();
    EXPECT_TRUE(text.starts_with("\x1b[22;38;5;")) << pc;
    std::size_t at = text.find("38;5;");
    ASSERT_NE(at, std::string::npos) << pc;
    int index = std::stoi(text.substr(at + 5)) - 16;
    ASSERT_GE(index, 0);
    double l = 0.2126 * linear(cube[index / 36]) + 0.7152 * linear(cube[index / 6 % 6]) +
               0.0722 * linear(cube[index % 6]);
    EXPECT_GE(1.05 / (l + 0.05), 3.5) << pc << " on white";
    EXPECT_GE((l + 0.05) / 0.05, 3.5) << pc << " on black";
  }
  RunCapture run(false);
  ConsoleBackgroundForTest(Background::Unknown);
  ConsoleSetColour(15);
  ConsoleNormal();
  EXPECT_EQ(run.Text(), "\x1b[1;39m\x1b[22;39;49m") << "bold ends with the colour";
}

TEST(Background, FromColorFgBg) {
  struct Case {
    const char* value;
    Background want;
  };
  const Case cases[] = {
      {"15;0", Background::Dark},     {"0;15", Background::Light},  {"0;7", Background::Light},
      {"7;8", Background::Dark},      {"0;default;15", Background::Light},
      {"15;default;0", Background::Dark}, {"0;12", Background::Light}, {"15;6", Background::Dark},
      {"default;default", Background::Unknown}, {"", Background::Unknown},
      {"15", Background::Unknown},    {"0;16", Background::Unknown}, {"0;1x", Background::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(BackgroundFromColorFgBg(c.value), c.want) << c.value;
}

TEST(Background, LightColours) {
  struct Case {
    std::uint16_t r, g, b;
    bool light;
  };
  const Case cases[] = {
      {0xffff, 0xffff, 0xffff, true},   // white
      {0, 0, 0, false},                 // black
      {0xfdfd, 0xf6f6, 0xe3e3, true},   // a cream paper
      {0x0000, 0x2b2b, 0x3636, false},  // a dark teal
      {0x8080, 0x8080, 0x8080, true},   // mid grey: dark text reads better
      {0x5050, 0x5050, 0x5050, false},
      {0x0000, 0x0000, 0xffff, false},  // pure blue is dark
  };
  for (const Case& c : cases) EXPECT_EQ(IsLightColour(c.r, c.g, c.b), c.light) << c.r << " " << c.g << " " << c.b;
}

// The run's end closes an open line, once.
TEST(Console, BatchRunEndsTheLine) {
  RunCapture run(true);
  ConsoleWrite("label ");
  ConsoleRewriteAt(7, "100");
  ConsoleEndLine();
  ConsoleEndLine();  // already at the start of a line
  EXPECT_EQ(run.Text(), "label 100\n");
}

TEST(Console, TerminalLineEndOnlyWhenTheLineIsOpen) {
  RunCapture run(false);
  ConsoleEndLine();
  EXPECT_EQ(run.Text(), "");
  ConsoleWrite("abc");
  ConsoleEndLine();
  EXPECT_EQ(run.Text(), "abc\r\n");
  EXPECT_EQ(ConsoleColumn(), 1);
}

}  // namespace
