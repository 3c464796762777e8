// Correctly rounded sine, cosine and arctangent of a double, to the extended
// format. Each function computes a double-double approximation with a proven
// relative error bound and hands it to the rounding test; the rare arguments
// whose approximation lies too close to a rounding boundary go to the MPFR
// slow path. Notation: u = 2^-53, the unit roundoff of binary64; RN is
// rounding to nearest; "rel" is an error relative to the exact value named.
//
// Two paths compute the same double-doubles: one with Dekker's exact product,
// one with the processor's fused multiply-add (elementary_fma.h), chosen once
// at run time. Only the exact products and the two short polynomials differ
// between them; a polynomial step a b + c rounds once instead of twice there,
// and every bound below counts two roundings, so it holds for both paths.
//
// Sine and cosine: reduction
// --------------------------
// ax = |x|. Below 0.78 nothing is done: the steps below give k = 0
// (RN(ax RN(2/pi)) < 0.4966) and (hi, lo) = (ax, 0) there, and most
// arguments are small. Below 2^20 (Cody and Waite): k = RN(RN(ax RN(2/pi))
// + 1.5 2^52) - 1.5 2^52, the integer nearest to ax 2/pi (within 1/2 + 2^-32), so
// |r| <= pi/4 + 2^-32 for r = ax - k pi/2, and k < 2^20. pi/2 = P1 + P2 + P3
// + P4 + tau, |tau| < 2^-177 (P1, P2 of 33 bits, P3 < 2^-68.7, P4 < 2^-122.9).
//   y1 = ax - k P1 is exact (k P1 is; both are multiples of ulp(ax) and
//   |y1| < 1). If |y1| < 2^-13 and k != 0, the integer reduction takes over.
//   Otherwise |k P2| < 2^-14.6 (k < 2^19.35) keeps FastTwoSum(y1, -k P2)
//   exact, |y2h| >= 2^-13.58; k P3 is an exact product (p3h, p3e) with
//   |p3h| < 2^-48.7, FastTwoSum(y2h, -p3h) is exact, |y3h| >= 2^-13.6.
//   hi = y3h, lo = RN(RN(RN(y2e - p3e) - RN(k P4)) + y3e): three roundings
//   of terms below 2u |y3h| (plus absolute parts from p3e and k P4), k tau
//   and the rounding of k P4, the absolute terms together < 2^-153: rel
//   error <= 4u^2 (1 + 2^-35) + 2^-139 < 2^-103.9, and |lo| <= 2^-51.9 hi.
//   For k = 0 every step is exact: (hi, lo) = (ax, 0).
// Beyond 2^20, or when y1 is small: x = m 2^E (m a 53-bit integer) is
// multiplied by a 256-bit window of the bits of 2/pi in integer arithmetic
// (Payne and Hanek): the bits of 2/pi of weight above 2^(E+1) only add
// multiples of 4 to x 2/pi and are skipped, the window starts at weight
// 2^(1-E) and the bits below it add less than m 2^-254 < 2^-201. So x 2/pi
// mod 4 is known to 2^-201 for every finite double; it is split into the
// nearest integer q and f in [-1/2, 1/2], and r = f pi/2. The closest
// approach of a double to a multiple of pi/2 is about 2^-61 (so |f| >
// 2^-62); the code checks |f| >= 2^-73 and takes the slow path otherwise,
// which keeps the window error below 2^-128 |f| without relying on that
// figure. f is truncated to 106 bits (rel < 2^-105), pi/2 is a double-double
// (rel 2^-106), the product MulDD (rel 7u^2): r has rel error < 2^-102.4,
// |lo| <= u |hi|.
// The kernel gets a = |hi + lo|; sin a vs sin |r| differs by rel <= |a - r|
// cot r <= rel(a), cos a vs cos |r| by <= |a - r| tan r <= rel(a).
//
// Sine and cosine: kernel
// -----------------------
// 0 <= hi <= pi/4 + 2^-30, |lo| <= 2^-51.9 hi. c = i/128 = RN to a multiple
// of 1/128 of hi (i <= 101), t = th + tl with th = hi - c exact (Sterbenz
// for i >= 1), tl = lo: |th| <= 2^-8, |tl| <= 2^-52.24, q = t^2. With the
// table's A = sin c, B = cos c (sine) or A = cos c, B = -sin c (cosine) and
// B6 = B/6, all double-doubles with rel 2^-106:
//   f(c + t) = A cos t + B sin t
//            = A + B t + q (-A/2 - B6 t) + q^2 (A Pc(q) + B t Ps(q))
// up to the approximation errors of Pc, Ps (tools/elementary/trig.sollya:
// rel 2^-76.87 of cos t - 1, 2^-79.6 of sin t - t). Computed:
//   Y = B t: the exact product of the high parts plus the cross terms.
//   W = B6 t likewise; G = -A/2 - W: FastTwoSum of the high parts (|A|/2 >
//     |W| or A = 0), the low parts added.
//   q as the exact square of th plus 2 th tl (qh, ql); q1 = RN(qh + 2 th tl).
//   M = q G: the exact product of qh and G's high part plus the cross terms.
//   poly = RN(q1^2) (RN(Ah pc) + RN(Yh ps)), pc and ps the polynomials in qh.
//   The result: FastTwoSum(Ah, Yh), then FastTwoSum with Mh; the low parts
//   of both, Al, Yl, Ml and poly summed in double.
// tools/elementary/trig_bounds.sollya bounds each error relative to the
// result R = f(a), in three cases: sine with i >= 1 (largest ratios at
// c = 1/128: |A| <= 2.0001 R, |B t| <= 1.0001 R), sine with i = 0 (A = 0,
// t = a, B = 1), cosine (R >= cos(pi/4 + 2^-30) > 0.7071, |A| <= 1.4143 R).
// Per case (log2): tables -105, -, -105.5; B t -102.1, -102.2, -103.2;
// q G -104.2, -118.1, -104.9; approximation -92.8, -98.2, -93.3; the
// polynomial term's roundings (six in the A chain, five in the B chain, the
// error of q1^2) -85.1, -88.2, -85.7; the low sum's five roundings -88.4,
// -91.9, -89.1. Kernel rel <= 2^-84.94; with the reduction (2^-102.4) still
// below 2^-84.93. The rounding test is given 2^-84.
// Machine-checked by tools/elementary/trig_eval.g (gappa), on both paths:
// pc and ps within 0.7501u and 0.9377u, RN(A.Hi pc) and RN(y.Hi ps) within
// 1.7501u and 1.9377u of the exact products (trig_bounds.sollya charges
// 6.0001u and 5.0001u with the sum's rounding); the other terms are by hand.
//
// Arctangent
// ----------
// atan(-x) = -atan(x); ax = |x|. |x| < 2^-33: x (below). ax >= 2^64: pi/2 -
// RN(1/ax) (the dropped 1/(3x^3) < 2^-193; rel error < 2^-100). Otherwise
// atan ax = atan c + atan t, t = (ax - c) / (1 + ax c), with c = 0 below
// 2^-9; c = i/256 nearest to ax below 1 (|ax - c| <= 2^-9, so |t| <= 2^-9);
// at and above 1 c = ax truncated to 2^e (1 + j 2^-b) in its binade
// [2^e, 2^(e+1)), b = 8 for e = 0, 1, b = 9 - e for e = 2..8, b = 0 for
// e >= 9: 0 <= ax - c < 2^(e-b) and 1 + ax c >= 1 + 2^(2e) give |t| < 2^-9
// in every binade (e = 0: 2^-8/2; e = 1: 2^-7/5; e >= 2: 2^(e-b)/(1 +
// 2^(2e)) <= 2^-9.0004 ... < 2^-9). c has at most 9 significant bits, so
// ax c is an exact product and ax - c is exact (Sterbenz, or c = 0).
//   D = 1 + ax c as a double-double (FastTwoSum of 1 and the product's high
//   part, the low parts added; rel 2u^2). inv = RN(1/Dh), th = RN(n inv),
//   the remainder n - th D from the exact product th Dh (n - RN(th Dh) is
//   exact), tl = RN(remainder inv): 8u^2 |n| from the remainder's
//   roundings, 16u^2 |t| from inv, 2u^2 from D: th + tl = t (1 + d), |d| <=
//   26u^2 = 2^-101.3, and |tl| <= 2^-50.99 |th|.
// Kernel: atan t = t + q (-t/3) + t q^2 Pa(q) (rel 2^-75.93 of atan t - t),
// -1/3 a double-double: W = -t/3 by the exact product and the cross terms,
// M = q W as for the sine, poly = RN(qh^2) RN(th pa), and A = atan c (rel
// 2^-106), t, M and poly summed as for the sine. trig_bounds.sollya, with
// |A| <= 2.0001 R, |t| <= 1.0001 R on the grid i/256 (largest at i = 1) and
// |A| <= R, |t| <= 2^-9 / (pi/4) R from 1 on: rel <= 2^-86.53 (the
// polynomial term's roundings, 2^-86.6, dominate; t's 2^-101.3 counts).
// The rounding test is given 2^-86.
//
// Tiny arguments: for |x| < 2^-33, sin x and atan x lie strictly between x and
// x (1 - 2^-67), cos x strictly between 1 - 2^-67 and 1; the neighbours of x
// in the extended format are at least 2^-64 |x| away (half of that just
// below a power of two), those of 1 at 2^-64 below: so the results are x,
// x and 1 exactly, denormal x included.
//
// Each function keeps its last argument (by its bits) and result per thread:
// the evaluator asks for the same x many times in a row, and tan and ctn
// divide SinCR(x) by CosCR(x). SinCRDouble and CosCRDouble keep their own
// (a double): they share the kernel and round its approximation with
// RoundPositiveToDouble (elementary_core.h).
#include "platform/elementary.h"
#include "platform/precision.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/elementary_core.h"
#include "platform/elementary_fma.h"
#include "platform/processor.h"
#include "platform/elementary_slow.h"
#include "platform/elementary_trig_tables.h"

