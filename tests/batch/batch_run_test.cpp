// Runs with standard output on a pipe, standard input on /dev/null and no
// controlling terminal: the same statuses and files as on a terminal, plain
// text without escape sequences or bells, and no wait that blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/cp866.h"
#include "platform/file_names.h"
#include "support/pty_harness.h"
#include "support/expected_texts.h"
#include "support/problems.h"

namespace {

using term::BatchResult;
using term::RunBatch;
using term::TempDir;

::testing::AssertionResult PlainText(const std::string& out) {
  std::size_t esc = out.find('\x1b');
  if (esc != std::string::npos)
    return ::testing::AssertionFailure() << "escape sequence at byte " << esc << " in:\n" << out;
  std::size_t bel = out.find('\a');
  if (bel != std::string::npos)
    return ::testing::AssertionFailure() << "BEL at byte " << bel << " in:\n" << out;
  return ::testing::AssertionSuccess();
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

const std::string kPrompt = expected::kPrompt;

// The usage screen in a batch run: all 29 lines, the prompt where the pause
// would be, and no wait.
TEST(BatchUsage, CompleteTextStatus15AndNoWait) {
  struct Case {
    const char* exe;
    std::vector<std::string> (*usage)();
    const char* lang;
  };
  const Case cases[] = {
      {MIVO_EXE, expected::UsageMivo, "C.UTF-8"},
      {MIPA_EXE, expected::UsageMipa, "C.UTF-8"},
      {MIVO_EXE, expected::UsageMivo, "C"},  // still UTF-8
  };
  for (const Case& c : cases) {
    TempDir dir;
    BatchResult r = RunBatch({c.exe}, dir.Path(), c.lang);
    ASSERT_FALSE(r.TimedOut) << "a key wait blocked";
    EXPECT_TRUE(r.Exit.Exited);
    EXPECT_EQ(r.Exit.Code, 15);
    EXPECT_TRUE(PlainText(r.Out));
    EXPECT_EQ(r.Err, "");
    std::vector<std::string> lines = c.usage();
    std::string want;
    for (int i = 0; i < 29; ++i) {
      if (i == 23) want += kPrompt + "\n";
      want += lines[i] + "\n";
    }
    EXPECT_EQ(r.Out, want) << c.exe << " LANG=" << c.lang;
    EXPECT_LT(r.Seconds, 3.0);
  }
}

struct StatusCase {
  const char* name;
  const char* exe;
  std::function<void(const TempDir&)> files;
  std::vector<std::string> args;
  int status;
  std::string out;  // the whole of standard output; empty: not compared
  std::vector<const char*> absentFiles;
};

// Test names and failure messages show the case by its name.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

void NoFiles(const TempDir&) {}

const StatusCase kStatusCases[] = {
    {"EquationsExtension", MIVO_EXE, NoFiles, {"eq.Rhs", "x.ivp"}, 10,
     Lines({"", "Файл уравнений должен быть с расширением .RHS!", kPrompt}), {"eqx.txt"}},
    {"ConditionsExtension", MIPA_EXE, NoFiles, {"a.rhs", "b.txt"}, 2,
     Lines({"", "Файл условий должен быть с расширением .IVP!", kPrompt}), {}},
    {"BothExtensionsWrong", MIVO_EXE, NoFiles, {"eq.Rhs", "b.txt"}, 10,
     Lines({"", "Файл уравнений должен быть с расширением .RHS!", kPrompt}), {}},
    {"EquationsFileMissing", MIVO_EXE, NoFiles, {"none.rhs", "none.ivp"}, 11,
     Lines({"", "Синтаксическая ошибка в файле .IVP!", kPrompt}), {}},
    {"ConditionsFileMissing", MIPA_EXE,
     [](const TempDir& d) { d.Write("osc.rhs", problems::kOscEquations); },
     {"osc.rhs", "none.ivp"}, 3, Lines({"", "Синтаксическая ошибка в файле .IVP!", kPrompt}),
     {}},
    {"SyntaxErrorInLine3", MIVO_EXE,
     [](const TempDir& d) { d.Write("syn.rhs", problems::kSyntaxLine3Equations); },
     {"syn.rhs", "missing.ivp"}, 13, Lines({"Синтаксическая ошибка в файле .RHS!", kPrompt}),
     {"synmiss.txt"}},
    // A line that is only a function name was once taken as y' = 0.
    {"LineOnlyAFunctionName", MIPA_EXE,
     [](const TempDir& d) {
       d.Write("fn.rhs", "y2\r\nsin\r\n");
       d.Write("fn.ivp", problems::kOscConditions);
     },
     {"fn.rhs", "fn.ivp"}, 13, Lines({"Синтаксическая ошибка в файле .RHS!", kPrompt}),
     {"fnfn.txt", "fnfn.pcx"}},
    {"DivisionByZero", MIVO_EXE,
     [](const TempDir& d) {
       d.Write("div.rhs", problems::kDivisionEquations);
       d.Write("div.ivp", problems::kDivisionConditions);
     },
     {"div.rhs", "div.ivp"}, 16,
     Lines({"В данной задаче 100 процентов соответствует количеству точек!",
            "Задача решена в процентах на   1", "Деление на ноль!",
            "Измените уравнения и/или границы интервала.", kPrompt}),
     {"divdiv.txt", "divdiv.pcx"}},
    {"MalformedInitialValue", MIVO_EXE,
     [](const TempDir& d) {
       d.Write("osc.rhs", problems::kOscEquations);
       d.Write("osc.ivp", problems::kBadInitialConditions);
     },
     {"osc.rhs", "osc.ivp"}, 106, "", {"oscosc.txt"}},
    {"TableNotCreatable", MIVO_EXE,
     [](const TempDir& d) {
       problems::WriteOsc(d);
       std::filesystem::create_directory(d.Path() / "oscosc.txt");
     },
     {"osc.rhs", "osc.ivp"}, 4, "", {"oscosc.pcx"}},
    {"ImageNotWritable", MIPA_EXE,
     [](const TempDir& d) {
       problems::WriteOsc(d);
       std::filesystem::create_directory(d.Path() / "oscosc.pcx");
     },
     {"osc.rhs", "osc.ivp"}, 5,
     "Задача решена в процентах на 100\nГрафик в формате PCX записать невозможно.\n", {}},
};

class BatchStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(BatchStatus, SameStatusPlainTextNoWait) {
  const StatusCase& c = GetParam();
  TempDir dir;
  c.files(dir);
  std::vector<std::string> argv = {c.exe};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  BatchResult r = RunBatch(argv, dir.Path());
  ASSERT_FALSE(r.TimedOut) << "a key wait blocked";
  EXPECT_TRUE(r.Exit.Exited);
  EXPECT_EQ(r.Exit.Code, c.status) << r.Out;
  EXPECT_TRUE(PlainText(r.Out));
  EXPECT_EQ(r.Err, "");
  if (!c.out.empty()) {
    EXPECT_EQ(r.Out, c.out);
  }
  for (const char* name : c.absentFiles) EXPECT_FALSE(dir.Exists(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fatal-fault line names the fault; nothing follows it.
TEST(BatchFault, OneRuntimeErrorLine) {
  TempDir dir;
  dir.Write("osc.rhs", problems::kOscEquations);
  dir.Write("osc.ivp", problems::kBadInitialConditions);
  BatchResult r = RunBatch({MIPA_EXE, "osc.rhs", "osc.ivp"}, dir.Path());
  EXPECT_EQ(r.Exit.Code, 106);
  std::vector<std::string> lines = term::SplitLines(r.Out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Runtime error 106 at ", 0), 0u) << r.Out;
  EXPECT_EQ(lines.back().back(), '.');
  EXPECT_EQ(r.Out.back(), '\n');
}

std::vector<std::string> TableLines(const TempDir& dir, const char* name) {
  return term::SplitLines(term::ReadFileBytes(dir / name), /*crlf=*/true);
}

// The three numbers of an oscillator data line: x, y1, y2.
std::vector<double> Numbers(const std::string& line) {
  std::vector<double> v;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t used = 0;
    std::string rest = line.substr(pos);
    if (rest.find_first_not_of(' ') == std::string::npos) break;
    v.push_back(std::stod(rest, &used));
    pos += used;
  }
  return v;
}

// The oscillator of the README, run from a script: the table and the image.
TEST(BatchWholeRun, OscillatorTableAndImage) {
  TempDir dir;
  problems::WriteOsc(dir);
  BatchResult r = RunBatch({MIVO_EXE, "osc.rhs", "osc.ivp"}, dir.Path());
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Exit.Code, 0);
  EXPECT_TRUE(PlainText(r.Out));
  // Only the final value of the progress number, and the line ended.
  EXPECT_EQ(r.Out, "Задача решена в процентах на 100\n");

  std::string table = term::ReadFileBytes(dir / "oscosc.txt");
  std::vector<std::string> lines = TableLines(dir, "oscosc.txt");
  ASSERT_EQ(lines.size(), 108u);
  // Every line ends with CR LF, the last one (empty) included.
  EXPECT_EQ(table.substr(table.size() - 5), std::string(1, '\xC4') + "\r\n\r\n");
  std::size_t lf = 0, crlf = 0;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == '\n') ++lf, crlf += i > 0 && table[i - 1] == '\r';
  EXPECT_EQ(lf, 108u);
  EXPECT_EQ(crlf, 108u);

  std::string title(CP866("Таблица значений функций Y1,...,Y2 в заданных точках."));
  EXPECT_EQ(lines[0], "   " + title);
  EXPECT_EQ(lines[1], "   " + std::string(53, '\xC4'));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "     X         Y1         Y2");
  EXPECT_EQ(lines[4], "");
  // cos and -sin at 0, near pi and near 2 pi, to 4 decimals.
  EXPECT_EQ(lines[5], "   0.0000     1.0000     0.0000  ");
  EXPECT_EQ(lines[5 + 50], "   3.1400    -1.0000    -0.0016  ");
  EXPECT_EQ(lines[5 + 100], "   6.2800     1.0000     0.0032  ");
  for (int j = 0; j < 101; ++j) {
    std::vector<double> v = Numbers(lines[5 + j]);
    ASSERT_EQ(v.size(), 3u) << lines[5 + j];
    EXPECT_NEAR(v[0], 0.0628 * j, 5e-5) << "point " << j + 1;
    EXPECT_NEAR(v[1], std::cos(v[0]), 1.5e-4) << "point " << j + 1;
    EXPECT_NEAR(v[2], -std::sin(v[0]), 1.5e-4) << "point " << j + 1;
  }
  EXPECT_EQ(lines[106], "   " + std::string(53, '\xC4'));
  EXPECT_EQ(lines[107], "");

  std::string pcx = term::ReadFileBytes(dir / "oscosc.pcx");
  ASSERT_GT(pcx.size(), 128u + 480 * 16 - 1);
  auto word = [&](int at) {
    return static_cast<unsigned char>(pcx[at]) | static_cast<unsigned char>(pcx[at + 1]) << 8;
  };
  EXPECT_EQ(pcx[0], 10);
  EXPECT_EQ(pcx[1], 5);
  EXPECT_EQ(pcx[2], 1);
  EXPECT_EQ(pcx[3], 1);
  EXPECT_EQ(word(4), 0);
  EXPECT_EQ(word(6), 0);
  EXPECT_EQ(word(8), 639);
  EXPECT_EQ(word(10), 479);
  EXPECT_EQ(pcx[65], 4);
  EXPECT_EQ(word(66), 80);
}

// Euler-Cauchy on the same oscillator, against a plain model of the method:
// Euler predictions over the whole grid, then each component of each point
// corrected with the trapezoidal rule to 1e-4, the newest values of the
// others in use. (The corrector starts y2 from the Euler path, so the
// amplitude grows to about 1.12 by the end.)
TEST(BatchWholeRun, EulerCauchyOscillator) {
  TempDir dir;
  problems::WriteOsc(dir);
  BatchResult r = RunBatch({MIPA_EXE, "osc.rhs", "osc.ivp"}, dir.Path());
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Exit.Code, 0);
  EXPECT_EQ(r.Out, "Задача решена в процентах на 100\n");
  std::vector<std::string> lines = TableLines(dir, "oscosc.txt");
  ASSERT_EQ(lines.size(), 108u);
  EXPECT_EQ(lines[5], "   0.0000     1.0000     0.0000  ");

  const double h = 0.0628;
  double y[101][2] = {{1, 0}};
  auto f = [](int k, const double* row) { return k == 0 ? row[1] : -row[0]; };
  for (int j = 0; j < 100; ++j)
    for (int k = 0; k < 2; ++k) y[j + 1][k] = f(k, y[j]) * h + y[j][k];
  for (int j = 0; j < 100; ++j)
    for (int k = 0; k < 2; ++k) {
      double previous;
      do {
        previous = y[j + 1][k];
        y[j + 1][k] = h * (f(k, y[j]) + f(k, y[j + 1])) / 2 + y[j][k];
      } while (std::fabs(y[j + 1][k] - previous) > 1e-4);
    }
  for (int j = 0; j < 101; ++j) {
    std::vector<double> v = Numbers(lines[5 + j]);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[1], y[j][0], 1.5e-4) << "point " << j + 1;
    EXPECT_NEAR(v[2], y[j][1], 1.5e-4) << "point " << j + 1;
  }
  EXPECT_TRUE(dir.Exists("oscosc.pcx"));
}

