// Random lines and files: the checker refuses exactly what the programs
// refuse, and its value at a point is the evaluator's, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "check/line_check.h"
#include "check/point.h"
#include "formula/compile.h"
#include "formula/evaluate.h"
#include "problem/problem_files.h"
#include "support/pty_harness.h"
#include "support/stopper.h"

namespace {

// Lines near the language: its own pieces, with now and then a character
// from outside it, so that both verdicts come up often.
std::string RandomLine(std::mt19937& rng) {
  static const char* const pieces[] = {"x", "y1", "y2", "y3", "y12", "y0", "2", "0.5", ".5", "1.2.3", "-", "+", "*",
                                       "/", "^", "(", ")", "((", "))", "sin", "cos", "exp", "sqr", "sqt", "lgn",
                                       "abs", "nco", "3y1", "2x", " ", "\t", "X", "e", "s", "co", "-x", "-y1",
                                       "3.14159265358979"};
  std::uniform_int_distribution<int> count(0, 12), piece(0, std::size(pieces) - 1), rare(0, 40);
  std::string line;
  if (rng() % 2) {
    // Operands joined by operators, sometimes in parentheses or a function.
    static const char* const operands[] = {"x", "y1", "y2", "2", "0.5", "-x", "3y1", "2x", "1.2.3", "y3"};
    static const char* const operators[] = {"-", "+", "*", "/", "^"};
    static const char* const functions[] = {"sin", "exp", "sqr", "nco", "abs"};
    for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) {
      std::string term = operands[rng() % std::size(operands)];
      if (term[0] == '-' && !line.empty()) term = term.substr(1);
      if (rng() % 4 == 0) term = std::string(functions[rng() % std::size(functions)]) + "(" + term + ")";
      if (rng() % 4 == 0) term = "(" + term + operators[rng() % 4] + "y1)";
      line += term;
      if (n > 1) line += operators[rng() % std::size(operators)];
    }
    if (rng() % 5 == 0) line.insert(rng() % (line.size() + 1), pieces[piece(rng)]);
    return line;
  }
  for (int n = count(rng); n > 0; --n) line += rare(rng) == 0 ? std::string(1, static_cast<char>(rng() % 256))
                                                              : std::string(pieces[piece(rng)]);
  return line;
}

TEST(CheckerProperty, RefusesExactlyWhatTheCompilerRefuses) {
  std::mt19937 rng(20261222);
  int refused = 0;
  for (int k = 0; k < 20000; ++k) {
    const std::string line = RandomLine(rng);
    CompiledEquation programs;
    int status;
    {
      RunCapture run;
      status = StatusOf([&] { CompileEquation(line, programs); });
    }
    LineCheck l;
    l.Number = 1;
    l.Text = line.substr(0, 80);
    l.Length = line.size();
    CheckEquationLine(l, true);
    const int checked = l.Error ? l.Error.Status : -1;
    ASSERT_EQ(checked, status) << '"' << line << '"';
    bool reported = false;
    for (const Diagnostic& d : l.Diagnostics) reported = reported || d.Level == Severity::Error;
    ASSERT_EQ(reported, status != -1) << '"' << line << '"';
    if (status != -1) {
      ++refused;
      EXPECT_NE(l.Error.Fault, CompileFault::NoEvaluationOrder) << '"' << line << '"';
      continue;
    }
    // The same compiled form, and at random points the same value or the
    // same stop as the evaluator under the programs' own stop.
    ASSERT_EQ(programs.TokenCount, l.Equation.TokenCount) << line;
    for (int i = 1; i <= programs.TokenCount; ++i) {
      const EvalStep &a = programs.Steps[i], &b = l.Equation.Steps[i];
      ASSERT_TRUE(a.Kind == b.Kind && a.Index == b.Index && a.Swap == b.Swap &&
                  std::memcmp(&a.Number, &b.Number, sizeof a.Number) == 0)
          << line;
    }
    for (int p = 0; p < 3; ++p) {
      Point at;
      const double xv = std::uniform_real_distribution<double>(-5, 5)(rng);
      at.X = ToReal48(xv, "test");
      for (int m = 1; m <= 11; ++m) at.Y[m] = std::uniform_real_distribution<double>(-3, 3)(rng);
      const PointValue v = EvaluateAtPoint(l.Equation, at);
      double expected = 0;
      int stop;
      {
        RunCapture run;
        stop = StatusOf([&] { expected = EvaluateEquation(programs, at.X, at.Y); });
      }
      if (stop == -1) {
        ASSERT_FALSE(v.Stopped) << line;
        ASSERT_EQ(std::memcmp(&expected, &v.Value, sizeof expected), 0) << line;
      } else {
        ASSERT_TRUE(v.Stopped) << line;
        ASSERT_EQ(v.Status, stop) << line;
      }
    }
  }
  EXPECT_GT(refused, 2000);
  EXPECT_LT(refused, 18000);
}

// Whole files, read the programs' way: the checker stops where LoadProblem
// stops, with the same status (line ends, Ctrl-Z, the 80-character cut, the
// eleven-line limit, a y index above the number of lines).
TEST(CheckerProperty, StopsWhereTheProgramsStop) {
  std::mt19937 rng(7);
  term::TempDir dir;
  dir.Write("c.ivp", "4 0 1 4 0 1 1\n");
  static const char* const ends[] = {"\n", "\r\n", "\r", "\x1a", "\n\n"};
  for (int k = 0; k < 1500; ++k) {
    std::string file;
    const int lines = std::uniform_int_distribution<int>(0, 13)(rng);
    for (int i = 0; i < lines; ++i) {
      std::string line = rng() % 3 == 0 ? RandomLine(rng) : std::string(rng() % 2 ? "y1" : "x*y2");
      if (rng() % 20 == 0) line += std::string(85, '1');
      file += line;
      if (i + 1 < lines || rng() % 2) file += ends[rng() % std::size(ends)];
    }
    dir.Write("e.rhs", file);
    EquationsCheck check;
    CheckEquationsFile(dir / "e.rhs", check);
    Problem problem;
    int status;
    {
      RunCapture run;
      status = StatusOf([&] { LoadProblem(problem, dir / "e.rhs", dir / "c.ivp", 4); });
    }
    ASSERT_EQ(check.StopStatus == 0 ? -1 : check.StopStatus, status) << file;
    if (status == -1) {
      ASSERT_EQ(static_cast<int>(check.Lines.size()), problem.EquationCount) << file;
      for (int i = 1; i <= problem.EquationCount; ++i) ASSERT_EQ(check.Lines[i - 1].Text, problem.EquationLines[i]);
    }
  }
}

}  // namespace
