// The fast paths' approximations, before rounding, against MPFR at 128 bits:
// on every kernel branch and path the largest observed error must stay within
// the bound the rounding test is given. A bound set too small passes every
// comparison of rounded results but one in a billion; it fails here.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "elementary/arguments.h"
#include "platform/elementary_core.h"
#include "platform/elementary_hooks.h"

#ifndef ELEMENTARY_CASES
#define ELEMENTARY_CASES 10000000
#endif

namespace elementary_test {
namespace {

// The environment variable overrides the compiled default at run time. Text that is no number
// gives 0: the loop then measures nothing, and the check that worst is above 0 fails instead of
// passing silently.
std::uint64_t Arguments() {
  if (const char* text = std::getenv("ELEMENTARY_CASES")) return std::strtoull(text, nullptr, 10);
  return ELEMENTARY_CASES;
}

// Selects both how arguments are drawn and which kernel entry is called. The enumerator's value
// also enters the random seed, so reordering the list changes the arguments tested.
enum class Branch { ExpDouble, ExpExtendedBits, ExpExtendedWide, ExpDenormal, Ln, LnNearOne };

struct Case {
  const char* Name;
  Branch Kernel;
  bool Fma;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

const Case kCases[] = {
    {"ExpDoubleDekker", Branch::ExpDouble, false},
    {"ExpDoubleFma", Branch::ExpDouble, true},
    {"ExpExtendedBitsDekker", Branch::ExpExtendedBits, false},
    {"ExpExtendedBitsFma", Branch::ExpExtendedBits, true},
    {"ExpExtendedWideDekker", Branch::ExpExtendedWide, false},
    {"ExpExtendedWideFma", Branch::ExpExtendedWide, true},
    {"ExpDenormalDekker", Branch::ExpDenormal, false},
    {"ExpDenormalFma", Branch::ExpDenormal, true},
    {"Ln", Branch::Ln, false},
    {"LnNearOne", Branch::LnNearOne, false},
};

// Registers reused for every argument of a case. The caller must have put the exact result in y
// before calling Error, which overwrites only v.
struct Reference {
  mpfr_t x, y, v;
  Reference() {
    mpfr_inits2(128, x, y, v, static_cast<mpfr_ptr>(nullptr));
  }
  ~Reference() { mpfr_clears(x, y, v, static_cast<mpfr_ptr>(nullptr)); }
  // |Value - exact| as a double, exact = y.
  double Error(const DoubleDouble& value) {
    mpfr_set_d(v, value.Hi, MPFR_RNDN);
    mpfr_add_d(v, v, value.Lo, MPFR_RNDN);  // exact: 106 bits
    mpfr_sub(v, v, y, MPFR_RNDN);
    return std::fabs(mpfr_get_d(v, MPFR_RNDN));
  }
};

// An extended number from a double and 11 more bits below it.
::Extended RandomExtended(Rng& rng, double lo, double hi) {
  // For d in [2^12, 2^13) the added part is a multiple of 2^-51, at most 1023 * 2^-51. That is
  // just under half of d's ulp 2^-40, so the sum fits 64 bits.
  const double d = lo + (hi - lo) * rng.Unit();
  const ::Extended below = ::Extended(static_cast<double>(rng.Between(-1023, 1023))) *
                           ::Extended(std::ldexp(1.0, std::ilogb(d) - 63));
  return ::Extended(d) + below;
}

class ErrorBound : public ::testing::TestWithParam<Case> {};

// Each round draws an argument for the case's branch, runs the approximation and divides its
// distance from MPFR by the bound returned with it. The largest quotient must be above 0 and at
// most 1.
TEST_P(ErrorBound, LargestObservedErrorIsWithinTheBound) {
  const Case& c = GetParam();
  // A fixed seed, different for each case, so a failure repeats with the same arguments.
  Rng rng{0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(c.Kernel) * 7919 + (c.Fma ? 1 : 0)};
  Reference ref;
  const std::uint64_t n = Arguments();
  double worst = 0;  // largest error / bound
  double worstRelative = 0;
  double bound = 0;
  double worstArgument = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    ElementaryApproximation a;
    double argument;
    if (c.Kernel == Branch::Ln || c.Kernel == Branch::LnNearOne) {
      if (c.Kernel == Branch::Ln) {
        // Every binade, denormals included, and every table interval.
        argument = std::ldexp(1.0 + rng.Unit(), static_cast<int>(rng.Between(-1074, 1023)));
      } else {
        // 1 + z, |z| < 2^-15, down to a few ulps: the branch where the bound
        // is 2^-100 relative.
        argument = 1.0 + std::ldexp(rng.Coin() ? 1.0 : -1.0, -15 - static_cast<int>(rng.Between(0, 37))) * rng.Unit();
      }
      // ln 1 is 0 and would leave no relative error to divide by. It does occur: 1 + 0.3 * 2^-52
      // rounds to 1.
      if (argument == 1.0 || !(argument > 0)) continue;
      a = LnApproximationForTest(argument);
      mpfr_set_d(ref.x, argument, MPFR_RNDN);
      mpfr_log(ref.y, ref.x, MPFR_RNDN);
      const double error = ref.Error(a.Value);
      const double relative = error / std::fabs(a.Value.Hi);
      if (relative > worstRelative) worstRelative = relative;
      // The logarithm's bound is absolute, so the plain error is divided by it; the exponential
      // below divides the relative error. The bound changes with the argument, so the one at the
      // worst ratio is kept for the report.
      if (error / a.Bound > worst) {
        worst = error / a.Bound;
        bound = a.Bound;
        worstArgument = argument;
      }
      continue;
    }
    // xl stays 0 on the branches that take a double; only the split of an extended argument sets
    // it.
    double xh, xl = 0;
    switch (c.Kernel) {
      case Branch::ExpDouble:
        // Half the draws span the whole range; the other half have either sign and magnitudes from
        // below 1 down to about 2^-64, which a uniform draw would hardly reach.
        xh = rng.Coin() ? -11400 + (11357.0 + 11400) * rng.Unit()
                        : std::ldexp(rng.Coin() ? 1.0 + rng.Unit() : -1.0 - rng.Unit(), -static_cast<int>(rng.Between(1, 64)));
        break;
      case Branch::ExpExtendedBits: {
        const ::Extended x = RandomExtended(rng, -8191.0, 8191.0) *
                             ::Extended(rng.Coin() ? 1.0 : std::ldexp(1.0, -static_cast<int>(rng.Between(1, 60))));
        // The split's return value tells the two extended branches apart: true is kept here, false
        // in the wide case. A skipped argument still counts towards n.
        if (!ExpExtendedSplitForTest(x, xh, xl)) continue;
        break;
      }
      case Branch::ExpExtendedWide: {
        const ::Extended x = rng.Coin() ? RandomExtended(rng, 8192.0, 11356.0) : RandomExtended(rng, -11400.0, -8192.0);
        if (ExpExtendedSplitForTest(x, xh, xl)) continue;
        break;
      }
      default:  // results below the smallest normal
        // exp(-11355.1) is about 2^-16382 and exp(-11400) about 2^-16447, so the draws run from
        // the smallest normal to below the smallest denormal 2^-16445.
        xh = -11400 + (11400 - 11355.1) * rng.Unit();
        break;
    }
    argument = xh;
    a = ExpApproximationForTest(xh, xl, c.Fma);
    mpfr_set_d(ref.x, xh, MPFR_RNDN);
    mpfr_add_d(ref.x, ref.x, xl, MPFR_RNDN);  // exact
    mpfr_exp(ref.y, ref.x, MPFR_RNDN);
    // The approximation leaves out the factor 2^Exponent, so the reference is scaled to match.
    // This changes only MPFR's exponent, and it keeps the difference within double range even for
    // results near 2^16383.
    mpfr_mul_2si(ref.y, ref.y, -a.Exponent, MPFR_RNDN);
    const double relative = ref.Error(a.Value) / std::fabs(a.Value.Hi);
    if (relative > worstRelative) {
      worstRelative = relative;
      worstArgument = argument;
    }
    bound = a.Bound;
    if (relative / a.Bound > worst) worst = relative / a.Bound;
  }
  std::printf("%s: %llu arguments, largest relative error 2^%.2f, largest error/bound 2^%.2f%s (bound %a)\n",
              c.Name, static_cast<unsigned long long>(n), std::log2(worstRelative), std::log2(worst),
              c.Kernel == Branch::Ln || c.Kernel == Branch::LnNearOne ? " (bound for each argument)" : "",
              bound);
  EXPECT_GT(worst, 0) << "no error measured";
  EXPECT_LE(worst, 1.0) << "argument " << std::hexfloat << worstArgument;
}

INSTANTIATE_TEST_SUITE_P(Kernels, ErrorBound, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace elementary_test
