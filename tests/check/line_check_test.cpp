// Lines with the reading the checker shows and the findings it makes.
#include "check/line_check.h"

#include <gtest/gtest.h>

#include <string>

#include "check/conventional.h"
#include "check/expression.h"
#include "support/function_groups.h"

namespace {

// "reading" or "error COL", then each finding as "warning COL".
std::string Checked(const std::string& text, bool last = true) {
  LineCheck l;
  l.Number = 1;
  l.Text = text.substr(0, 80);
  l.Length = text.size();
  CheckEquationLine(l, last);
  std::string out = l.Error ? "refused" : Render(l.System);
  for (const Diagnostic& d : l.Diagnostics)
    out += std::string(d.Level == Severity::Error ? " | error " : " | warning ") + std::to_string(d.Column);
  return out;
}

std::string Message(const std::string& text, std::size_t k = 0) {
  LineCheck l;
  l.Number = 1;
  l.Text = text;
  l.Length = text.size();
  CheckEquationLine(l, true);
  return k < l.Diagnostics.size() ? l.Diagnostics[k].Message : "";
}

struct Case {
  const char* line;
  const char* checked;
};

TEST(CheckEquationLine, ReadingsAndFindings) {
  const Case cases[] = {
      // clean lines: the reading only
      {"y2", "y2"},
      {"-y1", "-y1"},
      {"2*x-(x^2*2)", "(2*x)-((x^2)*2)"},
      {"x+y1-y2*2", "(x+y1)-(y2*2)"},  // grouped otherwise, same meaning
      {"0-sin(y1)-0.1*y2", "(0-sin(y1))-(0.1*y2)"},
      {"x*(-1)", "x*(-1)"},
      // the order differs from the usual precedence
      {"2*x-x^2*2", "((2*x)*2)-(x^2) | warning 8"},
      {"(2*x)-(x^2*2)", "((2*x)*2)-(x^2) | warning 11"},
      {"x^2*y1-y2^2", "(x^2)-(y1*(y2^2)) | warning 4"},
      {"exp(2-2/x)/exp(cos(x))", "exp(exp(2-(2/x)))/cos(x) | warning 1"},
      {"sinx^2", "sin(x)^2 | warning 1"},
      {"-x^2", "(-x)^2 | warning 1"},
      {"x^2^3", "(x^2)^3 | warning 2"},
      // implicit products and operands that are no numbers
      {"2x", "0 | warning 1"},
      {"2y1", "y1 | warning 1"},
      {"3y1+1", "y1+1 | warning 1"},
      {"x2", "0 | warning 1"},
      {"xy2", "y2 | warning 1"},
      {"1.2.3*x", "0*x | warning 1"},
      {"3.14159265358979*x", "3.14159265*x | warning 11"},
      {"nco(x)", "cos(x) | warning 1"},
      {"inc(x)", "sin(x) | warning 1"},
      {"(x+1", "x+1 | warning 1"},
      {"x*()y1", "x*y1 | warning 3"},
      // refusals, with the column of the cause
      {"x + 1", "refused | error 2"},
      {"x+1 ", "refused | error 4"},
      {"x*2\t", "refused | error 4"},
      {"\xEF\xBB\xBFy2", "refused | error 1"},
      {"", "refused | error 1"},
      {"()", "refused | error 1"},
      {"x*-1", "refused | error 3"},
      {"x^sin(x)", "refused | error 2"},
      {"y0", "refused | error 1"},
      {"y12", "refused | error 1"},
      {"2(x+1)", "refused | error 2"},
      {"2sin(x)", "refused | error 2"},
      {"sqrt(x)", "refused | error 4"},
      {"-sin(x)", "refused | error 1"},
      {"x)", "refused | error 2"},
      {"x+co", "refused | error 3"},
      {"sin", "refused | error 1"},
      {"(*)", "refused | error 2"},
      {"abs()", "refused | error 1"},
      {"((sqr))", "refused | error 3"},
      {"nco", "refused | error 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Checked(c.line), c.checked) << '"' << c.line << '"';
  EXPECT_EQ(Checked(std::string(43, '(') + "x"), "refused | error 43");
  // A line of 90 characters: the skipped ones are a finding of their own.
  EXPECT_EQ(Checked("x+" + std::string(88, '1')), "x+1111111111 | warning 81 | warning 13");
}

TEST(CheckEquationLine, SaysWhichCharacterIsRefused) {
  EXPECT_NE(Message("x+1 ").find("trailing blank (code 32)"), std::string::npos);
  EXPECT_NE(Message("x*2\t").find("trailing tab (code 9)"), std::string::npos);
  EXPECT_NE(Message("\xEF\xBB\xBFy2").find("byte-order mark (bytes EF BB BF)"), std::string::npos);
  EXPECT_NE(Message("x\xE2\x88\x92" "2").find("(bytes E2 88 92)"), std::string::npos);
  EXPECT_NE(Message("").find("empty line"), std::string::npos);
  EXPECT_NE(Message("2x").find("read as 0"), std::string::npos);
  EXPECT_NE(Message("3y1+1").find("read as y1"), std::string::npos);
  EXPECT_NE(Message("nco(x)").find("read as cos"), std::string::npos);
  EXPECT_NE(Message("1.2.3*x").find("malformed number"), std::string::npos);
  EXPECT_NE(Message("sqrt(x)").find("`sqt`"), std::string::npos);
  EXPECT_EQ(Message("x+co"), "the line ends inside a function name: `co` (sin cos tan ctn arc abs exp lgn sqt sqr) [status 13]");
  EXPECT_EQ(Message("q(x)"), "`q` starts no function name (sin cos tan ctn arc abs exp lgn sqt sqr) and is no operand [status 13]");
}

// Every group the programs take for a function: the checker shows the
// function it selects, warns where the group straddles two names and says
// which, and its usual reading takes the ten names and nothing else.
TEST(CheckEquationLine, FunctionGroupsAsTheProgramsReadThem) {
  for (const FunctionGroup& g : kFunctionGroups) {
    const std::string line = std::string(g.Letters) + "(x)";
    const bool name = std::string(g.Letters) == g.Selects;
    EXPECT_EQ(Checked(line), std::string(g.Selects) + "(x)" + (name ? "" : " | warning 1")) << line;
    if (!name) {
      const std::string message = Message(line);
      EXPECT_TRUE(message.ends_with(std::string("read as ") + g.Selects)) << message;
    }
    const UsualReading usual = ReadUsually(line);
    ASSERT_EQ(usual.Ok, name) << line;
    if (name) {
      EXPECT_EQ(Render(usual.Tree), line);
    }
  }
}

}  // namespace
