// Finds hard cases for the elementary functions: arguments whose exact
// result lies within a tiny fraction of an ulp of a rounding midpoint of the
// extended format, so that only a very accurate evaluation rounds them right.
//   elementary_hardcases [--threads T] [--seconds S] > tests/elementary/hard_cases.txt
// Three sources, each checked with MPFR at 320 bits:
//  - exact structure: exp(x) = 1 + x + x^2/2 + ... with 1 + x a midpoint and
//    x^2/2 tiny; ln(1 + t) = t - t^2/2 + t^3/3 with t - t^2/2 a midpoint;
//  - stepping: where the distance to the midpoint moves by a small, steady
//    amount per ulp of the argument (tiny arguments of sin, cos, atan, exp),
//    the step that brings it to zero is found like a root;
//  - random arguments of the tests' families, filtered at 128 bits.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "elementary/arguments.h"
#include "elementary/reference.h"

using namespace elementary_test;

namespace {

constexpr double kHard = 0x1p-20;  // the most a kept case may lie from a midpoint, in ulps
constexpr std::size_t kKeptPerSource = 80;  // the hardest of each function and source

// The signed distance of f(a)'s exact value from the nearest rounding
// midpoint of the extended format, in ulps of that format, or NAN where the
// result is exact, zero or beyond the range.
double Distance(Fn f, long double a, mpfr_prec_t precision) {
  struct Registers {
    mpfr_t x, y, z;
    mpfr_prec_t Precision = 0;
    Registers() {
      mpfr_init2(x, 64);
      mpfr_init2(y, 64);
      mpfr_init2(z, 64);
    }
    ~Registers() {
      mpfr_clears(x, y, z, static_cast<mpfr_ptr>(nullptr));
    }
  };
  thread_local Registers r;
  if (r.Precision != precision) {
    mpfr_set_prec(r.y, precision);
    mpfr_set_prec(r.z, precision);
    r.Precision = precision;
  }
  mpfr_set_ld(r.x, a, MPFR_RNDN);
  const int inexact = MpfrOf(f)(r.y, r.x, MPFR_RNDN);
  if (inexact == 0 || mpfr_zero_p(r.y) || !mpfr_number_p(r.y)) return NAN;
  const mpfr_exp_t e = mpfr_get_exp(r.y);  // |y| = 0.1b... * 2^e
  if (e > kEmax) return NAN;
  const mpfr_exp_t ulp = std::max<mpfr_exp_t>(e - 64, kEmin - 1);
  mpfr_abs(r.y, r.y, MPFR_RNDN);
  mpfr_mul_2si(r.y, r.y, -ulp, MPFR_RNDN);
  mpfr_frac(r.z, r.y, MPFR_RNDN);
  mpfr_sub_d(r.z, r.z, 0.5, MPFR_RNDN);
  return mpfr_get_d(r.z, MPFR_RNDN);
}

double Exact(Fn f, long double a) { return Distance(f, a, 320); }

struct Found {
  long double Argument;
  double Distance;
  const char* Source;
};

struct Collection {
  std::mutex Lock;
  std::map<Fn, std::map<long double, Found>> Cases;
  void Offer(Fn f, long double a, const char* source) {
    const double d = Exact(f, a);
    if (!(std::fabs(d) <= kHard)) return;
    std::lock_guard guard(Lock);
    Cases[f].emplace(a, Found{a, d, source});
  }
};

// The argument n ulps away from a, in its own format and binade; false where
// that leaves the binade.
bool Step(Fn f, long double a, std::int64_t n, long double* out) {
  if (TakesDouble(f)) {
    const double d = static_cast<double>(a);
    const std::uint64_t bits = BitsOfDouble(d) + static_cast<std::uint64_t>(n);
    const double moved = FromBits(bits);
    if (std::ilogb(moved) != std::ilogb(d) || std::signbit(moved) != std::signbit(d)) return false;
    *out = moved;
    return true;
  }
  const long double moved = a + std::ldexp(static_cast<long double>(n), std::ilogb(a) - 63);
  if (std::ilogb(moved) != std::ilogb(a)) return false;
  *out = moved;
  return true;
}

// Wrapped into (-1/2, 1/2].
double Wrap(double v) { return v - std::ceil(v - 0.5); }

// Newton steps on the distance as a function of the argument's last bits.
void StepTowardsMidpoint(Collection& found, Fn f, long double a) {
  for (int iteration = 0; iteration < 8; ++iteration) {
    const double d0 = Exact(f, a);
    if (std::isnan(d0)) return;
    if (std::fabs(d0) <= 0x1p-60) break;
    long double next;
    if (!Step(f, a, 1, &next)) return;
    const double slope = Wrap(Exact(f, next) - d0);
    if (!(std::fabs(slope) < 0x1p-6) || slope == 0) return;
    const double n = std::nearbyint(-d0 / slope);
    if (n == 0 || std::fabs(n) > 0x1p60) break;
    if (!Step(f, a, static_cast<std::int64_t>(n), &a)) return;
  }
  found.Offer(f, a, "step");
}

void Structured(Collection& found) {
  // exp(x), x = (2n+1) 2^-64 below 2^-41: 1 + x is a midpoint above 1, and
  // x^2/2 < 2^-20 ulp. Below 1 the midpoints are odd multiples of 2^-65.
  for (std::uint64_t n : {0ULL, 1ULL, 2ULL, 3ULL, 5ULL, 8ULL, 100ULL, 1000ULL, 65535ULL, 1000000ULL, 4194303ULL}) {
    for (Fn f : {Fn::Exp, Fn::ExpExtended}) {
      found.Offer(f, std::ldexp(static_cast<long double>(2 * n + 1), -64), "1+x");
      found.Offer(f, -std::ldexp(static_cast<long double>(2 * n + 1), -65), "1+x");
    }
  }
  // ln(1 + k 2^-52) for odd k from 2^11: t - t^2/2 has 65 bits and is a
  // midpoint; t^3/3 is the small distance. Below 1: 1 - k 2^-53, k from 2^10.
  for (std::uint64_t k = 2049; k < 2900; k += 2) found.Offer(Fn::Ln, 1 + static_cast<double>(k) * 0x1p-52, "ln(1+t)");
  for (std::uint64_t k = 1025; k < 4000; k += 2) found.Offer(Fn::Ln, 1 - static_cast<double>(k) * 0x1p-53, "ln(1-t)");
}

struct SteppingRange {
  Fn Function;
  int Emin, Emax;
  int Starts;
};

void Stepping(Collection& found, unsigned threads) {
  const SteppingRange ranges[] = {
      {Fn::Sin, -40, -6, 400},   {Fn::Cos, -40, -8, 400},          {Fn::Atan, -40, -6, 400},
      {Fn::Exp, -62, -18, 400},  {Fn::ExpExtended, -62, -6, 400},
  };
  // Near the argument where e^x is half the smallest denormal the distance
  // moves by about 2^-40 ulp per ulp of a double argument.
  for (Fn f : {Fn::Exp, Fn::ExpExtended}) {
    Rng rng = SeedFor(f, 101, 0, 0x68617264ULL);
    for (int i = 0; i < 40; ++i) {
      const double start = Near(rng, kZeroEdge, 1 << 24);
      StepTowardsMidpoint(found, f, start);
    }
  }
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (const SteppingRange& range : ranges) {
        Rng rng = SeedFor(range.Function, 100, t, 0x68617264ULL);
        for (int i = static_cast<int>(t); i < range.Starts; i += static_cast<int>(threads)) {
          long double a;
          if (TakesDouble(range.Function)) {
            a = WithRandomSign(rng, LogUniform(rng, range.Emin, range.Emax));
          } else {
            a = ExtendedLogUniform(rng, range.Emin, range.Emax);
            if (rng.Coin()) a = -a;
          }
          StepTowardsMidpoint(found, range.Function, a);
        }
      }
    });
  }
  for (auto& t : pool) t.join();
}

