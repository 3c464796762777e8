// The function table as the compiler and the evaluator see it: which
// three-letter groups are functions, which function each one selects, and
// what that function computes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "formula/compile.h"
#include "formula/evaluate.h"
#include "formula/functions.h"
#include "platform/real48.h"
#include "support/function_groups.h"
#include "support/stopper.h"

namespace {

const FunctionGroup* Expected(const std::string& letters) {
  for (const FunctionGroup& g : kFunctionGroups)
    if (letters == g.Letters) return &g;
  return nullptr;
}

// Each function at 0.5 from the C library, independently of the table.
long double Reference(const std::string& name, long double v) {
  if (name == "sin") return sinl(v);
  if (name == "cos") return cosl(v);
  if (name == "tan") return tanl(v);
  if (name == "ctn") return 1 / tanl(v);
  if (name == "arc") return atanl(v);
  if (name == "abs") return fabsl(v);
  if (name == "exp") return expl(v);
  if (name == "lgn") return logl(v);
  if (name == "sqt") return sqrtl(v);
  if (name == "sqr") return v * v;
  ADD_FAILURE() << "no reference for " << name;
  return NAN;
}

TEST(FunctionTable, NamesConcatenateInTheirOrder) {
  EXPECT_EQ(FunctionNameTable, "sincostanctnarcabsexplgnsqtsqr");
}

// Every group of three lower-case letters: "GRP(x)" compiles to x and one
// function exactly for the groups of the hand-written table, that function
// is the one named there, and it computes what the name says.
TEST(FunctionTable, EveryThreeLetterGroup) {
  RunCapture run;
  int accepted = 0;
  for (char a = 'a'; a <= 'z'; ++a)
    for (char b = 'a'; b <= 'z'; ++b)
      for (char c = 'a'; c <= 'z'; ++c) {
        const std::string letters{a, b, c};
        const FunctionGroup* want = Expected(letters);
        CompiledEquation eq;
        const bool compiled = !TryCompileEquation(letters + "(x)", eq);
        const bool isFunction = compiled && eq.TokenCount == 2 && eq.Steps[1].Kind == StepKind::X &&
                                eq.Steps[2].Kind == StepKind::Function;
        ASSERT_EQ(isFunction, want != nullptr) << letters;
        if (!want) continue;
        ++accepted;
        const int number = eq.Steps[2].Index;
        ASSERT_TRUE(IsFunctionNumber(number)) << letters;
        EXPECT_EQ(FunctionName(static_cast<Function>(number)), want->Selects) << letters;
        EXPECT_EQ(IsFunctionName(letters), std::strcmp(want->Letters, want->Selects) == 0) << letters;
        const long double expected = Reference(want->Selects, 0.5L);
        const double y[12] = {};
        double value = NAN;
        ASSERT_EQ(StatusOf([&] { value = EvaluateEquation(eq, ToReal48(0.5L, "test"), y); }), -1) << letters;
        EXPECT_NEAR(value, static_cast<double>(expected), 1e-15 * fabsl(expected)) << letters;
      }
  EXPECT_EQ(accepted, static_cast<int>(std::size(kFunctionGroups)));
}

// The guards go with the function a group selects, each with its stop.
TEST(FunctionTable, GuardsFollowTheFunction) {
  enum Outcome { Value, DivisionByZero, InvalidOperation };
  struct Case {
    const char* line;
    double x;
    Outcome outcome;
  };
  const Case cases[] = {
      {"ctn(x)", 0, DivisionByZero}, {"nct(x)", 0, DivisionByZero},    {"tna(x)", 0, DivisionByZero},
      {"ctn(x)", -0.5, Value},       {"lgn(x)", 0, InvalidOperation},  {"gns(x)", -1, InvalidOperation},
      {"lgn(x)", 0.5, Value},        {"sqt(x)", -1, InvalidOperation}, {"qts(x)", -1, InvalidOperation},
      {"sqt(x)", 0, Value},          {"tan(x)", 0, Value},             {"sqr(x)", -1, Value},
      {"abs(x)", -1, Value},         {"plg(x)", 0, InvalidOperation},
  };
  struct Caught {
    ArithmeticStop stop;
  };
  RunCapture run;
  SetArithmeticStopHook([](ArithmeticStop stop) { throw Caught{stop}; });
  for (const Case& c : cases) {
    CompiledEquation eq;
    ASSERT_FALSE(TryCompileEquation(c.line, eq)) << c.line;
    const double y[12] = {};
    Outcome got = Value;
    try {
      EvaluateEquation(eq, ToReal48(c.x, "test"), y);
    } catch (const Caught& caught) {
      got = caught.stop == ArithmeticStop::DivisionByZero ? DivisionByZero : InvalidOperation;
    }
    EXPECT_EQ(got, c.outcome) << c.line << " at " << c.x;
  }
  SetArithmeticStopHook(nullptr);
}

}  // namespace
