#include "platform/elementary_core.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

// The exact value of a double-double and exact arithmetic on it, in MPFR at a
// precision large enough for every sum of two doubles.
struct Exact {
  mpfr_t value;
  Exact() { mpfr_init2(value, 2200); }
  explicit Exact(DoubleDouble v) : Exact() {
    mpfr_set_d(value, v.Hi, MPFR_RNDN);
    mpfr_add_d(value, value, v.Lo, MPFR_RNDN);
  }
  ~Exact() { mpfr_clear(value); }
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;
};

// v's exact value rounded once to the extended format.
long double Rounded(const Exact& v) { return mpfr_get_ld(v.value, MPFR_RNDN); }

// The exact value of a long double.
void SetLd(Exact& e, long double x) { mpfr_set_ld(e.value, x, MPFR_RNDN); }

TEST(DoubleDoubleTest, ErrorFreeTransformationsAreExact) {
  const bool fma = __builtin_cpu_supports("fma");
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int i = 0; i < 20000; ++i) {
    double a = std::ldexp(unit(rng), exponent(rng));
    double b = std::ldexp(unit(rng), exponent(rng));
    Exact sum, product;
    mpfr_set_d(sum.value, a, MPFR_RNDN);
    mpfr_add_d(sum.value, sum.value, b, MPFR_RNDN);
    mpfr_set_d(product.value, a, MPFR_RNDN);
    mpfr_mul_d(product.value, product.value, b, MPFR_RNDN);

    DoubleDouble s = TwoSum(a, b);
    EXPECT_EQ(s.Hi, a + b);
    Exact sumGot(s);
    ASSERT_EQ(mpfr_cmp(sumGot.value, sum.value), 0) << a << " + " << b;

    DoubleDouble f = std::fabs(a) >= std::fabs(b) ? FastTwoSum(a, b) : FastTwoSum(b, a);
    Exact fastGot(f);
    ASSERT_EQ(mpfr_cmp(fastGot.value, sum.value), 0) << a << " + " << b;

    DoubleDouble p = TwoProduct(a, b);
    EXPECT_EQ(p.Hi, a * b);
    Exact productGot(p);
    ASSERT_EQ(mpfr_cmp(productGot.value, product.value), 0) << a << " * " << b;
    if (fma) {
      // The FMA product is the same exact pair.
      const DoubleDouble q = TwoProductFma(a, b);
      ASSERT_EQ(q.Hi, p.Hi) << a << " * " << b;
      ASSERT_EQ(q.Lo, p.Lo) << a << " * " << b;
    }
  }
}

