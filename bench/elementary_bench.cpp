// The correctly rounded elementary functions beside the C library's long
// double ones, on the same arguments: the ranges formulas meet (|x| <= 10^3
// for sin and cos, exp over +-50, ln over 10^-6..10^6), and the same
// argument over and over. The chained cases feed each result into the next
// argument, as an evaluation does, so they measure latency; their arguments
// are those of the ring benchmark (sin of small differences, exp of values
// in (-1.5, 0], cos over the time grid), and the result is taken as the
// double the evaluator stores.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/elementary.h"

namespace {

constexpr std::size_t kCount = 4096;

std::vector<long double> Uniform(double lo, double hi, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<long double> v(kCount);
  for (auto& x : v) x = d(rng);
  return v;
}

// 10^-6..10^6, uniform in the logarithm.
std::vector<long double> LogUniform(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(-6 * std::log(10.0), 6 * std::log(10.0));
  std::vector<long double> v(kCount);
  for (auto& x : v) x = std::exp(d(rng));
  return v;
}

// Extended arguments with all 64 bits, as b ln a inside a power gives them.
std::vector<long double> ExtendedUniform(unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<long double> v(kCount);
  for (auto& x : v) x = -50 + 100 * (static_cast<long double>(rng()) * 0x1p-64L);
  return v;
}

const std::vector<long double>& Trig() { static const auto v = Uniform(-1000, 1000, 1); return v; }
const std::vector<long double>& Small() { static const auto v = Uniform(-10, 10, 2); return v; }
const std::vector<long double>& ExpRange() { static const auto v = Uniform(-50, 50, 3); return v; }
const std::vector<long double>& LnRange() { static const auto v = LogUniform(4); return v; }
const std::vector<long double>& Extended() { static const auto v = ExtendedUniform(5); return v; }
const std::vector<long double>& SinRing() { static const auto v = Uniform(-1.5, 1.5, 6); return v; }
const std::vector<long double>& SinRingSmall() { static const auto v = Uniform(-0.25, 0.25, 7); return v; }
const std::vector<long double>& CosRing() { static const auto v = Uniform(0, 7.43, 8); return v; }
const std::vector<long double>& ExpRing() { static const auto v = Uniform(-1.5, 0, 9); return v; }

using Function = long double (*)(long double);
using Arguments = const std::vector<long double>& (*)();

long double OurSin(long double a) { return SinCR(static_cast<double>(a)); }
long double OurCos(long double a) { return CosCR(static_cast<double>(a)); }
long double OurAtan(long double a) { return AtanCR(static_cast<double>(a)); }
long double OurExp(long double a) { return ExpCR(static_cast<double>(a)); }
long double OurLn(long double a) { return LnCR(static_cast<double>(a)); }
long double OurExpExtended(long double a) { return ExpCRExtended(a); }
long double LibSin(long double a) { return sinl(a); }
long double LibCos(long double a) { return cosl(a); }
long double LibAtan(long double a) { return atanl(a); }
long double LibExp(long double a) { return expl(a); }
long double LibLn(long double a) { return logl(a); }

using DoubleFunction = double (*)(double);

double OurSinStored(double a) { return static_cast<double>(SinCR(a)); }
double OurCosStored(double a) { return static_cast<double>(CosCR(a)); }
double OurExpStored(double a) { return static_cast<double>(ExpCR(a)); }
double LibSinStored(double a) { return static_cast<double>(sinl(a)); }
double LibCosStored(double a) { return static_cast<double>(cosl(a)); }
double LibExpStored(double a) { return static_cast<double>(expl(a)); }

// Each argument depends on the previous result (carry * 0 is a signed zero,
// which leaves a nonzero argument as it is), so the calls cannot overlap.
template <DoubleFunction F, Arguments A>
void Chained(benchmark::State& state) {
  const std::vector<long double>& args = A();
  std::size_t i = 0;
  double carry = 0;
  for (auto _ : state) {
    carry = F(static_cast<double>(args[i]) + carry * 0.0);
    i = (i + 1) & (kCount - 1);
  }
  benchmark::DoNotOptimize(carry);
}

// One call per iteration, cycling through the arguments.
template <Function F, Arguments A>
void Spread(benchmark::State& state) {
  const std::vector<long double>& args = A();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(args[i]));
    i = (i + 1) & (kCount - 1);
  }
}

