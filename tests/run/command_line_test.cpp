/*
 * Checks how two file names on the command line become an accepted CommandLine or an exit status,
 * and how the usage text is laid out. SplitPath is tested alone first, then ReadCommandLine, which
 * cuts, checks and joins the parts, and last ShowUsage. StatusOf runs a callable and gives the
 * status it ended with, or -1 when it returned normally. RunCapture collects the console output,
 * in batch form or as a terminal would get it, and a simulated keyboard stands in for the user at
 * pauses.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include "platform/cp866.h"
#include "support/stopper.h"

namespace {

// The three texts are two characters each, so the usage tests can find them as lines of length 2.
const ProgramDescriptor kProgram = {Method::RungeKutta, CP866("l2"), CP866("l3"), CP866("l7")};

struct SplitCase {
  const char* path;
  const char* directory;
  const char* name;
  const char* extension;
};

TEST(SplitPath, PartsOfAPath) {
  // The directory runs through the last backslash, slash or colon and keeps that character. The
  // point that starts the extension is looked for after it, so the one in "../x.y/" does not
  // count.
  const SplitCase cases[] = {
      {"eq.rhs", "", "eq", ".rhs"},
      {"TEST.RHSX", "", "TEST", ".RHS"},       // extension cut to 4
      {"A.B.RHS", "", "A", ".B.R"},            // from the first point
      {"D:\\WORK\\EQ1.", "D:\\WORK\\", "EQ1", "."},
      {"..\\P.RHS", "..\\", "P", ".RHS"},
      {".rhs", "", "", ".rhs"},
      {"LONGNAMEXYZ.rhs", "", "LONGNAME", ".rhs"},  // name cut to 8
      {"noext", "", "noext", ""},
      {"a/b/eq.rhs", "a/b/", "eq", ".rhs"},    // "/" ends the directory too
      {"C:eq.rhs", "C:", "eq", ".rhs"},
      {"../x.y/z.rhs", "../x.y/", "z", ".rhs"},
  };
  for (const auto& c : cases) {
    PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.Directory, c.directory) << c.path;
    EXPECT_EQ(p.Name, c.name) << c.path;
    EXPECT_EQ(p.Extension, c.extension) << c.path;
  }
}

TEST(SplitPath, DirectoryCutTo67) {
  // With its slash the directory has 81 characters; it is cut to 67, yet the name is still found
  // behind the full directory.
  std::string dir(80, 'd');
  PathParts p = SplitPath(dir + "/e.rhs");
  EXPECT_EQ(p.Directory.size(), 67u);
  EXPECT_EQ(p.Name, "e");
}

// For a refused line the three texts stay empty, as the loop stops at the status and does not
// compare them.
struct LineCase {
  std::vector<const char*> args;
  int status;  // -1: accepted
  const char* equations;
  const char* conditions;
  const char* stem;
};

TEST(ReadCommandLine, StatusesPathsAndNameStem) {
  // The stem joins at most four characters of each name, so EQUATION and COND give EQUACOND, and
  // an empty first name leaves just "abcd". The equations path is cut to 12 characters before its
  // extension is checked: "D:\WORK\EQ1.RHS" becomes "D:\WORK\EQ1." and is refused with 10.
  const LineCase cases[] = {
      {{"EQUATION.RHS", "COND.IVP"}, -1, "EQUATION.RHS", "COND.IVP", "EQUACOND"},
      {{"e.rhs", "k.ivp"}, -1, "e.rhs", "k.ivp", "ek"},
      {{"TEST.RHSX", "c.IVP"}, -1, "TEST.RHSX", "c.IVP", "TESTc"},
      {{".rhs", "abcdef.ivp"}, -1, ".rhs", "abcdef.ivp", "abcd"},
      {{"..\\P.RHS", "q.ivp"}, -1, "..\\P.RHS", "q.ivp", "Pq"},
      {{"dir/sub/eq.rhs", "c.ivp"}, 10, "", "", ""},  // cut to 12 first: "dir/sub/eq.r"
      {{"d/eq.rhs", "d/cond.ivp"}, -1, "d/eq.rhs", "d/cond.ivp", "eqcond"},
      {{"A.B.RHS", "c.ivp"}, 10, "", "", ""},
      {{"D:\\WORK\\EQ1.RHS", "c.ivp"}, 10, "", "", ""},
      {{"eq.Rhs", "c.ivp"}, 10, "", "", ""},
      {{"eq.rhs", "c.txt"}, 2, "", "", ""},
      {{"eq.txt", "c.txt"}, 10, "", "", ""},   // only the first report
      {{"eq.rhs"}, 15, "", "", ""},
      {{}, 15, "", "", ""},
      {{"a.rhs", "b.ivp", "c"}, 15, "", "", ""},
      {{"a.rhs b.ivp"}, -1, "a.rhs", "b.ivp", "ab"},   // words, not shell arguments
      {{"", "a.rhs", " ", "b.ivp"}, -1, "a.rhs", "b.ivp", "ab"},
  };
  for (const auto& c : cases) {
    RunCapture run;
    // The program's own name takes index 0, so the words under test start at 1.
    std::vector<const char*> argv = {"MIVO"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandLine result;
    int status = StatusOf([&] {
      result = ReadCommandLine(kProgram, static_cast<int>(argv.size()), argv.data());
    });
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    ASSERT_EQ(status, c.status) << shown;
    if (status != -1) continue;
    EXPECT_EQ(result.EquationsPath, c.equations) << shown;
    EXPECT_EQ(result.ConditionsPath, c.conditions) << shown;
    EXPECT_EQ(result.NameStem, c.stem) << shown;
  }
}

TEST(ReadCommandLine, DirectoryWithSlashIsNotPartOfTheStem) {
  // cut to 12 characters "dir/sub/eq.r" fails on the extension; a short one passes
  RunCapture run;
  const char* argv[] = {"MIVO", "a/b/eq.rhs", "x/cd.ivp"};
  CommandLine r = ReadCommandLine(kProgram, 3, argv);
  EXPECT_EQ(r.NameStem, "eqcd");
  EXPECT_EQ(r.EquationsPath, "a/b/eq.rhs");
}

TEST(ReadCommandLine, CutsUtf8NamesByCharacter) {
  RunCapture run;
  const char* argv[] = {"MIVO", "уравнения.rhs", "у.ivp"};
  // 12 characters of "уравнения.rhs" are "уравнения.rh": the extension fails.
  EXPECT_EQ(StatusOf([&] { ReadCommandLine(kProgram, 3, argv); }), 10);
  // "урав" is 4 characters but 8 bytes in UTF-8; a stem cut by bytes would keep only "ур".
  const char* ok[] = {"MIVO", "урав.rhs", "усл.ivp"};
  CommandLine r = ReadCommandLine(kProgram, 3, ok);
  EXPECT_EQ(r.NameStem, "уравусл");
}

TEST(ReadCommandLine, ExtensionReportText) {
  RunCapture run;
  const char* argv[] = {"MIVO", "eq.rhs", "c.ivx"};
  ASSERT_EQ(StatusOf([&] { ReadCommandLine(kProgram, 3, argv); }), 2);
  EXPECT_EQ(run.Text(), "\nФайл условий должен быть с расширением .IVP!\nНажмите любую клавишу...\n");
}

TEST(ReadCommandLine, ExtensionReportOnATerminal) {
  RunCapture run(/*batch=*/false);
  const char* argv[] = {"MIVO", "eq.Rhs", "c.ivp"};
  ASSERT_EQ(StatusOf([&] { ReadCommandLine(kProgram, 3, argv); }), 10);
  // A terminal gets CR LF, a bell and the prompt in bright red, where the batch text of the test
  // above has bare line feeds and no control sequences.
  EXPECT_EQ(run.Text(),
            "\r\n\aФайл уравнений должен быть с расширением .RHS!\r\n"
            "\x1b[91mНажмите любую клавишу...\x1b[39;49m\r\n");
}