namespace {

using U128 = unsigned __int128;

// From tools/elementary/trig.sollya.
constexpr double kS0 = 0x1.1111111111111p-7;
constexpr double kS1 = -0x1.a01a019f57afap-13;
constexpr double kS2 = 0x1.71bde7f814064p-19;
constexpr double kC0 = 0x1.5555555555555p-5;
constexpr double kC1 = -0x1.6c16c16a30fd7p-10;
constexpr double kC2 = 0x1.9fc939af7497dp-16;
constexpr double kA0 = 0x1.999999999999ap-3;
constexpr double kA1 = -0x1.24924924d4439p-3;
constexpr double kA2 = 0x1.c71d62e73e75ap-4;
constexpr DoubleDouble kMinusThird = {-0x1.5555555555555p-2, -0x1.5555555555555p-56};
constexpr DoubleDouble kMinusThirdSplit = SplitConstant(kMinusThird.Hi);

constexpr double kSinCosRelErr = 0x1p-84;
constexpr double kAtanRelErr = 0x1p-86;
constexpr double kAtanHugeRelErr = 0x1p-100;

constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;    // RN(2/pi)
constexpr double kCodyWaiteLimit = 0x1p20;
// Below this the reduction is the identity (the arguments of most calls).
constexpr double kNoReduction = 0.78;
constexpr double kTiny = 0x1p-33;

// x + kRound rounds x to an integer (|x| < 2^51); kRound / 128 and
// kRound / 256 to multiples of 1/128 and 1/256. The integer is the
// difference of the bit patterns.
constexpr double kRound = 0x1.8p52;
constexpr double kRound128 = 0x1.8p45;
constexpr double kRound256 = 0x1.8p44;

double Pow2(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); }