// The double-double operations against their published relative error bounds.
TEST(DoubleDoubleTest, OperationsStayWithinTheirBounds) {
  std::mt19937_64 rng(777);
  std::uniform_real_distribution<double> unit(0.5, 1.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::bernoulli_distribution negative(0.5);
  auto randomDouble = [&] {
    double v = std::ldexp(unit(rng), exponent(rng));
    return negative(rng) ? -v : v;
  };
  auto randomDD = [&] {
    double hi = randomDouble();
    return FastTwoSum(hi, hi * unit(rng) * 0x1p-53 * (negative(rng) ? -1 : 1));
  };
  const double u2 = 0x1p-106;
  auto relativeError = [](DoubleDouble got, const Exact& exact) {
    Exact diff(got);
    mpfr_sub(diff.value, diff.value, exact.value, MPFR_RNDN);
    mpfr_div(diff.value, diff.value, exact.value, MPFR_RNDN);
    return std::fabs(mpfr_get_d(diff.value, MPFR_RNDN));
  };
  for (int i = 0; i < 20000; ++i) {
    DoubleDouble a = randomDD(), b = randomDD();
    double c = randomDouble();
    Exact ea(a), eb(b), exact;
    mpfr_add(exact.value, ea.value, eb.value, MPFR_RNDN);
    if (!mpfr_zero_p(exact.value)) {
      EXPECT_LE(relativeError(AddDD(a, b), exact), 3.0000001 * u2);
    }
    mpfr_add_d(exact.value, ea.value, c, MPFR_RNDN);
    if (!mpfr_zero_p(exact.value)) {
      EXPECT_LE(relativeError(AddDD(a, c), exact), 2 * u2);
    }
    mpfr_mul(exact.value, ea.value, eb.value, MPFR_RNDN);
    EXPECT_LE(relativeError(MulDD(a, b), exact), 7 * u2);
    mpfr_mul_d(exact.value, ea.value, c, MPFR_RNDN);
    EXPECT_LE(relativeError(MulDD(a, c), exact), 1.5 * u2 + 4 * u2 * 0x1p-53);
  }
}

TEST(RoundCheckedTest, PrecisionControlIsSixtyFourBits) {
  volatile long double one = 1.0L;
  EXPECT_NE(one + 0x1p-63L, one);
  EXPECT_EQ(one + 0x1p-64L, one);  // a tie, to even
}

struct Case {
  double hi;
  double lo;
  double relErr;
  bool accepted;
  long double expected;  // when accepted
};

TEST(RoundCheckedTest, DecidesAtMidpointsAndBinadeBoundaries) {
  const long double up = 1.0L + 0x1p-63L;   // successor of 1
  const long double down = 1.0L - 0x1p-64L;  // predecessor of 1
  const Case cases[] = {
      // Exactly representable values.
      {1.0, 0.0, 0x1p-80, true, 1.0L},
      {1.0, 0x1p-63, 0x1p-80, true, up},
      {-3.0, -0x1p-62, 0x1p-80, true, -3.0L - 0x1p-62L},
      // The midpoint between 1 and its successor, and values just off it.
      {1.0, 0x1p-64, 0x1p-120, false, 0},
      {1.0, 0x1p-64 + 0x1p-100, 0x1p-120, true, up},
      {1.0, 0x1p-64 - 0x1p-100, 0x1p-120, true, 1.0L},
      {1.0, 0x1p-64 + 0x1p-100, 0x1p-99, false, 0},  // the interval straddles the midpoint
      {1.0, 0x1p-64 - 0x1p-100, 0x1p-99, false, 0},
      {-1.0, -0x1p-64 - 0x1p-100, 0x1p-120, true, -up},
      {-1.0, -0x1p-64, 0x1p-120, false, 0},
      // Below 1 the ulp is halved: the midpoint under 1 is 1 - 2^-65.
      {1.0, -0x1p-65, 0x1p-120, false, 0},
      {1.0, -0x1p-65 - 0x1p-100, 0x1p-120, true, down},
      {1.0, -0x1p-65 + 0x1p-100, 0x1p-120, true, 1.0L},
      {1.0, -0x1p-66, 0x1p-80, true, 1.0L},
      {0.5, 0x1p-66, 0x1p-80, true, 0.5L},  // 1/2 + 2^-66 lies below the midpoint 1/2 + 2^-65
      {-1.0, 0x1p-65, 0x1p-120, false, 0},
      {-1.0, 0x1p-65 + 0x1p-100, 0x1p-120, true, -down},
      // Approaching a power of two from below, and from above.
      {1.0 - 0x1p-53, 0x1p-53 - 0x1p-66, 0x1p-80, true, 1.0L},
      {2.0, -0x1p-64, 0x1p-120, false, 0},  // the midpoint below 2
      {2.0, -0x1p-64 - 0x1p-90, 0x1p-120, true, 2.0L - 0x1p-63L},
      {2.0, 0x1p-63 - 0x1p-90, 0x1p-120, true, 2.0L},
      // A non-normalized pair whose parts have opposite signs.
      {1.0 + 0x1p-52, -0x1p-52 + 0x1p-64 + 0x1p-80, 0x1p-100, true, up},
      // Zero, a bound wider than an ulp, infinity.
      {0.0, 0.0, 0x1p-80, false, 0},
      {0x1p-60, -0x1p-60, 0x1p-80, false, 0},
      {1.0, 0x1p-70, 0x1p-62, false, 0},
      {HUGE_VAL, 0.0, 0x1p-80, false, 0},
      // The ends of the double range.
      {0x1p-1022, 0x1p-1070, 0x1p-80, true, 0x1p-1022L + 0x1p-1070L},
      {0x1p-1074, 0.0, 0x1p-80, false, 0},  // a denormal high part
      {1.0, 0.75, 0x1p-80, false, 0},        // far from normalized
      {DBL_MAX, DBL_MAX * 0x1p-54, 0x1p-80, true, static_cast<long double>(DBL_MAX) * (1 + 0x1p-54L)},
  };
  for (const Case& c : cases) {
    long double out = -12345.0L;
    bool accepted = RoundChecked({c.hi, c.lo}, c.relErr, out);
    EXPECT_EQ(accepted, c.accepted) << c.hi << " + " << c.lo << " within " << c.relErr;
    if (accepted && c.accepted) {
      EXPECT_EQ(out, c.expected) << c.hi << " + " << c.lo;
    }
    if (!accepted) {
      EXPECT_EQ(out, -12345.0L) << "out must be untouched on refusal";
    }
    // The absolute form with the radius the relative one implies (|V| < 2^1024).
    const double radius = (std::fabs(c.hi) + std::fabs(c.lo)) * c.relErr;
    if (std::isfinite(radius)) {
      out = -12345.0L;
      accepted = RoundCheckedAbsolute({c.hi, c.lo}, radius, out);
      EXPECT_EQ(accepted, c.accepted) << c.hi << " + " << c.lo << " within " << radius << " (absolute)";
      if (accepted && c.accepted) {
        EXPECT_EQ(out, c.expected) << c.hi << " + " << c.lo << " (absolute)";
      }
    }
  }
}

// Random pairs placed close to midpoints and binade boundaries: every accepted
// result must be the rounding of both ends of the error interval (checked in
// exact arithmetic), and a refusal must be justified: the error interval,
// doubled, reaches the nearest end of the rounding interval.
TEST(RoundCheckedTest, AcceptedResultsRoundBothEndsOfTheInterval) {
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<int> binade(-1000, 1000);
  std::uniform_int_distribution<int> offsetExponent(-140, -60);
  std::uniform_int_distribution<int> relExponent(-110, -60);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::bernoulli_distribution coin(0.5);
  int accepted = 0, refused = 0;
  for (int i = 0; i < 200000; ++i) {
    // A 64-bit significand, sometimes a power of two, moved by a small offset
    // near a midpoint (half an ulp away) or near the value itself.
    std::uint64_t significand = bits(rng) | (std::uint64_t{1} << 63);
    if (i % 8 == 0) significand = std::uint64_t{1} << 63;
    const int k = binade(rng);
    long double base = std::ldexp(static_cast<long double>(significand), k - 63);
    long double halfUlp = std::ldexp(1.0L, k - 64);
    long double target = base;
    if (coin(rng)) target += coin(rng) ? halfUlp : -halfUlp / (significand == (std::uint64_t{1} << 63) ? 2 : 1);
    const double hi = static_cast<double>(target);
    double lo = static_cast<double>(target - hi);
    lo += std::ldexp(coin(rng) ? 1.0 : -1.0, k + offsetExponent(rng));
    const double relErr = std::ldexp(1.0, relExponent(rng));
    const DoubleDouble v = FastTwoSum(hi, lo);

    // Alternately the relative test and the absolute one with the same radius
    // (rounded up to a double).
    const bool absolute = i % 2 == 1;
    Exact value(v), radius, lowEnd, highEnd;
    mpfr_abs(radius.value, value.value, MPFR_RNDN);
    mpfr_mul_d(radius.value, radius.value, relErr, MPFR_RNDN);
    const double absErr = mpfr_get_d(radius.value, MPFR_RNDU);
    if (absolute) mpfr_set_d(radius.value, absErr, MPFR_RNDN);
    long double out;
    const bool ok = absolute ? RoundCheckedAbsolute(v, absErr, out) : RoundChecked(v, relErr, out);
    mpfr_sub(lowEnd.value, value.value, radius.value, MPFR_RNDN);
    mpfr_add(highEnd.value, value.value, radius.value, MPFR_RNDN);
    if (ok) {
      ++accepted;
      ASSERT_EQ(Rounded(lowEnd), out) << hi << " + " << lo << " within " << relErr;
      ASSERT_EQ(Rounded(highEnd), out) << hi << " + " << lo << " within " << relErr;
    } else {
      ++refused;
      // Distance from V to the nearest end of r's rounding interval, exactly
      // (taking the smaller half-ulp at a power of two, as the test does).
      const long double r = Rounded(value);
      const long double magnitude = std::fabs(r);
      long double below = magnitude - std::nextafter(magnitude, 0.0L);
      long double above = std::nextafter(magnitude, HUGE_VALL) - magnitude;
      Exact diff, room;
      SetLd(diff, r);
      mpfr_sub(diff.value, value.value, diff.value, MPFR_RNDN);
      mpfr_abs(diff.value, diff.value, MPFR_RNDN);
      SetLd(room, std::min(below, above) / 2);
      mpfr_sub(room.value, room.value, diff.value, MPFR_RNDN);
      // Refusing is fine only when the interval nearly reaches that end.
      if (magnitude == std::ldexp(1.0L, std::ilogb(magnitude))) continue;  // checked by the table
      mpfr_mul_2ui(radius.value, radius.value, 1, MPFR_RNDN);
      ASSERT_LE(mpfr_cmp(room.value, radius.value), 0)
          << "needlessly refused " << hi << " + " << lo << " within " << relErr;
    }
  }
  // Both outcomes are well represented.
  EXPECT_GT(accepted, 20000);
  EXPECT_GT(refused, 20000);
}

}  // namespace
