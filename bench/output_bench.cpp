// The fixed costs of a run's output: the plot's points and the PCX image of
// the finished screen, on a problem of the largest size (744 points, 11
// unknowns) drawn as the ring problem draws it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "display/display.h"
#include "display/pcx.h"
#include "output/graphics.h"
#include "output/snapshot.h"
#include "platform/console.h"
#include "platform/real48.h"
#include "problem/problem.h"

namespace {

// Smooth curves over [0, 7.43] around 0, scaled 80 x 100 pixels a unit.
Problem RingLikeProblem() {
  Problem p;
  p.EquationCount = 11;
  p.Cond.T = MaxPoints;
  p.Cond.NB = ToReal48(0.0, "bench");
  p.Cond.Y = 0;
  p.Cond.EX = 80;
  p.Cond.EY = 100;
  p.XGrid = std::make_unique<GridTable>();
  p.Table = std::make_unique<SolutionTable>();
  for (int j = 1; j <= MaxPoints; ++j) {
    const double x = (j - 1) * 0.01;
    p.XGrid->X[j] = ToReal48(x, "bench");
    for (int i = 1; i <= 11; ++i) p.Table->Rows[j][i] = 0.6 * std::sin(x + 0.5 * i) - 0.1 * i + 0.5;
  }
  return p;
}

// The screen in graphics mode as a batch run has it: whatever the benchmark's
// standard output is, nothing is sent to a terminal.
GraphicsState g_graphics;

DisplayState& PlottedScreen(const Problem& p) {
  static std::string console;
  DisplayState& d = TheDisplay();
  if (!d.InGraphics) {
    ConsoleCaptureForTest(&console, true);
    g_graphics = StartGraphics();
  }
  console.clear();
  std::fill(d.Pixels.begin(), d.Pixels.end(), 0);
  PlotSolution(p, g_graphics, p.Cond.EX, p.Cond.EY);
  return d;
}

void BM_PlotSolution(benchmark::State& state) {
  const Problem p = RingLikeProblem();
  DisplayState& d = PlottedScreen(p);
  for (auto _ : state) {
    PlotSolution(p, g_graphics, p.Cond.EX, p.Cond.EY);
    benchmark::DoNotOptimize(d.Pixels.data());
  }
}
BENCHMARK(BM_PlotSolution)->Unit(benchmark::kMicrosecond);

// Selecting the type and mode and writing the whole screen to a file in a
// scratch directory.
void BM_PcxWriteScreen(benchmark::State& state) {
  char dir[] = "/tmp/output_bench_XXXXXX";
  if (!::mkdtemp(dir) || ::chdir(dir) != 0) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const Problem p = RingLikeProblem();
  const DisplayState& d = PlottedScreen(p);
  for (auto _ : state) {
    PcxSelectDisplayType(PcxTypeVGA);
    PcxSelectDisplayMode(PcxModeGraphics);
    if (PcxWriteScreen(d, "bench.pcx", 0, 0, d.MaxX, d.MaxY, 0) != 0) state.SkipWithError("write failed");
  }
  ::unlink("bench.pcx");
  ::rmdir(dir);
}
BENCHMARK(BM_PcxWriteScreen)->Unit(benchmark::kMicrosecond);

// The encoder alone, on the plotted screen in memory.
void BM_EncodePcx(benchmark::State& state) {
  const Problem p = RingLikeProblem();
  const DisplayState& d = PlottedScreen(p);
  std::uint8_t palette[16][3] = {};
  for (auto _ : state)
    benchmark::DoNotOptimize(EncodePcx(PixelRectangle{d.Pixels.data(), 640, 480, 640}, palette));
}
BENCHMARK(BM_EncodePcx)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