std::int64_t RoundedInteger(double sum, double magic) {
  return static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(sum) - std::bit_cast<std::uint64_t>(magic));
}

DoubleDouble Negate(DoubleDouble v) { return {-v.Hi, -v.Lo}; }

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

using elementary_detail::UnitWithSign;

struct Reduction {
  DoubleDouble R;     // x - q pi/2, |R| <= pi/4 (1 + 2^-100)
  unsigned Quadrant;  // q mod 4
};

// For finite ax >= pi/4; false when |x 2/pi - q| < 2^-73 (never seen for a
// double, but then the window error could matter: slow path).
[[gnu::flatten]] bool ReducePiOver2(double ax, Reduction& out) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(ax);
  const int e = static_cast<int>(bits >> 52) - 1075;  // ax = m 2^e, e >= -53
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);

  // Window of 256 bits of 2/pi starting at weight 2^(1-e): bit j of 2/pi
  // (weight 2^-j) sits at position j + 63 of the word array.
  const int start = e + 62;  // position of j = e - 1
  const int w = start >> 6;
  const int sh = start & 63;
  std::uint64_t t[4];
  for (int k = 0; k < 4; ++k) {
    t[k] = sh == 0 ? kTwoOverPiWords[w + k]
                   : (kTwoOverPiWords[w + k] << sh) | (kTwoOverPiWords[w + k + 1] >> (64 - sh));
  }
  // P = m T mod 2^256; x 2/pi mod 4 = P 2^-254 + (less than 2^-201).
  const U128 p3 = static_cast<U128>(m) * t[3];
  const U128 p2 = static_cast<U128>(m) * t[2];
  const U128 p1 = static_cast<U128>(m) * t[1];
  const std::uint64_t r3 = static_cast<std::uint64_t>(p3);
  U128 s = (p3 >> 64) + static_cast<std::uint64_t>(p2);
  const std::uint64_t r2 = static_cast<std::uint64_t>(s);
  s = (s >> 64) + (p2 >> 64) + static_cast<std::uint64_t>(p1);
  const std::uint64_t r1 = static_cast<std::uint64_t>(s);
  const std::uint64_t r0 =
      static_cast<std::uint64_t>(s >> 64) + static_cast<std::uint64_t>(p1 >> 64) + m * t[0];

  // Nearest integer q (ties up) and the fraction f = F 2^-256 in [-1/2, 1/2)
  // as a signed 256-bit number.
  unsigned q = static_cast<unsigned>((r0 >> 62) + ((r0 >> 61) & 1)) & 3;
  std::uint64_t f0 = (r0 << 2) | (r1 >> 62);
  std::uint64_t f1 = (r1 << 2) | (r2 >> 62);
  std::uint64_t f2 = (r2 << 2) | (r3 >> 62);
  std::uint64_t f3 = r3 << 2;
  const bool negative = (f0 >> 63) != 0;
  if (negative) {  // two's complement: |F| (2^255 stays 2^255 as unsigned)
    f0 = ~f0;
    f1 = ~f1;
    f2 = ~f2;
    f3 = ~f3;
    if (++f3 == 0 && ++f2 == 0 && ++f1 == 0) ++f0;
  }
  int lz;
  std::uint64_t a, b;
  if (f0 != 0) {
    lz = std::countl_zero(f0);
    a = lz == 0 ? f0 : (f0 << lz) | (f1 >> (64 - lz));
    b = lz == 0 ? f1 : (f1 << lz) | (f2 >> (64 - lz));
  } else if (f1 != 0) {
    const int l = std::countl_zero(f1);
    lz = 64 + l;
    a = l == 0 ? f1 : (f1 << l) | (f2 >> (64 - l));
    b = l == 0 ? f2 : (f2 << l) | (f3 >> (64 - l));
  } else {
    return false;
  }
  if (lz > 72) return false;  // |f| < 2^-73

  // The top 106 bits of |F| as an exact double-double, times pi/2.
  const double hi = static_cast<double>(a >> 11) * Pow2(-53 - lz);
  const double lo = static_cast<double>(((a & 0x7FF) << 42) | (b >> 22)) * Pow2(-106 - lz);
  DoubleDouble r = MulDD(FastTwoSum(hi, lo), kPiOver2);
  out.R = negative ? Negate(r) : r;
  out.Quadrant = q;
  return true;
}

