#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/elementary.h"
#include "platform/elementary_core.h"
#include "platform/elementary_exp_log_tables.inc"
#include "platform/elementary_slow.h"

namespace {

namespace t = elementary_tables;

// Arguments per random range; ELEMENTARY_TEST_COUNT overrides (longer runs).
int Count() {
  const char* text = std::getenv("ELEMENTARY_TEST_COUNT");
  return text ? std::atoi(text) : 100000;
}

struct Big {
  mpfr_t v;
  Big() { mpfr_init2(v, 400); }
  ~Big() { mpfr_clear(v); }
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
};

// |hi + lo - exact| <= ulp(lo)/2 and hi = RN(exact): the table entry is the
// double-double rounding of the exact value.
void ExpectDoubleDouble(double hi, double lo, const Big& exact, const std::string& what) {
  EXPECT_EQ(hi, mpfr_get_d(exact.v, MPFR_RNDN)) << what;
  Big rest;
  mpfr_sub_d(rest.v, exact.v, hi, MPFR_RNDN);
  EXPECT_EQ(lo, mpfr_get_d(rest.v, MPFR_RNDN)) << what;
}

int SignificantBits(double x) {
  if (x == 0) return 0;
  int e;
  double m = std::frexp(std::fabs(x), &e);
  int bits = 0;
  while (m != 0) {
    m = m * 2 - std::floor(m * 2);
    ++bits;
  }
  return bits;
}

TEST(ExpLogTablesTest, EntriesAreTheRoundedExactValues) {
  Big ln2, v, sum;
  mpfr_const_log2(ln2.v, MPFR_RNDN);
  // 2^(i/64) and 2^(j/4096), with the high part's split for the products.
  for (int level = 0; level < 2; ++level) {
    const t::ExpEntry* table = level == 0 ? t::ExpTableHigh : t::ExpTableLow;
    for (int j = 0; j < 64; ++j) {
      mpfr_set_si(v.v, j, MPFR_RNDN);
      mpfr_div_ui(v.v, v.v, level == 0 ? 64 : 4096, MPFR_RNDN);
      mpfr_exp2(v.v, v.v, MPFR_RNDN);
      const std::string what = "2^(" + std::to_string(j) + (level == 0 ? "/64)" : "/4096)");
      ExpectDoubleDouble(table[j].Hi, table[j].Lo, v, what);
      const DoubleDouble split = Split(table[j].Hi);
      EXPECT_EQ(table[j].SplitHi, split.Hi) << what;
      EXPECT_EQ(table[j].SplitLo, split.Lo) << what;
      EXPECT_EQ(table[j].SplitHi + table[j].SplitLo, table[j].Hi) << what;
      EXPECT_LE(SignificantBits(table[j].SplitHi), 26) << what;
      EXPECT_LE(SignificantBits(table[j].SplitLo), 26) << what;
    }
  }
  for (int i = 0; i < 256; ++i) {
    const unsigned r = t::LnTable[i].R;
    // r/1024 must be close to 1/m over the whole interval of m.
    for (double m : {1.0 + i / 256.0, 1.0 + (i + 1) / 256.0}) {
      EXPECT_LE(std::fabs(m * r / 1024.0 - 1.0), i == 0 ? t::LnReducedMax : t::LnReducedMaxInner) << i;
    }
    mpfr_set_ui(v.v, r, MPFR_RNDN);
    mpfr_div_ui(v.v, v.v, 1024, MPFR_RNDN);
    mpfr_log(v.v, v.v, MPFR_RNDN);
    mpfr_neg(v.v, v.v, MPFR_RNDN);
    if (i >= t::LnShiftFrom) mpfr_sub(v.v, v.v, ln2.v, MPFR_RNDN);
    ExpectDoubleDouble(t::LnTable[i].Hi, t::LnTable[i].Lo, v, "ln entry " + std::to_string(i));
  }
  EXPECT_EQ(t::LnTable[0].R, 1024u);
  EXPECT_EQ(t::LnTable[255].R, 512u);
  EXPECT_EQ(t::LnTable[0].Hi, 0.0);
  EXPECT_EQ(t::LnTable[255].Hi, 0.0);

  // The second ln step: entry j - LnSecondMin holds R2_j ~ 2^24 / (1 + j 2^-14)
  // and -ln(R2_j 2^-24); L2_0 = 0; every other |L2_j| is at least the largest
  // reduced argument (LnCR adds them with FastTwoSum).
  const int entries = static_cast<int>(std::size(t::LnTableSecond));
  for (int k = 0; k < entries; ++k) {
    const int j = k + t::LnSecondMin;
    const unsigned r2 = t::LnTableSecond[k].R;
    EXPECT_EQ(r2, static_cast<unsigned>(std::lround(16777216.0 / (1.0 + j / 16384.0)))) << j;
    mpfr_set_ui(v.v, r2, MPFR_RNDN);
    mpfr_div_2ui(v.v, v.v, 24, MPFR_RNDN);
    mpfr_log(v.v, v.v, MPFR_RNDN);
    mpfr_neg(v.v, v.v, MPFR_RNDN);
    ExpectDoubleDouble(t::LnTableSecond[k].Hi, t::LnTableSecond[k].Lo, v, "ln second entry " + std::to_string(j));
    if (j != 0) {
      EXPECT_GE(std::fabs(t::LnTableSecond[k].Hi), t::LnSecondReducedMax) << j;
    }
  }
  EXPECT_EQ(t::LnTableSecond[-t::LnSecondMin].R, 1u << 24);
  EXPECT_LT(t::LnSecondReducedMax, 0x1p-14);  // z1 of 26 bits at most

  // Both steps over every first-step interval of m: j stays within the table
  // and |z2| within LnSecondReducedMax, at the ends of each (i, j) piece (z2 is
  // increasing in m), computed exactly.
  for (int i = 0; i < 256; ++i) {
    const unsigned r = t::LnTable[i].R;
    Big za, zb, edge;
    for (int end = 0; end < 2; ++end) {
      // m = 1 + i/256 or the largest double below 1 + (i+1)/256.
      const double m = end == 0 ? 1.0 + i / 256.0 : std::nextafter(1.0 + (i + 1) / 256.0, 0.0);
      const double z = m * r / 1024.0 - 1.0;  // exact: m r has at most 64 bits? checked below
      mpfr_set_d(za.v, m, MPFR_RNDN);
      mpfr_mul_ui(za.v, za.v, r, MPFR_RNDN);
      mpfr_div_ui(za.v, za.v, 1024, MPFR_RNDN);
      mpfr_sub_ui(za.v, za.v, 1, MPFR_RNDN);
      mpfr_mul_2ui(edge.v, za.v, 14, MPFR_RNDN);
      mpfr_add_d(edge.v, edge.v, 0.5, MPFR_RNDN);
      mpfr_floor(edge.v, edge.v);
      const long j = mpfr_get_si(edge.v, MPFR_RNDN);
      ASSERT_GE(j, t::LnSecondMin) << i;
      ASSERT_LT(j - t::LnSecondMin, entries) << i;
      static_cast<void>(z);
    }
  }
  for (int k = 0; k < entries; ++k) {
    const int j = k + t::LnSecondMin;
    for (int i = 0; i < 256; ++i) {
      const unsigned r = t::LnTable[i].R;
      // za over this i's m interval, within the j piece [(j - 1/2) 2^-14, (j + 1/2) 2^-14).
      const double zLo = std::fmax((1.0 + i / 256.0) * r / 1024.0 - 1.0, (j - 0.5) / 16384.0);
      const double zHi = std::fmin((1.0 + (i + 1) / 256.0) * r / 1024.0 - 1.0, (j + 0.5) / 16384.0);
      if (zLo > zHi) continue;
      for (double za : {zLo, zHi}) {
        Big zb;
        mpfr_set_d(zb.v, za, MPFR_RNDN);
        mpfr_add_ui(zb.v, zb.v, 1, MPFR_RNDN);
        mpfr_mul_ui(zb.v, zb.v, t::LnTableSecond[k].R, MPFR_RNDN);
        mpfr_div_2ui(zb.v, zb.v, 24, MPFR_RNDN);
        mpfr_sub_ui(zb.v, zb.v, 1, MPFR_RNDN);
        EXPECT_LE(std::fabs(mpfr_get_d(zb.v, MPFR_RNDA)), t::LnSecondReducedMax) << i << " " << j;
      }
    }
  }

  // The split constants: the sum is the constant to far beyond the needs, and
  // the leading parts are short enough for exact products.
  mpfr_div_ui(v.v, ln2.v, 4096, MPFR_RNDN);
  mpfr_set_d(sum.v, t::ExpLn2Part[0], MPFR_RNDN);
  mpfr_add_d(sum.v, sum.v, t::ExpLn2Part[1], MPFR_RNDN);
  mpfr_add_d(sum.v, sum.v, t::ExpLn2Part[2], MPFR_RNDN);
  mpfr_sub(sum.v, sum.v, v.v, MPFR_RNDN);
  EXPECT_LE(std::fabs(mpfr_get_d(sum.v, MPFR_RNDN)), 0x1p-121);
  EXPECT_LE(SignificantBits(t::ExpLn2Part[0]), 26);
  EXPECT_LE(SignificantBits(t::ExpLn2Part[1]), 26);
  ExpectDoubleDouble(t::ExpLn2Fma[0], t::ExpLn2Fma[1], v, "ln2/4096");
  mpfr_set_d(sum.v, t::ExpLn2Fma[0], MPFR_RNDN);
  mpfr_add_d(sum.v, sum.v, t::ExpLn2Fma[1], MPFR_RNDN);
  mpfr_sub(sum.v, sum.v, v.v, MPFR_RNDN);
  EXPECT_LE(std::fabs(mpfr_get_d(sum.v, MPFR_RNDN)), 0x1p-121);
  mpfr_set_d(sum.v, t::LnLn2Part[0], MPFR_RNDN);
  mpfr_add_d(sum.v, sum.v, t::LnLn2Part[1], MPFR_RNDN);
  mpfr_add_d(sum.v, sum.v, t::LnLn2Part[2], MPFR_RNDN);
  mpfr_sub(sum.v, sum.v, ln2.v, MPFR_RNDN);
  EXPECT_LE(std::fabs(mpfr_get_d(sum.v, MPFR_RNDN)), 0x1p-140);
  EXPECT_LE(SignificantBits(t::LnLn2Part[0]), 42);
  EXPECT_LE(SignificantBits(t::LnLn2Part[1]), 42);
  mpfr_ui_div(v.v, 4096, ln2.v, MPFR_RNDN);
  EXPECT_EQ(t::ExpInvLn2, mpfr_get_d(v.v, MPFR_RNDN));
}

// The slow path's exponent range: denormal results must be the exact value
// rounded once to the denormal grid (multiples of 2^-16445), computed here
// independently at 400 bits.
TEST(ElementarySlowTest, DenormalResultsAreRoundedOnceToTheDenormalGrid) {
  std::mt19937_64 rng(99);
  // e^x lies between 2^-16446 and 2^-16382 for x in this range.
  std::uniform_real_distribution<long double> arg(-11399.4L, -11355.2L);
  for (int i = 0; i < 2000; ++i) {
    const long double x = arg(rng);
    Big exact, scaled;
    mpfr_set_ld(exact.v, x, MPFR_RNDN);
    mpfr_exp(exact.v, exact.v, MPFR_RNDN);
    mpfr_mul_2si(scaled.v, exact.v, 16445, MPFR_RNDN);
    mpfr_rint(scaled.v, scaled.v, MPFR_RNDN);  // nearest, ties to even
    const long double expected = std::ldexp(mpfr_get_ld(scaled.v, MPFR_RNDN), -16445);
    EXPECT_EQ(SlowExpExtended(x), expected) << static_cast<double>(x);
  }
  EXPECT_EQ(SlowExpExtended(-11400.0L), 0.0L);
  EXPECT_EQ(SlowExpExtended(11357.0L), HUGE_VALL);
  // 16384 ln 2 = 11356.52340629...: just below it the result is finite.
  EXPECT_EQ(SlowExpExtended(11356.5234375L), HUGE_VALL);
  EXPECT_TRUE(std::isfinite(SlowExpExtended(11356.5233L)));
  EXPECT_GT(SlowExpExtended(11356.5233L), LDBL_MAX / 2);
  EXPECT_EQ(SlowLn(1.0), 0.0L);
  EXPECT_EQ(SlowExp(0.0), 1.0L);
}

// The kernels' two paths (elementary_core.h): without FMA, and with it where
// the processor has it.
std::vector<bool> Paths() {
  std::vector<bool> paths = {false};
  if (ForceElementaryFma(true)) paths.push_back(true);
  ForceElementaryFma(false);
  return paths;
}

// Restores the path chosen at start-up when a test ends.
struct PathGuard {
  bool saved = ElementaryFma();
  ~PathGuard() { ForceElementaryFma(saved); }
};

// f's result against the slow path (MPFR) for each argument, on each path with
// the same arguments (ln has only one: it needs no exact products); the number of arguments taken by the slow path is
// reported.
template <typename Arg, typename Fast, typename Slow, typename Gen>
void CompareRange(const char* name, Fast fast, Slow slow, Gen generate, int count, bool bothPaths = true) {
  PathGuard guard;
  for (bool fma : bothPaths ? Paths() : std::vector<bool>{ElementaryFma()}) {
    ASSERT_TRUE(ForceElementaryFma(fma));
    std::mt19937_64 rng(std::hash<std::string>{}(name));
    const unsigned long long slowBefore = ElementarySlowPathCalls();
    int mismatches = 0;
    for (int i = 0; i < count; ++i) {
      const Arg x = generate(rng);
      const long double got = fast(x);
      const long double want = slow(x);
      if (!(got == want) && !(std::isnan(got) && std::isnan(want))) {
        if (++mismatches <= 10) {
          ADD_FAILURE() << name << (fma ? " (FMA)" : "") << ": x = " << std::hexfloat << static_cast<long double>(x)
                        << " got " << got << " want " << want;
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << name << (fma ? " (FMA)" : "");
    const unsigned long long slowCalls = ElementarySlowPathCalls() - slowBefore;
    std::printf("  %-32s %-4s %9d arguments, %llu on the slow path\n", name, fma && bothPaths ? "FMA" : "", count,
                slowCalls);
  }
}

double Uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// log-uniform in [2^lo, 2^hi), random sign if asked.
double LogUniform(std::mt19937_64& rng, double lo, double hi, bool signs) {
  double v = std::exp2(Uniform(rng, lo, hi));
  if (signs && (rng() & 1)) v = -v;
  return v;
}

TEST(ExpCRTest, AgreesWithMpfr) {
  const int n = Count();
  auto exp = [](double x) { return ExpCR(x); };
  auto slow = [](double x) { return SlowExp(x); };
  CompareRange<double>("exp uniform [-50, 50]", exp, slow, [](auto& g) { return Uniform(g, -50, 50); }, n);
  CompareRange<double>("exp uniform [-1, 1]", exp, slow, [](auto& g) { return Uniform(g, -1, 1); }, n);
  CompareRange<double>("exp log-uniform 2^-70..2^13", exp, slow,
                       [](auto& g) { return LogUniform(g, -70, 13.47, true); }, n);
  CompareRange<double>("exp near overflow", exp, slow, [](auto& g) { return Uniform(g, 11300, 11357.5); }, n);
  CompareRange<double>("exp near underflow", exp, slow, [](auto& g) { return Uniform(g, -11401, -11300); }, n);
  CompareRange<double>("exp small integers/halves", exp, slow,
                       [](auto& g) { return std::ldexp(static_cast<double>(static_cast<int>(g() % 4001) - 2000), -1); },
                       n / 10);
  // Random bit patterns over the whole double range.
  CompareRange<double>("exp any double", exp, slow,
                       [](auto& g) {
                         std::uint64_t bits = g();
                         double x;
                         std::memcpy(&x, &bits, sizeof x);
                         return std::isfinite(x) ? x : 1.5;
                       },
                       n);
}

TEST(ExpCRTest, EdgeArguments) {
  const double cases[] = {0.0, -0.0, 0x1p-65, -0x1p-65, 0x1p-64, -0x1p-64, 0x1.8p-64, 0x1p-1074, -0x1p-1074,
                          DBL_MIN, 1.0, -1.0, 0.5, 709.0, 710.0, 11356.0, 11356.5, 11356.5234375, 11357.0,
                          -11355.0, -11355.2, -11356.0, -11398.0, -11399.0, -11399.5, -11400.0, -745.2, DBL_MAX,
                          -DBL_MAX, 1e-20, -1e-20, 0x1p-40, 0x1.0000000000001p-30};
  PathGuard guard;
  for (bool fma : Paths()) {
    ForceElementaryFma(fma);
    for (double x : cases) {
      EXPECT_EQ(ExpCR(x), SlowExp(x)) << std::hexfloat << x << (fma ? " (FMA)" : "");
      EXPECT_EQ(ExpCRExtended(x), SlowExpExtended(x)) << std::hexfloat << x << (fma ? " (FMA)" : "");
    }
  }
  EXPECT_EQ(ExpCR(0.0), 1.0L);
  EXPECT_EQ(ExpCR(1000000.0), HUGE_VALL);
  EXPECT_EQ(ExpCR(-1000000.0), 0.0L);
}

// The double entry gives the extended result rounded to double: on the
// range of its own path (|x| <= 690), across that limit, where the double
// result is denormal or overflows, and at the edges. Each argument is asked
// twice (the second answer comes from the cache).
TEST(ExpCRDoubleTest, IsTheExtendedResultRounded) {
  const int n = Count();
  auto stored = [](double x) -> long double {
    const double first = ExpCRDouble(x);
    const double second = ExpCRDouble(x);
    return first == second ? first : std::nanl("");
  };
  auto rounded = [](double x) -> long double { return static_cast<double>(SlowExp(x)); };
  CompareRange<double>("expd uniform (-1.5, 0]", stored, rounded, [](auto& g) { return -Uniform(g, 0, 1.5); }, n);
  CompareRange<double>("expd uniform [-50, 50]", stored, rounded, [](auto& g) { return Uniform(g, -50, 50); }, n);
  CompareRange<double>("expd across +-690", stored, rounded,
                       [](auto& g) { return (g() & 1 ? 1 : -1) * Uniform(g, 680, 700); }, n / 10);
  CompareRange<double>("expd denormal or overflowing doubles", stored, rounded,
                       [](auto& g) { return g() & 1 ? Uniform(g, -746, -700) : Uniform(g, 705, 712); }, n / 10);
  // Results near 1/2, 1 and 2, where the high part of the approximation
  // may be a power of two.
  CompareRange<double>("expd near -ln2, 0, ln2", stored, rounded,
                       [](auto& g) {
                         const double centre[] = {-0x1.62e42fefa39efp-1, 0.0, 0x1.62e42fefa39efp-1};
                         return centre[g() % 3] + Uniform(g, -0x1p-40, 0x1p-40);
                       },
                       n / 10);
  CompareRange<double>("expd log-uniform 2^-70..2^13", stored, rounded,
                       [](auto& g) { return LogUniform(g, -70, 13.47, true); }, n);
  const double cases[] = {0.0, -0.0, 0x1p-65, -0x1p-65, 0x1p-64, -0x1p-64, 690.0, -690.0,
                          std::nextafter(690.0, 1000.0), std::nextafter(-690.0, -1000.0), 709.782712893384,
                          709.7827128933841, -708.3964185322641, -745.1332191019411, -745.2, 1e6, -1e6, DBL_MAX};
  PathGuard guard;
  for (bool fma : Paths()) {
    ForceElementaryFma(fma);
    for (double x : cases) {
      EXPECT_EQ(ExpCRDouble(x), static_cast<double>(SlowExp(x))) << std::hexfloat << x << (fma ? " (FMA)" : "");
    }
  }
  EXPECT_TRUE(std::isnan(ExpCRDouble(std::nan(""))));
}

TEST(ExpCRExtendedTest, AgreesWithMpfr) {
  const int n = Count();
  auto exp = [](long double x) { return ExpCRExtended(x); };
  auto slow = [](long double x) { return SlowExpExtended(x); };
  std::uniform_int_distribution<std::uint64_t> bits;
  // Extended arguments with all 64 significand bits random.
  auto extended = [&](std::mt19937_64& g, double lo, double hi) {
    const long double base = Uniform(g, lo, hi);
    return base + static_cast<long double>(Uniform(g, -1, 1)) * std::fabs(base) * 0x1p-53L;
  };
  CompareRange<long double>("expx uniform [-50, 50]", exp, slow, [&](auto& g) { return extended(g, -50, 50); }, n);
  CompareRange<long double>("expx uniform [-11400, 11357]", exp, slow,
                            [&](auto& g) { return extended(g, -11400, 11357); }, n);
  CompareRange<long double>("expx near overflow", exp, slow, [&](auto& g) { return extended(g, 11356, 11357); }, n);
  CompareRange<long double>("expx denormal results", exp, slow,
                            [&](auto& g) { return extended(g, -11400, -11354); }, n / 10);
  CompareRange<long double>("expx log-uniform tiny", exp, slow,
                            [&](auto& g) {
                              long double x = LogUniform(g, -80, -1, true);
                              return x + x * static_cast<long double>(Uniform(g, -1, 1)) * 0x1p-53L;
                            },
                            n);
  const long double cases[] = {1e4000L, -1e4000L, 0x1p-70L, 11356.5234062941439L, 11356.523406294143949L,
                               -11399.4L, LDBL_MIN, -LDBL_MAX, 1.0L + 0x1p-63L};
  PathGuard guard;
  for (bool fma : Paths()) {
    ForceElementaryFma(fma);
    for (long double x : cases) EXPECT_EQ(ExpCRExtended(x), SlowExpExtended(x)) << static_cast<double>(x);
  }
  EXPECT_TRUE(std::isnan(ExpCRExtended(std::nanl(""))));
  EXPECT_EQ(ExpCRExtended(HUGE_VALL), HUGE_VALL);
  EXPECT_EQ(ExpCRExtended(-HUGE_VALL), 0.0L);
}

TEST(LnCRTest, AgreesWithMpfr) {
  const int n = Count();
  auto ln = [](double x) { return LnCR(x); };
  auto slow = [](double x) { return SlowLn(x); };
  CompareRange<double>("ln uniform (0, 10]", ln, slow, [](auto& g) { return Uniform(g, 0x1p-20, 10); }, n, false);
  CompareRange<double>("ln log-uniform 2^-1074..2^1024", ln, slow,
                       [](auto& g) { return LogUniform(g, -1074, 1023.99, false); }, n, false);
  CompareRange<double>("ln near 1 (1 +- 2^-8)", ln, slow, [](auto& g) { return Uniform(g, 1 - 0x1p-8, 1 + 0x1p-8); },
                       n, false);
  CompareRange<double>("ln very near 1", ln, slow,
                       [](auto& g) { return 1.0 + LogUniform(g, -53, -8, true); }, n, false);
  CompareRange<double>("ln 1 + k ulp", ln, slow,
                       [](auto& g) { return 1.0 + std::ldexp(static_cast<double>(static_cast<int>(g() % 2001) - 1000), -52); },
                       n / 10, false);
  CompareRange<double>("ln denormal", ln, slow,
                       [](auto& g) {
                         std::uint64_t bits = g() >> 12;
                         double x;
                         std::memcpy(&x, &bits, sizeof x);
                         return x > 0 ? x : 0x1p-1074;
                       },
                       n / 10, false);
  CompareRange<double>("ln any positive double", ln, slow,
                       [](auto& g) {
                         std::uint64_t bits = g() >> 1;
                         double x;
                         std::memcpy(&x, &bits, sizeof x);
                         return std::isfinite(x) && x > 0 ? x : 2.5;
                       },
                       n, false);
  const double cases[] = {1.0, 2.0, 0.5, 0x1p-1074, DBL_MIN, DBL_MAX, 1.0 + 0x1p-52, 1.0 - 0x1p-53, 0x1.6a09e667f3bcdp0,
                          0x1.6a09e667f3bccp0, 1.0 + 0x1p-8, 1.0 - 0x1p-9, 10.0, 0.1, 2.718281828459045};
  for (double x : cases) EXPECT_EQ(LnCR(x), SlowLn(x)) << std::hexfloat << x;  // ln has one path
  EXPECT_EQ(LnCR(1.0), 0.0L);
  EXPECT_FALSE(std::signbit(LnCR(1.0)));
}

// The last-argument caches: repeating, alternating and interleaving calls of
// the different functions give the same results as fresh calls.
TEST(ElementaryCacheTest, RepeatedAndAlternatingArguments) {
  const double xs[] = {0.3, 0.3, 0.7, 0.3, 0.7, 0.7, -2.0, 0.3};
  for (double x : xs) {
    EXPECT_EQ(ExpCR(x), SlowExp(x)) << x;
    EXPECT_EQ(LnCR(std::fabs(x)), SlowLn(std::fabs(x))) << x;
    EXPECT_EQ(ExpCRExtended(x), SlowExpExtended(x)) << x;
    EXPECT_EQ(ExpCRExtended(x + 0x1p-60L), SlowExpExtended(x + 0x1p-60L)) << x;
  }
  // +0 and -0 have different bits: both give 1.
  EXPECT_EQ(ExpCR(0.0), 1.0L);
  EXPECT_EQ(ExpCR(-0.0), 1.0L);
}

// A thread's first call of each function, for every argument a cache could
// mistake for its starting key: the NaNs and the pairs each cache starts
// with. The result is the function's, never a stale value.
TEST(ElementaryCacheTest, FirstCallsOnAThreadAreRight) {
  auto extended = [](std::uint64_t significand, std::uint16_t exponent) {
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &significand, 8);
    std::memcpy(raw + 8, &exponent, 2);
    long double x;
    std::memcpy(&x, raw, sizeof x);
    return x;
  };
  const double nan = std::bit_cast<double>(std::uint64_t{0x7ff8000000000000});
  const double negativeNan = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});
  struct Case {
    const char* name;
    std::function<long double()> call;
    long double want;  // NaN: a NaN
  };
  const long double kNan = __builtin_nanl("");
  const Case cases[] = {
      {"ExpCR(NaN)", [&] { return ExpCR(nan); }, kNan},
      {"ExpCR(-NaN)", [&] { return ExpCR(negativeNan); }, kNan},
      {"ExpCR(+0)", [] { return ExpCR(0.0); }, 1.0L},
      {"ExpCR(1)", [] { return ExpCR(1.0); }, SlowExp(1.0)},
      {"LnCR(NaN)", [&] { return LnCR(nan); }, kNan},
      {"LnCR(1)", [] { return LnCR(1.0); }, 0.0L},
      {"LnCR(+0 bits)", [] { return LnCR(0x1p-1074); }, SlowLn(0x1p-1074)},
      {"ExpCRExtended(default NaN)", [&] { return ExpCRExtended(extended(0xC000000000000000ull, 0xFFFF)); }, kNan},
      {"ExpCRExtended(+NaN)", [&] { return ExpCRExtended(extended(0xC000000000000000ull, 0x7FFF)); }, kNan},
      {"ExpCRExtended(+0)", [] { return ExpCRExtended(0.0L); }, 1.0L},
      {"ExpCRExtended(1)", [] { return ExpCRExtended(1.0L); }, SlowExpExtended(1.0L)},
  };
  for (const Case& c : cases) {
    long double got = 0;
    std::thread fresh([&] { got = c.call(); });
    fresh.join();
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << c.name << " gave " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
}

// Results below the smallest normal number take the fast path, with a
// rounding test of their own, on both paths: the same bits as MPFR, and only
// the rare argument near a midpoint of the denormal grid goes to MPFR. The
// arguments N + 1/2 ulps of the grid for small N (results of a few bits)
// lie as near midpoints as a double argument can.
TEST(ExpCRTest, DenormalResultsTakeTheFastPath) {
  const int n = Count();
  auto exp = [](double x) { return ExpCR(x); };
  auto slow = [](double x) { return SlowExp(x); };
  auto expExtended = [](long double x) { return ExpCRExtended(x); };
  auto slowExtended = [](long double x) { return SlowExpExtended(x); };
  PathGuard guard;
  for (bool fma : Paths()) {
    ASSERT_TRUE(ForceElementaryFma(fma));
    const unsigned long long before = ElementarySlowPathCalls();
    CompareRange<double>("exp denormal results", exp, slow, [](auto& g) { return Uniform(g, -11400, -11355.2); },
                         n, false);
    CompareRange<long double>("exp extended denormal results", expExtended, slowExtended,
                              [](auto& g) {
                                return static_cast<long double>(Uniform(g, -11400, -11355.2)) +
                                       static_cast<long double>(Uniform(g, -1, 1)) * 0x1p-50L;
                              },
                              n, false);
    const unsigned long long slowCalls = ElementarySlowPathCalls() - before;
    EXPECT_LT(slowCalls, static_cast<unsigned long long>(2 * n / 1000 + 2)) << (fma ? "FMA" : "Dekker");
    // Near the midpoints (N + 1/2) 2^-16445: correct, whichever path decides.
    Big y, lnY;
    for (int k = 1; k <= 4000; ++k) {
      mpfr_set_d(y.v, k + 0.5, MPFR_RNDN);
      mpfr_mul_2si(y.v, y.v, -16445, MPFR_RNDN);
      mpfr_log(lnY.v, y.v, MPFR_RNDN);
      const double x = mpfr_get_d(lnY.v, MPFR_RNDN);
      EXPECT_EQ(ExpCR(x), SlowExp(x)) << std::hexfloat << x;
      const long double xe = mpfr_get_ld(lnY.v, MPFR_RNDN);
      EXPECT_EQ(ExpCRExtended(xe), SlowExpExtended(xe)) << std::hexfloat << xe;
    }
  }
}

}  // namespace