// Random arguments of the tests' families: a cheap look at 128 bits, the
// few that pass are checked at 320.
void RandomSearch(Collection& found, unsigned threads, double seconds) {
  for (Fn f : kAllFunctions) {
    const auto families = FamiliesOf(f);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        for (int i = 0; i < static_cast<int>(families.size()); ++i) {
          Rng rng = SeedFor(f, i, t, 0x72616E64ULL);
          const auto until = std::chrono::steady_clock::now() +
                             (stop - std::chrono::steady_clock::now()) * families[i].Share /
                                 [&] {
                                   double rest = 0;
                                   for (int j = i; j < static_cast<int>(families.size()); ++j) rest += families[j].Share;
                                   return rest;
                                 }();
          while (std::chrono::steady_clock::now() < until) {
            for (int k = 0; k < 1000; ++k) {
              const long double a = families[i].Generate(rng);
              if (std::fabs(Distance(f, a, 128)) <= kHard) found.Offer(f, a, families[i].Name);
            }
          }
        }
      });
    }
    for (auto& t : pool) t.join();
  }
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  double seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--threads") threads = static_cast<unsigned>(std::max(1L, std::strtol(argv[i + 1], nullptr, 10)));
    else if (arg == "--seconds") seconds = std::strtod(argv[i + 1], nullptr);
  }
  Collection found;
  Structured(found);
  Stepping(found, threads);
  RandomSearch(found, threads, seconds);
  std::printf("# Hard cases of the elementary functions (tools/elementary/hardcases.cpp):\n"
              "# function, argument, log2 of the exact result's distance from a rounding\n"
              "# midpoint in ulps of the extended format, and where the case came from.\n");
  for (Fn f : kAllFunctions) {
    std::map<std::string, std::vector<Found>> bySource;
    for (const auto& [key, c] : found.Cases[f]) bySource[c.Source].push_back(c);
    std::vector<Found> kept;
    for (auto& [source, list] : bySource) {
      std::sort(list.begin(), list.end(),
                [](const Found& a, const Found& b) { return std::fabs(a.Distance) < std::fabs(b.Distance); });
      if (list.size() > kKeptPerSource) list.resize(kKeptPerSource);
      kept.insert(kept.end(), list.begin(), list.end());
    }
    std::sort(kept.begin(), kept.end(), [](const Found& a, const Found& b) { return a.Argument < b.Argument; });
    found.Cases[f].clear();
    for (const Found& c : kept) {
      found.Cases[f].emplace(c.Argument, c);
      const double d = std::fabs(c.Distance);
      const double log2d = d == 0 ? -999 : std::log2(d);
      if (TakesDouble(f))
        std::printf("%s %a # %.1f %s\n", NameOf(f), static_cast<double>(c.Argument), log2d, c.Source);
      else
        std::printf("%s %La # %.1f %s\n", NameOf(f), c.Argument, log2d, c.Source);
    }
  }
  for (Fn f : kAllFunctions) std::fprintf(stderr, "%s: %zu\n", NameOf(f), found.Cases[f].size());
}