// Cody and Waite for pi/4 < ax < 2^20 (k < 2^20), and ax <= pi/4 (k = 0,
// exact). False when |ax - k P1| < 2^-13 with k != 0: the caller then takes
// the integer reduction.
template <bool kFma>
[[gnu::always_inline]] inline bool CodyWaite(double ax, double& hi, double& lo, unsigned& quadrant) {
  const double s = ax * kTwoOverPi + kRound;
  const double k = s - kRound;
  const double y1 = ax - k * kPiOver2Pieces[0];
  if (std::fabs(y1) < 0x1p-13 && k != 0.0) return false;
  const DoubleDouble y2 = FastTwoSum(y1, -k * kPiOver2Pieces[1]);
  const DoubleDouble p3Split = {kPiOver2Piece3High, kPiOver2Pieces[2] - kPiOver2Piece3High};
  const DoubleDouble p3 = ExactProduct<kFma>(k, {k, 0.0}, kPiOver2Pieces[2], p3Split);
  const DoubleDouble y3 = FastTwoSum(y2.Hi, -p3.Hi);
  hi = y3.Hi;
  lo = ((y2.Lo - p3.Lo) - k * kPiOver2Pieces[3]) + y3.Lo;
  quadrant = static_cast<unsigned>(RoundedInteger(s, kRound));
  return true;
}

