/*
 * Writes small equations and conditions files into a temporary directory, loads them with
 * LoadProblem and checks the resulting Problem, the status and the printed text. Load writes the
 * bytes and passes the paths to LoadPaths, which captures the output and turns a stop into a
 * number, -1 meaning a normal return. The order of work shows in the statuses: the equations are
 * read and compiled first, then the seven condition values are read, then the grid is built, and
 * the initial values come last. Loads within one test share one Problem, so a later load must
 * replace what an earlier one left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formula/evaluate.h"
#include "support/extended_literal.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/real48.h"
#include "problem/problem.h"
#include "problem/problem_files.h"
#include "support/stopper.h"
#include "support/extended_literal.h"

namespace {

using namespace std::string_literals;

constexpr unsigned kMivoLowerT = 4;
constexpr unsigned kMipaLowerT = 58;

// The Real48 rounding written out independently of ToReal48, for values in
// its normal range: 40 significant bits, a half rounding away from zero.
Extended Round40(Extended v) {
  if (v == 0) return 0;
  // |v| = m 2^(e - 39) with 2^39 <= m < 2^40; a half away from zero.
  const int e = Ilogb(v);
  // For 6.28, e is 2 and m = 6.28 * 2^37, about 8.63 * 10^11, whose whole part has exactly 40
  // bits. Should rounding lift m to 2^40, Scale still gives the right power of two.
  const Extended m = Scale(v, 39 - e);
  const Extended r = Trunc(m + (m < 0 ? Extended(-0.5) : Extended(0.5)));
  return Scale(r, e - 39);
}

// |got - exact| within half a unit in the last place of a Real48 near exact.
void ExpectNearestReal48(Real48 got, Extended exact) {
  // A unit in the last of 40 bits is 2^(e - 39), so half of it is 2^(e - 40): 2^-38 for 6.28.
  // exact must not be zero, because Ilogb then gives no usable exponent.
  Extended halfUlp = Scale(Extended(1), Ilogb(exact) - 40);
  EXPECT_LE(Fabs(Widen(got) - exact), halfUlp) << "exact " << static_cast<double>(exact);
}

class LoadProblemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array, not a pointer to a
    // literal.
    char tmpl[] = "/tmp/problem_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Binary mode keeps CR, LF, Ctrl-Z and NUL bytes as given. The stream closes on return, so the
  // whole content is written before a load opens the file. Writing the same name again replaces
  // the old content.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(Path(name), std::ios::binary);
    out << bytes;
    return Path(name);
  }

  // Loads eq.rhs / cd.ivp written from the given bytes; returns the status the
  // load stopped with, or -1 when it returned.
  int Load(const std::string& equations, const std::string& conditions,
           unsigned lowerT = kMivoLowerT) {
    std::string eq = Write("eq.rhs", equations);
    std::string cd = Write("cd.ivp", conditions);
    return LoadPaths(eq, cd, lowerT);
  }

  int LoadPaths(const std::string& eq, const std::string& cd, unsigned lowerT = kMivoLowerT) {
    output_.clear();
    RunCapture capture(true);
    int status = StatusOf([&] { LoadProblem(problem_, eq, cd, lowerT); });
    output_ = capture.Text();
    return status;
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (int k = 1; k <= problem_.EquationCount; ++k) lines.push_back(problem_.EquationLines[k]);
    return lines;
  }

  std::string dir_;
  Problem problem_;
  std::string output_;
};

// In file order: T, NB, NE, K, Y, EX, EY. The trailing space lets initial values be appended
// directly.
const std::string kSevenValues = "10 0 1 4 0 50 40 ";
// The report as captured away from a terminal: plain line breaks, no colours, no BEL. Statuses 3,
// 10, 11 and 12 share this text, so only the number tells them apart.
const std::string kInputErrorBatch =
    "\n" + cp866::ToUtf8(CP866("Синтаксическая ошибка в файле .IVP!")) + "\n" +
    cp866::ToUtf8(CP866("Нажмите любую клавишу...")) + "\n";

TEST_F(LoadProblemTest, HarmonicOscillatorExample) {
  // After the seven values come y1 = 1 and y2 = 0. K = 4 gives a field width of 4 + 5 = 9 and a
  // tolerance of 10^-4, and 101 points give 100 steps.
  ASSERT_EQ(Load("y2\r\n-y1\r\n\x1a", "101 0 6.28 4 0 50 40 1 0\r\n"), -1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"y2", "-y1"}));
  const Conditions& c = problem_.Cond;
  EXPECT_EQ(c.T, 101);
  EXPECT_EQ(Widen(c.NB), Extended(0.0));
  ExpectNearestReal48(c.NE, 6.28_x);
  EXPECT_EQ(c.K, 4);
  EXPECT_EQ(c.Y, 0);
  EXPECT_EQ(c.EX, 50);
  EXPECT_EQ(c.EY, 40);
  EXPECT_EQ(problem_.FieldWidth, 9);
  ExpectNearestReal48(problem_.Tolerance, 1e-4_x);
  ExpectNearestReal48(problem_.Step, Widen(c.NE) / 100);
  EXPECT_EQ(problem_.Table->Rows[1][1], 1.0);
  EXPECT_EQ(problem_.Table->Rows[1][2], 0.0);
  EXPECT_EQ(output_, "");
}

TEST_F(LoadProblemTest, StepIsTheReal48NearestTheExactQuotient) {
  ASSERT_EQ(Load("y2\r\n-y1\r\n", "100 0 2 4 0 50 40 1 0"), -1);
  EXPECT_EQ(problem_.Cond.T, 100);
  ExpectNearestReal48(problem_.Step, Extended(2.0) / 99);
  EXPECT_EQ(problem_.FieldWidth, 9);
  ExpectNearestReal48(problem_.Tolerance, 1e-4_x);
}

TEST_F(LoadProblemTest, GridAccumulatesFromTheRoundedPreviousPoint) {
  ASSERT_EQ(Load("x", "744 0.1 1 4 0 50 40 0"), -1);
  const Extended step = Widen(problem_.Step);
  ExpectNearestReal48(problem_.Step, (Widen(problem_.Cond.NE) - Widen(problem_.Cond.NB)) / 743);
  Extended x = Widen(problem_.Cond.NB);
  EXPECT_EQ(Widen(problem_.XGrid->X[1]), x);
  for (int i = 2; i <= 744; ++i) {
    // Each point is rounded before the next step is added, so errors build up over 743 additions.
    // A grid computed as NB + (i - 1) * Step would fail here.
    x = Round40(x + step);
    ASSERT_EQ(Widen(problem_.XGrid->X[i]), x) << "point " << i;
  }
  // The fixture is chosen so that accumulation shows: the last point is not
  // the once-rounded NB + 743 * Step.
  EXPECT_NE(x, Round40(Widen(problem_.Cond.NB) + 743 * step));
}

TEST_F(LoadProblemTest, EqualEndsGiveZeroStepAndDescendingEndsAnAscendingGrid) {
  ASSERT_EQ(Load("x", "6 2.5 2.5 0 0 0 0 0"), -1);
  EXPECT_EQ(Widen(problem_.Step), Extended(0.0));
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(Widen(problem_.XGrid->X[i]), Extended(2.5));

  // With ends 2 and 1 the step is |1 - 2| / 4 = 0.25, so the grid climbs from NB = 2 to 3 and does
  // not pass through NE.
  ASSERT_EQ(Load("x", "5 2 1 0 0 0 0 0"), -1);
  EXPECT_EQ(Widen(problem_.Step), Extended(0.25));
  const Extended expected[] = {2, 2.25, 2.5, 2.75, 3};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Widen(problem_.XGrid->X[i]), expected[i - 1]);
}

struct ClampCase {
  const char* token;
  unsigned lowerT;
  unsigned expected;
};

TEST_F(LoadProblemTest, GridPointCountIsClamped) {
  // The count is cut to 16 unsigned bits before it is clamped to lowerT..744. So 65540 becomes 4,
  // -1 becomes 65535 and then 744, and -65477 becomes 59, just above the bound of 58.
  const ClampCase cases[] = {
      {"0", kMivoLowerT, 4},     {"1", kMivoLowerT, 4},      {"2", kMivoLowerT, 4},
      {"3", kMivoLowerT, 4},     {"4", kMivoLowerT, 4},      {"57", kMivoLowerT, 57},
      {"744", kMivoLowerT, 744}, {"745", kMivoLowerT, 744},  {"-1", kMivoLowerT, 744},
      {"65540", kMivoLowerT, 4}, {"$10", kMivoLowerT, 16},   {"65536", kMivoLowerT, 4},
      {"0", kMipaLowerT, 58},    {"3", kMipaLowerT, 58},     {"57", kMipaLowerT, 58},
      {"58", kMipaLowerT, 58},   {"745", kMipaLowerT, 744},  {"-1", kMipaLowerT, 744},
      {"65540", kMipaLowerT, 58}, {"$2E8", kMipaLowerT, 744}, {"-65477", kMipaLowerT, 59},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load("x", std::string(c.token) + " 0 1 4 0 50 40 0", c.lowerT), -1) << c.token;
    EXPECT_EQ(problem_.Cond.T, c.expected) << c.token << " lower " << c.lowerT;
  }
}

struct DigitsCase {
  const char* token;
  unsigned k;
  unsigned fieldWidth;
  Extended tolerance;  // -1: only "non-zero"
};

TEST_F(LoadProblemTest, DecimalsSetToleranceAndFieldWidth) {
  // Only the low byte of K survives: 256 gives 0, $104 gives 4, -1 gives 255. The field width is K
  // + 5, also cut to a byte: 251 gives 0 and 255 gives 4. In the rows from K = 39 up the expected
  // tolerance is exactly zero.
  const DigitsCase cases[] = {
      {"0", 0, 5, Extended(1.0)},    {"4", 4, 9, 1e-4_x},   {"10", 10, 15, 1e-10_x}, {"38", 38, 43, -1},
      {"39", 39, 44, Extended(0.0)}, {"251", 251, 0, Extended(0.0)}, {"255", 255, 4, Extended(0.0)},  {"256", 0, 5, Extended(1.0)},
      {"-1", 255, 4, Extended(0.0)}, {"$104", 4, 9, 1e-4_x},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load("x", std::string("10 0 1 ") + c.token + " 0 50 40 0"), -1) << c.token;
    EXPECT_EQ(problem_.Cond.K, c.k) << c.token;
    EXPECT_EQ(problem_.FieldWidth, c.fieldWidth) << c.token;
    if (c.tolerance < 0) {
      EXPECT_GT(Widen(problem_.Tolerance), Extended(0.0)) << c.token;
      EXPECT_LT(Widen(problem_.Tolerance), 1.1e-38_x) << c.token;
    } else if (c.tolerance == 0 || c.tolerance == 1) {
      EXPECT_EQ(Widen(problem_.Tolerance), c.tolerance) << c.token;
    } else {
      ExpectNearestReal48(problem_.Tolerance, c.tolerance);
    }
  }
}

TEST_F(LoadProblemTest, ToleranceIsOneOverPowerRoundedOnce) {
  for (int k : {1, 3, 7, 17, 38}) {
    ASSERT_EQ(Load("x", "10 0 1 " + std::to_string(k) + " 0 50 40 0"), -1);
    // The power stays in Extended and only the quotient is rounded to Real48; rounding twice could
    // change the last bit.
    Extended power = Power(ToReal48(10, "test"), ToReal48(k, "test"));
    EXPECT_EQ(Widen(problem_.Tolerance), Round40(Extended(1.0) / power)) << k;
  }
}

TEST_F(LoadProblemTest, PlotFieldsKeepTheLowSixteenBitsSigned) {
  // Values wrap modulo 65536 into -32768..32767: 65535 becomes -1, 32768 becomes -32768 and 65586
  // becomes 50.
  ASSERT_EQ(Load("x", "10 0 1 4 -1 65535 32768 0"), -1);
  EXPECT_EQ(problem_.Cond.Y, -1);
  EXPECT_EQ(problem_.Cond.EX, -1);
  EXPECT_EQ(problem_.Cond.EY, -32768);
  ASSERT_EQ(Load("x", "10 0 1 4 $FFFF 65586 -$7FFF 0"), -1);
  EXPECT_EQ(problem_.Cond.Y, -1);
  EXPECT_EQ(problem_.Cond.EX, 50);
  EXPECT_EQ(problem_.Cond.EY, -32767);
}

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(LoadProblemTest, LineEndsAndTheEndOfTheFile) {
  // One x, 39 times "+1" and a final "1" make 80 characters that still compile, ending in "+11".
  // Eighty is the number kept from a line, so the 20 Qs appended below must vanish.
  const std::string first80 = "x" + [] {
    std::string s;
    for (int i = 0; i < 39; ++i) s += "+1";
    return s;
  }() + "1";
  ASSERT_EQ(first80.size(), 80u);
  const std::string junk20(20, 'Q');  // a syntax error wherever it were kept

  // Ctrl-Z ends the file wherever it stands: text before it on the same line counts, what follows
  // is not read. Right after a line end it adds no empty line. An empty file is valid, with zero
  // equations.
  const LinesCase cases[] = {
      {"CR", "x\ry1", {"x", "y1"}},
      {"CR LF", "x\r\ny1\r\n", {"x", "y1"}},
      {"lone LF", "x\ny1\n", {"x", "y1"}},
      {"mixed ends", "x\ny1\r\nx\rx", {"x", "y1", "x", "x"}},
      {"no final line end", "x\r\ny1", {"x", "y1"}},
      {"Ctrl-Z mid-line", "x\r\ny1\x1aQQ\r\nQQ", {"x", "y1"}},
      {"Ctrl-Z after CR", "x\r\x1a\nQQ", {"x"}},
      {"Ctrl-Z at the start", "\x1ax\r\n", {}},
      {"empty file", "", {}},
      {"100-char line", first80 + junk20 + "\r\ny1\r\n", {first80, "y1"}},
      {"100-char last line", "y1\r\n" + first80 + junk20, {"y1", first80}},
      {"long line, lone LF", first80 + junk20 + "\nx", {first80, "x"}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load(c.bytes, kSevenValues + "1 2 3 4"), -1) << c.name << ": " << output_;
    EXPECT_EQ(Lines(), c.lines) << c.name;
  }
}

TEST_F(LoadProblemTest, CrLfAcrossTheReadBuffer) {
  // The CR is the last byte of the first 4096-byte read, the LF the first of
  // the next; taking the LF as a second line end would make an empty line.
  std::string kept = "x";
  while (kept.size() < 80) kept += "+1";
  ASSERT_EQ(kept.size(), 81u);
  kept.pop_back();
  kept.back() = '1';  // "x+1+...+11"
  std::string line1 = kept + std::string(4095 - kept.size(), 'Q');
  ASSERT_EQ(Load(line1 + "\r\ny1", kSevenValues), -1) << output_;
  EXPECT_EQ(Lines(), (std::vector<std::string>{kept, "y1"}));
}

TEST_F(LoadProblemTest, ElevenLinesAtMost) {
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "x\r\n";
  ASSERT_EQ(Load(eleven, kSevenValues), -1);
  EXPECT_EQ(problem_.EquationCount, 11);
  // Without its final CR LF the eleventh line still counts once, and a Ctrl-Z after a complete
  // line does not start a twelfth.
  ASSERT_EQ(Load(eleven.substr(0, eleven.size() - 2), kSevenValues), -1);
  EXPECT_EQ(problem_.EquationCount, 11);
  ASSERT_EQ(Load(eleven + "\x1a", kSevenValues), -1);
  EXPECT_EQ(problem_.EquationCount, 11);

  // An empty twelfth line, and a twelfth line that would not compile: the
  // line count is tested first.
  for (const std::string& twelfth : {std::string("\r\n"), std::string("QQ"), std::string("\n")}) {
    EXPECT_EQ(Load(eleven + twelfth, kSevenValues), 12);
    EXPECT_EQ(output_, kInputErrorBatch);
  }
}

TEST_F(LoadProblemTest, InitialValuesFewerOrMoreThanEquations) {
  ASSERT_EQ(Load("x\r\nx\r\nx", kSevenValues + "1.5"), -1);
  EXPECT_EQ(problem_.Table->Rows[1][1], 1.5);
  EXPECT_EQ(problem_.Table->Rows[1][2], 0.0);
  EXPECT_EQ(problem_.Table->Rows[1][3], 0.0);

  // Tokens after the last value are never read, malformed or not.
  ASSERT_EQ(Load("x\r\nx", kSevenValues + "-.5e-2 7 junk 1.2.3"), -1);
  EXPECT_EQ(problem_.Table->Rows[1][1], -0.005);
  EXPECT_EQ(problem_.Table->Rows[1][2], 7.0);
}

TEST_F(LoadProblemTest, EmptyConditionsFile) {
  // With nothing to read, the values count as zero; T is then raised to the bound, and K = 0 gives
  // a tolerance of 10^0 = 1 and a width of 5.
  for (unsigned lower : {kMivoLowerT, kMipaLowerT}) {
    ASSERT_EQ(Load("x\r\ny1", "", lower), -1);
    const Conditions& c = problem_.Cond;
    EXPECT_EQ(c.T, lower);
    EXPECT_EQ(Widen(c.NB), Extended(0.0));
    EXPECT_EQ(Widen(c.NE), Extended(0.0));
    EXPECT_EQ(c.K, 0);
    EXPECT_EQ(c.Y, 0);
    EXPECT_EQ(c.EX, 0);
    EXPECT_EQ(c.EY, 0);
    EXPECT_EQ(Widen(problem_.Tolerance), Extended(1.0));
    EXPECT_EQ(problem_.FieldWidth, 5);
    EXPECT_EQ(Widen(problem_.Step), Extended(0.0));
    EXPECT_EQ(Widen(problem_.XGrid->X[lower]), Extended(0.0));
    EXPECT_EQ(problem_.Table->Rows[1][1], 0.0);
    EXPECT_EQ(problem_.Table->Rows[1][2], 0.0);
    EXPECT_EQ(output_, "");
  }
}

// The s suffix keeps the NUL in the text; without it the string would end there. The literals are
// split so that a hex escape does not swallow the digit after it: "\x01" "2" is two characters,
// "\x012" only one.
TEST_F(LoadProblemTest, SeparatorsAndTheEndCharacterInTheConditionsFile) {
  // Any character of code 32 or below separates tokens.
  ASSERT_EQ(Load("x\r\nx", "\t12\r\n0\x01" "2\f4\v0\n50 40\x1f" "3\x00" "4"s), -1);
  EXPECT_EQ(problem_.Cond.T, 12);
  EXPECT_EQ(Widen(problem_.Cond.NE), Extended(2.0));
  EXPECT_EQ(problem_.Cond.EY, 40);
  EXPECT_EQ(problem_.Table->Rows[1][1], 3.0);
  EXPECT_EQ(problem_.Table->Rows[1][2], 4.0);

  // Character 26 ends the file: what follows is never read.
  ASSERT_EQ(Load("x", "10 0 1\x1a" " 4 0 50 40 7"), -1);
  EXPECT_EQ(problem_.Cond.T, 10);
  EXPECT_EQ(Widen(problem_.Cond.NE), Extended(1.0));
  EXPECT_EQ(problem_.Cond.K, 0);
  EXPECT_EQ(problem_.Cond.EY, 0);
  EXPECT_EQ(problem_.Table->Rows[1][1], 0.0);
  // Ctrl-Z also ends a token: the value is 12, not 1234.
  ASSERT_EQ(Load("x", kSevenValues + "12\x1a" "34"), -1);
  EXPECT_EQ(problem_.Table->Rows[1][1], 12.0);
}

struct StatusCase {
  const char* name;
  std::string equations;
  std::string conditions;
  int status;
};

TEST_F(LoadProblemTest, MalformedConditionValuesReportAfterTheSeventhRead) {
  // The first bad value decides, as reading stops there: a malformed one among the seven gives 10,
  // one beyond Real48 gives 205. Initial values have their own limits: 106 for a malformed one,
  // 205 for one beyond double. The grid row fails later: its step is 0.7E38 / 743, about 9.4E34,
  // and the third point, near 1.7019E38, passes the Real48 limit near 1.7014E38.
  const StatusCase cases[] = {
      {"T real", "x", "10.0 0 1 4 0 50 40 0", 10},
      {"T out of range", "x", "2147483648 0 1 4 0 50 40 0", 10},
      {"T $FFFFFFFF", "x", "$FFFFFFFF 0 1 4 0 50 40 0", 10},
      {"NB 1.2.3", "x", "10 1.2.3 1 4 0 50 40 0", 10},
      {"NE letter", "x", "10 0 1x 4 0 50 40 0", 10},
      {"K", "x", "10 0 1 four 0 50 40 0", 10},
      {"Y", "x", "10 0 1 4 0.5 50 40 0", 10},
      {"EX", "x", "10 0 1 4 0 +-50 40 0", 10},
      {"EY", "x", "10 0 1 4 0 50 $ 0", 10},
      {"EY, no values needed", "", "10 0 1 4 0 50 4O", 10},
      {"byte above 127", "x", "10 0 1 4 0 50 40\xB0 0", 10},
      // A malformed NB stops the reading: the 1E39 after it is never read.
      {"NB, then NE beyond Real48", "x", "10 1.2.3 1E39 4 0 50 40 0", 10},
      {"T, then NB beyond Real48", "x", "T 1E39 1 4 0 50 40 0", 10},
      {"NB beyond Real48", "x", "10 1E39 1 4 0 50 40 0", 205},
      {"NE beyond Real48", "x", "10 0 -1E39 4 0 50 40 0", 205},
      {"NE beyond extended", "x", "10 0 1E99999 4 0 50 40 0", 205},
      {"grid point beyond Real48", "x", "744 1.7E38 1E38 4 0 50 40 0", 205},
      {"malformed initial value", "x", kSevenValues + "1.2.3", 106},
      {"initial value beyond double", "x", kSevenValues + "1e309", 205},
      {"initial value beyond extended", "x", kSevenValues + "1e99999", 205},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load(c.equations, c.conditions), c.status) << c.name;
    if (c.status == 10) EXPECT_EQ(output_, kInputErrorBatch) << c.name;
    else EXPECT_EQ(output_, "") << c.name;
  }
}

TEST_F(LoadProblemTest, ValuesWithinRangeAreTakenAsTheyCome) {
  // NE - NB is 3.4E38, beyond Real48, yet the step of 3.4E38 / 9, about 3.8E37, fits, so the
  // difference must be formed in a wider type. Initial values are held as doubles, so 1e39 and the
  // denormal -1e-320 are accepted.
  ASSERT_EQ(Load("x\r\nx", "10 -1.7E38 1.7E38 4 0 50 40 1e39 -1e-320"), -1);
  ExpectNearestReal48(problem_.Cond.NB, -1.7e38_x);
  EXPECT_EQ(problem_.Table->Rows[1][1], 1e39);
  EXPECT_EQ(problem_.Table->Rows[1][2], -1e-320);
}

TEST_F(LoadProblemTest, MalformedInitialValueFaultsAfterTheGridIsBuilt) {
  // The load stops, but the grid and the first value remain in problem_: the step is 1/4, so X[5]
  // is 1, and 2 was stored before zwei was read.
  ASSERT_EQ(Load("x\r\nx", "5 0 1 4 0 50 40 2 zwei"), 106);
  ASSERT_NE(problem_.XGrid, nullptr);
  EXPECT_EQ(Widen(problem_.XGrid->X[5]), Extended(1.0));
  ASSERT_NE(problem_.Table, nullptr);
  EXPECT_EQ(problem_.Table->Rows[1][1], 2.0);
}

TEST_F(LoadProblemTest, FilesThatCannotBeOpened) {
  std::string cd = Write("cd.ivp", kSevenValues + "0");
  std::string eq = Write("eq.rhs", "x");
  EXPECT_EQ(LoadPaths(Path("none.rhs"), cd), 11);
  EXPECT_EQ(output_, kInputErrorBatch);
  EXPECT_EQ(LoadPaths(dir_, cd), 11);  // a directory is no text file
  EXPECT_EQ(output_, kInputErrorBatch);
  EXPECT_EQ(LoadPaths(eq, Path("none.ivp")), 3);
  EXPECT_EQ(output_, kInputErrorBatch);
  EXPECT_EQ(LoadPaths(eq, dir_), 3);
  // Only a regular file can be read to its end: a device is refused even
  // when it reads as empty, a link to a regular file is read through.
  EXPECT_EQ(LoadPaths("/dev/null", cd), 11);
  EXPECT_EQ(output_, kInputErrorBatch);
  EXPECT_EQ(LoadPaths(eq, "/dev/null"), 3);
  std::filesystem::create_symlink(eq, Path("link.rhs"));
  std::filesystem::create_symlink(cd, Path("link.ivp"));
  EXPECT_EQ(LoadPaths(Path("link.rhs"), Path("link.ivp")), -1);

  // A file without read permission (root reads it anyway).
  if (::geteuid() != 0) {
    std::string locked = Write("locked.ivp", kSevenValues);
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(LoadPaths(eq, locked), 3);
  }
}

TEST_F(LoadProblemTest, ReadFailures) {
  // Reading /proc/self/mem at offset 0 fails with EIO: on the equations file
  // that is a fatal fault with the system's code, on the seven condition
  // values the input-error report.
  std::string cd = Write("cd.ivp", kSevenValues + "0");
  std::string eq = Write("eq.rhs", "x");
  // Linux lists /proc/self/mem as a regular file, so it passes the check that turns away /dev/null
  // and fails only when read.
  EXPECT_EQ(LoadPaths("/proc/self/mem", cd), EIO);
  EXPECT_EQ(LoadPaths(eq, "/proc/self/mem"), 10);
  EXPECT_EQ(output_, kInputErrorBatch);
}

TEST_F(LoadProblemTest, EquationErrorsStopBeforeTheConditionsFileIsOpened) {
  const std::string missing = Path("none.ivp");
  const StatusCase cases[] = {
      {"syntax error in line 3", "x\r\ny1\r\nQ\r\nx", "", 13},
      {"unopened parenthesis closed in line 2", "x\r\nx)", "", 14},
      {"y index above the count", "y3\r\ny1", "", 13},
      {"y index above the count, last line", "y1\r\ny2\r\nx+y4", "", 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadPaths(Write("eq.rhs", c.equations), missing), c.status) << c.name;
    EXPECT_EQ(output_, cp866::ToUtf8(CP866("Синтаксическая ошибка в файле .RHS!")) + "\n" +
                           cp866::ToUtf8(CP866("Нажмите любую клавишу...")) + "\n")
        << c.name;
  }
  // With every index within the count the missing file is reported.
  EXPECT_EQ(LoadPaths(Write("eq.rhs", "y3\r\ny1\r\ny2*x"), missing), 3);
}

TEST_F(LoadProblemTest, InputErrorReportOnATerminal) {
  std::string eq = Write("eq.rhs", "x");
  // false makes the captured output count as a terminal, which brings in the colours, the BEL and
  // the CR LF breaks.
  RunCapture capture(false);
  EXPECT_EQ(StatusOf([&] { LoadProblem(problem_, eq, Path("none.ivp"), kMivoLowerT); }), 3);
  // Leading line break, colour 7, BEL and the message, line break, the
  // prompt in colour 12, the normal attribute, line break.
  EXPECT_EQ(capture.Text(), "\r\n\x1b[37m\a" +
                                cp866::ToUtf8(CP866("Синтаксическая ошибка в файле .IVP!")) +
                                "\r\n\x1b[91m" + cp866::ToUtf8(CP866("Нажмите любую клавишу...")) +
                                "\x1b[39;49m\r\n");
}

TEST(ReportInputError, ReportsOnlyAFailure) {
  {
    RunCapture capture(true);
    EXPECT_EQ(StatusOf([] { ReportInputError(false, Exit::ConditionsUnreadable); }), -1);
    EXPECT_EQ(capture.Text(), "");
  }
  RunCapture capture(true);
  // The code passed in becomes the exit status: ConditionsUnreadable is 10.
  EXPECT_EQ(StatusOf([] { ReportInputError(true, Exit::ConditionsUnreadable); }), 10);
  EXPECT_NE(capture.Text().find(cp866::ToUtf8(CP866("Синтаксическая ошибка в файле .IVP!"))), std::string::npos);
}

}  // namespace
