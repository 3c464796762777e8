#include "formula/compile.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp866.h"
#include "support/stopper.h"

namespace {

// "x(3) 2(5) *(4)": each token in evaluation order with its source position.
std::string Render(const CompiledEquation& eq) {
  std::string out;
  int shown = eq.TokenCount;
  for (int i = 1; i <= shown; ++i) {
    if (i > 1) out += ' ';
    out.append(eq.Tokens[i].Text, eq.Tokens[i].Length);
    out += '(' + std::to_string(eq.Positions[i]) + ')';
  }
  return out;
}

std::string Compiled(const std::string& line) {
  CompiledEquation eq;
  RunCapture run;
  int status = StatusOf([&] { CompileEquation(line, eq); });
  if (status != -1) return "stopped " + std::to_string(status);
  EXPECT_EQ(run.Text(), "") << line;  // a good line writes nothing
  return Render(eq);
}

struct Case {
  const char* line;
  const char* tokens;
};

TEST(CompileEquation, OrdersTheWorkedExamples) {
  const Case cases[] = {
      {"y1-x*2", "x(3) 2(5) *(4) y1(1) -(2)"},
      {"x-y1-y2", "x(1) y1(3) -(2) y2(5) -(4)"},
      {"sin(x)^2+1", "x(2) sin(1) 2(4) ^(3) 1(6) +(5)"},
      {"2*x-3*y1+y2/4", "2(1) x(3) *(2) 3(5) y1(7) *(6) -(4) y2(9) 4(11) /(10) +(8)"},
      {"(x+y1)*(x-y1)", "x(1) y1(3) +(2) x(5) y1(7) -(6) *(4)"},
      {"x^2*y1-y2^2", "x(1) 2(3) ^(2) y2(7) 2(9) ^(8) y1(5) *(4) -(6)"},
      {"-y1*x", "-y1(1) x(3) *(2)"},
      {"exp(2-2/x)/exp(cos(x))", "x(10) cos(9) 2(4) x(6) /(5) 2(2) -(3) exp(8) exp(1) /(7)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compiled(c.line), c.tokens) << c.line;
}

TEST(CompileEquation, EdgeCases) {
  const Case cases[] = {
      // single operands
      {"y2", "y2(1)"},
      {"((x))", "x(1)"},
      {"-2.5", "-2.5(1)"},
      {"y11", "y11(1)"},
      // an unclosed "(" is accepted
      {"(x+1", "x(1) 1(3) +(2)"},
      // operands keep their first 10 characters
      {"3.14159265358979*x", "3.14159265(1) x(3) *(2)"},
      {"123456789012345", "1234567890(1)"},
      // a sign after "(" belongs to the operand
      {"x*(-1)", "x(1) -1(3) *(2)"},
      {"exp(-x)", "-x(2) exp(1)"},
      // functions with and without parentheses; name groups across two names
      {"nco(x)", "x(2) nco(1)"},
      {"inc(x)", "x(2) inc(1)"},
      {"sqrx", "x(2) sqr(1)"},
      {"sinx^2", "x(2) sin(1) 2(4) ^(3)"},
      {"x^(sin(x))", "x(4) sin(3) x(1) ^(2)"},
      {"sin(cos(x))", "x(3) cos(2) sin(1)"},
      // an invalid number is still an operand (it evaluates to 0)
      {"1.2.3*x", "1.2.3(1) x(3) *(2)"},
      // a line that is one operator or function is a single token
      {"sin", "sin(1)"},
      {"(+)", "+(1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compiled(c.line), c.tokens) << c.line;
}

TEST(CompileEquation, AcceptsFortyTwoLevelsOfNesting) {
  std::string deepest = std::string(42, '(') + "x+1";
  EXPECT_EQ(Compiled(deepest), "x(1) 1(3) +(2)");
  std::string closed = std::string(30, '(') + "x" + std::string(30, ')') + "*2";
  EXPECT_EQ(Compiled(closed), "x(1) 2(3) *(2)");
}

TEST(CompileEquation, RecordsTheLargestYIndex) {
  const std::pair<const char*, int> cases[] = {
      {"x*2", 0}, {"y1", 1}, {"y1+y10*y3", 10}, {"-y11", 11}, {"y07-y2", 7}};
  for (auto [line, index] : cases) {
    CompiledEquation eq;
    eq.MaxYIndex = 99;
    RunCapture run;
    CompileEquation(line, eq);
    EXPECT_EQ(eq.MaxYIndex, index) << line;
  }
}

TEST(CompileEquation, SyntaxErrorsStopWithTheirStatus) {
  const std::pair<const char*, int> cases[] = {
      // pass 1: characters outside the language, names cut off at the end
      {"x + 1", 13},
      {"X*2", 13},
      {"1e5*x", 13},
      {"sqrt(x)", 13},
      {"x*s", 13},
      {"x+co", 13},
      {"sinq", 13},
      {"x*\x8f", 13},
      {"x;", 13},
      // pass 2: a ")" that was never opened
      {"x)", 14},
      {")x(", 14},
      {"(x))+(1", 14},
      // pass 1 runs over the whole line before pass 2
      {")x@", 13},
  };
  for (auto [line, status] : cases) EXPECT_EQ(Compiled(line), "stopped " + std::to_string(status)) << line;
}

TEST(CompileEquation, RejectsLinesThatCannotBeEvaluated) {
  const char* lines[] = {
      "", "()", "(())",                          // no token left
      "x*-1", "x++y1", "+x", "x+", "x*/2",       // an operator short of operands
      "x(y1)", "2(x+1)", "2sin(x)", "x2(1)",     // only the first token would count
      "-(x+1)", "-sin(x)", "-",                  // a lone sign operand
      "x^sin(x)", "y1*x^sinx",                   // "^" taking a function's place
      "((x+1))-(sin)",                           // "sin" would be emitted twice
      "y", "y0", "y12", "y1.5", "2*y1y",         // y index outside 1..11
  };
  for (const char* line : lines) EXPECT_EQ(Compiled(line), "stopped 13") << '"' << line << '"';
  EXPECT_EQ(Compiled(std::string(43, '(') + "x"), "stopped 13") << "43 levels";
}

TEST(CompileEquation, SyntaxErrorReport) {
  // Terminal form: BEL, the message in the current colour, then the prompt.
  CompiledEquation eq;
  RunCapture run(false);
  EXPECT_EQ(StatusOf([&] { CompileEquation("x)", eq); }), 14);
  EXPECT_EQ(run.Text(),
            "\aСинтаксическая ошибка в файле .RHS!\r\n"
            "\x1b[91mНажмите любую клавишу...\x1b[39;49m\r\n");
}

}  // namespace