// sin or cos of a = hi + lo, 0 <= hi <= pi/4 + 2^-30, |lo| <= 2^-51.9 hi:
// cos when odd is 1. The result is positive with |Lo| < 2^-30 Hi.
template <bool kFma>
[[gnu::always_inline]] inline DoubleDouble SinCosKernel(double hi, double lo, unsigned odd) {
  const double s = hi + kRound128;
  const double c = s - kRound128;
  // Within the table for 0 <= hi <= pi/4 + 2^-30 under the required modes;
  // clamped so that no mode can take a read outside it.
  const std::int64_t i = std::clamp<std::int64_t>(RoundedInteger(s, kRound128), 0, kSinCosTableSize - 1);
  // sine: A = sin c, B = cos c, B6 = cos c / 6; cosine: A = cos c,
  // B = -sin c, B6 = -sin c / 6.
  const DoubleDouble* v = kSinCosTable[i].Values + 3 * odd;
  const double* splitHigh = kSinCosSplitTable[i].High + 2 * odd;
  const DoubleDouble A = v[0];
  const DoubleDouble B = v[1];
  const DoubleDouble B6 = v[2];
  const DoubleDouble bSplit = {splitHigh[0], B.Hi - splitHigh[0]};
  const DoubleDouble b6Split = {splitHigh[1], B6.Hi - splitHigh[1]};

  const double th = hi - c;  // exact
  const double tl = lo;
  const DoubleDouble tSplit = Split(th);
  const DoubleDouble y = ExactProduct<kFma>(B.Hi, bSplit, th, tSplit);  // B t
  const double yl = y.Lo + (B.Hi * tl + B.Lo * th);
  const DoubleDouble w = ExactProduct<kFma>(B6.Hi, b6Split, th, tSplit);  // B t / 6
  const double wl = w.Lo + (B6.Hi * tl + B6.Lo * th);
  const DoubleDouble qq = ExactProduct<kFma>(th, tSplit, th, tSplit);  // t^2
  const double cross = (2.0 * th) * tl;
  const double qh = qq.Hi;
  const double ql = qq.Lo + cross;
  const double q1 = qh + cross;
  const double pc = MultiplyAdd<kFma>(MultiplyAdd<kFma>(kC2, qh, kC1), qh, kC0);
  const double ps = MultiplyAdd<kFma>(MultiplyAdd<kFma>(kS2, qh, kS1), qh, kS0);
  // G = -A/2 - B t/6, then q G.
  const DoubleDouble g = FastTwoSum(-0.5 * A.Hi, -w.Hi);
  const double gl = g.Lo - (0.5 * A.Lo + wl);
  const DoubleDouble m = ExactProduct<kFma>(qh, Split(qh), g.Hi, Split(g.Hi));
  const double ml = m.Lo + (qh * gl + ql * g.Hi);
  const double poly = (q1 * q1) * (A.Hi * pc + y.Hi * ps);
  const DoubleDouble s1 = FastTwoSum(A.Hi, y.Hi);
  const DoubleDouble s2 = FastTwoSum(s1.Hi, m.Hi);
  return {s2.Hi, ((s1.Lo + s2.Lo) + ((A.Lo + yl) + ml)) + poly};
}

