// Decimal conversions on the hot paths: the operand rounding of every
// evaluator operand, the operand text, and the value table's fixed form.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "formula/operand_text.h"
#include "output/value_table.h"
#include "platform/real48.h"
#include "output/format_fixed.h"
#include "platform/decimal.h"

namespace {

// Values like an integration produces: moderate magnitudes, full precision.
std::vector<double> TypicalValues() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  std::vector<double> v(4096);
  for (double& x : v) x = mantissa(rng) * std::pow(10.0, exponent(rng));
  return v;
}

// Any finite bit pattern: the whole range, most of it far outside 10^+-22.
std::vector<double> WholeRange() {
  std::mt19937_64 rng(8);
  std::vector<double> v(4096);
  for (double& x : v) {
    std::uint64_t b;
    do b = rng(); while (((b >> 52) & 0x7FF) == 0x7FF);
    x = std::bit_cast<double>(b);
  }
  return v;
}

// Tiny magnitudes (decaying solutions): 10^-30..10^-9, beyond the one-step
// conversion back.
std::vector<double> TinyValues() {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, -9);
  std::vector<double> v(4096);
  for (double& x : v) x = mantissa(rng) * std::pow(10.0, exponent(rng));
  return v;
}

template <std::vector<double> (*Values)()>
void BM_RoundOperand(benchmark::State& state) {
  const std::vector<double> values = Values();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RoundOperand(values[i++ & 4095]));
  }
}
BENCHMARK(BM_RoundOperand<TypicalValues>)->Name("RoundOperand/typical");
BENCHMARK(BM_RoundOperand<WholeRange>)->Name("RoundOperand/whole_range");
BENCHMARK(BM_RoundOperand<TinyValues>)->Name("RoundOperand/tiny");

// Each rounding waits for the one before, as the evaluator's results do: the
// latency rather than the throughput (one multiply-add between them).
void BM_RoundOperandChained(benchmark::State& state) {
  const std::vector<double> values = TypicalValues();
  std::size_t i = 0;
  double acc = 0;
  for (auto _ : state) {
    acc = RoundOperand(values[i++ & 4095] + acc * 0x1p-10);
    benchmark::DoNotOptimize(acc);
  }
}
BENCHMARK(BM_RoundOperandChained)->Name("RoundOperand/typical_chained");

// Runs of 12 typical values rounded together, as the engine rounds a run's
// results: the four-at-a-time path where the processor has it, or one by
// one (the argument: 1 vector, 0 not); the time is per value.
void BM_RoundOperandBatch(benchmark::State& state) {
  const bool vector = UseVectorRoundingForTesting(state.range(0) != 0);
  if (state.range(0) != 0 && !vector) {
    state.SkipWithError("no AVX2 and FMA here");
    return;
  }
  const std::vector<double> values = TypicalValues();
  double out[12];
  std::size_t i = 0;
  for (auto _ : state) {
    RoundTo15DigitsBatch(values.data() + (i & 4095 & ~std::size_t{15}), out, 12);
    i += 16;
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 12);
  UseVectorRoundingForTesting(true);
}
BENCHMARK(BM_RoundOperandBatch)->Arg(1)->Arg(0)->Name("RoundTo15DigitsBatch/typical_12");

void BM_TextPath(benchmark::State& state) {
  const std::vector<double> values = TypicalValues();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParseOperandText(FormatOperandText(values[i++ & 4095])));
  }
}
BENCHMARK(BM_TextPath)->Name("ParseOperandText(FormatOperandText)/typical");

void BM_FormatOperandText(benchmark::State& state) {
  const std::vector<double> values = TypicalValues();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatOperandText(values[i++ & 4095]));
  }
}
BENCHMARK(BM_FormatOperandText)->Name("FormatOperandText/typical");

void BM_Decimal18(benchmark::State& state) {
  const std::vector<double> values = WholeRange();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Decimal18FromDouble(values[i++ & 4095]));
  }
}
BENCHMARK(BM_Decimal18)->Name("Decimal18FromDouble/whole_range");

// The table's call: FieldWidth 9, K 4.
void BM_FormatFixed(benchmark::State& state) {
  const std::vector<double> values = TypicalValues();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFixed(values[i++ & 4095], 9, 4));
  }
}
BENCHMARK(BM_FormatFixed)->Name("FormatFixed/typical_9_4");

// The table's own call: the text written in place, no string of its own.
void BM_WriteFixed(benchmark::State& state) {
  const std::vector<double> values = TypicalValues();
  std::size_t i = 0;
  char out[FixedRoom(9)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteFixed(out, values[i++ & 4095], 9, 4));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WriteFixed)->Name("WriteFixed/typical_9_4");

// The digit-by-digit form on the same values, as the table used it before.
void BM_WriteFixedByDigits(benchmark::State& state) {
  const std::vector<double> values = TypicalValues();
  std::size_t i = 0;
  char out[FixedRoom(9)];
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteFixedByDigits(out, values[i++ & 4095], 9, 4));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WriteFixedByDigits)->Name("WriteFixedByDigits/typical_9_4");

// A value that is not a double takes the printf path.
void BM_FormatFixedExtended(benchmark::State& state) {
  const std::vector<double> values = TypicalValues();
  std::size_t i = 0;
  for (auto _ : state) {
    long double v = static_cast<long double>(values[i++ & 4095]) / 3.0L;
    benchmark::DoNotOptimize(FormatFixed(v, 9, 4));
  }
}
BENCHMARK(BM_FormatFixedExtended)->Name("FormatFixed/extended_9_4");

// The largest table: 744 points of 11 values with K = 4, into a file in a
// scratch directory.
void BM_WriteValueTable(benchmark::State& state) {
  char dir[] = "/tmp/numbers_bench_XXXXXX";
  if (!::mkdtemp(dir) || ::chdir(dir) != 0) {
    state.SkipWithError("no scratch directory");
    return;
  }
  Problem p;
  p.EquationCount = 11;
  p.Cond.T = MaxPoints;
  p.Cond.K = 4;
  p.FieldWidth = 9;
  p.XGrid = std::make_unique<GridTable>();
  p.Table = std::make_unique<SolutionTable>();
  const std::vector<double> values = TypicalValues();
  for (int j = 1; j <= MaxPoints; ++j) {
    p.XGrid->X[j] = ToReal48(j * 0.0628L, "bench grid");
    for (int i = 1; i <= 11; ++i) p.Table->Rows[j][i] = values[(j * 11 + i) & 4095];
  }
  for (auto _ : state) WriteValueTable(p, "bench");
  ::unlink("bench.txt");
  ::rmdir(dir);
}
BENCHMARK(BM_WriteValueTable)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
