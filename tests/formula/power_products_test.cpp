// The power's product path against the ln/exp chain it stands in for (the
// reference in tests/support): bases whose exact square or cube lies on,
// next to and far from a rounding midpoint of the double, at both ends of
// the double range, and random ones.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "formula/evaluate.h"
#include "support/reference_evaluator.h"
#include "support/stopper.h"
#include "platform/precision.h"

namespace {

// m 2^(e - 39) for a 40-bit m: a Real48 value.
Extended Base(std::uint64_t m, int e) { return Scale(static_cast<Extended>(m), e - 39); }

struct Tally {
  int answered = 0, declined = 0;
};

// Whenever the product path answers, it has the chain's bits.
void ExpectAgrees(Extended a, int n, Tally& tally) {
  double product;
  if (!PowerByProducts(a, n, product)) {
    ++tally.declined;
    return;
  }
  ++tally.answered;
  const double chain = reference::PowerOfWidened(a, n);
  ASSERT_EQ(std::bit_cast<std::uint64_t>(product), std::bit_cast<std::uint64_t>(chain))
      << std::hexfloat << static_cast<double>(a) << " ^ " << n;
}

TEST(PowerByProducts, RandomBasesOverTheWholeRange) {
  RunCapture run;
  std::mt19937_64 rng(1226);
  Tally tally;
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t m = (std::uint64_t{1} << 39) | (rng() & ((std::uint64_t{1} << 39) - 1));
    const int n = 1 + static_cast<int>(rng() % 3);
    // Exponents from 2^-128 up, and more of them where the results stay in
    // the normal range.
    const int e = i % 4 == 0 ? -128 + static_cast<int>(rng() % 255) : -20 + static_cast<int>(rng() % 40);
    ExpectAgrees(Base(m, e), n, tally);
  }
  // The product path is the common case, not a rarity.
  EXPECT_GT(tally.answered, 260000);
}

TEST(PowerByProducts, SquaresOnAndNearMidpoints) {
  RunCapture run;
  std::mt19937_64 rng(20261226);
  Tally tally;
  for (int i = 0; i < 20000; ++i) {
    // s odd in [2^26.5, 2^27): (s 2^13)^2 = s^2 2^26 has 80 bits, and its
    // last 27 bits are exactly the half: a midpoint of two doubles.
    std::uint64_t s = (std::uint64_t{95} << 20) + (rng() % (std::uint64_t{33} << 20));
    s |= 1;
    const std::uint64_t m = s << 13;
    const int e = -30 + static_cast<int>(rng() % 60);
    double product;
    EXPECT_FALSE(PowerByProducts(Base(m, e), 2, product)) << m;
    // Its neighbours lie 2m units of the last place away: near the midpoint
    // in the window of the bound or just outside it, depending on e.
    for (int d = -3; d <= 3; ++d) ExpectAgrees(Base(m + d, e), 2, tally);
  }
  EXPECT_GT(tally.answered, 0);
  EXPECT_GT(tally.declined, 0);
}

TEST(PowerByProducts, ClosestToAMidpointAmongManyBases) {
  RunCapture run;
  std::mt19937_64 rng(744);
  Tally tally;
  for (int n = 2; n <= 3; ++n) {
    for (int i = 0; i < 200000; ++i) {
      const std::uint64_t m = (std::uint64_t{1} << 39) | (rng() & ((std::uint64_t{1} << 39) - 1));
      // Keep the bases whose power lies within 1/32 of the double's last
      // place from a midpoint: on both sides of the bound's window.
      unsigned __int128 P = m;
      for (int k = 1; k < n; ++k) P *= m;
      const std::uint64_t high = static_cast<std::uint64_t>(P >> 64);
      const int nbits = high ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<std::uint64_t>(P));
      const int drop = nbits - 53;
      const unsigned __int128 one = 1;
      const unsigned __int128 rem = P & ((one << drop) - 1);
      const unsigned __int128 half = one << (drop - 1);
      const unsigned __int128 distance = rem > half ? rem - half : half - rem;
      if ((distance >> (drop - 5)) != 0) continue;
      for (int e : {-128, -60, -1, 0, 1, 5, 60, 126}) ExpectAgrees(Base(m, e), n, tally);
    }
  }
  EXPECT_GT(tally.answered, 100);
  EXPECT_GT(tally.declined, 100);
}

TEST(PowerByProducts, EndsOfTheDoubleRange) {
  RunCapture run;
  std::mt19937_64 rng(205);
  Tally tally;
  // Squares and cubes around 2^1023 and 2^-1022 would need bases beyond a
  // Real48; around 2^-1022 they are not, for the cube: 2^-341 is below
  // 2^-128 too. So the ends reached are those a Real48 reaches: the largest
  // and smallest bases.
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t m = (std::uint64_t{1} << 39) | (rng() & ((std::uint64_t{1} << 39) - 1));
    for (int e : {-128, -127, 125, 126})
      for (int n = 1; n <= 3; ++n) ExpectAgrees(Base(m, e), n, tally);
  }
  for (int n = 1; n <= 3; ++n) {
    ExpectAgrees(Base(std::uint64_t{1} << 39, -128), n, tally);
    ExpectAgrees(Base((std::uint64_t{1} << 40) - 1, 126), n, tally);
  }
  EXPECT_GT(tally.answered, 0);
}

// Bases next to a power of two: squares and cubes just above one (where
// the spacing below halves) and just below one (where rounding up carries
// into the next binade).
TEST(PowerByProducts, NextToAPowerOfTwo) {
  RunCapture run;
  Tally tally;
  for (std::uint64_t d = 0; d < 3000; ++d)
    for (int e : {-100, -1, 0, 7, 100})
      for (int n = 2; n <= 3; ++n) {
        ExpectAgrees(Base((std::uint64_t{1} << 39) + d, e), n, tally);
        ExpectAgrees(Base((std::uint64_t{1} << 40) - 1 - d, e), n, tally);
      }
  EXPECT_GT(tally.answered, 50000);
}

// A value that is not a Real48 (more than 40 significant bits) is left to
// the chain.
TEST(PowerByProducts, DeclinesWhatIsNotAReal48) {
  double product;
  EXPECT_FALSE(PowerByProducts(Extended(1.0) + Extended(0x1p-45), 2, product));
  EXPECT_TRUE(PowerByProducts(Extended(1.5), 2, product));
  EXPECT_EQ(product, 2.25);
  EXPECT_TRUE(PowerByProducts(3, 3, product));
  EXPECT_EQ(product, 27);
}

}  // namespace