// The approximation of sin x when cosineShift is 0, of cos x when it is 1
// (cos x = sin(x + pi/2)), before rounding: |result| = v, kSinCosRelErr
// (v.Hi > 0, |v.Lo| < 2^-30 v.Hi), its sign in `negative`. x finite with
// |x| >= 2^-33. False: the slow path must decide.
template <bool kFma>
[[gnu::always_inline]] inline bool SinOrCosApproximation(double x, unsigned cosineShift, DoubleDouble& v,
                                                         bool& negative) {
  const double ax = std::fabs(x);
  double hi, lo;
  unsigned quadrant;
  if (ax < kNoReduction) {
    // What CodyWaite gives here: k = 0 (ax RN(2/pi) < 0.4966), (ax, 0).
    hi = ax;
    lo = 0.0;
    quadrant = 0;
  } else if (!(ax < kCodyWaiteLimit && CodyWaite<kFma>(ax, hi, lo, quadrant))) {
    Reduction red;
    if (!ReducePiOver2(ax, red)) return false;
    hi = red.R.Hi;
    lo = red.R.Lo;
    quadrant = red.Quadrant;
  }
  const unsigned q = (quadrant + cosineShift) & 3;
  // sin(q pi/2 + r): q even: +-sin r, q odd: +-cos r; minus for q = 2, 3;
  // sin(-a) = -sin a.
  // Without branches: the signs of r and x are random for random arguments.
  const unsigned odd = q & 1;
  const std::uint64_t rSign = std::bit_cast<std::uint64_t>(hi) & kSignBit;
  const std::uint64_t xSign = std::bit_cast<std::uint64_t>(x) & kSignBit;
  hi = std::fabs(hi);
  lo *= UnitWithSign(rSign);
  negative = (((q >> 1) ^ ((rSign >> 63) & (odd ^ 1)) ^ ((xSign >> 63) & (cosineShift ^ 1))) & 1) != 0;
  v = SinCosKernel<kFma>(hi, lo, odd);
  return true;
}

// The extended result as a pair; kUndecided: the slow path must decide.
template <bool kFma>
[[gnu::always_inline]] inline ExtendedPair SinOrCos(double x, unsigned cosineShift) {
  DoubleDouble v;
  bool negative;
  if (!SinOrCosApproximation<kFma>(x, cosineShift, v, negative)) return kUndecided;
  return RoundPositive(v, kSinCosRelErr, negative);
}

// The extended result rounded to double; NaN: the slow path must decide.
template <bool kFma>
[[gnu::always_inline]] inline double SinOrCosToDouble(double x, unsigned cosineShift) {
  DoubleDouble v;
  bool negative;
  if (!SinOrCosApproximation<kFma>(x, cosineShift, v, negative)) return kUndecided.Hi;
  // The kernel's low part may exceed half an ulp of its high part; the
  // double is decided at once only for a normalized pair (exact: V is kept).
  return RoundPositiveToDouble(FastTwoSum(v.Hi, v.Lo), kSinCosRelErr, negative);
}

// Binade points of arguments >= 1: with b = bits of 2^e (1 + j 2^-b), the
// table index of [2^e, 2^(e+1)) starts at Offset.
struct AtanBinade {
  std::uint16_t Offset;
  std::uint8_t Bits;
};
constexpr int AtanBinadeBits(int e) { return e <= 1 ? 8 : e <= 8 ? 9 - e : 0; }
struct AtanBinades {
  AtanBinade Binade[64];
};
constexpr AtanBinades MakeAtanBinades() {
  AtanBinades table{};
  int offset = 0;
  for (int e = 0; e < 64; ++e) {
    table.Binade[e] = {static_cast<std::uint16_t>(offset), static_cast<std::uint8_t>(AtanBinadeBits(e))};
    offset += 1 << AtanBinadeBits(e);
  }
  return table;
}
constexpr AtanBinades kAtanBinades = MakeAtanBinades();
static_assert(kAtanBinades.Binade[63].Offset + 1 == kAtanBinadeTableSize);

