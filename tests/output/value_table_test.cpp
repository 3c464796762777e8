// WriteValueTable: the file byte for byte, and its two failures.
#include "output/value_table.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/fault.h"
#include "platform/file_names.h"
#include "platform/keyboard.h"
#include "platform/real48.h"

namespace {

struct Stopped {
  int status;
};

[[noreturn]] void ThrowStop(int status) { throw Stopped{status}; }

// Each test runs in a fresh directory of its own.
class ValueTable : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    saved_ = cwd;
    char pattern[] = "/tmp/value_table_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    SetExitHook(ThrowStop);
  }
  void TearDown() override {
    SetExitHook(nullptr);
    ConsoleCaptureForTest(nullptr, true);
    KeyboardSimulateForTest(nullptr);
    ASSERT_EQ(::chdir(saved_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // n equations, K decimals, rows of {x, y1..yn}.
  static Problem Make(int n, int K, const std::vector<std::vector<double>>& rows) {
    Problem p;
    p.EquationCount = static_cast<std::uint8_t>(n);
    p.Cond.K = static_cast<std::uint8_t>(K);
    p.Cond.T = static_cast<std::uint16_t>(rows.size());
    p.FieldWidth = static_cast<std::uint8_t>(K + 5);
    p.XGrid = std::make_unique<GridTable>();
    p.Table = std::make_unique<SolutionTable>();
    for (std::size_t j = 0; j < rows.size(); ++j) {
      p.XGrid->X[j + 1] = ToReal48(rows[j][0], "test grid");
      for (int i = 1; i <= n; ++i) p.Table->Rows[j + 1][i] = rows[j][i];
    }
    return p;
  }

  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static std::string Title(const char* n) {
    std::string t(CP866("Таблица значений функций Y1,...,Y"));
    t += n;
    t += CP866(" в заданных точках.");
    return t;
  }

  std::string saved_;
  std::string dir_;
};

TEST_F(ValueTable, TwoEquationsThreeDecimals) {
  Problem p = Make(2, 3, {{0.0, 1.0, -0.25}, {0.5, 0.5, -0.0004}, {1.0, 1234567.0, 2.5}});
  WriteValueTable(p, "oscosc");
  const std::string rule(53, '\xC4');
  const std::string expected = "   " + Title("2") + "\r\n" +
                               "   " + rule + "\r\n" +
                               "\r\n" +
                               "     X        Y1        Y2\r\n" +
                               "\r\n" +
                               "   0.000     1.000    -0.250  \r\n" +
                               "   0.500     0.500    -0.000  \r\n" +
                               // A wide value widens its field and moves the next one.
                               "   1.000  1234567.000     2.500  \r\n" +
                               "   " + rule + "\r\n" +
                               "\r\n";
  EXPECT_EQ(Read("oscosc.txt"), expected);
}

TEST_F(ValueTable, OneEquationTitle) {
  Problem p = Make(1, 1, {{0.25, 2.0}});
  WriteValueTable(p, "a");
  const std::string rule(53, '\xC4');
  EXPECT_EQ(Read("a.txt"), "   " + Title("1") + "\r\n   " + rule + "\r\n\r\n     X      Y1\r\n\r\n" +
                               "   0.3     2.0  \r\n   " + rule + "\r\n\r\n");
}

TEST_F(ValueTable, ElevenEquationsHaveLongerRules) {
  std::vector<double> row = {-1.5};
  for (int i = 1; i <= 11; ++i) row.push_back(i);
  Problem p = Make(11, 0, {row});
  WriteValueTable(p, "big");
  const std::string text = Read("big.txt");
  const std::string rule(54, '\xC4');
  std::string header = "     X";
  std::string data = "   -2  ";
  for (int i = 1; i <= 11; ++i) {
    header += "     Y" + std::to_string(i);
    data += std::string(i < 10 ? 4 : 3, ' ') + std::to_string(i) + "  ";
  }
  EXPECT_EQ(text, "   " + Title("11") + "\r\n   " + rule + "\r\n\r\n" + header + "\r\n\r\n" + data + "\r\n   " +
                      rule + "\r\n\r\n");
  EXPECT_EQ(Title("11").size(), 54u);
}

// K = 17: fields of 22, header gaps of 21. K = 20: 18 decimals in fields of 25.
TEST_F(ValueTable, ManyDecimals) {
  Problem p17 = Make(2, 17, {{0.0, 0.1, -1.0 / 3.0}});
  WriteValueTable(p17, "k17");
  std::string lines = Read("k17.txt");
  EXPECT_NE(lines.find("\r\n     X" + std::string(21, ' ') + "Y1" + std::string(21, ' ') + "Y2\r\n"),
            std::string::npos);
  EXPECT_NE(lines.find("\r\n   0.00000000000000000     0.10000000000000001    -0.33333333333333332  \r\n"),
            std::string::npos);

  Problem p20 = Make(1, 20, {{0.0, 2.0 / 3.0}});
  WriteValueTable(p20, "k20");
  lines = Read("k20.txt");
  EXPECT_NE(lines.find("\r\n     X" + std::string(21, ' ') + "Y1\r\n"), std::string::npos);
  EXPECT_NE(lines.find("\r\n     0.000000000000000000       0.666666666666666630  \r\n"), std::string::npos);
}

TEST_F(ValueTable, StemIsCutAndAnOldFileReplaced) {
  {
    std::ofstream old("abcdefgh.txt", std::ios::binary);
    old << std::string(100000, 'z');
  }
  Problem p = Make(1, 2, {{0.0, 1.0}});
  WriteValueTable(p, "abcdefghij");
  const std::string text = Read("abcdefgh.txt");
  EXPECT_EQ(text.find('z'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
  EXPECT_NE(::access("abcdefghij.txt", F_OK), 0);
}

// All 744 rows of 11 columns, the largest table, through the buffered writes.
TEST_F(ValueTable, FullSizeTable) {
  std::vector<std::vector<double>> rows;
  for (int j = 1; j <= MaxPoints; ++j) {
    std::vector<double> row = {j * 0.125};
    for (int i = 1; i <= 11; ++i) row.push_back(j * 1000.0 + i);
    rows.push_back(row);
  }
  Problem p = Make(11, 4, rows);
  WriteValueTable(p, "full");
  const std::string text = Read("full.txt");
  // 5 head lines, 744 data lines, the rule and the empty line.
  std::size_t lines = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 5u + MaxPoints + 2u);
  auto row = [](int j, const char* x) {
    std::string line = std::string("\r\n") + x + "  ";
    for (int i = 1; i <= 11; ++i) line += std::to_string(j * 1000 + i) + ".0000  ";
    return line + "\r\n";
  };
  EXPECT_NE(text.find(row(300, "  37.5000")), std::string::npos);
  EXPECT_NE(text.find(row(744, "  93.0000")), std::string::npos);
  // Title and rule 2 * 59, empty 2, header 6 + 9 * 11 + 2 * 12 + 2, empty 2;
  // rows 1..9, 10..99, 100..744 of 134, 145 and 156 bytes; rule 59, empty 2.
  EXPECT_EQ(text.size(), 118u + 2 + 131 + 2 + 9 * 134 + 90 * 145 + 645 * 156 + 59 + 2);
}

TEST_F(ValueTable, FileThatCannotBeCreatedStopsWithStatus4) {
  ASSERT_EQ(::mkdir("stem.txt", 0755), 0);
  std::string out;
  ConsoleCaptureForTest(&out, false);
  KeyboardSimulateForTest([] { return true; });
  Problem p = Make(1, 2, {{0.0, 1.0}});
  int status = -1;
  try {
    WriteValueTable(p, "stem");
  } catch (const Stopped& s) {
    status = s.status;
  }
  ConsoleCaptureForTest(nullptr, true);
  EXPECT_EQ(status, 4);
  const std::string message = cp866::ToUtf8(CP866("Файл таблицы значений создать невозможно."));
  EXPECT_NE(out.find("\a" + message), std::string::npos) << out;
  // A line break before the message, one after it, and no prompt.
  EXPECT_LT(out.find('\n'), out.find('\a'));
  EXPECT_NE(out.find(message + "\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.rfind('\n'), out.size() - 1) << out;
  EXPECT_EQ(out.find(cp866::ToUtf8(CP866("Нажмите"))), std::string::npos);
}

// The names in the test's folder: no temporary file may stay behind.
std::vector<std::string> FolderNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A disk that fills at once or in the middle of the table (the process may
// write no more than `limit` bytes into a file): fault 101, and a previous
// table of the name, or none, stays as it was; the part that was written is
// removed.
TEST_F(ValueTable, DiskFullIsFault101AndKeepsThePreviousTable) {
  std::vector<std::vector<double>> rows;
  for (int j = 1; j <= MaxPoints; ++j) rows.push_back({j * 0.125, 1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  Problem p = Make(11, 6, rows);
  const std::string previous = "the table of an earlier run\r\n";
  for (rlim_t limit : {rlim_t{0}, rlim_t{40000}}) {  // 40000: past the first buffer of 32 KiB
    for (bool earlier : {false, true}) {
      SCOPED_TRACE("limit " + std::to_string(limit) + (earlier ? ", earlier table" : ", no table"));
      std::filesystem::remove("midway.txt");
      if (earlier) std::ofstream("midway.txt", std::ios::binary) << previous;
      rlimit saved;
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
      auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
      rlimit small = saved;
      small.rlim_cur = limit;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      int status = -1;
      try {
        WriteValueTable(p, "midway");
      } catch (const Stopped& s) {
        status = s.status;
      }
      ::setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, old_handler);
      EXPECT_EQ(status, 101);
      if (earlier) {
        EXPECT_EQ(Read("midway.txt"), previous);
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"midway.txt"});
      } else {
        EXPECT_EQ(FolderNames(), std::vector<std::string>{});
      }
    }
  }
}

// A link at the table's name is replaced by the table, never followed: the
// file it points to (here an input file) keeps its bytes.
TEST_F(ValueTable, LinkAtTheNameIsReplacedNotFollowed) {
  std::ofstream("osc.ivp", std::ios::binary) << "101 0 6.28 4 0 50 40 1 0\r\n";
  ASSERT_EQ(::symlink("osc.ivp", "link.txt"), 0);
  ASSERT_EQ(::symlink("no-such-file", "dangling.txt"), 0);
  Problem p = Make(1, 2, {{0.0, 1.0}});
  WriteValueTable(p, "link");
  WriteValueTable(p, "dangling");
  EXPECT_EQ(Read("osc.ivp"), "101 0 6.28 4 0 50 40 1 0\r\n");
  EXPECT_NE(::access("no-such-file", F_OK), 0);
  for (const char* name : {"link.txt", "dangling.txt"}) {
    struct stat st;
    ASSERT_EQ(::lstat(name, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(Read(name).substr(0, 3), "   ") << name;
  }
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"dangling.txt", "link.txt", "osc.ivp"}));
}

// The table replaces the old file in one step: a reader that holds the old
// file open still reads the old bytes, and the new file keeps the old one's
// permissions whatever the umask.
TEST_F(ValueTable, OldFileIsReplacedWholeAndKeepsItsPermissions) {
  const std::string old(5000, 'z');
  std::ofstream("stem.txt", std::ios::binary) << old;
  ASSERT_EQ(::chmod("stem.txt", 0600), 0);
  const int reader = ::open("stem.txt", O_RDONLY);
  ASSERT_GE(reader, 0);
  const mode_t mask = ::umask(022);
  Problem p = Make(1, 2, {{0.0, 1.0}});
  WriteValueTable(p, "stem");
  ::umask(mask);
  std::string seen(old.size() + 10, '\0');
  const ssize_t n = ::pread(reader, seen.data(), seen.size(), 0);
  ::close(reader);
  EXPECT_EQ(seen.substr(0, n > 0 ? static_cast<std::size_t>(n) : 0), old);
  struct stat st;
  ASSERT_EQ(::stat("stem.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // the old 0600, not 0666 & ~022
  EXPECT_EQ(Read("stem.txt").substr(0, 3), "   ");
}

// Each output name is the stem cut to 8 characters, never to 8 bytes.
TEST_F(ValueTable, StemIsCutByCharacters) {
  Problem p = Make(1, 2, {{0.0, 1.0}});
  WriteValueTable(p, "жжжжёёёёx");
  WriteValueTable(p, "abcжжж");
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"abcжжж.txt", "жжжжёёёё.txt"}));
  EXPECT_EQ(OutputFileName("жжжжёёёёx", ".txt"), "жжжжёёёё.txt");
}

}  // namespace