// The output files are named from the first four characters of each input
// name, letter case kept, and go to the current directory wherever the
// inputs are.
TEST(BatchWholeRun, OutputNamesFromTheInputNames) {
  struct Case {
    const char* equations;
    const char* conditions;
    const char* stem;
  };
  const Case cases[] = {
      {"EQUATION.RHS", "COND.IVP", "EQUACOND"},
      {"e.rhs", "k.ivp", "ek"},
      {"in/osc.rhs", "in/osc.ivp", "oscosc"},
      {"TEST.RHSX", "c.IVP", "TESTc"},  // the file is opened as TEST.RHSX
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "in");
    dir.Write(c.equations, problems::kOscEquations);
    dir.Write(c.conditions, problems::kOscConditions);
    BatchResult r = RunBatch({MIVO_EXE, c.equations, c.conditions}, dir.Path());
    EXPECT_EQ(r.Exit.Code, 0) << c.equations << " " << c.conditions << ": " << r.Out;
    EXPECT_TRUE(dir.Exists(std::string(c.stem) + ".txt")) << c.stem;
    EXPECT_TRUE(dir.Exists(std::string(c.stem) + ".pcx")) << c.stem;
    EXPECT_FALSE(dir.Exists("in/oscosc.txt"));
  }
}

// A key cannot abort a batch run: there is no keyboard, even with input
// waiting on standard input (here /dev/null, always readable).
TEST(BatchWholeRun, LongProblemRunsToTheEnd) {
  TempDir dir;
  dir.Write("long.rhs", problems::LongEquations());
  dir.Write("long.ivp", problems::kLongConditions);
  BatchResult r = RunBatch({MIVO_EXE, "long.rhs", "long.ivp"}, dir.Path(), "C.UTF-8",
                           term::Duration(60000));
  ASSERT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Exit.Code, 0);
  EXPECT_EQ(r.Out, "Задача решена в процентах на 100\n");
  EXPECT_EQ(TableLines(dir, "longlong.txt").size(), 744u + 7);
}

