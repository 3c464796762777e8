#include "formula/compile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formula/functions.h"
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

// The steps the evaluator runs: operands as they resolve ("x", "-y1", a
// number by its value), operators by their sign with "~" where the two
// operands come off the stack exchanged, functions by the name of their
// number.
std::string RenderSteps(const CompiledEquation& eq) {
  std::string out;
  for (int i = 1; i <= eq.TokenCount; ++i) {
    const EvalStep& s = eq.Steps[i];
    if (i > 1) out += ' ';
    char number[32];
    switch (s.Kind) {
      case StepKind::Number:
        std::snprintf(number, sizeof number, "%.17g", s.Number);
        out += number;
        break;
      case StepKind::X: out += "x"; break;
      case StepKind::NegX: out += "-x"; break;
      case StepKind::Y:
      case StepKind::NegY:
        out += s.Kind == StepKind::Y ? "y" : "-y";
        out += std::to_string(s.Index);
        break;
      case StepKind::Function:
        if (IsFunctionNumber(s.Index)) out += FunctionName(static_cast<Function>(s.Index));
        break;
      default:
        if (s.Swap) out += '~';
        out += "-+*/^"[static_cast<int>(s.Kind) - static_cast<int>(StepKind::Subtract)];
        break;
    }
  }
  return out;
}

std::string Compiled(const std::string& line, std::string* steps = nullptr) {
  CompiledEquation eq;
  RunCapture run;
  int status = StatusOf([&] { CompileEquation(line, eq); });
  if (status != -1) return "stopped " + std::to_string(status);
  EXPECT_EQ(run.Text(), "") << line;  // a good line writes nothing
  if (steps) *steps = RenderSteps(eq);
  return Render(eq);
}

struct Case {
  const char* line;
  const char* tokens;
  const char* steps = nullptr;
};

TEST(CompileEquation, OrdersTheWorkedExamples) {
  const Case cases[] = {
      {"y1-x*2", "x(3) 2(5) *(4) y1(1) -(2)", "x 2 * y1 ~-"},
      {"x-y1-y2", "x(1) y1(3) -(2) y2(5) -(4)", "x y1 - y2 -"},
      {"sin(x)^2+1", "x(2) sin(1) 2(4) ^(3) 1(6) +(5)", "x sin 2 ^ 1 +"},
      {"2*x-3*y1+y2/4", "2(1) x(3) *(2) 3(5) y1(7) *(6) -(4) y2(9) 4(11) /(10) +(8)",
       "2 x * 3 y1 * - y2 4 / +"},
      {"(x+y1)*(x-y1)", "x(1) y1(3) +(2) x(5) y1(7) -(6) *(4)", "x y1 + x y1 - *"},
      // x^2 - y1*y2^2: "*" takes y1 from the left of its result slot
      {"x^2*y1-y2^2", "x(1) 2(3) ^(2) y2(7) 2(9) ^(8) y1(5) *(4) -(6)", "x 2 ^ y2 2 ^ y1 ~* -"},
      {"-y1*x", "-y1(1) x(3) *(2)", "-y1 x *"},
      // exp(exp(2-2/x))/cos(x)
      {"exp(2-2/x)/exp(cos(x))", "x(10) cos(9) 2(4) x(6) /(5) 2(2) -(3) exp(8) exp(1) /(7)",
       "x cos 2 x / 2 ~- exp exp ~/"},
      // 4x - x^2: the last "*" takes 2*x, the "-" takes x^2 from its right
      {"2*x-x^2*2", "x(5) 2(7) ^(6) 2(1) x(3) *(2) 2(9) *(8) -(4)", "x 2 ^ 2 x * 2 * ~-"},
      {"(2*x)-(x^2*2)", "x(5) 2(7) ^(6) 2(1) x(3) *(2) 2(9) *(8) -(4)", "x 2 ^ 2 x * 2 * ~-"},
      {"2*x-(x^2*2)", "x(5) 2(7) ^(6) 2(9) *(8) 2(1) x(3) *(2) -(4)", "x 2 ^ 2 * 2 x * ~-"},
  };
  for (const Case& c : cases) {
    std::string steps;
    EXPECT_EQ(Compiled(c.line, &steps), c.tokens) << c.line;
    EXPECT_EQ(steps, c.steps) << c.line;
  }
}

