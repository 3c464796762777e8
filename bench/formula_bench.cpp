// Evaluations per second of compiled right-hand sides of growing length.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "formula/compile.h"
#include "formula/engine.h"
#include "problem/problem.h"
#include "formula/evaluate.h"

namespace {

// The benchmark argument picks the entry, 0 to 3, so the DenseRange below has to follow the length
// of this array. EvaluateEulerCauchyForm uses entry 2 and CompileLine entry 3, the longest.
const char* const kFormulas[] = {
    "y2",
    "y1-x*2+y2",
    "sin(y1)*exp(-x/5)-y2^2/(1+x)",
    "y1*cos(x)-sqt(abs(y2))/(1+x^2)+exp(-y3/4)*sin(y1+y2)-lgn(1+x*x)+arc(y3)*0.5-y2",
};

void EvaluateRungeKuttaForm(benchmark::State& state) {
  const std::string line = kFormulas[state.range(0)];
  CompiledEquation eq;
  CompileEquation(line, eq);
  // Unknowns are numbered from 1, so y[0] only fills the slot; the formulas read y1 to y3.
  double y[12] = {0, 0.731, -1.25, 2.5};
  Real48 x = ToReal48(1.75L, "bench");
  for (auto _ : state) {
    // Makes the compiler treat y as used and changed here, so the evaluation stays inside the
    // loop.
    benchmark::DoNotOptimize(y);
    benchmark::DoNotOptimize(EvaluateEquation(eq, x, y));
    // The step is small enough to keep the point near its start: a million iterations move y1 from
    // 0.731 to 0.732.
    y[1] += 1e-9;  // a fresh operand text every time
  }
  state.SetLabel(std::to_string(line.size()) + " chars: " + line);
  // kIsRate divides the count by the measured time; one iteration is one evaluation.
  state.counters["evals/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
// Both ends are included, which gives four runs.
BENCHMARK(EvaluateRungeKuttaForm)->DenseRange(0, 3);

// Evaluates entry 2 at the same starting x, y1 and y2 as the form above, but takes the operands
// from a heap-allocated grid and a table row instead of local variables.
void EvaluateEulerCauchyForm(benchmark::State& state) {
  CompiledEquation eq;
  CompileEquation(kFormulas[2], eq);
  auto grid = std::make_unique<GridTable>();
  auto table = std::make_unique<SolutionTable>();
  grid->X[7] = ToReal48(1.75L, "bench");
  table->Rows[7][1] = 0.731;
  table->Rows[7][2] = -1.25;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EvaluateEquation(eq, grid->X[7], table->Rows[7].data()));
    table->Rows[7][1] += 1e-9;
  }
  state.counters["evals/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(EvaluateEulerCauchyForm);

// The ring benchmark's eleven right-hand sides (bench/ring11.rhs).
const char* const kRing[] = {
    "sin(y2-y1)+0.3*exp(0-y11^2)-0.1*y1^3+0.05*cos(x)", "sin(y3-y2)+0.3*exp(0-y1^2)-0.1*y2^3+0.10*cos(x)",
    "sin(y4-y3)+0.3*exp(0-y2^2)-0.1*y3^3+0.15*cos(x)",  "sin(y5-y4)+0.3*exp(0-y3^2)-0.1*y4^3+0.20*cos(x)",
    "sin(y6-y5)+0.3*exp(0-y4^2)-0.1*y5^3+0.25*cos(x)",  "sin(y7-y6)+0.3*exp(0-y5^2)-0.1*y6^3+0.30*cos(x)",
    "sin(y8-y7)+0.3*exp(0-y6^2)-0.1*y7^3+0.35*cos(x)",  "sin(y9-y8)+0.3*exp(0-y7^2)-0.1*y8^3+0.40*cos(x)",
    "sin(y10-y9)+0.3*exp(0-y8^2)-0.1*y9^3+0.45*cos(x)", "sin(y11-y10)+0.3*exp(0-y9^2)-0.1*y10^3+0.50*cos(x)",
    "sin(y1-y11)+0.3*exp(0-y10^2)-0.1*y11^3+0.55*cos(x)"};

// The compiled ring and its state, both indexed 1 to 11 while kRing starts at 0. The start values
// run from y1 = -0.499 to y11 = 0.501, and the added 0.001 keeps y6 off zero.
struct RingStage {
  CompiledEquation eq[12];
  double y[12];
  RingStage() {
    for (int k = 1; k <= 11; ++k) {
      CompileEquation(kRing[k - 1], eq[k]);
      y[k] = 0.1 * k - 0.6 + 0.001;
    }
  }
  // A new stage vector, as every stage has; the abscissa changes every
  // second stage, as it does in the Runge-Kutta steps.
  void Next(double* x, long i) {
    for (int k = 1; k <= 11; ++k) y[k] += 1e-7;
    // Callers pass ++i, so the first stage (i = 1) keeps x = 0.5 and the second moves it to 0.501.
    if (i % 2 == 0) *x += 1e-3;
  }
};

// One stage of the ring: all eleven equations, one after another.
void RingStageSequential(benchmark::State& state) {
  RingStage r;
  double x = 0.5;
  long i = 0;
  for (auto _ : state) {
    r.Next(&x, ++i);
    const Real48 x48 = ToReal48(x, "bench");
    for (int k = 1; k <= 11; ++k) benchmark::DoNotOptimize(EvaluateEquation(r.eq[k], x48, r.y));
  }
  // An iteration makes eleven evaluations, which keeps this rate comparable with the engine's
  // below.
  state.counters["evals/s"] = benchmark::Counter(11.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(RingStageSequential);

// The same stage through the engine, all equations at once.
void RingStageEngine(benchmark::State& state) {
  RingStage r;
  auto engine = std::make_unique<Engine>();
  BuildEngine(*engine, r.eq, 11);
  double x = 0.5, out[12];
  long i = 0;
  for (auto _ : state) {
    r.Next(&x, ++i);
    // Takes x through Real48 and back, so the engine works at the same rounded abscissa as the
    // sequential stage.
    const double x48 = static_cast<double>(Widen(ToReal48(x, "bench")));
    benchmark::DoNotOptimize(TryEvaluate(*engine, x48, r.y, out));
    benchmark::DoNotOptimize(out);
  }
  state.counters["evals/s"] = benchmark::Counter(11.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(RingStageEngine);

// One corrector iteration's evaluation: one equation, where only its own
// unknown has changed since the last call.
void RingCorrectorEngine(benchmark::State& state) {
  RingStage r;
  auto engine = std::make_unique<EquationEngine>();
  // The engine's equations start at index 1, so passing r.eq + 4 makes r.eq[5] its first one. Its
  // result lands in out[1].
  BuildEngine(*engine, r.eq + 4, 1);
  double out[2];
  for (auto _ : state) {
    // Equation 5 has y5 in sin(y6-y5) and y5^3, while exp(0-y4^2) and cos(x) keep their operands
    // from call to call.
    r.y[5] += 1e-7;
    benchmark::DoNotOptimize(TryEvaluate(*engine, 0.5, r.y, out));
    benchmark::DoNotOptimize(out);
  }
  state.counters["evals/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(RingCorrectorEngine);

void CompileLine(benchmark::State& state) {
  CompiledEquation eq;
  for (auto _ : state) {
    CompileEquation(kFormulas[3], eq);
    benchmark::DoNotOptimize(eq);
  }
}
BENCHMARK(CompileLine);

}  // namespace

BENCHMARK_MAIN();