// Every problem shipped in examples/ runs to its end in both programs, as
// the usage screen promises; the oscillator there is the one of these tests.
TEST(BatchExamples, EveryExampleRunsInBothPrograms) {
  const std::filesystem::path examples = std::filesystem::path(SOURCE_DIR) / "examples";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() != ".rhs") continue;
    const std::string name = entry.path().stem().string();
    ++count;
    for (const char* exe : {MIVO_EXE, MIPA_EXE}) {
      TempDir dir;
      std::filesystem::copy_file(entry.path(), dir.Path() / (name + ".rhs"));
      std::filesystem::copy_file(examples / (name + ".ivp"), dir.Path() / (name + ".ivp"));
      BatchResult r = RunBatch({exe, name + ".rhs", name + ".ivp"}, dir.Path(), "C.UTF-8",
                               term::Duration(60000));
      const std::string stem = NameStemOf(name, name);
      EXPECT_EQ(r.Exit.Code, 0) << exe << " " << name << ": " << r.Out;
      std::vector<std::string> out = term::SplitLines(r.Out);
      ASSERT_FALSE(out.empty()) << exe << " " << name;
      EXPECT_EQ(out.back().rfind("Задача решена в процентах на ", 0), 0u) << exe << " " << name;
      EXPECT_TRUE(dir.Exists(stem + ".txt")) << exe << " " << name;
      EXPECT_TRUE(dir.Exists(stem + ".pcx")) << exe << " " << name;
      if (name == "osc" && exe == std::string(MIVO_EXE)) {
        TempDir mine;
        problems::WriteOsc(mine);
        RunBatch({exe, "osc.rhs", "osc.ivp"}, mine.Path());
        EXPECT_EQ(term::ReadFileBytes(dir / "oscosc.txt"), term::ReadFileBytes(mine / "oscosc.txt"));
      }
    }
  }
  EXPECT_GE(count, 1) << "no example problems in " << examples;
}

}  // namespace
