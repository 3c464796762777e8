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

// An extended number as the exact sum Hi + Lo of two doubles, so that it
// travels in registers (one extended addition makes it); Hi is NaN for "not
// decided: take the slow path". Only numbers well inside the double range
// are kept this way, where the split below is exact.
struct ExtendedPair {
  double Hi;
  double Lo;
};
inline constexpr ExtendedPair kUndecided = {__builtin_nan(""), 0.0};

inline ExtendedPair SplitExtended(Extended r) {
  const double hi = static_cast<double>(r);
  return {hi, static_cast<double>(r - hi)};  // exact: r - hi has at most 12 bits
}

inline Extended ToLongDouble(ExtendedPair v) { return static_cast<Extended>(v.Hi) + static_cast<Extended>(v.Lo); }

// The extended number rounded to double, as static_cast<double> of it gives:
// Hi + Lo is that number exactly, and one double addition rounds the exact
// sum once.
inline double ToDouble(ExtendedPair v) { return v.Hi + v.Lo; }

namespace elementary_detail {

// v, unknown to the optimizer: keeps the halves of a returned pair in
// registers of their own. Otherwise the vectorizer packs two like
// operations into one vector register and the return splits it through
// memory, a store-forwarding stall on the path every caller waits for.
[[gnu::always_inline]] inline double Opaque(double v) {
#if defined(__x86_64__)
  __asm__("" : "+x"(v));
#elif defined(__aarch64__)
  __asm__("" : "+w"(v));
#endif
  return v;
}

// +1 or -1 with the given sign bit (0 or bit 63): a factor that changes
// signs without branches.
inline double UnitWithSign(std::uint64_t signBit) { return DoubleFromBits(0x3FF0000000000000u | signBit); }

// The rare case of RoundPositive, kept out of line.
[[gnu::noinline]] inline ExtendedPair RoundCheckedSplit(DoubleDouble v, double relErr, bool negative) {
  Extended r;
  if (!RoundChecked(v, relErr, r)) return kUndecided;
  return SplitExtended(negative ? -r : r);
}

}  // namespace elementary_detail

// The correctly rounded extended value of v (negated when `negative`) as a
// pair, for v.Hi > 0 and |v.Lo| <= 2^-20 v.Hi, where |y - V| <= relErr V for
// the exact y, V = v.Hi + v.Lo; kUndecided when the rounding test fails.
// relErr is a power of two, 2^-100 <= relErr <= 2^-70.
//
// In the binade [2^E, 2^(E+1)) of v.Hi the extended numbers are the
// multiples of g = 2^(E-63). c = 1.5 2^(E-11) has ulp g, and c + v.Lo stays
// in c's binade (|v.Lo| < 2^(E-19)), so RN(c + v.Lo) - c = k g exactly, k the
// integer nearest v.Lo / g (ties to even), and k is the difference of the
// bit patterns. r = v.Hi + k g. When 2^E < r < 2^(E+1), r's neighbours lie
// at r - g and r + g (the top one may be 2^(E+1)), so every number closer
// than g/2 to r rounds to r. y lies within |v.Lo - k g| + relErr V of r,
// V < 2^(E+1) (1 + 2^-20), that is within |v.Lo - k g| + relErr 2^65 g:
// accepted when |v.Lo - k g| < (1/2 - relErr 2^65) g. v.Lo - k g is exact
// (k = 0, or Sterbenz: |v.Lo| lies within g/2 of |k| g, on its side of 0)
// and so is the threshold (a power-of-two difference times a power of two).
// Otherwise, and for v.Hi outside [2^-959, 2^1023) or r at the ends of the
// binade, RoundChecked decides.
[[gnu::always_inline]] inline ExtendedPair RoundPositive(DoubleDouble v, double relErr, bool negative) {
  using elementary_detail::BitsOf;
  using elementary_detail::DoubleFromBits;
  const std::uint64_t hb = BitsOf(v.Hi);
  const std::uint64_t biased = hb >> 52;
  if (biased - 64 < 2046 - 64) {
    const double c = DoubleFromBits(((biased - 11) << 52) | (std::uint64_t{1} << 51));
    const double sum = v.Lo + c;
    const double kg = sum - c;
    const double g = DoubleFromBits((biased - 63) << 52);
    // The 63 significand bits below the leading one of r, when in range.
    const std::uint64_t below = ((hb << 12) >> 1) + (BitsOf(sum) - BitsOf(c));
    if (std::fabs(v.Lo - kg) < (0.5 - relErr * 0x1p65) * g && below - 1 < (std::uint64_t{1} << 63) - 1) {
      const double sign = elementary_detail::UnitWithSign(static_cast<std::uint64_t>(negative) << 63);
      return {sign * v.Hi, elementary_detail::Opaque(sign * kg)};
    }
  }
  return elementary_detail::RoundCheckedSplit(v, relErr, negative);
}

// The correctly rounded extended value of v (negated when `negative`)
// rounded to double, under the conditions of RoundPositive; NaN when
// undecided. This is RN53(RN64(y)) for the exact y, a double rounding, and
// asks less than the extended result: in the binade [2^E, 2^(E+1)) of v.Hi,
// v.Hi not a power of two, the doubles next to v.Hi are v.Hi +- 2048 g
// (g = 2^(E-63), as above), and every multiple of g strictly between the
// midpoints v.Hi +- 1024 g rounds to v.Hi. When |v.Lo| <= 1023 g,
// |y - v.Hi| <= 1023 g + relErr 2^65 g < 1023.5 g, so RN64(y), a multiple
// of g within g/2 of y, is at most 1023 g from v.Hi, and the double is v.Hi:
// this holds whether or not y's extended rounding is decided. Otherwise
// (v.Lo near half an ulp of v.Hi, about one case in a thousand, or v.Hi a
// power of two) the extended result is found first: RoundPositive's pair,
// whose sum rounds once to the double.
[[gnu::always_inline]] inline double RoundPositiveToDouble(DoubleDouble v, double relErr, bool negative) {
  using elementary_detail::BitsOf;
  using elementary_detail::DoubleFromBits;
  const std::uint64_t hb = BitsOf(v.Hi);
  const std::uint64_t biased = hb >> 52;
  const double sign = elementary_detail::UnitWithSign(static_cast<std::uint64_t>(negative) << 63);
  if (biased - 64 < 2046 - 64 && (hb & 0x000FFFFFFFFFFFFFull) != 0) {
    const double g1023 = DoubleFromBits((biased - 63) << 52) * 1023.0;  // exact
    if (std::fabs(v.Lo) <= g1023) [[likely]] return sign * v.Hi;
  }
  return ToDouble(RoundPositive(v, relErr, negative));
}
