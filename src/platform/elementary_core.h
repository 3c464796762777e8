// Building blocks of the correctly rounded elementary functions: error-free
// transformations and double-double arithmetic in plain binary64, and the test
// that decides whether an approximation with a known error bound already
// determines the correctly rounded extended result. Only the exact products
// have a fused multiply-add variant (TwoProductFma, FmaArithmetic), chosen at
// run time; it gives the very same pair, so no result depends on the processor.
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

#include "platform/precision.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

// The fused multiply-add's target: chosen at run time on x86-64, where a
// processor may lack it; every aarch64 processor has it.
#if defined(__x86_64__)
#define ELEMENTARY_FMA_TARGET gnu::target("fma")
#define ELEMENTARY_FMA_AT_RUN_TIME 1
#else
#define ELEMENTARY_FMA_TARGET
#define ELEMENTARY_FMA_AT_RUN_TIME 0
#endif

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

// TwoProduct with a fused multiply-add, for functions compiled with
// __attribute__((target("fma"))) only, chosen at run time (ElementaryFma):
// the same exact pair as TwoProduct's, with no condition on the exponents
// beyond the error term not underflowing.
[[ELEMENTARY_FMA_TARGET]] inline DoubleDouble TwoProductFma(double a, double b) {
  const double p = a * b;
  return {p, __builtin_fma(a, b, -p)};
}

// Exact products for kernels written once as templates and compiled twice:
// Arithmetic::Product(a, b) and ProductSplit(a, as, b, bs) (as, bs from Split
// of a, b; the FMA version ignores them). The FMA kernels must be inlined
// into a target("fma") function, where __builtin_fma becomes one instruction.
struct DekkerArithmetic {
  static constexpr bool kFma = false;
  [[gnu::always_inline]] static DoubleDouble Product(double a, double b) { return TwoProduct(a, b); }
  [[gnu::always_inline]] static DoubleDouble ProductSplit(double a, DoubleDouble as, double b, DoubleDouble bs) {
    return TwoProductSplit(a, as, b, bs);
  }
};
struct FmaArithmetic {
  static constexpr bool kFma = true;
  [[gnu::always_inline]] static DoubleDouble Product(double a, double b) {
    const double p = a * b;
    return {p, __builtin_fma(a, b, -p)};
  }
  [[gnu::always_inline]] static DoubleDouble ProductSplit(double a, DoubleDouble, double b, DoubleDouble) {
    return Product(a, b);
  }
};

// Whether the kernels use their FMA versions: true when the processor has
// FMA, unless a test forced the other path. Both paths give the same results
// (each is correctly rounded); tests run both on the same arguments.
namespace elementary_detail {
extern std::atomic<bool> fmaInUse;
}  // namespace elementary_detail
inline bool ElementaryFma() { return elementary_detail::fmaInUse.load(std::memory_order_relaxed); }
// Tests: force the path without FMA (false) or, where the processor has it,
// with FMA (true); returns whether the requested path is now in use.
bool ForceElementaryFma(bool useFma);
// Whether the processor has FMA and the system keeps the AVX registers
// (always true where FMA is not a run-time choice).
bool ProcessorHasFma();

