// The correctly rounded elementary functions against MPFR: random arguments
// over the ranges that matter, the hard cases near rounding midpoints, and
// the exact special values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "elementary/arguments.h"
#include "elementary/reference.h"
#include "support/extended_literal.h"

#ifndef ELEMENTARY_CASES
#define ELEMENTARY_CASES 10000000
#endif

namespace elementary_test {
namespace {

// Random arguments per function: the build's figure unless ELEMENTARY_CASES
// is set in the environment.
std::uint64_t CasesPerFunction() {
  if (const char* text = std::getenv("ELEMENTARY_CASES")) return std::strtoull(text, nullptr, 10);
  return ELEMENTARY_CASES;
}

// About this many test cases per function, so that ctest -j spreads them.
constexpr int kShardsPerFunction = 12;
constexpr int kReportedMismatches = 20;

struct Shard {
  Fn Function;
  int FamilyIndex;
  int Index;
  std::uint64_t Count;
};

std::vector<Shard> AllShards() {
  std::vector<Shard> shards;
  const std::uint64_t perFunction = CasesPerFunction();
  for (Fn f : kAllFunctions) {
    const auto families = FamiliesOf(f);
    for (int i = 0; i < static_cast<int>(families.size()); ++i) {
      const auto count = static_cast<std::uint64_t>(std::llround(families[i].Share * perFunction));
      const int n = std::max(1, static_cast<int>(std::lround(families[i].Share * kShardsPerFunction)));
      for (int k = 0; k < n; ++k)
        shards.push_back({f, i, k, count / n + (k == n - 1 ? count % n : 0)});
    }
  }
  return shards;
}

void PrintTo(const Shard& s, std::ostream* out) {
  *out << NameOf(s.Function) << " " << FamiliesOf(s.Function)[s.FamilyIndex].Name << " shard " << s.Index << ", "
       << s.Count << " arguments";
}

class RandomArguments : public ::testing::TestWithParam<Shard> {};

TEST_P(RandomArguments, MatchMpfr) {
  const Shard s = GetParam();
  const Family& family = FamiliesOf(s.Function)[s.FamilyIndex];
  int reported = 0;
  const std::uint64_t mismatches = CompareFamily(
      s.Function, family, SeedFor(s.Function, s.FamilyIndex, s.Index), s.Count,
      [&](const std::string& message) {
        if (reported++ < kReportedMismatches) ADD_FAILURE() << message;
      });
  EXPECT_EQ(mismatches, 0u) << "of " << s.Count << " arguments (" << family.Name << ", shard " << s.Index << ")";
}

INSTANTIATE_TEST_SUITE_P(Elementary, RandomArguments, ::testing::ValuesIn(AllShards()),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                           const Shard& s = info.param;
                           return std::string(NameOf(s.Function)) + "_" +
                                  FamiliesOf(s.Function)[s.FamilyIndex].Name + "_" + std::to_string(s.Index);
                         });

// The reference itself, held against known values: the extended range's
// edges and a few constants written out bit for bit.
TEST(Reference, KnowsTheExtendedRange) {
  EXPECT_TRUE(Same(Reference(Fn::ExpExtended, 11357), ExtendedInfinity()));
  EXPECT_TRUE(Same(Reference(Fn::ExpExtended, -11400), Extended(0.0)));
  // Denormal results: the same values by another route, e^x at 256 bits in
  // the full range, scaled to units of the smallest denormal and rounded to
  // an integer there (ties to even).
  mpfr_t v;
  mpfr_init2(v, 256);
  for (Extended x = -11399.4_x; x < -11355.2_x; x += 0.37_x) {
    MpfrSetExtended(v, x);
    mpfr_exp(v, v, MPFR_RNDN);
    mpfr_mul_2si(v, v, 16445, MPFR_RNDN);
    mpfr_rint(v, v, MPFR_RNDN);
    const Extended units = MpfrGetExtended(v);  // below 2^63: exact
    const Extended expected = Scale(units, -16445);
    EXPECT_EQ(EncodingOf(expected).SignExponent & 0x7FFF, 0);  // a denormal
    EXPECT_NE(expected, 0);
    EXPECT_TRUE(Same(Reference(Fn::ExpExtended, x), expected)) << static_cast<double>(x);
  }
  mpfr_clear(v);
  EXPECT_TRUE(Same(Reference(Fn::Atan, 1), 0xc.90fdaa22168c235p-4_x));
  EXPECT_TRUE(Same(Reference(Fn::Ln, 2), 0xb.17217f7d1cf79acp-4_x));
  EXPECT_TRUE(Same(Reference(Fn::Exp, 1), 0xa.df85458a2bb4a9bp-2_x));
}

// A C library long double in the working precision: itself on the x87,
// rounded from the 128-bit format elsewhere.
Extended Library(long double v) {
#if EXTENDED_IS_X87
  return v;
#else
  mpfr_t m;
  mpfr_init2(m, 113);
  mpfr_set_ld(m, v, MPFR_RNDN);
  const Extended r = MpfrGetExtended(m);
  mpfr_clear(m);
  return r;
#endif
}

// The reference within an ulp of the C library on ordinary arguments: a
// second look at its setup (exponent range, conversions).
TEST(Reference, AgreesWithTheCLibraryToAnUlp) {
  Rng rng{12345};
  for (int i = 0; i < 20000; ++i) {
    const double x = Uniform(rng, -40, 40);
    const Extended pairs[][2] = {{Reference(Fn::Sin, x), Library(sinl(x))}, {Reference(Fn::Cos, x), Library(cosl(x))},
                                 {Reference(Fn::Atan, x), Library(atanl(x))}, {Reference(Fn::Exp, x), Library(expl(x))},
                                 {Reference(Fn::Ln, std::fabs(x)), Library(logl(std::fabs(x)))}};
    for (const auto& p : pairs) {
      const Extended ulp = Scale(Extended(1.0), Ilogb(p[0]) - 63);
      ASSERT_LE(Fabs(p[0] - p[1]), ulp) << x << " " << Describe(p[0]) << " " << Describe(p[1]);
    }
  }
}

struct SpecialCase {
  Fn Function;
  Extended Argument;
  Extended Expected;
};

// Values known exactly, or known to round to a written-out constant; each is
// also held against MPFR.
TEST(SpecialValues, ExactAndEdgeResults) {
  const Extended inf = ExtendedInfinity();
  const Extended halfPi = 0xc.90fdaa22168c235p-3_x;
  const double denormalMin = std::numeric_limits<double>::denorm_min();
  const SpecialCase cases[] = {
      {Fn::Exp, 0.0, Extended(1.0)},
      {Fn::Exp, -0.0, Extended(1.0)},
      {Fn::ExpExtended, Extended(0.0), Extended(1.0)},
      {Fn::ExpExtended, -Extended(0.0), Extended(1.0)},
      {Fn::Ln, 1.0, Extended(0.0)},
      {Fn::Sin, 0.0, Extended(0.0)},
      {Fn::Sin, -0.0, -Extended(0.0)},
      {Fn::Cos, 0.0, Extended(1.0)},
      {Fn::Cos, -0.0, Extended(1.0)},
      {Fn::Atan, 0.0, Extended(0.0)},
      {Fn::Atan, -0.0, -Extended(0.0)},
      {Fn::Atan, DBL_MAX, halfPi},
      {Fn::Atan, -DBL_MAX, -halfPi},
      {Fn::Atan, 0x1p70, halfPi},
      {Fn::Atan, -0x1p70, -halfPi},
      {Fn::Exp, DBL_MAX, inf},
      {Fn::Exp, 11357.0, inf},
      {Fn::Exp, -DBL_MAX, Extended(0.0)},
      {Fn::Exp, -11500.0, Extended(0.0)},
      {Fn::ExpExtended, 0x1p16383_x, inf},
      {Fn::ExpExtended, ExtendedMax(), inf},
      {Fn::ExpExtended, -ExtendedMax(), Extended(0.0)},
      {Fn::ExpExtended, -Extended(11500.0), Extended(0.0)},
      // exp of tiny arguments: 1 or its neighbours, never past them
      {Fn::Exp, denormalMin, Extended(1.0)},
      {Fn::Exp, -denormalMin, Extended(1.0)},
      {Fn::Exp, 0x1p-65, Extended(1.0)},
      {Fn::Exp, 0x1p-64, Extended(1.0) + Extended(0x1p-63)},  // just above the midpoint
      {Fn::Exp, -0x1p-66, Extended(1.0)},
      {Fn::Exp, -0x1p-65, Extended(1.0)},  // just above the midpoint below 1
      {Fn::ExpExtended, ExtendedTrueMin(), Extended(1.0)},
      // tiny and denormal arguments: sin x, atan x round to x
      {Fn::Sin, denormalMin, denormalMin},
      {Fn::Sin, -DBL_MIN, -DBL_MIN},
      {Fn::Atan, denormalMin, denormalMin},
      {Fn::Atan, -0x1p-600, -0x1p-600},
      {Fn::Cos, DBL_MIN, Extended(1.0)},
  };
  for (const SpecialCase& c : cases) {
    const Extended ours = Ours(c.Function, c.Argument);
    EXPECT_TRUE(Same(ours, c.Expected)) << NameOf(c.Function) << "(" << DescribeArgument(c.Function, c.Argument)
                                        << "): " << Describe(ours) << ", expected " << Describe(c.Expected);
    EXPECT_TRUE(Same(Reference(c.Function, c.Argument), c.Expected))
        << "MPFR " << NameOf(c.Function) << "(" << DescribeArgument(c.Function, c.Argument) << ")";
  }
}

// The edges that have no short exact value: held against MPFR only.
TEST(SpecialValues, EdgesAgainstMpfr) {
  const double denormalMin = std::numeric_limits<double>::denorm_min();
  const std::pair<Fn, Extended> cases[] = {
      {Fn::Ln, DBL_MIN},
      {Fn::Ln, denormalMin},
      {Fn::Ln, 0x1.fffffffffffffp-1023},
      {Fn::Ln, DBL_MAX},
      {Fn::Ln, 0x1.fffffffffffffp-1},
      {Fn::Ln, 0x1.0000000000001p0},
      {Fn::Sin, DBL_MAX},
      {Fn::Cos, DBL_MAX},
      {Fn::Sin, -DBL_MAX},
      {Fn::Cos, -DBL_MAX},
      {Fn::Sin, 0x1p1023},
      {Fn::Cos, 0x1p1023},
      {Fn::Exp, kOverflowEdge},
      {Fn::Exp, kZeroEdge},
      {Fn::Exp, kNormalEdge},
      {Fn::Exp, 709.782712893384},
      {Fn::Exp, -745.1332191019411},
      {Fn::ExpExtended, static_cast<Extended>(kZeroEdge)},
      {Fn::ExpExtended, 11356.5234062941439488_x},
      {Fn::ExpExtended, -11399.4985314888605581_x},
      {Fn::ExpExtended, -11355.1371119330243093_x},
      {Fn::ExpExtended, 0x1p-16445_x},
      {Fn::ExpExtended, -0x1p-16445_x},
  };
  for (const auto& [f, a] : cases) {
    const Extended ours = Ours(f, a), reference = Reference(f, a);
    EXPECT_TRUE(Same(ours, reference)) << DescribeMismatch(f, a, ours, reference);
  }
}

// The functions keep their last argument and result: a repeated argument, an
// argument equal in value but not in bits (+0 and -0), and arguments that
// alternate must all give what a fresh call gives, through either entry.
TEST(RepeatedArguments, GiveTheSameBitsAsFreshOnes) {
  Rng rng{777};
  for (Fn f : kAllFunctions) {
    const auto families = FamiliesOf(f);
    for (int i = 0; i < 2000; ++i) {
      const Extended a = families[i % families.size()].Generate(rng);
      const Extended b = families[(i + 1) % families.size()].Generate(rng);
      const Extended sequence[] = {a, a, b, a, b, b, -a, a, Extended(0.0), -Extended(0.0), Extended(0.0)};
      for (Extended x : sequence) {
        if (f == Fn::Ln && !(x > 0)) continue;
        const Extended ours = Ours(f, x), reference = Reference(f, x);
        ASSERT_TRUE(Same(ours, reference)) << DescribeMismatch(f, x, ours, reference);
        // The double entries share the cache of sin and cos: calls of both
        // kinds interleaved.
        if (HasDoubleEntry(f)) {
          const double stored = OursDouble(f, static_cast<double>(x));
          ASSERT_TRUE(SameDouble(stored, static_cast<double>(reference)))
              << DescribeDoubleMismatch(f, x, stored, reference);
        }
      }
    }
  }
}

// tests/elementary/hard_cases.txt: arguments whose exact result lies within
// a tiny fraction of an ulp of a rounding midpoint (tools/elementary/hardcases
// finds them). About half of them take the slow path; the rest test how
// close to a midpoint the fast path may still decide.
struct HardCase {
  Fn Function;
  Extended Argument;
  int Line;
};

std::vector<HardCase> LoadHardCases() {
  std::ifstream in(SOURCE_DIR "/tests/elementary/hard_cases.txt");
  std::map<std::string, Fn> byName;
  for (Fn f : kAllFunctions) byName[NameOf(f)] = f;
  std::vector<HardCase> cases;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, argument;
    fields >> name >> argument;
    const auto it = byName.find(name);
    if (it == byName.end()) {
      ADD_FAILURE() << "hard_cases.txt:" << number << ": unknown function " << name;
      continue;
    }
    cases.push_back({it->second, ParseExtended(argument), number});
  }
  return cases;
}

TEST(HardCases, MatchMpfr) {
  const std::vector<HardCase> cases = LoadHardCases();
  std::map<Fn, int> perFunction;
  int mismatches = 0;
  for (const HardCase& c : cases) {
    ++perFunction[c.Function];
    const Extended ours = Ours(c.Function, c.Argument), reference = Reference(c.Function, c.Argument);
    if (!Same(ours, reference) && mismatches++ < 50)
      ADD_FAILURE() << "hard_cases.txt:" << c.Line << ": " << DescribeMismatch(c.Function, c.Argument, ours, reference);
    if (HasDoubleEntry(c.Function)) {
      const double stored = OursDouble(c.Function, static_cast<double>(c.Argument));
      if (!SameDouble(stored, static_cast<double>(reference)) && mismatches++ < 50)
        ADD_FAILURE() << "hard_cases.txt:" << c.Line << ": "
                      << DescribeDoubleMismatch(c.Function, c.Argument, stored, reference);
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << cases.size() << " hard cases";
  // A missing or truncated data file must not pass as an empty success.
  for (Fn f : kAllFunctions) EXPECT_GT(perFunction[f], 0) << "no hard cases for " << NameOf(f);
}

}  // namespace
}  // namespace elementary_test