// The same argument every time.
template <Function F, Arguments A>
void Repeated(benchmark::State& state) {
  long double a = A()[17];
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(F(a));
  }
}

BENCHMARK(Spread<OurSin, Trig>)->Name("sin |x|<=1000/ours");
BENCHMARK(Spread<LibSin, Trig>)->Name("sin |x|<=1000/sinl");
BENCHMARK(Spread<OurCos, Trig>)->Name("cos |x|<=1000/ours");
BENCHMARK(Spread<LibCos, Trig>)->Name("cos |x|<=1000/cosl");
BENCHMARK(Spread<OurAtan, Small>)->Name("atan |x|<=10/ours");
BENCHMARK(Spread<LibAtan, Small>)->Name("atan |x|<=10/atanl");
BENCHMARK(Spread<OurExp, ExpRange>)->Name("exp |x|<=50/ours");
BENCHMARK(Spread<LibExp, ExpRange>)->Name("exp |x|<=50/expl");
BENCHMARK(Spread<OurExpExtended, Extended>)->Name("exp extended |x|<=50/ours");
BENCHMARK(Spread<LibExp, Extended>)->Name("exp extended |x|<=50/expl");
BENCHMARK(Spread<OurLn, LnRange>)->Name("ln 1e-6..1e6/ours");
BENCHMARK(Spread<LibLn, LnRange>)->Name("ln 1e-6..1e6/logl");

BENCHMARK(Spread<OurSin, SinRing>)->Name("sin |x|<1.5/ours");
BENCHMARK(Spread<OurExp, ExpRing>)->Name("exp -1.5<x<=0/ours");
BENCHMARK(Chained<OurSinStored, SinRing>)->Name("sin |x|<1.5 chained/ours");
BENCHMARK(Chained<LibSinStored, SinRing>)->Name("sin |x|<1.5 chained/sinl");
BENCHMARK(Chained<SinCRDouble, SinRing>)->Name("sin |x|<1.5 chained/ours double entry");
BENCHMARK(Chained<OurSinStored, SinRingSmall>)->Name("sin |x|<0.25 chained/ours");
BENCHMARK(Chained<OurCosStored, CosRing>)->Name("cos 0..7.43 chained/ours");
BENCHMARK(Chained<CosCRDouble, CosRing>)->Name("cos 0..7.43 chained/ours double entry");
BENCHMARK(Chained<LibCosStored, CosRing>)->Name("cos 0..7.43 chained/cosl");
BENCHMARK(Chained<OurExpStored, ExpRing>)->Name("exp -1.5<x<=0 chained/ours");
BENCHMARK(Chained<ExpCRDouble, ExpRing>)->Name("exp -1.5<x<=0 chained/ours double entry");
BENCHMARK(Chained<LibExpStored, ExpRing>)->Name("exp -1.5<x<=0 chained/expl");

BENCHMARK(Repeated<OurSin, Trig>)->Name("sin repeated/ours");
BENCHMARK(Repeated<LibSin, Trig>)->Name("sin repeated/sinl");
BENCHMARK(Repeated<OurCos, Trig>)->Name("cos repeated/ours");
BENCHMARK(Repeated<LibCos, Trig>)->Name("cos repeated/cosl");
BENCHMARK(Repeated<OurAtan, Small>)->Name("atan repeated/ours");
BENCHMARK(Repeated<LibAtan, Small>)->Name("atan repeated/atanl");
BENCHMARK(Repeated<OurExp, ExpRange>)->Name("exp repeated/ours");
BENCHMARK(Repeated<LibExp, ExpRange>)->Name("exp repeated/expl");
BENCHMARK(Repeated<OurExpExtended, Extended>)->Name("exp extended repeated/ours");
BENCHMARK(Repeated<LibExp, Extended>)->Name("exp extended repeated/expl");
BENCHMARK(Repeated<OurLn, LnRange>)->Name("ln repeated/ours");
BENCHMARK(Repeated<LibLn, LnRange>)->Name("ln repeated/logl");

}  // namespace

BENCHMARK_MAIN();