namespace elementary_detail {

// The requirements stated in elementary.h, checked in debug builds only:
// aborts with a message when a floating-point mode is not the one required.
void CheckModesSlowly();
#ifdef NDEBUG
inline void CheckModes() {}
#else
inline void CheckModes() { CheckModesSlowly(); }
#endif

inline std::uint64_t BitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double DoubleFromBits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The general rounding test in extended arithmetic, for the pairs the fast
// test below does not take (a power-of-two or extreme high part, |Lo| above
// ulp(Hi)/2). v approximates y with |y - V| <= RelErr*|V| + AbsErr.
//
// Why it is sound: r = RN64(Hi + Lo) is one x87 addition (precision control is
// 64 bits); Fast2Sum done in extended gives the exact remainder e = V - r. Let
// |r| lie in the binade [p, 2p), p = 2^k. Every number strictly within
// h = 2^(k-64) (half an ulp) of r rounds to r; when |r| = p the room towards
// zero is only h/2 (the ulp below a power of two is half the ulp above), and
// both sides are checked. It accepts when RN(|e| + B) < h with B >= the error
// bound computed with a safety factor; rounding is monotone and h is a power
// of two, so then |e| + bound < h. p comes from the exponent of Hi, corrected
// by one binade when r crossed a power of two (|Lo| <= |Hi|/2 keeps |r| within
// [p/2, 4p)). V is a sum of two doubles, so r, e and h are exact normal
// extended numbers, far from both ends of the range.
inline bool RoundCheckedExtended(DoubleDouble v, double RelErr, double AbsErr, Extended& out) {
  const std::uint64_t hiBits = BitsOf(v.Hi);
  const std::uint64_t exponentBits = hiBits & 0x7FF0000000000000ull;
  if (exponentBits == 0 || exponentBits == 0x7FF0000000000000ull) return false;
  if (!(std::fabs(v.Lo) <= 0.5 * std::fabs(v.Hi))) return false;
  const Extended a = v.Hi;
  const Extended b = v.Lo;
  const Extended r = a + b;
  const Extended e = b - (r - a);  // Fast2Sum, exact: |b| <= |a|/2
  const Extended magnitude = r < 0 ? -r : r;
  Extended p = DoubleFromBits(exponentBits);
  if (magnitude < p) {
    p *= 0.5;
  } else if (magnitude >= 2 * p) {
    p *= 2;
  }
  // r == 0 lands here with p > magnitude: refused below, as h would be.
  if (!(magnitude >= p)) return false;
  // |V| <= |r| (1 + 2^-64); the roundings of the product and the sum are at
  // most 2^-64 each: the factor (1 + 2^-20) covers them many times over.
  const Extended bound =
      (magnitude * static_cast<Extended>(RelErr) + static_cast<Extended>(AbsErr)) * (1.0 + 0x1p-20);
  if (magnitude == p) {
    // A power of two: the room is 2^(k-64) away from zero, 2^(k-65) towards it.
    const Extended outward = r < 0 ? -e : e;
    if (!(outward + bound < p * 0x1p-64 && bound - outward < p * 0x1p-65)) return false;
  } else {
    const Extended remainder = e < 0 ? -e : e;
    if (!(remainder + bound < p * 0x1p-64)) return false;
  }
  out = r;
  return true;
}

// The fast test in double arithmetic. Let 2^k <= |Hi| < 2^(k+1) with Hi not a
// power of two, s = 2^(63-k) (the extended ulp of that binade is 1/s), and
// t = Lo s with |t| <= 1024 (|Lo| <= ulp(Hi)/2). Then V lies strictly inside
// the binade (Hi is at least 2048/s from both ends), the extended numbers near
// V are Hi + n/s and the midpoints Hi + (n + 1/2)/s: V s - Hi s = t. With n the
// integer nearest t (the shift constant rounds exactly: |t| <= 2^51) and
// f = t - n (exact), the interval V +- bound holds no midpoint when
// |f| + bound s < 1/2, decided from RN(|f| + eps) < 1/2 with eps >= bound s
// (monotone rounding, 1/2 a double). The result is then RN64(Hi + Lo) =
// Hi + n/s, one x87 addition. Returns 1 (accepted), 0 (refused: too close to
// a midpoint) or -1 (not this test's case). scaledBound(s) gives eps.
template <typename ScaledBound>
[[gnu::always_inline]] inline int RoundCheckedDouble(DoubleDouble v, ScaledBound scaledBound, Extended& out) {
  const std::uint64_t hiBits = BitsOf(v.Hi);
  const std::uint64_t field = (hiBits >> 52) & 0x7FF;
  // s normal needs 63 <= field <= 2108; Hi finite: field <= 2046.
  if (field - 63 > 2046 - 63 || (hiBits & 0x000FFFFFFFFFFFFFull) == 0) return -1;
  const double s = DoubleFromBits((2109 - field) << 52);
  const double t = v.Lo * s;
  if (!(std::fabs(t) <= 1024.0)) return -1;
  constexpr double kShift = 0x1.8p52;
  const double n = (t + kShift) - kShift;
  const double f = std::fabs(t - n);
  if (!(f + scaledBound(s) < 0.5)) return 0;
  out = static_cast<Extended>(v.Hi) + static_cast<Extended>(v.Lo);
  return 1;
}

}  // namespace elementary_detail

// The rounding test. v approximates an exact value y with |y - V| <= RelErr*|V|,
// V = v.Hi + v.Lo. If every real number in that interval rounds (nearest, ties
// to even, 64-bit significand) to the same extended number, stores it in `out`
// and returns true; otherwise returns false (the caller then takes its slow
// path). Also false when V == 0, when |v.Lo| > |v.Hi|/2 (far from normalized)
// and when v.Hi is not a normal double. 2^-1000 <= RelErr < 2^-20.
//
// Normalized pairs are decided in double arithmetic (RoundCheckedDouble);
// eps = RN(|Hi| s R), R = RN(RelErr (1 + 2^-50)): |Hi| s is exact, so
// eps >= |Hi| s RelErr (1 + 2^-50)(1 - u)^2 >= RelErr |V| s, as
// |V| <= |Hi| (1 + 2^-53). The rest go to the extended test.
inline bool RoundChecked(DoubleDouble v, double RelErr, Extended& out) {
  const double scaledRelErr = RelErr + RelErr * 0x1p-50;
  const double magnitude = std::fabs(v.Hi);
  const int fast = elementary_detail::RoundCheckedDouble(
      v, [&](double s) { return (magnitude * s) * scaledRelErr; }, out);
  if (fast >= 0) return fast == 1;
  return elementary_detail::RoundCheckedExtended(v, RelErr, 0.0, out);
}

// The same for an absolute bound: |y - V| <= AbsErr (AbsErr >= 0). eps =
// AbsErr s is exact unless it is below 2^-1022, where its rounding error
// (< 2^-1074) is far below the room between 1/2 and the largest double under
// it that the strict comparison leaves.
inline bool RoundCheckedAbsolute(DoubleDouble v, double AbsErr, Extended& out) {
  const int fast = elementary_detail::RoundCheckedDouble(v, [&](double s) { return AbsErr * s; }, out);
  if (fast >= 0) return fast == 1;
  return elementary_detail::RoundCheckedExtended(v, 0.0, AbsErr, out);
}
