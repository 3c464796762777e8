// Operands that appear several times in one line, with and without a sign:
// every occurrence passes through its own 15-digit operand text, so each one
// stands for the same rounded value, and a sign only flips it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formula/compile.h"
#include "formula/evaluate.h"
#include "support/stopper.h"
#include "support/extended_literal.h"

namespace {

// 15 significant digits through printf/strtod, independent of the evaluator.
double R(Extended v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", static_cast<double>(v));
  return std::strtod(text, nullptr);
}

// Each step of the reference is done in the working precision and stored as
// a double, as the evaluator stores every result.
double D(Extended v) { return static_cast<double>(v); }

struct RepeatCase {
  const char* line;
  double expected;
};

TEST(EvaluateOperands, RepeatedAndSignedOperandsEachPassTheirText) {
  RunCapture run;
  const double y1 = 1.0 / 3, y2 = -2.0 / 7, y11 = 1e-9 / 3;
  const Extended x = static_cast<Extended>(Widen(ToReal48(0.1_x, "test")));
  const Extended r1 = R(y1), r2 = R(y2), r11 = R(y11), rx = R(x);
  const RepeatCase cases[] = {
      {"y1*y1-y1", D(R(D(r1 * r1)) - r1)},
      {"(-y1)*y1", D(-r1 * r1)},
      {"y2*y2*y2", D(R(D(r2 * r2)) * r2)},
      {"(-y2)+y2*y2", D(-r2 + R(D(r2 * r2)))},
      {"y11+y11", D(r11 + r11)},
      {"y11*(-y11)+y1", D(R(D(r11 * -r11)) + r1)},
      {"x*x-(-x)", D(R(D(rx * rx)) - -rx)},
      {"(-x)*y1+x*y2", D(R(D(-rx * r1)) + R(D(rx * r2)))},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.line);
    CompiledEquation eq;
    CompileEquation(c.line, eq);
    double y[12] = {};
    y[1] = y1;
    y[2] = y2;
    y[11] = y11;
    const double got = EvaluateEquation(eq, ToReal48(0.1_x, "test"), y);
    EXPECT_EQ(got, c.expected) << std::hexfloat << got << " vs " << c.expected;
  }
}

// The same line evaluated again with other operands: nothing of an earlier
// call carries over.
TEST(EvaluateOperands, EachCallRoundsItsOwnOperands) {
  RunCapture run;
  CompiledEquation eq;
  CompileEquation("y1*y1+y2", eq);
  double y[12] = {};
  for (double v : {1.0 / 3, 2.0 / 3, 1e-20 / 7, 5e100 / 9}) {
    y[1] = v;
    y[2] = -v;
    const Extended r = R(v);
    EXPECT_EQ(EvaluateEquation(eq, ToReal48(1, "test"), y), D(R(D(r * r)) + R(-v))) << v;
  }
}

}  // namespace
