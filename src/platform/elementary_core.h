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

#include <cmath>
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
// V = v.Hi + v.Lo. If every real number in that interval rounds (nearest, ties
// to even, 64-bit significand) to the same extended number, stores it in `out`
// and returns true; otherwise returns false (the caller then takes its slow
// path). Also false when V == 0, when |v.Lo| > |v.Hi|/2 (far from normalized)
// and when v.Hi is not a normal double.
//
// Why it is sound: r = RN64(Hi + Lo) is one x87 addition (precision control is
// 64 bits); Fast2Sum done in extended gives the exact remainder e = V - r. Let
// |r| lie in the binade [p, 2p), p = 2^k. Every number strictly within
// h = 2^(k-64) (half an ulp) of r rounds to r; when |r| = p the room towards
// zero is only h/2 (the ulp below a power of two is half the ulp above), and
// both sides are checked. It accepts when RN(|e| + B) < h with B >= RelErr*|V|
// computed with a safety factor; rounding is monotone and h is a power of two,
// so then |e| + RelErr*|V| < h. p comes from the exponent of Hi, corrected by
// one binade when r crossed a power of two (|Lo| <= |Hi|/2 keeps |r| within
// [p/2, 4p)). V is a sum of two doubles, so r, e and h are exact normal
// extended numbers, far from both ends of the range.
inline bool RoundChecked(DoubleDouble v, double RelErr, long double& out) {
  std::uint64_t hiBits;
  std::memcpy(&hiBits, &v.Hi, sizeof hiBits);
  const std::uint64_t exponentBits = hiBits & 0x7FF0000000000000ull;
  if (exponentBits == 0 || exponentBits == 0x7FF0000000000000ull) return false;
  if (!(std::fabs(v.Lo) <= 0.5 * std::fabs(v.Hi))) return false;
  double binadeBottom;
  std::memcpy(&binadeBottom, &exponentBits, sizeof binadeBottom);
  const long double a = v.Hi;
  const long double b = v.Lo;
  const long double r = a + b;
  const long double e = b - (r - a);  // Fast2Sum, exact: |b| <= |a|/2
  const long double magnitude = r < 0 ? -r : r;
  long double p = binadeBottom;
  if (magnitude < p) {
    p *= 0.5L;
  } else if (magnitude >= 2 * p) {
    p *= 2;
  }
  // r == 0 lands here with p > magnitude: refused below, as h would be.
  if (!(magnitude >= p)) return false;
  // |V| <= |r| (1 + 2^-64); two roundings of at most 2^-64 each: the factor
  // (1 + 2^-20) covers them many times over.
  const long double bound = magnitude * (static_cast<long double>(RelErr) * (1.0L + 0x1p-20L));
  if (magnitude == p) {
    // A power of two: the room is 2^(k-64) away from zero, 2^(k-65) towards it.
    const long double outward = r < 0 ? -e : e;
    if (!(outward + bound < p * 0x1p-64L && bound - outward < p * 0x1p-65L)) return false;
  } else {
    const long double remainder = e < 0 ? -e : e;
    if (!(remainder + bound < p * 0x1p-64L)) return false;
  }
  out = r;
  return true;
}
