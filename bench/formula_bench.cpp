// Evaluations per second of compiled right-hand sides of growing length.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "formula/compile.h"
#include "problem/problem.h"
#include "formula/evaluate.h"

namespace {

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
  double y[12] = {0, 0.731, -1.25, 2.5};
  Real48 x = ToReal48(1.75L, "bench");
  for (auto _ : state) {
    benchmark::DoNotOptimize(y);
    benchmark::DoNotOptimize(EvaluateEquation(eq, x, y));
    y[1] += 1e-9;  // a fresh operand text every time
  }
  state.SetLabel(std::to_string(line.size()) + " chars: " + line);
  state.counters["evals/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(EvaluateRungeKuttaForm)->DenseRange(0, 3);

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