// x finite with |x| >= 2^-33.
template <bool kFma>
[[gnu::always_inline]] inline ExtendedPair Atan(double x) {
  const double ax = std::fabs(x);
  if (ax >= 0x1p64) {
    const DoubleDouble v = FastTwoSum(kPiOver2.Hi, kPiOver2.Lo - 1.0 / ax);
    return RoundPositive(v, kAtanHugeRelErr, x < 0);
  }
  // atan ax = atan c + atan t, t = (ax - c) / (1 + ax c) = th + tl.
  DoubleDouble A = {0.0, 0.0};
  double th = ax;
  double tl = 0.0;
  if (ax >= 0x1p-9) {
    double c;
    DoubleDouble d;  // 1 + ax c
    const DoubleDouble axSplit = Split(ax);
    if (ax < 1.0) {
      const double s = ax + kRound256;
      c = s - kRound256;
      A = kAtanTable[std::clamp<std::int64_t>(RoundedInteger(s, kRound256), 0, kAtanTableSize - 1)];
      const DoubleDouble p = ExactProduct<kFma>(ax, axSplit, c, {c, 0.0});
      const DoubleDouble d0 = FastTwoSum(1.0, p.Hi);
      d = {d0.Hi, d0.Lo + p.Lo};
    } else {
      const std::uint64_t bits = std::bit_cast<std::uint64_t>(ax);
      const AtanBinade binade = kAtanBinades.Binade[(bits >> 52) - 1023];
      const int dropped = 52 - binade.Bits;
      c = std::bit_cast<double>(bits >> dropped << dropped);
      A = kAtanBinadeTable[binade.Offset + ((bits & ((std::uint64_t{1} << 52) - 1)) >> dropped)];
      const DoubleDouble p = ExactProduct<kFma>(ax, axSplit, c, {c, 0.0});
      const DoubleDouble d0 = FastTwoSum(p.Hi, 1.0);
      d = {d0.Hi, d0.Lo + p.Lo};
    }
    const double n = ax - c;  // exact
    const double inv = 1.0 / d.Hi;
    th = n * inv;
    const DoubleDouble e = ExactProduct<kFma>(th, Split(th), d.Hi, Split(d.Hi));
    tl = (((n - e.Hi) - e.Lo) - th * d.Lo) * inv;
  }
  const DoubleDouble tSplit = Split(th);
  const DoubleDouble w = ExactProduct<kFma>(th, tSplit, kMinusThird.Hi, kMinusThirdSplit);  // -t/3
  const double wl = w.Lo + (th * kMinusThird.Lo + tl * kMinusThird.Hi);
  const DoubleDouble qq = ExactProduct<kFma>(th, tSplit, th, tSplit);
  const double qh = qq.Hi;
  const double ql = qq.Lo + (2.0 * th) * tl;
  const double pa = MultiplyAdd<kFma>(MultiplyAdd<kFma>(kA2, qh, kA1), qh, kA0);
  const DoubleDouble m = ExactProduct<kFma>(qh, Split(qh), w.Hi, Split(w.Hi));
  const double ml = m.Lo + (qh * wl + ql * w.Hi);
  const double poly = (qh * qh) * (th * pa);
  const DoubleDouble s1 = FastTwoSum(A.Hi, th);
  const DoubleDouble s2 = FastTwoSum(s1.Hi, m.Hi);
  const DoubleDouble v = {s2.Hi, ((s1.Lo + s2.Lo) + ((A.Lo + tl) + ml)) + poly};
  return RoundPositive(v, kAtanRelErr, x < 0);
}

[[gnu::flatten]] ExtendedPair SinOrCosPlain(double x, unsigned cosineShift) { return SinOrCos<false>(x, cosineShift); }
[[gnu::flatten, ELEMENTARY_FMA_TARGET]] ExtendedPair SinOrCosFma(double x, unsigned cosineShift) {
  return SinOrCos<true>(x, cosineShift);
}
[[gnu::flatten]] double SinOrCosToDoublePlain(double x, unsigned cosineShift) {
  return SinOrCosToDouble<false>(x, cosineShift);
}
[[gnu::flatten, ELEMENTARY_FMA_TARGET]] double SinOrCosToDoubleFma(double x, unsigned cosineShift) {
  return SinOrCosToDouble<true>(x, cosineShift);
}
[[gnu::flatten]] ExtendedPair AtanPlain(double x) { return Atan<false>(x); }
[[gnu::flatten, ELEMENTARY_FMA_TARGET]] ExtendedPair AtanFma(double x) { return Atan<true>(x); }

// One switch for every kernel: the core's.
bool UseFma() { return ElementaryFma(); }

// The last argument's bits and its result (zero's, to begin with). The two
// halves are stored apart: adjacent, the compiler packs them into one vector
// register through the stack, and the reload waits for both stores.
struct LastCall {
  std::uint64_t Bits;
  double Hi;
  std::uint64_t Padding;
  double Lo;
  ExtendedPair Value() const { return {Hi, Lo}; }
  void Set(std::uint64_t bits, ExtendedPair v) {
    Bits = bits;
    Hi = v.Hi;
    Lo = v.Lo;
  }
};
thread_local LastCall g_lastSin = {0, 0.0, 0, 0.0};   // sin 0 = 0
thread_local LastCall g_lastCos = {0, 1.0, 0, 0.0};   // cos 0 = 1
thread_local LastCall g_lastAtan = {0, 0.0, 0, 0.0};  // atan 0 = 0

