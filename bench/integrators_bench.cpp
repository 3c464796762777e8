// The integration of the ring benchmark (bench/ring11.rhs, ring11.ivp) by
// both methods, in process: the time the programs spend integrating, without
// start-up and output.
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

#include "integrators/euler_cauchy.h"
#include "integrators/runge_kutta.h"
#include "platform/console.h"
#include "problem/problem_files.h"

namespace {

// The ring problem as the programs load it, with row 1 kept to start again.
struct Ring {
  Problem problem;
  SolutionRow first;
  std::string console;
  explicit Ring(unsigned lowerT) {
    ConsoleCaptureForTest(&console, true);
    if (::chdir(SOURCE_DIR "/bench") != 0) std::abort();
    LoadProblem(problem, "ring11.rhs", "ring11.ivp", lowerT);
    first = problem.Table->Rows[1];
  }
  void Restart() {
    console.clear();
    problem.Table->Rows[1] = first;
  }
};

void IntegrateRingRungeKutta(benchmark::State& state) {
  Ring ring(4);
  for (auto _ : state) {
    ring.Restart();
    IntegrateRungeKutta(ring.problem);
    benchmark::DoNotOptimize(ring.problem.Table->Rows[744][1]);
  }
}
BENCHMARK(IntegrateRingRungeKutta)->Unit(benchmark::kMillisecond);

void IntegrateRingEulerCauchy(benchmark::State& state) {
  Ring ring(58);
  for (auto _ : state) {
    ring.Restart();
    IntegrateEulerCauchy(ring.problem);
    benchmark::DoNotOptimize(ring.problem.Table->Rows[744][1]);
  }
}
BENCHMARK(IntegrateRingEulerCauchy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
