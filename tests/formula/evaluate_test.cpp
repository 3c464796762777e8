/*
 * Compiles short formula lines and checks what EvaluateEquation returns for them, to the last bit,
 * or how it stops. Most cases are table rows that go through Evaluate, which compiles the line,
 * loads y1 and y2 and hands back either a value or a stop status. Expected values are rebuilt
 * operation by operation: R rounds an operand to 15 digits, Real passes it through Real48, and the
 * working-precision result is stored as a double. The remaining tests call EvaluateEquation
 * directly, to see the printed report, the stop hook, table rows that change between calls, and
 * repeated calls.
 */
#include "formula/evaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "formula/compile.h"
#include "platform/elementary.h"
#include "problem/problem.h"
#include "support/stopper.h"
#include "support/extended_literal.h"

namespace {

// 15 significant digits, the way an operand passes through its text. Built
// from printf/strtod here, independent of the evaluator's own rounding.
double R(Extended v) {
  // The value is narrowed to double before printing, so the digits are those of the double. One
  // digit before the point and 14 after it make 15: 2.0/3 comes back as 0.666666666666667.
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", static_cast<double>(v));
  return std::strtod(text, nullptr);
}

// x enters the evaluator as a Real48, whose shorter mantissa shows within 15 digits: 0.1 reads
// back as 0.100000000000023, which is what the x*1 case expects.
Real48 Real(Extended v) { return ToReal48(v, "test"); }

// A case written with {} runs at these defaults, so x/(y1+y2) is 10/5 = 2. A case that names one
// field keeps the defaults of the others.
struct Values {
  Extended x = 10;
  double y1 = 2, y2 = 3;
};

// The value of `line`, or the status the evaluation stopped with.
struct Outcome {
  // Stays empty when the evaluation stops, because the assignment in Evaluate is then never
  // reached. A status of -1 means the evaluation ran to its end.
  std::optional<double> value;
  int status = -1;
};

// Compilation happens outside StatusOf, so the status returned can only come from the evaluation.
// Variables are stored by their own number, y1 in y[1], and y[0] plays no part.
Outcome Evaluate(const std::string& line, Values v) {
  RunCapture run;
  CompiledEquation eq;
  CompileEquation(line, eq);
  double y[12] = {};
  y[1] = v.y1;
  y[2] = v.y2;
  Outcome out;
  out.status = StatusOf([&] { out.value = EvaluateEquation(eq, Real(v.x), y); });
  return out;
}

struct ValueCase {
  const char* line;
  Values at;
  double expected;
};

TEST(EvaluateEquation, Values) {
  const double third = 1.0 / 3;
  // The base of a power passes through Real48 after its 15-digit rounding, so the squares of
  // sin(10) below must start from this value and not from the sine itself.
  const double sin10 = static_cast<double>(Widen(Real(R(SinCR(10)))));
  const double tan = 1.5707963;
  // Each expected value repeats the roundings in the order the evaluator makes them. For
  // exp(2-2/x)/exp(cos(x)) at x = 10 that is exp(1.8) = 6.05, exp(6.05) = 424, then 424 divided by
  // cos(10) = -0.839, about -505.3.
  const ValueCase cases[] = {
      // a single operand is taken exactly; operations see 15 digits
      {"y1", {.y1 = third}, third},
      {"y1*1", {.y1 = third}, 0.333333333333333},
      {"x", {.x = 0.1}, static_cast<double>(Widen(Real(0.1)))},
      {"x*1", {.x = 0.1}, 0.100000000000023},
      {"y1/y2", {}, 2.0 / 3},
      {"y1/y2*3", {}, static_cast<double>(0.666666666666667_x * 3)},
      {"-y1", {}, -2},
      {"-x", {}, -10},
      {"xy2", {}, 3},
      // line order restored by the slot positions
      {"x/(y1+y2)", {}, 2},
      {"2^(x+1)", {}, 2048},
      {"x^(1/2)", {.x = 4}, 2},
      {"x*2-x^2", {}, -80},
      {"y1-x*2", {}, -18},
      {"x-y1-y2", {}, 5},
      {"2*x-3*y1+y2/4", {}, 14.75},
      {"(x+y1)*(x-y1)", {}, 96},
      {"-y1*x", {}, -20},
      {"x*(-1)", {}, -10},
      // evaluation order of the compiler, not of the textbook
      {"x^2*y1-y2^2", {}, 82},
      {"cos(x)*(x+1)", {.x = 4}, static_cast<double>(R(CosCR(4)) * Extended(5.0))},
      {"exp(2-2/x)/exp(cos(x))", {},
       static_cast<double>(R(ExpCR(R(ExpCR(1.8)))) / static_cast<Extended>(R(CosCR(10))))},
      {"sin(x)^2+1", {}, static_cast<double>(R(sin10 * static_cast<Extended>(sin10)) + Extended(1.0))},
      {"sinx^2", {}, static_cast<double>(sin10 * static_cast<Extended>(sin10))},
      // functions, straddling names included
      {"exp(-x)", {.x = 4}, static_cast<double>(ExpCR(-4.0))},
      {"nco(x)", {}, static_cast<double>(CosCR(10))},
      {"inc(x)", {}, static_cast<double>(SinCR(10))},
      {"tan(1.5707963)", {}, static_cast<double>(SinCR(tan) / CosCR(tan))},
      {"ctn(y1)", {}, static_cast<double>(CosCR(2) / SinCR(2))},
      {"arc(1)", {}, static_cast<double>(AtanCR(1))},
      {"abs(-y1)", {}, 2},
      {"lgn(x)", {}, static_cast<double>(LnCR(10))},
      {"sqt(y1)", {}, static_cast<double>(Sqrt(2))},
      {"sqt(x-10)", {}, 0},
      {"sqr(y1/y2)", {}, static_cast<double>(0.666666666666667_x * 0.666666666666667_x)},
      // powers
      {"(-2)^3", {}, -8},
      {"0^2", {}, 0},
      {"y1^y2", {}, 8},
      {"y1^0", {.y1 = -2}, 1},
      {"y1^(-1)", {.y1 = -2}, -0.5},
      {"y1^2", {.y1 = 1e-39}, 0},  // below 2^-128 the base is 0
      // numbers: cut to 10 characters, invalid ones are 0
      {"3.14159265358979*x", {}, static_cast<double>(3.14159265_x * 10)},
      {"1.2.3*x", {}, 0},
      // underflow passes silently
      {"y1*y1", {.y1 = 1e-200}, 0},
  };
  // The status is asserted first because reading an empty value would be undefined. The values are
  // compared exactly, so an extra or a missing rounding step shows up.
  for (const ValueCase& c : cases) {
    Outcome out = Evaluate(c.line, c.at);
    ASSERT_EQ(out.status, -1) << c.line;
    EXPECT_EQ(*out.value, c.expected) << c.line;
  }
  // The order of evaluation decides these values; a textbook reading would
  // give 191 and about 14.0.
  EXPECT_NEAR(*Evaluate("exp(2-2/x)/exp(cos(x))", {}).value, -505.3, 0.1);
  // The argument lies about 2.68e-8 below pi/2, and the tangent there is close to the reciprocal
  // of that distance, 3.73e7.
  EXPECT_NEAR(*Evaluate("tan(1.5707963)", {}).value, 3.73e7, 0.01e7);
}

struct StopCase {
  const char* line;
  Values at;
  int status;
};

// Division by zero and invalid operations both end with 16, overflow with 205. The range of a
// power's base is that of Real48: 1e39 squared would fit a double, yet it stops with 205, and
// 1e-39 counts as zero, so y1^0.5 stops just as 0^0.5 does. In x/. the lone point reads as 0.
TEST(EvaluateEquation, GuardsAndFaults) {
  const StopCase cases[] = {
      {"1/x", {.x = 0}, 16},
      {"1/(-x)", {.x = 0}, 16},
      {"x/.", {}, 16},
      {"ctn(x)", {.x = 0}, 16},
      {"lgn(x)", {.x = 0}, 16},
      {"lgn(-x)", {}, 16},
      {"sqt(x-11)", {}, 16},
      {"(-2)^0.5", {}, 16},
      {"0^0.5", {}, 16},
      {"y1^0.5", {.y1 = 1e-39}, 16},
      {"exp(x)", {.x = 1000}, 205},
      {"y1^2", {.y1 = 1e39}, 205},
      {"y1*y1", {.y1 = 1e200}, 205},
      {"2^x", {.x = 1100}, 205},
  };
  for (const StopCase& c : cases) EXPECT_EQ(Evaluate(c.line, c.at).status, c.status) << c.line;
}

TEST(EvaluateEquation, ArithmeticStopReports) {
  const std::pair<const char*, const char*> cases[] = {
      {"1/x", "\r\n\x1b[92m\aДеление на ноль!\r\n"},
      {"sqt(x-1)", "\r\n\x1b[92m\aНекоррекная операция с плавающей точкой!\r\n"},
  };
  for (auto [line, start] : cases) {
    CompiledEquation eq;
    // Built anew for each case, so the text compared below holds one report only.
    RunCapture run(false);
    CompileEquation(line, eq);
    double y[12] = {};
    EXPECT_EQ(StatusOf([&] { EvaluateEquation(eq, Real(0), y); }), 16);
    EXPECT_EQ(run.Text(), std::string(start) +
                              "Измените уравнения и/или границы интервала.\r\n"
                              "\x1b[91mНажмите любую клавишу...\x1b[39;49m\r\n")
        << line;
  }
}

// With the hook set, a stop reaches the caller instead of the screen.
TEST(EvaluateEquation, ArithmeticStopHookTakesTheStop) {
  struct Caught {
    ArithmeticStop stop;
  };
  const std::pair<const char*, ArithmeticStop> cases[] = {
      {"1/x", ArithmeticStop::DivisionByZero},
      {"ctn(x)", ArithmeticStop::DivisionByZero},
      {"sqt(x-1)", ArithmeticStop::InvalidOperation},
      {"(0-2)^0.5", ArithmeticStop::InvalidOperation},
  };
  RunCapture run(false);
  // Throwing leaves EvaluateEquation at the point of the stop, before it can print a report or end
  // with a status.
  SetArithmeticStopHook([](ArithmeticStop stop) { throw Caught{stop}; });
  for (auto [line, expected] : cases) {
    CompiledEquation eq;
    CompileEquation(line, eq);
    double y[12] = {};
    try {
      EvaluateEquation(eq, Real(0), y);
      ADD_FAILURE() << line << " did not stop";
    } catch (const Caught& c) {
      EXPECT_EQ(c.stop, expected) << line;
    }
  }
  // Without this, a stop in a later test would still throw Caught instead of giving the status
  // that test expects.
  SetArithmeticStopHook(nullptr);
  EXPECT_EQ(run.Text(), "");
}

TEST(EvaluateEquation, ReadsTheRowLive) {
  auto grid = std::make_unique<GridTable>();
  auto table = std::make_unique<SolutionTable>();
  // Neighbouring rows hold values that would show if the wrong row were read.
  for (int j = 1; j <= 5; ++j) {
    grid->X[j] = Real(0.1_x * j);
    // Row j holds 1000*j in its y2 place, so a read from row 2 or 4 would be off by thousands.
    table->Rows[j][2] = 1000.0 * j;
  }
  RunCapture run;
  CompiledEquation eq;
  CompileEquation("x+y2", eq);
  table->Rows[3][2] = 5;
  // Only x needs rounding here: 5 and 7 are unchanged by 15 digits. The sum x+y2 is then formed in
  // working precision and stored as a double.
  const double x3 = R(Widen(grid->X[3]));
  EXPECT_EQ(EvaluateEquation(eq, grid->X[3], table->Rows[3].data()), static_cast<double>(x3 + Extended(5.0)));
  // The equation is not compiled again, so a value of y2 remembered from the previous call would
  // fail the next check.
  table->Rows[3][2] = 7;
  EXPECT_EQ(EvaluateEquation(eq, grid->X[3], table->Rows[3].data()), static_cast<double>(x3 + Extended(7.0)));
  CompileEquation("y2", eq);
  EXPECT_EQ(EvaluateEquation(eq, grid->X[3], table->Rows[3].data()), 7);
}

// Neither the compiled equation nor the operands may be changed by an evaluation: the same
// equation must give an identical double four times, and y must still hold its starting values.
TEST(EvaluateEquation, RepeatsGiveTheSameResult) {
  RunCapture run;
  CompiledEquation eq;
  CompileEquation("sin(y1)*exp(-x/5)-y2^2/(1+x)", eq);
  double y[12] = {0, 0.7, -1.3};
  const double first = EvaluateEquation(eq, Real(2.5), y);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(EvaluateEquation(eq, Real(2.5), y), first);
  EXPECT_EQ(y[1], 0.7);
  EXPECT_EQ(y[2], -1.3);
}

}  // namespace