// The double entries' own: their value is the double.
struct LastDouble {
  std::uint64_t Bits;
  double Value;
};
thread_local LastDouble g_lastSinDouble = {0, 0.0};  // sin 0 = 0
thread_local LastDouble g_lastCosDouble = {0, 1.0};  // cos 0 = 1

// x + (-0) is x for every x, -0 included.
ExtendedPair Exactly(double x) { return {x, -0.0}; }


}  // namespace

bool ElementaryFmaSupported() { return Processor().Fma; }

bool SetElementaryPathForTesting(ElementaryPath path) {
  const bool fma = path == ElementaryPath::kFma || (path == ElementaryPath::kAutomatic && Processor().Fma);
  if (!ForceElementaryFma(fma)) return false;
  g_lastSin.Set(0, {0.0, 0.0});
  g_lastCos.Set(0, {1.0, 0.0});
  g_lastAtan.Set(0, {0.0, 0.0});
  g_lastSinDouble = {0, 0.0};
  g_lastCosDouble = {0, 1.0};
  return true;
}

namespace {

// Arguments outside [2^-33, DBL_MAX] in magnitude (see the tiny arguments
// above), out of line: their exact result, kept in the cache too.
[[gnu::noinline, gnu::cold]] ExtendedPair Special(double x, double result, LastCall& last) {
  last.Set(std::bit_cast<std::uint64_t>(x), Exactly(result));
  return last.Value();
}

bool Ordinary(double x) {
  const double ax = std::fabs(x);
  return ax >= kTiny && ax <= 0x1.fffffffffffffp1023;
}

template <unsigned kCosine>
[[gnu::always_inline]] inline ExtendedPair SinOrCosCR(double x, LastCall& last) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  if (bits == last.Bits) return last.Value();
  if (!Ordinary(x)) return Special(x, std::fabs(x) < kTiny ? (kCosine ? 1.0 : x) : x - x, last);
  ExtendedPair result = UseFma() ? SinOrCosFma(x, kCosine) : SinOrCosPlain(x, kCosine);
  if (result.Hi != result.Hi) result = SplitExtended(kCosine ? SlowCos(x) : SlowSin(x));
  last.Set(bits, result);
  return result;
}

}  // namespace

Extended SinCR(double x) {
  elementary_detail::CheckModes();
  return ToLongDouble(SinOrCosCR<0>(x, g_lastSin));
}

Extended CosCR(double x) {
  elementary_detail::CheckModes();
  return ToLongDouble(SinOrCosCR<1>(x, g_lastCos));
}

namespace {

// Arguments outside the kernels' range and the rare undecided ones take the
// extended entry, whose result rounds to the same double.
template <unsigned kCosine>
[[gnu::always_inline]] inline double SinOrCosCRDouble(double x, LastDouble& last) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  if (bits == last.Bits) return last.Value;
  double result = kUndecided.Hi;
  if (Ordinary(x)) result = UseFma() ? SinOrCosToDoubleFma(x, kCosine) : SinOrCosToDoublePlain(x, kCosine);
  if (result != result) result = static_cast<double>(ToLongDouble(SinOrCosCR<kCosine>(x, kCosine ? g_lastCos : g_lastSin)));
  last = {bits, result};
  return result;
}

}  // namespace

double SinCRDouble(double x) {
  elementary_detail::CheckModes();
  return SinOrCosCRDouble<0>(x, g_lastSinDouble);
}

double CosCRDouble(double x) {
  elementary_detail::CheckModes();
  return SinOrCosCRDouble<1>(x, g_lastCosDouble);
}

Extended AtanCR(double x) {
  elementary_detail::CheckModes();
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  if (bits == g_lastAtan.Bits) return ToLongDouble(g_lastAtan.Value());
  // Tiny and NaN: x; infinities take the huge-argument branch.
  if (!(std::fabs(x) >= kTiny)) return ToLongDouble(Special(x, x, g_lastAtan));
  ExtendedPair result = UseFma() ? AtanFma(x) : AtanPlain(x);
  if (result.Hi != result.Hi) result = SplitExtended(SlowAtan(x));
  g_lastAtan.Set(bits, result);
  return ToLongDouble(result);
}