TEST(CompileEquation, EdgeCases) {
  const Case cases[] = {
      // single operands
      {"y2", "y2(1)", "y2"},
      {"((x))", "x(1)", "x"},
      {"-2.5", "-2.5(1)", "-2.5"},
      {"y11", "y11(1)", "y11"},
      {"-x", "-x(1)", "-x"},
      // an unclosed "(" is accepted
      {"(x+1", "x(1) 1(3) +(2)", "x 1 +"},
      // operands keep their first 10 characters
      {"3.14159265358979*x", "3.14159265(1) x(3) *(2)", "3.1415926500000002 x *"},
      {"123456789012345", "1234567890(1)", "1234567890"},
      // a sign after "(" belongs to the operand
      {"x*(-1)", "x(1) -1(3) *(2)", "x -1 *"},
      {"exp(-x)", "-x(2) exp(1)", "-x exp"},
      // functions with and without parentheses; name groups across two names
      {"nco(x)", "x(2) nco(1)", "x cos"},
      {"inc(x)", "x(2) inc(1)", "x sin"},
      {"sqrx", "x(2) sqr(1)", "x sqr"},
      {"sinx^2", "x(2) sin(1) 2(4) ^(3)", "x sin 2 ^"},
      {"x^(sin(x))", "x(4) sin(3) x(1) ^(2)", "x sin x ~^"},
      {"sin(cos(x))", "x(3) cos(2) sin(1)", "x cos sin"},
      // operand texts the language does not foresee: an invalid number is 0,
      // anything with a "y" is that y
      {"1.2.3*x", "1.2.3(1) x(3) *(2)", "0 x *"},
      {"2x", "2x(1)", "0"},
      {"2x+1", "2x(1) 1(3) +(2)", "0 1 +"},
      {"3y1+1", "3y1(1) 1(3) +(2)", "y1 1 +"},
      {"-3y1", "-3y1(1)", "-y1"},
      {"xy2", "xy2(1)", "y2"},
  };
  for (const Case& c : cases) {
    std::string steps;
    EXPECT_EQ(Compiled(c.line, &steps), c.tokens) << c.line;
    EXPECT_EQ(steps, c.steps) << c.line;
  }
}

TEST(CompileEquation, AcceptsFortyTwoLevelsOfNesting) {
  std::string deepest = std::string(42, '(') + "x+1";
  EXPECT_EQ(Compiled(deepest), "x(1) 1(3) +(2)");
  std::string closed = std::string(30, '(') + "x" + std::string(30, ')') + "*2";
  EXPECT_EQ(Compiled(closed), "x(1) 2(3) *(2)");
}

TEST(CompileEquation, RecordsTheLargestYIndex) {
  struct YCase {
    const char* line;
    int index, column;
  };
  const YCase cases[] = {{"x*2", 0, 0}, {"y1", 1, 1}, {"y1+y10*y3+y10", 10, 4}, {"-y11", 11, 1}, {"y07-y2", 7, 1}};
  for (auto [line, index, column] : cases) {
    CompiledEquation eq;
    eq.LargestYUsed = 99;
    RunCapture run;
    CompileEquation(line, eq);
    EXPECT_EQ(eq.LargestYUsed, index) << line;
    EXPECT_EQ(eq.MaxYColumn, column) << line;
    EXPECT_FALSE(CheckYIndexCount(eq, index)) << line;
    if (index > 0) {
      CompileError error = CheckYIndexCount(eq, index - 1);
      EXPECT_EQ(error.Status, 13) << line;
      EXPECT_EQ(error.Fault, CompileFault::YIndexAboveCount) << line;
      EXPECT_EQ(error.Column, column) << line;
    }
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
      // a line that is only an operator or a function name
      "*", "+", "/", "^", "(*)", "(+)", "sin", "sin(", "abs()", "((sqr))", "nco",
  };
  for (const char* line : lines) EXPECT_EQ(Compiled(line), "stopped 13") << '"' << line << '"';
  EXPECT_EQ(Compiled(std::string(43, '(') + "x"), "stopped 13") << "43 levels";
}

