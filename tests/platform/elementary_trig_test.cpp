// SinCR, CosCR and AtanCR held against MPFR (64 bits, nearest, the extended
// exponent range) over families of arguments that exercise each part: the
// direct kernel, the reduction at every exponent, the arguments closest to
// multiples of pi/2, the table points, the tiny shortcut and the 1/x branch.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/elementary.h"

namespace {

using MpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

long double Reference(MpfrFunction f, double x) {
  mpfr_t arg, result;
  mpfr_init2(arg, 53);
  mpfr_init2(result, 64);
  mpfr_set_d(arg, x, MPFR_RNDN);
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  mpfr_set_emin(-16444);
  mpfr_set_emax(16384);
  int inexact = f(result, arg, MPFR_RNDN);
  inexact = mpfr_check_range(result, inexact, MPFR_RNDN);
  mpfr_subnormalize(result, inexact, MPFR_RNDN);
  const long double value = mpfr_get_ld(result, MPFR_RNDN);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  mpfr_clear(arg);
  mpfr_clear(result);
  return value;
}

bool Same(long double a, long double b) {
  if (a != a) return b != b;
  return a == b && std::signbit(a) == std::signbit(b);
}

struct Function {
  const char* Name;
  long double (*Ours)(double);
  MpfrFunction Mpfr;
};
const Function kFunctions[] = {
    {"sin", SinCR, mpfr_sin},
    {"cos", CosCR, mpfr_cos},
    {"atan", AtanCR, mpfr_atan},
};

// Every function at every argument; a second call must give the same result
// (it comes from the cache then). Reports the first few mismatches.
void CheckAll(const std::string& family, const std::vector<double>& args) {
  for (const Function& f : kFunctions) {
    int mismatches = 0;
    for (double x : args) {
      const long double expected = Reference(f.Mpfr, x);
      const long double got = f.Ours(x);
      const long double again = f.Ours(x);
      if (!Same(got, expected) || !Same(again, expected)) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << family << ": " << f.Name << "(" << std::hexfloat << x << ") = " << got
                        << " then " << again << ", MPFR " << expected;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << family << ": " << f.Name << " over " << args.size() << " arguments";
  }
}

constexpr int kCount = 100000;

double RandomSign(std::mt19937_64& rng, double x) { return (rng() & 1) != 0 ? -x : x; }

// Uniform significand, exponent uniform in [lo, hi], random sign.
std::vector<double> LogUniform(std::mt19937_64& rng, int lo, int hi, int count) {
  std::uniform_int_distribution<int> exponent(lo, hi);
  std::vector<double> args;
  for (int i = 0; i < count; ++i) {
    const double m = 1.0 + static_cast<double>(rng() >> 12) * 0x1p-52;
    args.push_back(RandomSign(rng, std::ldexp(m, exponent(rng))));
  }
  return args;
}

TEST(ElementaryTrigTest, UniformUpToAThousand) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> uniform(-1000.0, 1000.0);
  std::vector<double> args;
  for (int i = 0; i < kCount; ++i) args.push_back(uniform(rng));
  CheckAll("uniform |x| < 1000", args);
}

TEST(ElementaryTrigTest, AroundTheKernelRanges) {
  // |x| < 2: the direct sine and cosine kernel up to pi/4, the first
  // reductions, arctan on both sides of 1.
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> uniform(-2.0, 2.0);
  std::vector<double> args;
  for (int i = 0; i < kCount; ++i) args.push_back(uniform(rng));
  CheckAll("uniform |x| < 2", args);
}

TEST(ElementaryTrigTest, LogUniformOverAllExponents) {
  std::mt19937_64 rng(3);
  CheckAll("log-uniform normal", LogUniform(rng, -1022, 1023, kCount));
}

TEST(ElementaryTrigTest, SmallArgumentsAroundTheShortcut) {
  // 2^-40 .. 2^-4: below and above the 2^-33 bound of the tiny results.
  std::mt19937_64 rng(4);
  std::vector<double> args = LogUniform(rng, -40, -4, kCount);
  for (double x : {0x1p-33, 0x1.fffffffffffffp-34, 0x1.0000000000001p-33, 0x1p-32}) {
    args.push_back(x);
    args.push_back(-x);
  }
  CheckAll("small", args);
}

TEST(ElementaryTrigTest, DenormalsAndZeros) {
  std::mt19937_64 rng(5);
  std::vector<double> args;
  for (int i = 0; i < kCount; ++i) {
    // Significand bits below 2^52 and a random length: every denormal binade.
    const std::uint64_t bits = (rng() >> 12) >> (rng() % 52);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    args.push_back(RandomSign(rng, x));
  }
  for (double x : {0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x1p-1022, 0x0.fffffffffffffp-1022}) args.push_back(x);
  CheckAll("denormal", args);
}

TEST(ElementaryTrigTest, HugeArguments) {
  std::mt19937_64 rng(6);
  std::vector<double> args = LogUniform(rng, 60, 1023, kCount);
  for (double x : {0x1p64, 0x1.fffffffffffffp63, 0x1.fffffffffffffp1023, 0x1p1023}) {
    args.push_back(x);
    args.push_back(-x);
  }
  CheckAll("huge", args);
}

// The doubles nearest k pi/2 and their neighbours, where the reduced argument
// is smallest: k up to 2^17 one by one, and random k up to 2^50.
TEST(ElementaryTrigTest, NearMultiplesOfPiOverTwo) {
  mpfr_t product;
  mpfr_init2(product, 300);
  std::vector<double> args;
  auto addAround = [&](std::uint64_t k) {
    mpfr_const_pi(product, MPFR_RNDN);
    mpfr_mul_ui(product, product, k, MPFR_RNDN);
    mpfr_div_2ui(product, product, 1, MPFR_RNDN);
    double x = mpfr_get_d(product, MPFR_RNDN);
    args.push_back(x);
    args.push_back(-std::nextafter(x, 0.0));
    args.push_back(std::nextafter(x, INFINITY));
  };
  for (std::uint64_t k = 1; k <= (1u << 17) / 4; ++k) addAround(k);
  std::mt19937_64 rng(7);
  for (int i = 0; i < kCount / 4; ++i) addAround(rng() >> 14);
  mpfr_clear(product);
  // The double closest to a multiple of pi/2 (x mod pi/2 is about 2^-61).
  args.push_back(std::ldexp(6381956970095103.0, 797));
  args.push_back(-std::ldexp(6381956970095103.0, 797));
  CheckAll("near k pi/2", args);
}

// Table points of the kernels (i/128 for sin and cos, i/256 for arctan, in
// [0, 1] and through the reciprocal up to 512) and their neighbours: t = 0
// and the largest |t|.
TEST(ElementaryTrigTest, TablePointsAndMidpoints) {
  std::vector<double> args;
  for (int i = 1; i <= 2 * 256; ++i) {
    for (double x : {i / 256.0, (i - 0.5) / 256.0, 256.0 / i, 512.0 / (i - 0.5)}) {
      args.push_back(x);
      args.push_back(std::nextafter(x, 0.0));
      args.push_back(-std::nextafter(x, INFINITY));
    }
  }
  CheckAll("table points", args);
}

TEST(ElementaryTrigTest, InfinitiesAndNan) {
  EXPECT_TRUE(std::isnan(SinCR(INFINITY)));
  EXPECT_TRUE(std::isnan(CosCR(-INFINITY)));
  EXPECT_TRUE(std::isnan(SinCR(NAN)));
  EXPECT_TRUE(std::isnan(AtanCR(NAN)));
  EXPECT_TRUE(Same(AtanCR(INFINITY), Reference(mpfr_atan, INFINITY)));
  EXPECT_TRUE(Same(AtanCR(-INFINITY), Reference(mpfr_atan, -INFINITY)));
}

// The cache is keyed on the bits: -0 after +0 keeps its sign, and alternating
// arguments never return the other one's result.
TEST(ElementaryTrigTest, CacheKeepsArgumentsApart) {
  EXPECT_TRUE(Same(SinCR(0.0), 0.0L));
  EXPECT_TRUE(Same(SinCR(-0.0), -0.0L));
  EXPECT_TRUE(Same(AtanCR(-0.0), -0.0L));
  EXPECT_TRUE(Same(AtanCR(0.0), 0.0L));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Same(SinCR(1.0), Reference(mpfr_sin, 1.0)));
    EXPECT_TRUE(Same(SinCR(-1.0), Reference(mpfr_sin, -1.0)));
    EXPECT_TRUE(Same(CosCR(2.0), Reference(mpfr_cos, 2.0)));
    EXPECT_TRUE(Same(CosCR(3.0), Reference(mpfr_cos, 3.0)));
  }
}

}  // namespace
