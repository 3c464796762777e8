// Building blocks of the correctly rounded elementary functions: error-free
// transformations and double-double arithmetic in plain binary64 (no fused
// multiply-add, so the results do not depend on the processor), and the test
// that decides whether an approximation with a known error bound already
// determines the correctly rounded extended result.
//
// Notation: u = 2^-53 is the unit roundoff of binary64 (round to nearest). All
// bounds assume no overflow and no underflow in any intermediate step (operands
// well inside [2^-960, 2^960] in magnitude are always safe). A double-double
// value is Hi + Lo; it is normalized when Hi = RN(Hi + Lo), i.e. |Lo| <= ulp(Hi)/2.
// The bounds of the double-double operations are those proven by Joldes,
// Muller and Popescu, "Tight and rigorous error bounds for basic building blocks
// of double-word arithmetic", ACM TOMS 44(2), 2017 (algorithm names in
// brackets); they need normalized operands and yield normalized results.
#pragma once

#include <cstdint>
#include <cstring>

struct DoubleDouble {
  double Hi;
  double Lo;
};

// Hi + Lo = a + b exactly, Hi = RN(a + b), provided a == 0 or the exponent of a
// is at least that of b (|a| >= |b| is enough). 3 operations.
inline DoubleDouble FastTwoSum(double a, double b) {
  double s = a + b;
  double z = s - a;
  return {s, b - z};
}

// Hi + Lo = a + b exactly, Hi = RN(a + b), for any a, b (Knuth). 6 operations.
inline DoubleDouble TwoSum(double a, double b) {
  double s = a + b;
  double bb = s - a;
  double aa = s - bb;
  return {s, (a - aa) + (b - bb)};
}

// Veltkamp splitting: a = Hi + Lo exactly, each with at most 26 significant
// bits (so products of two halves are exact). Needs |a| < 2^995.
inline DoubleDouble Split(double a) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  double c = kSplitter * a;
  double hi = c - (c - a);
  return {hi, a - hi};
}

// Dekker's product with already split factors: Hi + Lo = a * b exactly,
// Hi = RN(a * b), when a = as.Hi + as.Lo and b = bs.Hi + bs.Lo come from Split
// and the error term is not below the underflow threshold
// (|a * b| >= 2^-968 suffices). Lets a caller split a factor once for many products.
inline DoubleDouble TwoProductSplit(double a, DoubleDouble as, double b, DoubleDouble bs) {
  double p = a * b;
  double e = ((as.Hi * bs.Hi - p) + as.Hi * bs.Lo + as.Lo * bs.Hi) + as.Lo * bs.Lo;
  return {p, e};
}

// Hi + Lo = a * b exactly, Hi = RN(a * b) (Dekker, no FMA); conditions as above.
inline DoubleDouble TwoProduct(double a, double b) {
  return TwoProductSplit(a, Split(a), b, Split(b));
}

// a + b, a double-double and a double [DWPlusFP]: relative error <= 2u^2.
inline DoubleDouble AddDD(DoubleDouble a, double b) {
  DoubleDouble s = TwoSum(a.Hi, b);
  return FastTwoSum(s.Hi, a.Lo + s.Lo);
}

// a + b, two double-doubles [AccurateDWPlusDW]: relative error
// <= 3u^2 / (1 - 4u) < 3.0000001u^2, also when the signs differ.
inline DoubleDouble AddDD(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.Hi, b.Hi);
  DoubleDouble t = TwoSum(a.Lo, b.Lo);
  DoubleDouble v = FastTwoSum(s.Hi, s.Lo + t.Hi);
  return FastTwoSum(v.Hi, t.Lo + v.Lo);
}

// a * b, a double-double and a double [DWTimesFP1]: relative error
// <= 1.5u^2 + 4u^3.
inline DoubleDouble MulDD(DoubleDouble a, double b) {
  DoubleDouble c = TwoProduct(a.Hi, b);
  DoubleDouble t = FastTwoSum(c.Hi, a.Lo * b);
  return FastTwoSum(t.Hi, t.Lo + c.Lo);
}

// a * b, two double-doubles [DWTimesDW1]: relative error <= 7u^2.
inline DoubleDouble MulDD(DoubleDouble a, DoubleDouble b) {
  DoubleDouble c = TwoProduct(a.Hi, b.Hi);
  double cross = a.Hi * b.Lo + a.Lo * b.Hi;
  return FastTwoSum(c.Hi, c.Lo + cross);
}

// Exact scaling of a double-double by a power of two (no overflow/underflow).
inline DoubleDouble ScaleDD(DoubleDouble a, double powerOfTwo) {
  return {a.Hi * powerOfTwo, a.Lo * powerOfTwo};
}

// The rounding test. v approximates an exact value y with |y - V| <= RelErr*|V|,
// V = v.Hi + v.Lo (any double-double, normalized or not). If every real number
// in that interval rounds (nearest, ties to even, 64-bit significand) to the
// same extended number, stores it in `out` and returns true; otherwise returns
// false and the caller must use its slow path. Also false when V == 0.
//
// Why it is sound: r = RN64(Hi + Lo) is one x87 addition (precision control is
// 64 bits); TwoSum done in extended gives the exact remainder e = V - r. Let
// r lie in the binade [2^k, 2^(k+1)). Every number strictly within
// h = 2^(k-65) of r rounds to r, also when |r| = 2^k (the ulp below a power of
// two is half the ulp above), and |r| * 2^-65 <= h. The test accepts when
// RN(|e| + B) < |r| * 2^-65 with B >= RelErr*|V| computed with a safety factor;
// rounding is monotone and |r| * 2^-65 is exact, so then |e| + RelErr*|V| < h.
// V is a sum of two doubles, so r is a normal extended number far from both
// ends of the range and every quantity above is exact or normal. (The test is
// up to twice stricter than needed near the top of a binade: simple and safe.)
inline bool RoundChecked(DoubleDouble v, double RelErr, long double& out) {
  const long double a = v.Hi;
  const long double b = v.Lo;
  const long double r = a + b;
  if (r == 0.0L) return false;
  const long double bb = r - a;
  const long double e = (a - (r - bb)) + (b - bb);
  const long double magnitude = r < 0 ? -r : r;
  // |V| <= |r| (1 + 2^-64); two roundings of at most 2^-64 each: the factor
  // (1 + 2^-20) covers them many times over.
  const long double bound = magnitude * (static_cast<long double>(RelErr) * (1.0L + 0x1p-20L));
  const long double remainder = e < 0 ? -e : e;
  if (!(remainder + bound < magnitude * 0x1p-65L)) return false;
  out = r;
  return true;
}