TEST(ShowUsage, PausesBeforeLine24AndOverwritesThePrompt) {
  RunCapture run(/*batch=*/false);
  int waits = 0;
  // Returning true reports a key as present, which ends the pause; the counter shows that the text
  // stops just once.
  KeyboardSimulateForTest([&] {
    ++waits;
    return true;
  });
  ASSERT_EQ(StatusOf([&] { ShowUsage(kProgram); }), 15);
  std::string text = run.Text();
  EXPECT_EQ(waits, 1);
  const std::string prompt = "\x1b[91mНажмите любую клавишу...\x1b[39;49m\r\n\x1b[A";
  std::size_t at = text.find(prompt);
  ASSERT_NE(at, std::string::npos);
  // 23 lines before the prompt, line 24 right after the cursor moved up.
  std::string before = text.substr(0, at);
  EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 23);
  // The seven Cyrillic letters take two bytes each, hence 14.
  EXPECT_EQ(text.substr(at + prompt.size(), 14), "Примеры");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30);  // 29 lines + the prompt's
  EXPECT_NE(text.find("l2\r\nl3\r\n"), std::string::npos);
}

TEST(ShowUsage, LineLengths) {
  // Every fixed line as the usage table gives its length in characters.
  RunCapture run;
  KeyboardSimulateForTest([] { return true; });
  ASSERT_EQ(StatusOf([&] { ShowUsage(kProgram); }), 15);
  std::string text = run.Text();
  std::vector<std::size_t> lengths;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    std::string line = text.substr(start, i - start);
    // CP866 holds each character in one byte, so the size of the converted line is its length in
    // characters.
    lengths.push_back(cp866::FromUtf8(line).size());
    start = i + 1;
  }
  // The 2s in places 2, 3 and 7 are the texts of kProgram. Place 24 is the pause prompt, 24
  // characters long, which keeps a line of its own in batch output; the other 29 are the usage
  // text.
  const std::size_t expected[] = {75, 2,  2,  73, 46, 31, 2,  54, 60, 46, 64, 64, 77, 19, 53,
                                  41, 72, 42, 23, 66, 75, 47, 47, 24, 46, 78, 77, 12, 76, 42};
  ASSERT_EQ(lengths.size(), std::size(expected));
  for (std::size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(lengths[i], expected[i]) << "line " << i + 1;
}

}  // namespace
