#include "platform/console.h"

#include <gtest/gtest.h>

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
