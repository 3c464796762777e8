// SinCR, CosCR and AtanCR held against MPFR (64 bits, nearest, the extended
// exponent range) over families of arguments that exercise each part: the
// direct kernel, both reductions at every exponent, the arguments closest to
// multiples of pi/2, the table points, the tiny shortcut and the binade points
// of the arctangent. Every family runs on both paths: without fused
// multiply-add and, where the processor has it, with it.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "elementary/reference.h"
#include "platform/elementary.h"
#include "platform/elementary_fma.h"

namespace {

using elementary_test::Fn;
using elementary_test::Reference;  // the independent MPFR reference of tests/elementary

bool Same(long double a, long double b) {
  if (a != a) return b != b;
  return a == b && std::signbit(a) == std::signbit(b);
}

bool SameDouble(double a, double b) {
  if (a != a) return b != b;
  return a == b && std::signbit(a) == std::signbit(b);
}

struct Function {
  const char* Name;
  long double (*Ours)(double);
  Fn Mpfr;
  double (*OursDouble)(double);  // the entry that returns the stored double, if any
};
const Function kFunctions[] = {
    {"sin", SinCR, Fn::Sin, SinCRDouble},
    {"cos", CosCR, Fn::Cos, CosCRDouble},
    {"atan", AtanCR, Fn::Atan, nullptr},
};

struct Path {
  const char* Name;
  ElementaryPath Value;
};
const Path kPaths[] = {{"plain", ElementaryPath::kPlain}, {"fma", ElementaryPath::kFma}};

// Every function at every argument on every path; a second call must give
// the same result (it comes from the cache then), and so must the double
// entry, rounded to double. Reports the first few mismatches.
void CheckAll(const std::string& family, const std::vector<double>& args) {
  for (const Path& path : kPaths) {
    if (!SetElementaryPathForTesting(path.Value)) {
      ASSERT_EQ(path.Value, ElementaryPath::kFma);
      ASSERT_FALSE(ElementaryFmaSupported());
      continue;  // no FMA on this processor
    }
    for (const Function& f : kFunctions) {
      int mismatches = 0;
      for (double x : args) {
        const long double expected = Reference(f.Mpfr, x);
        const long double got = f.Ours(x);
        const long double again = f.Ours(x);
        if (!Same(got, expected) || !Same(again, expected)) {
          if (++mismatches <= 5) {
            ADD_FAILURE() << family << ", " << path.Name << ": " << f.Name << "(" << std::hexfloat << x
                          << ") = " << got << " then " << again << ", MPFR " << expected;
          }
        }
        if (f.OursDouble == nullptr) continue;
        // From the cache, then computed afresh (the argument -x sits between).
        const double cached = f.OursDouble(x);
        f.Ours(-x);
        const double fresh = f.OursDouble(x);
        const double stored = static_cast<double>(expected);
        if (!SameDouble(cached, stored) || !SameDouble(fresh, stored)) {
          if (++mismatches <= 5) {
            ADD_FAILURE() << family << ", " << path.Name << ": " << f.Name << " as double(" << std::hexfloat << x
                          << ") = " << cached << " then " << fresh << ", MPFR rounded " << stored;
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << family << ", " << path.Name << ": " << f.Name << " over " << args.size()
                               << " arguments";
    }
  }
  SetElementaryPathForTesting(ElementaryPath::kAutomatic);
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
  // Below 2^20, where the moderate reduction works, the closest ones (a search
  // over every k): |x - k pi/2| = 2^-60.49 for k = 29, 2^-59.49 for k = 58 and
  // so on by doubling, 2^-54.33 for k = 204551.
  for (double x : {0x1.6c6cbc45dc8dep+5, 0x1.6c6cbc45dc8dep+6, 0x1.6c6cbc45dc8dep+7, 0x1.6c6cbc45dc8dep+11,
                   0x1.39c6fd67805a7p+18}) {
    args.push_back(x);
    args.push_back(-x);
  }
  CheckAll("near k pi/2", args);
}

// k pi/2 + d for |d| from 2^-8 down to 2^-62, k up to 2^20: the reduction of
// moderate arguments (exact only when |x - k P1| >= 2^-13, P1 the leading
// 33 bits of pi/2) on both sides of the point where it hands over to the
// integer one; and the arguments around its limit 2^20.
TEST(ElementaryTrigTest, AroundTheModerateReductionLimits) {
  mpfr_t point;
  mpfr_init2(point, 300);
  std::mt19937_64 rng(8);
  std::vector<double> args;
  for (int i = 0; i < kCount; ++i) {
    const std::uint64_t k = 1 + rng() % 667544;  // k pi/2 < 2^20
    const int exponent = -8 - static_cast<int>(rng() % 55);
    const double d = RandomSign(rng, std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, exponent));
    mpfr_const_pi(point, MPFR_RNDN);
    mpfr_mul_ui(point, point, k, MPFR_RNDN);
    mpfr_div_2ui(point, point, 1, MPFR_RNDN);
    mpfr_add_d(point, point, d, MPFR_RNDN);
    args.push_back(RandomSign(rng, mpfr_get_d(point, MPFR_RNDN)));
  }
  mpfr_clear(point);
  double x = 0x1p20;
  double y = 0x1p20;
  for (int i = 0; i < 100; ++i) {
    args.push_back(x);
    args.push_back(-y);
    x = std::nextafter(x, 0.0);
    y = std::nextafter(y, INFINITY);
  }
  CheckAll("around the moderate reduction", args);
}

// The arctangent's points 2^e (1 + j 2^-b) of the binades [1, 2^64), their
// neighbours and the midpoints between them, where |t| is largest.
TEST(ElementaryTrigTest, ArctangentBinadePoints) {
  std::vector<double> args;
  for (int e = 0; e < 64; ++e) {
    const int bits = e <= 1 ? 8 : e <= 8 ? 9 - e : 0;
    for (int j = 0; j < (1 << bits); ++j) {
      const double point = std::ldexp(1.0 + std::ldexp(j, -bits), e);
      const double middle = std::ldexp(1.0 + std::ldexp(j + 0.5, -bits), e);
      for (double x : {point, middle, std::nextafter(point, 0.0), std::nextafter(point, INFINITY)}) {
        args.push_back(x);
        args.push_back(-x);
      }
    }
  }
  CheckAll("arctangent binade points", args);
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

TEST(ElementaryTrigTest, ResultsNearPowersOfTwo) {
  // Results on both sides of 1/2 (sin near pi/6, cos near pi/3) and just
  // below 1 (cos of small arguments): where the high part of the
  // approximation is a power of two and the spacing of the doubles halves.
  std::mt19937_64 rng(9);
  std::vector<double> args;
  const double sixth = 0x1.0c152382d7366p-1;  // RN(pi/6)
  const double third = 0x1.0c152382d7366p+0;  // RN(pi/3)
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t step = static_cast<std::int64_t>(rng() % 4097) - 2048;
    args.push_back(RandomSign(rng, std::nextafter(sixth, 0.0) + static_cast<double>(step) * 0x1p-53));
    args.push_back(RandomSign(rng, std::nextafter(third, 0.0) + static_cast<double>(step) * 0x1p-52));
  }
  for (double x : LogUniform(rng, -33, -20, 20000)) args.push_back(x);
  CheckAll("near powers of two", args);
}

TEST(ElementaryTrigTest, PathChoice) {
  EXPECT_TRUE(SetElementaryPathForTesting(ElementaryPath::kPlain));
  EXPECT_EQ(SetElementaryPathForTesting(ElementaryPath::kFma), ElementaryFmaSupported());
  EXPECT_TRUE(SetElementaryPathForTesting(ElementaryPath::kAutomatic));
}

TEST(ElementaryTrigTest, InfinitiesAndNan) {
  EXPECT_TRUE(std::isnan(SinCR(INFINITY)));
  EXPECT_TRUE(std::isnan(CosCR(-INFINITY)));
  EXPECT_TRUE(std::isnan(SinCR(NAN)));
  EXPECT_TRUE(std::isnan(AtanCR(NAN)));
  EXPECT_TRUE(Same(AtanCR(INFINITY), Reference(Fn::Atan, INFINITY)));
  EXPECT_TRUE(Same(AtanCR(-INFINITY), Reference(Fn::Atan, -INFINITY)));
}

// The cache is keyed on the bits: -0 after +0 keeps its sign, and alternating
// arguments never return the other one's result.
TEST(ElementaryTrigTest, CacheKeepsArgumentsApart) {
  EXPECT_TRUE(Same(SinCR(0.0), 0.0L));
  EXPECT_TRUE(Same(SinCR(-0.0), -0.0L));
  EXPECT_TRUE(Same(AtanCR(-0.0), -0.0L));
  EXPECT_TRUE(Same(AtanCR(0.0), 0.0L));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Same(SinCR(1.0), Reference(Fn::Sin, 1.0)));
    EXPECT_TRUE(Same(SinCR(-1.0), Reference(Fn::Sin, -1.0)));
    EXPECT_TRUE(Same(CosCR(2.0), Reference(Fn::Cos, 2.0)));
    EXPECT_TRUE(Same(CosCR(3.0), Reference(Fn::Cos, 3.0)));
  }
}

// The x87 control word's precision and rounding fields, for the tests below.
#if defined(__x86_64__) || defined(__i386__)
unsigned short X87Control() {
  unsigned short control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}
void SetX87Control(unsigned short control) { __asm__ volatile("fldcw %0" : : "m"(control)); }
#endif

// Modes the functions do not support (rounding other than nearest on x87 and
// SSE, x87 precision 53 or 24 bits) give wrong values, but no argument makes
// a table read leave its table: the sanitizer build checks every read. The
// arguments are those next to the ends of the tables' ranges.
TEST(ElementaryTrigTest, NoModeTakesATableReadOutOfBounds) {
#if defined(__x86_64__) || defined(__i386__)
  ElementaryCheckModesForTest(false);
  const unsigned short saved = X87Control();
  std::vector<double> xs;
  for (double centre : {0.0, 0.78539816339744828, 0.78539816339744828 + 0x1p-30, 1.0, 0x1p-9, 2.35619449019,
                        3.14159265358979, 1.5707963267948966, 100.0, 0x1p19})
    for (int k = -64; k <= 64; ++k) xs.push_back(std::nextafter(centre, centre + k) + k * 0x1p-40);
  struct Mode {
    int rounding;
    unsigned short precision;  // x87 precision control: 3 = 64 bits, 2 = 53, 0 = 24
  };
  const Mode modes[] = {{FE_UPWARD, 3}, {FE_DOWNWARD, 3}, {FE_TOWARDZERO, 3}, {FE_TONEAREST, 2}, {FE_TONEAREST, 0},
                        {FE_UPWARD, 0}};
  int finite = 0;
  for (const Mode& m : modes) {
    std::fesetround(m.rounding);
    SetX87Control(static_cast<unsigned short>((X87Control() & ~0x0300) | (m.precision << 8)));
    for (double x : xs) {
      for (double a : {x, -x}) {
        finite += std::isfinite(SinCR(a)) + std::isfinite(CosCR(a)) + std::isfinite(AtanCR(a));
      }
    }
    SetX87Control(saved);
    std::fesetround(FE_TONEAREST);
  }
  ElementaryCheckModesForTest(true);
  EXPECT_GT(finite, 0);
  // Back in the required modes, the results are right again.
  for (double x : xs) EXPECT_TRUE(Same(SinCR(x), Reference(Fn::Sin, x))) << x;
#else
  GTEST_SKIP() << "no x87 or SSE modes here";
#endif
}

// Debug builds stop at once when a mode is not the one required.
TEST(ElementaryTrigTest, DebugBuildsCheckTheModes) {
#if defined(NDEBUG) || !(defined(__x86_64__) || defined(__i386__))
  GTEST_SKIP() << "checked in debug builds on x86 only";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::fesetround(FE_UPWARD);
        SinCR(0.5);
      },
      "rounding to nearest");
  EXPECT_DEATH(
      {
        SetX87Control(static_cast<unsigned short>(X87Control() & ~0x0300));
        ExpCR(0.5);
      },
      "precision 64 bits");
#endif
}

}  // namespace
