// Where an integration stopped: the place the integrators note, the
// evaluation they were in, and the operation a traced replay of that
// evaluation stops at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/evaluate.h"
#include "integrators/euler_cauchy.h"
#include "integrators/runge_kutta.h"
#include "integrators/stop_place.h"
#include "problem/derived.h"
#include "support/stopper.h"
#include "support/extended_literal.h"
#include "support/grid_problem.h"

namespace {


struct StopCase {
  const char* Name;
  bool RungeKutta;
  std::vector<std::string> Lines;
  std::vector<double> Y0;
  Extended Step;
  int T;
  int Status;
  IntegrationPass Pass;
  int Point, Stage, Iteration;
  int Equation;        // the equation evaluated (or whose store failed)
  int GridX;           // the evaluation's x is this grid entry (0: MidX of the step)
  StoreSite Store;     // None: the stop is inside the formula
  char Operation;      // the token of the operation that stops ('f' for a function)
};

// Steps of a quarter keep every grid point, middle abscissa and stage
// value exact, so the stops fall where the comments say.
const StopCase kCases[] = {
    // Stage 4 of step 3 is the first evaluation at x = 0.75.
    {"DivisionAtStage4", true, {"1/(x-0.75)"}, {0}, Extended(0.25), 10, 16, IntegrationPass::RungeKutta, 3, 4, 0, 1, 4,
     StoreSite::None, '/'},
    // 0.875 is the middle abscissa of step 4: stage 2 comes first.
    {"DivisionAtStage2", true, {"1/(x-0.875)"}, {0}, Extended(0.25), 10, 16, IntegrationPass::RungeKutta, 4, 2, 0, 1, 0,
     StoreSite::None, '/'},
    // y1' = x: the stage vector holds 0, 0, K2/2 = 0.015625, K3 in the
    // first step; only stage 3 sees 0.015625.
    {"DivisionAtStage3", true, {"x", "1/(y1-0.015625)"}, {0, 0}, Extended(0.25), 10, 16, IntegrationPass::RungeKutta, 1, 3,
     0, 2, 0, StoreSite::None, '/'},
    {"LogarithmAtStage1", true, {"1", "lgn(x)"}, {0, 0}, Extended(0.25), 10, 16, IntegrationPass::RungeKutta, 1, 1, 0, 2, 1,
     StoreSite::None, 'f'},
    // An operand of ^ beyond the 6-byte real.
    {"PowerOperandOverflow", true, {"y1^2"}, {1e39}, Extended(0.25), 10, 205, IntegrationPass::RungeKutta, 1, 1, 0, 1, 1,
     StoreSite::None, '^'},
    // f = y1 itself fits; the step times it does not.
    {"StageIncrementOverflow", true, {"y1"}, {1.5e308}, Extended(2.0), 10, 205, IntegrationPass::RungeKutta, 1, 1, 0, 1, 1,
     StoreSite::StageIncrement, 0},
    // The stage-2 vector y + K1/2 is beyond a double; K1 itself fits.
    {"StageVectorOverflow", true, {"y1"}, {1.2e308}, Extended(1.0), 10, 205, IntegrationPass::RungeKutta, 1, 2, 0, 1, 1,
     StoreSite::StageVector, 0},
    // The prediction from x = 0.5 divides by 0.
    {"Prediction", false, {"1/(x-0.5)"}, {0}, Extended(0.25), 58, 16, IntegrationPass::Prediction, 3, 0, 0, 1, 3,
     StoreSite::None, '/'},
    // The prediction never evaluates at the last grid point, 14.25; the
    // correction of the last row does, in its first iteration.
    {"Correction", false, {"1/(x-14.25)"}, {0}, Extended(0.25), 58, 16, IntegrationPass::Correction, 57, 0, 1, 1, 58,
     StoreSite::None, '/'},
    // h * lambda / 2 = -1: the corrector alternates for ever.
    {"NoConvergence", false, {"-8*y1"}, {1}, Extended(0.25), 58, 9, IntegrationPass::Correction, 1, 0, 10000, 1, -1,
     StoreSite::None, 0},
};

class StopPlace : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopPlace, NamesPointStageAndOperation) {
  const StopCase& c = GetParam();
  RunCapture run;
  Problem p = MakeGridProblem(c.Lines, c.Y0, c.Step, c.T);
  g_lastEvaluation = {};
  const int status = StatusOf([&] {
    if (c.RungeKutta) IntegrateRungeKutta(p);
    else IntegrateEulerCauchy(p);
  });
  ASSERT_EQ(status, c.Status);
  const IntegrationPlace& place = g_integrationPlace;
  EXPECT_EQ(place.Pass, c.Pass);
  EXPECT_EQ(place.Point, c.Point);
  if (c.RungeKutta) EXPECT_EQ(place.Stage, c.Stage);
  else EXPECT_EQ(place.Iteration, c.Iteration);
  EXPECT_EQ(place.Store, c.Store);
  if (c.Store != StoreSite::None) {
    EXPECT_EQ(place.Equation, c.Equation);
    return;
  }
  if (c.Status == 9) {
    EXPECT_EQ(place.Equation, c.Equation);
    return;
  }
  const EvaluationCall call = g_lastEvaluation;
  ASSERT_EQ(call.Equation, &p.Equations[c.Equation]);
  const Extended expectedX =
      c.GridX > 0 ? Widen(p.XGrid->X[c.GridX])
                  : Widen(ToReal48(Widen(p.XGrid->X[c.Point]) + Widen(ToReal48(Widen(p.Step) / 2, "t")), "t"));
  EXPECT_EQ(static_cast<Extended>(call.X), expectedX);
  // The replay stops the same way, at the operation named.
  OperationTrace trace;
  const int again = StatusOf([&] {
    struct Hook {
      static void Throw(ArithmeticStop) { throw Stopped{16}; }
    };
    SetArithmeticStopHook(Hook::Throw);
    try {
      EvaluateTraced(*call.Equation, call.X, call.Y, trace);
    } catch (...) {
      SetArithmeticStopHook(nullptr);
      throw;
    }
    SetArithmeticStopHook(nullptr);
  });
  EXPECT_EQ(again, c.Status);
  ASSERT_GT(trace.Step, 0);
  const EvalStep& s = call.Equation->Steps[trace.Step];
  const CompiledToken& t = call.Equation->Tokens[trace.Step];
  if (c.Operation == 'f') EXPECT_EQ(s.Kind, StepKind::Function);
  else EXPECT_EQ(std::string(t.Text, t.Length), std::string(1, c.Operation));
}

INSTANTIATE_TEST_SUITE_P(Integrators, StopPlace, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The corrector's largest iteration count and where it came first.
TEST(StopPlace, MostCorrectorIterations) {
  RunCapture run;
  // y' = 0 settles in one iteration everywhere: the first place keeps it.
  Problem still = MakeGridProblem({"0"}, {1}, 0.1_x, 58);
  IntegrateEulerCauchy(still);
  EXPECT_EQ(g_integrationPlace.MostIterations, 1);
  EXPECT_EQ(g_integrationPlace.MostAtPoint, 1);
  EXPECT_EQ(g_integrationPlace.MostAtEquation, 1);
  // y' = y needs three iterations at the first point (1.105, 1.10525,
  // 1.1052625) and more as the values grow against the fixed tolerance;
  // the constant first component never needs more than one.
  Problem growth = MakeGridProblem({"0", "y2"}, {1, 1}, 0.1_x, 58);
  IntegrateEulerCauchy(growth);
  EXPECT_GT(g_integrationPlace.MostIterations, 3);
  EXPECT_GT(g_integrationPlace.MostAtPoint, 1);
  EXPECT_EQ(g_integrationPlace.MostAtEquation, 2);
}

}  // namespace