// The verdict with its reason and column, as a checking tool reads it.
TEST(TryCompileEquation, NamesTheFaultAndItsColumn) {
  struct FaultCase {
    const char* line;
    CompileFault fault;
    int column;
  };
  using F = CompileFault;
  const FaultCase cases[] = {
      {"x + 1", F::UnknownCharacter, 2},
      {"x+1 ", F::UnknownCharacter, 4},
      {"x*2\t", F::UnknownCharacter, 4},
      {"\xEF\xBB\xBFx", F::UnknownCharacter, 1},
      {"x*s", F::CutFunctionName, 3},
      {"x+co", F::CutFunctionName, 3},
      {"sqrt(x)", F::UnknownCharacter, 4},
      {"", F::EmptyLine, 1},
      {"()", F::OnlyParentheses, 1},
      {"sin", F::OnlyOperator, 1},
      {"((sqr))", F::OnlyOperator, 3},
      {"(*)", F::OnlyOperator, 2},
      {"-(x+1)", F::LoneSign, 1},
      {"x*(-sin(x))", F::LoneSign, 4},
      {"y0", F::BadYIndex, 1},
      {"x+y12", F::BadYIndex, 3},
      {"2*y1y", F::BadYIndex, 3},
      {"x^sin(x)", F::PowerBeforeFunction, 2},
      {"x*-1", F::TwoOperators, 3},
      {"+x", F::NoLeftOperand, 1},
      {"x+", F::NoRightOperand, 2},
      {"x(y1)", F::OperandBeforeParenthesis, 2},
      {"2(x+1)", F::OperandBeforeParenthesis, 2},
      {"2sin(x)", F::OperandBeforeFunction, 2},
      {"((x+1))-(sin)", F::NoArgument, 10},
      {"sinsinx", F::FunctionAfterFunction, 4},
  };
  for (const FaultCase& c : cases) {
    CompiledEquation eq;
    CompileError error = TryCompileEquation(c.line, eq);
    EXPECT_EQ(error.Status, 13) << c.line;
    EXPECT_EQ(static_cast<int>(error.Fault), static_cast<int>(c.fault)) << c.line;
    EXPECT_EQ(error.Column, c.column) << c.line;
  }
  CompiledEquation eq;
  CompileError deep = TryCompileEquation(std::string(43, '(') + "x", eq);
  EXPECT_EQ(deep.Fault, F::NestingTooDeep);
  EXPECT_EQ(deep.Column, 43);
  for (auto [line, column] : {std::pair{")x(", 1}, std::pair{"(x))+(1", 4}}) {
    CompileError closed = TryCompileEquation(line, eq);
    EXPECT_EQ(closed.Status, 14) << line;
    EXPECT_EQ(closed.Fault, F::UnopenedParenthesis) << line;
    EXPECT_EQ(closed.Column, column) << line;
  }
  EXPECT_FALSE(TryCompileEquation("x^2*y1-y2^2", eq));
}

// The trace shows the scan: columns, cut operands, what each operand and
// function stands for.
TEST(TryCompileEquation, TracesTheScannedTokens) {
  CompiledEquation eq;
  CompileTrace trace;
  ASSERT_FALSE(TryCompileEquation("(3.14159265358979*nco(y2))", eq, &trace));
  ASSERT_EQ(trace.Count, 8);
  const TraceToken& number = trace.Tokens[2];
  EXPECT_EQ(std::string(number.Text.Text, number.Text.Length), "3.14159265");
  EXPECT_EQ(number.Column, 2);
  EXPECT_EQ(number.SourceLength, 16);
  EXPECT_EQ(number.Step.Kind, StepKind::Number);
  const TraceToken& function = trace.Tokens[4];
  EXPECT_EQ(function.Class, TokenClass::Function);
  EXPECT_EQ(function.Column, 19);
  EXPECT_EQ(function.Step.Index, 2);  // cos
  EXPECT_EQ(trace.Tokens[6].Step.Kind, StepKind::Y);
  EXPECT_EQ(trace.Tokens[6].Step.Index, 2);
  EXPECT_EQ(trace.Tokens[1].Class, TokenClass::Open);
  EXPECT_EQ(trace.Tokens[8].Class, TokenClass::Close);
  // Source positions count without the parentheses.
  EXPECT_EQ(trace.Columns[1], 2);
  EXPECT_EQ(trace.Columns[4], 23);

  // A refused line is traced as far as the scan got.
  EXPECT_TRUE(TryCompileEquation("x*2 ", eq, &trace));
  EXPECT_EQ(trace.Count, 3);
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
