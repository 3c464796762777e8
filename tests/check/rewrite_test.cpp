// write: rewrites: each one compiles, draws no finding, and computes what the
// usual reading of the original line computes.
#include "check/rewrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "check/conventional.h"
#include "check/line_check.h"
#include "check/point.h"

namespace {

constexpr int kEquations = 3;

LineCheck Checked(const std::string& text) {
  LineCheck l;
  l.Number = 1;
  l.Text = text.substr(0, 80);
  l.Length = text.size();
  CheckEquationLine(l, true);
  return l;
}

// The programs' value of `text` at random points against the usual reading
// of `original`, plainly evaluated: they agree where both are defined.
void ExpectSameValues(const std::string& original, const std::string& text) {
  const UsualReading usual = ReadUsually(RepairedText(original));
  ASSERT_TRUE(usual.Ok) << original;
  LineCheck l = Checked(text);
  ASSERT_FALSE(l.Error) << text;
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> value(-3, 3);
  int compared = 0;
  for (int k = 0; k < 40; ++k) {
    Point at;
    std::string point = "x=" + std::to_string(value(random));
    for (int m = 1; m <= kEquations; ++m) point += ",y" + std::to_string(m) + "=" + std::to_string(value(random));
    std::string error;
    ASSERT_TRUE(ParsePoint(point, at, error)) << error;
    const PointValue v = EvaluateAtPoint(l.Equation, at);
    Extended values[12] = {Widen(at.X)};
    for (int m = 1; m <= 11; ++m) values[m] = at.Y[m];
    const double plain = static_cast<double>(EvaluatePlainly(usual.Tree, values));
    if (v.Stopped || !std::isfinite(plain)) continue;
    ++compared;
    EXPECT_NEAR(v.Value, plain, 1e-9 * (1 + std::fabs(plain))) << original << " as " << text << " at " << point;
  }
  EXPECT_GT(compared, 10) << original;
}

// The README's quirks with a clear intent and formulas of physics; each gets
// a rewrite (the lines the programs already read as meant need none).
TEST(Rewrite, QuirksAndPhysicsReadAsMeant) {
  const char* quirks[] = {
      // the evaluation order
      "x^2*y1-y2^2", "(x^2*y1)-(y2^2)", "exp(2-2/x)/exp(cos(x))", "2*x-x^2*2", "-x^2", "x^2^3", "sinx^2",
      // refused lines with an obvious intent
      "-sin(x)", "-(x+1)", "x*-1", "sqrt(x)", "1e-3*y1", "2.5E2+x", "y1**2", "x + 1", "y1 ", "x(y1)", "x^sin(x)",
      "2(x+1)",
      // implicit products, a parenthesis never closed
      "2x", "3y1+1", "(x+1",
  };
  const char* physics[] = {
      // Lorenz, van der Pol, Lotka-Volterra, a damped pendulum,
      // Duffing, a logistic growth, a decay
      "10*(y2-y1)", "y1*(28-y3)-y2", "y1*y2-(8/3)*y3", "(1-y1^2)*y2-y1", "0.5*y1-0.01*y1*y2",
      "-0.5*y2+0.01*y1*y2", "-9.81*sin(y1)-0.1*y2", "-y1-0.1*y2-y1^3+0.3*cos(1.2*x)", "y1*(1-y1/10)",
      "-y1/2+exp(-x)", "y2^2-x*y1^2*y3",
  };
  std::vector<std::string> lines(std::begin(quirks), std::end(quirks));
  for (const char* line : quirks) EXPECT_TRUE(FindRewrite(Checked(line), kEquations).Wanted) << line;
  lines.insert(lines.end(), std::begin(physics), std::end(physics));
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const LineCheck l = Checked(line);
    const Rewrite r = FindRewrite(l, kEquations);
    if (!r.Wanted) {
      // Read as meant already: no finding at all.
      EXPECT_TRUE(l.Diagnostics.empty());
      continue;
    }
    ASSERT_TRUE(r.Found) << r.Why;
    EXPECT_LE(r.Text.size(), 80u);
    const LineCheck again = Checked(r.Text);
    EXPECT_FALSE(again.Error) << r.Text;
    EXPECT_TRUE(again.Diagnostics.empty()) << r.Text << ": " << again.Diagnostics[0].Message;
    ExpectSameValues(line, r.Text);
  }
}

// Rewrites as expected where the form is plain to see.
TEST(Rewrite, KnownForms) {
  const struct {
    const char* line;
    const char* write;
  } cases[] = {
      {"-sin(x)", "0-sin(x)"}, {"x*-1", "x*(-1)"},  {"sqrt(x)", "sqt(x)"},   {"1e-3*y1", "0.001*y1"},
      {"y1**2", "y1^2"},       {"x + 1", "x+1"},     {"2x", "2*x"},          {"-x^2", "0-x^2"},
      {"x^2*y1-y2^2", "(x^2*y1)-y2^2"},
  };
  for (const auto& c : cases) {
    const Rewrite r = FindRewrite(Checked(c.line), kEquations);
    EXPECT_TRUE(r.Found) << c.line << ": " << r.Why;
    EXPECT_EQ(r.Text, c.write) << c.line;
  }
}

// Where the intent is open, no rewrite is offered, and the reason is given.
TEST(Rewrite, NoneWhereTheIntentIsNotClear) {
  const struct {
    std::string line;
    const char* why;
  } cases[] = {
      {"y0", "`y0` names no unknown"},
      {"()", "`()`"},
      {"3.14159265358979*x", "longer than 10 characters"},
      {"nco(x)", "not clear"},
      {std::string(79, '1').append("+x"), "longer than the 80 characters"},
  };
  for (const auto& c : cases) {
    const Rewrite r = FindRewrite(Checked(c.line), kEquations);
    EXPECT_TRUE(r.Wanted) << c.line;
    EXPECT_FALSE(r.Found) << c.line << " as " << r.Text;
    EXPECT_NE(r.Why.find(c.why), std::string::npos) << c.line << ": " << r.Why;
  }
}

// The comparison behind every rewrite: operands of + and * may change
// places, nothing else may.
TEST(Rewrite, SameUpToOrder) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"x+y1", "y1+x", true},           {"x*y1*y2", "y2*(x*y1)", true}, {"x*y1*y2", "x*(y1*y2)", false},
      {"x-y1", "y1-x", false},          {"-sin(x)", "0-sin(x)", true},  {"-2*x", "(0-2)*x", true},
      {"x/y1/y2", "x/(y1/y2)", false},  {"2^x", "x^2", false},          {"sin(x)", "cos(x)", false},
  };
  for (const auto& c : cases) {
    const UsualReading a = ReadUsually(c.a), b = ReadUsually(c.b);
    ASSERT_TRUE(a.Ok && b.Ok) << c.a << " " << c.b;
    EXPECT_EQ(SameUpToOrder(a.Tree, b.Tree), c.same) << c.a << " vs " << c.b;
  }
}

TEST(Rewrite, RepairedText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"x + 1", "x+1"},      {"1e-3", "0.001"},         {"2.5E2*x", "250*x"},  {"1.5e+1", "15"},
      {".5e1", "5"},         {"y1**2", "y1^2"},         {"sqrt(x)", "sqt(x)"}, {"exp(x)", "exp(x)"},
      {"y1e2", "y1e2"},      {"1e", "1e"},              {"\tx\t", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(RepairedText(c.in), c.out) << c.in;
}

}  // namespace
