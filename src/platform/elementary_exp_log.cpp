// ExpCR, ExpCRExtended and LnCR: a double-double approximation with a proven
// relative error bound, RoundChecked, and MPFR (elementary_slow.cpp) when the
// approximation lies too close to a rounding boundary.
//
// Tables and split constants: elementary_exp_log_tables.inc, written by
// tools/elementary/make_tables.cpp (MPFR, 300 bits) and checked entry by entry
// in tests/platform/elementary_exp_log_test.cpp. Polynomials and their
// approximation errors: tools/elementary/exp.sollya and ln.sollya (fpminimax,
// supnorm). The evaluation error bounds are derived next to each kernel; a
// rounding error is bounded by half an ulp of the largest possible result of
// that operation (2^-53 times its magnitude at most).
#include "platform/precision.h"
#include "platform/elementary.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/elementary_core.h"
#include "platform/elementary_exp_log_tables.inc"
#include "platform/elementary_hooks.h"
#include "platform/elementary_slow.h"

namespace {

namespace t = elementary_tables;

// ---------------------------------------------------------------------------
// exp
//
// x = xh + xl (xl = 0 for a double argument; otherwise |xl| <= ulp(xh)/2
// <= 2^-40, or 0 <= |xl| < ulp(xh) <= 2^-40 for |x| < 2^13), |x| <= 11400. k = nearest integer to x 4096/ln2 (from xh),
// k = 4096 e + 64 i + j, 0 <= i, j < 64, r = x - k ln2/4096,
// e^x = 2^e 2^(i/64) 2^(j/4096) e^r.
//
// Reduction. |xh 4096/ln2| < 6.74e7 < 2^26.01: the shift constant rounds it
// exactly to kd, and |xh 4096/ln2 - kd| <= 1/2 + 2^-26 (the product's
// rounding), so |x - kd ln2/4096| <= (ln2/4096)(1/2 + 2^-26) + 2^-40 < 8.4616e-5.
// The computed r = rH + rL (normalized) against the exact x - k ln2/4096:
//   with FMA: rh = fma(-kd, L0, xh) is exact (xh and kd L0 are multiples of
//     2^-66 when |xh| >= 2^-14, and k = 0 otherwise; |rh| < 2^-13 needs at
//     most 53 bits); rl = RN(xl - kd L1), |.| <= 2^-40 + 2^26.01 * 2^-67.2:
//     2^-92.5; the rest of ln2/4096 beyond L0 + L1 (<= 2^-121) times kd: 2^-95;
//   without: kd P0, kd P1 exact (P0, P1 of 26 bits, kd of 27); TwoSums exact;
//     kd P2 (< 2^-41.2): 2^-94.2; the rest (<= 2^-121) times kd: 2^-95;
//     the low sum: its last addition (+ xl, sum < 2^-39.5) 2^-92.5, the
//     others below 2^-117.
//   delta_r <= 2^-91.7 in both; it moves the result by the factor e^delta_r.
//   Machine-checked by tools/elementary/exp_reduce.g (gappa): |delta_r| <=
//   2^-92.87 (FMA), 2^-92.33 (without), |r| <= 8.4614e-5, and the exact
//   steps above (rh, kd P0, kd P1); the exactness of the TwoSums and the
//   nearest integer from the shift constant are taken from above.
// Split: r1 = rH rounded to a multiple of 2^-39 (shift constant 1.5 2^13),
// |r1| < 8.462e-5 < 2^26 * 2^-39: at most 26 bits, so s = r1^2 is exact;
// d = rH - r1 is exact (|d| <= 2^-40: rH is a multiple of ulp(rH) and so is r1
// when |rH| >= 2^-39; otherwise Sterbenz or r1 = 0); r2 = d + rL.
//
// e^r - 1 = P(r1) + r2 + r2 (e^r1 - 1 + r2/2) + r2^2/2 (e^r1 - 1) + O(r2^3),
// P(r1) = r1 + s/2 + r1^3 q(r1), q = c3 + c4 r1 + c5 r1^2 + c6 r1^3
// (exp.sollya: |P - (e^r1 - 1)| <= 2^-99.81 on |r1| <= 8.47e-5).
// Evaluation, absolute errors (|r1| < 2^-13.52, |r2| < 2^-39.99):
//   a = FastTwoSum(r1, s/2), exact (s/2 < 2^-28 far below r1, or r1 = 0);
//   cubic = (s r1) q: q's own evaluation <= 2.01u |q|, the two products u
//     each: <= 4.02u * |r1|^3/6 * 1.00002 <= 2^-94.2;
//   hiTail = a.Lo + cubic (< 2^-43.1): rounding 2^-96.1;
//   corr = r2 (a.Hi + (hiTail + r2/2)): its truncation r2^2/2 (e^r1 - 1)
//     <= 2^-94.5, the roundings (factor <= 2^-13.4, product < 2^-53.4)
//     and r2's own rounding below 2^-105;
//   lo = d + (rL + (hiTail + corr)): the inner additions <= 2^-96 each, the
//     last one (|lo| < 2^-39.8) <= 2^-92.8;
//   p = FastTwoSum(a.Hi, lo), exact: |lo| < 2^-39 <= |a.Hi| (both in the
//     binade of 2^-40 or above) unless r1 = 0, and then a.Hi = 0.
//   Total |p - (e^r - 1)| <= 2^-92.8 + 2^-94.2 + 2^-94.5 + 2^-94.4 (three
//     roundings of 2^-96) + 2^-99.8 <= 2^-91.75.
//   Machine-checked by tools/elementary/exp_eval.g (gappa) from r = rH + rL
//   on: |p - (e^r - 1)| <= 1.8737e-28 < 2^-92.1, |p| <= 8.4625e-5; the
//   exactness of d and of the two FastTwoSums is taken from above.
// Reconstruction: T = 2^(i/64) 2^(j/4096) from the tables (each entry within
// 2^-106 relative): T.Hi + T.Lo = TwoProduct of the high parts (exact), the
// cross terms and their sums below 2^-103.5, the entries' errors and the
// dropped Lo Lo 2^-105: T within 2^-102.5 relative. v = T (1 + p):
// TwoProduct(T.Hi, p.Hi) exact, the low terms (< 2^-50.4) and their four
// additions <= 2^-102.5, T.Hi p.Lo and Tl p.Hi below 2^-117; the last
// FastTwoSum (|vlo| < 2^-50.4 < |v0.Hi| / 2^50) exact and normalizing.
// Relative to e^(k ln2/4096 + r) >= T * 0.99991:
//   2^-91.7 * 1.0001 + 2^-91.75 / 0.99991 + 2^-102.5 + 2^-102.5 <= 2^-90.7.
// kExpRelErr = 2^-89 covers it with a factor 3 to spare.
// Machine-checked by tools/elementary/exp_reconstruct.g (gappa), with the
// reduction's 2^-91.7 and exp_eval.g's bound as hypotheses and the exact
// products and FastTwoSums taken from above: |e^x/2^e - v| <= 2^-90.84 |v|,
// relative to v as RoundChecked needs (ctest elementary.gappa.*).
constexpr double kExpRelErr = 0x1p-89;

// Coefficients from tools/elementary/exp.sollya.
constexpr double kExpC3 = 0x1.5555555555555p-3;
constexpr double kExpC4 = 0x1.5555555555555p-5;
constexpr double kExpC5 = 0x1.11111423a0878p-7;
constexpr double kExpC6 = 0x1.6c16c7877a6e4p-10;

// Above this e^x overflows (e^11356.53 > the largest extended number), below
// the other one e^x < 2^-16446, half the smallest denormal: 0.
constexpr double kExpOverflow = 11357.0;
constexpr double kExpUnderflow = -11400.0;

// 2^n as an extended number, -16382 <= n <= 16383 (normal), built from bits.
Extended PowerOfTwo(int n) {
  const std::uint64_t significand = std::uint64_t{1} << 63;
  const std::uint16_t exponent = static_cast<std::uint16_t>(n + 16383);
  return FromEncoding({significand, exponent});
}

// 2^n as a double, -1022 <= n <= 1023.
double DoublePowerOfTwo(int n) {
  const std::uint64_t bits = static_cast<std::uint64_t>(n + 1023) << 52;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The rounding test for results below the smallest normal number, e <=
// -16382 (v in (0.9998, 2.0004), |y - V| <= kExpRelErr V for the exact
// y = e^x / 2^e). Denormal extended numbers and the smallest normals are the
// integer multiples of 2^-16445, so the result is N 2^-16445 with N the
// integer nearest Y = y 2^w, w = e + 16445 (-3 <= w <= 63: x >= -11400).
// Why it is sound:
//   h = Hi 2^w and l = Lo 2^w are exact (a power of two, no overflow; l
//   loses at most 2^-1075 to underflow, covered below), S = h + l = V 2^w;
//   nh = the integer nearest h (h itself from 2^52 on, else by the shift
//   constant, exact) and fh = h - nh are exact, |fh| <= 1/2; the same for l
//   (|l| <= ulp(h)/2 <= 2^11); f = RN(fh + fl), |f| <= 1, within 2^-54 of
//   fh + fl; n = the integer nearest f, g = f - n exact, |g| <= 1/2.
//   |Y - S| <= kExpRelErr S <= kExpRelErr h (1 + 2^-52). With
//   eps = RN(h R) + 2^-50, R = RN(kExpRelErr (1 + 2^-50)), eps is at least
//   kExpRelErr h (1 + 2^-52) + 2^-54 + 2^-1075; RN(|g| + eps) < 1/2 gives
//   |g| + eps < 1/2 (monotone rounding, 1/2 a double): Y lies strictly
//   between N - 1/2 and N + 1/2, N = nh + nl + n, and rounds to N, ties and
//   all. N is built from bits: below 2^63 a denormal (exponent field 0),
//   from 2^63 the smallest binade of normals (field 1), exact either way;
//   N >= 2^64 and a refused test are left to the slow path.
// The test passes except within about 2^-24 of a midpoint: about one
// argument in 10^7.
bool RoundDenormal(DoubleDouble v, int e, Extended& out) {
  constexpr double kShift = 0x1p52;
  const int w = e + 16445;
  if (w < -3) return false;  // not from an argument the callers pass
  const double scale = DoublePowerOfTwo(w);
  const double h = v.Hi * scale;
  const double l = v.Lo * scale;
  const double nh = h >= kShift ? h : (h + kShift) - kShift;
  const double nl = (l + 0x1.8p52) - 0x1.8p52;  // |l| <= 2^11
  const double f = (h - nh) + (l - nl);
  const double n = f > 0.5 ? 1.0 : f < -0.5 ? -1.0 : 0.0;
  const double g = std::fabs(f - n);
  const double eps = h * (kExpRelErr + kExpRelErr * 0x1p-50) + 0x1p-50;
  if (!(g + eps < 0.5) || !(nh < 0x1p64)) return false;
  const __int128 big = static_cast<__int128>(static_cast<std::uint64_t>(nh)) + static_cast<__int128>(nl) +
                       static_cast<__int128>(n);
  if (big < 0 || big >= (static_cast<__int128>(1) << 64)) return false;
  const std::uint64_t significand = static_cast<std::uint64_t>(big);
  const std::uint16_t exponent = significand >> 63 ? 1 : 0;
  out = FromEncoding({significand, exponent});
  return true;
}

// e^(xh + xl) / 2^e before rounding, v in (0.9998, 2.0004) within kExpRelErr
// (the derivation above), for kExpUnderflow <= x <= kExpOverflow.
// Arithmetic: DekkerArithmetic or FmaArithmetic (elementary_core.h).
template <typename Arithmetic>
[[gnu::always_inline]] inline DoubleDouble ExpApproximation(double xh, double xl, int& eOut) {
  constexpr double kShift = 0x1.8p52;
  const double kd = (xh * t::ExpInvLn2 + kShift) - kShift;
  const int k = static_cast<int>(kd);
  DoubleDouble r;
  if constexpr (Arithmetic::kFma) {
    const double rh = __builtin_fma(-kd, t::ExpLn2Fma[0], xh);
    const double rl = __builtin_fma(-kd, t::ExpLn2Fma[1], xl);
    r = TwoSum(rh, rl);
  } else {
    const DoubleDouble s = TwoSum(xh, -kd * t::ExpLn2Part[0]);
    const DoubleDouble u = TwoSum(s.Hi, -kd * t::ExpLn2Part[1]);
    const double low = ((s.Lo + u.Lo) - kd * t::ExpLn2Part[2]) + xl;
    r = TwoSum(u.Hi, low);
  }

  constexpr double kSplit = 0x1.8p13;  // rounds |r| < 2^13 to a multiple of 2^-39
  const double r1 = (r.Hi + kSplit) - kSplit;
  const double d = r.Hi - r1;
  const double r2 = d + r.Lo;
  const double s = r1 * r1;
  const DoubleDouble a = FastTwoSum(r1, 0.5 * s);
  const double q = (kExpC3 + r1 * kExpC4) + s * (kExpC5 + r1 * kExpC6);
  const double cubic = (s * r1) * q;
  const double hiTail = a.Lo + cubic;
  const double corr = r2 * (a.Hi + (hiTail + 0.5 * r2));
  const double lo = d + (r.Lo + (hiTail + corr));
  const DoubleDouble p = FastTwoSum(a.Hi, lo);

  const int e = k >> 12;  // floor(k / 4096): arithmetic shift
  const t::ExpEntry& high = t::ExpTableHigh[(k >> 6) & 63];
  const t::ExpEntry& low = t::ExpTableLow[k & 63];
  const DoubleDouble tt = Arithmetic::ProductSplit(high.Hi, {high.SplitHi, high.SplitLo}, low.Hi,
                                                    {low.SplitHi, low.SplitLo});
  const double tl = tt.Lo + (high.Hi * low.Lo + high.Lo * low.Hi);
  const DoubleDouble g = Arithmetic::Product(tt.Hi, p.Hi);
  const DoubleDouble v0 = FastTwoSum(tt.Hi, g.Hi);
  const double vlo = v0.Lo + (g.Lo + (tl + (tt.Hi * p.Lo + tl * p.Hi)));
  eOut = e;
  return FastTwoSum(v0.Hi, vlo);
}

// The fast path of e^(xh + xl) for kExpUnderflow <= x <= kExpOverflow; false
// when the rounding test fails.
template <typename Arithmetic>
[[gnu::always_inline]] inline bool ExpKernel(double xh, double xl, Extended& out) {
  int e;
  const DoubleDouble v = ExpApproximation<Arithmetic>(xh, xl, e);
  // v in (0.9998, 2.0004): a normal result needs e > -16382; scaling a normal
  // extended number by 2^e is then exact, or overflows to infinity exactly
  // when the correctly rounded result does. Below, the denormal grid.
  if (e <= -16382) return RoundDenormal(v, e, out);
  Extended rounded;
  if (!RoundChecked(v, kExpRelErr, rounded)) return false;
  if (e >= -1022 && e <= 1023) {
    out = rounded * static_cast<Extended>(DoublePowerOfTwo(e));
  } else if (e > 16383) {
    out = rounded * PowerOfTwo(16383) * PowerOfTwo(e - 16383);
  } else {
    out = rounded * PowerOfTwo(e);
  }
  return true;
}

// The fast path of the double entry for |x| <= kExpDoubleLimit, where 2^e
// lies in [2^-997, 2^996]: e^x rounded to extended, then to double
// (RoundPositiveToDouble; v in (0.9998, 2.0004) is normalized by its last
// FastTwoSum, as that needs); NaN when undecided. Scaling that double by
// 2^e is exact, and so is scaling the extended number: the result is that
// of ExpKernel's value rounded to double.
constexpr double kExpDoubleLimit = 690.0;

template <typename Arithmetic>
[[gnu::always_inline]] inline double ExpToDoubleKernel(double x) {
  int e;
  const DoubleDouble v = ExpApproximation<Arithmetic>(x, 0.0, e);
  return RoundPositiveToDouble(v, kExpRelErr, false) * DoublePowerOfTwo(e);  // NaN stays NaN
}

// The kernel on each path; NaN when the fast path does not decide (never a
// result of it: x is finite), so the result stays in a register.
Extended ExpFastDekker(double xh, double xl) {
  Extended out;
  return ExpKernel<DekkerArithmetic>(xh, xl, out) ? out : ExtendedNaN();
}

[[ELEMENTARY_FMA_TARGET]] Extended ExpFastFma(double xh, double xl) {
  Extended out;
  return ExpKernel<FmaArithmetic>(xh, xl, out) ? out : ExtendedNaN();
}

[[gnu::flatten]] double ExpToDoubleDekker(double x) { return ExpToDoubleKernel<DekkerArithmetic>(x); }

[[gnu::flatten, ELEMENTARY_FMA_TARGET]] double ExpToDoubleFma(double x) { return ExpToDoubleKernel<FmaArithmetic>(x); }

DoubleDouble ExpApproximationDekker(double xh, double xl, int& e) {
  return ExpApproximation<DekkerArithmetic>(xh, xl, e);
}

[[ELEMENTARY_FMA_TARGET]] DoubleDouble ExpApproximationFma(double xh, double xl, int& e) {
  return ExpApproximation<FmaArithmetic>(xh, xl, e);
}

Extended ExpFast(double xh, double xl) { return ElementaryFma() ? ExpFastFma(xh, xl) : ExpFastDekker(xh, xl); }

// e^x = 1 after rounding for |x| < 2^-65: for 0 < x < 2^-65,
// 1 < e^x < 1 + 2x < 1 + 2^-64, the midpoint above 1; for -2^-65 < x < 0,
// 1 > e^x > 1 - |x| > 1 - 2^-65, the midpoint below 1.
constexpr double kExpTiny = 0x1p-65;

// Every 64-bit pattern is some argument, so a cache starts with a true pair
// (e^+0 = 1, ln 1 = 0), never with a key that stands for "empty".
struct DoubleCache {
  std::uint64_t key;
  Extended value;
};

std::uint64_t Bits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

thread_local DoubleCache g_expCache = {0x0000000000000000ull, 1.0};  // e^+0

// ExpCRDouble's own: its value is the double.
struct DoubleResultCache {
  std::uint64_t key;
  double value;
};
thread_local DoubleResultCache g_expDoubleCache = {0x0000000000000000ull, 1.0};  // e^+0
thread_local DoubleCache g_lnCache = {0x3FF0000000000000ull, 0.0};   // ln 1

struct ExtendedKey {
  std::uint64_t significand = 0;  // +0
  std::uint16_t exponent = 0;
  bool operator==(const ExtendedKey&) const = default;
};

ExtendedKey KeyOf(Extended x) {
  const ExtendedEncoding e = EncodingOf(x);
  ExtendedKey key;
  key.significand = e.Significand;
  key.exponent = e.SignExponent;
  return key;
}

struct ExtendedCache {
  ExtendedKey key;         // +0
  Extended value = 1;   // e^+0
};
thread_local ExtendedCache g_expExtendedCache;

// ---------------------------------------------------------------------------
// ln
//
// x = 2^e m, 1 <= m < 2 (denormal x normalized), i = the top 8 fraction bits
// of m, ln x = E ln2 + L_i + L2_j + ln(1 + z), all in integer arithmetic up to z:
//   first step: R = R_i (r = R/1024 ~ 1/m), N = M R (M = m 2^52, a 53-bit
//     integer; R <= 1024: N < 2^63 exact) = 2^62 (1 + za), |za| < 2^-8;
//     E = e + s_i, L_i = -ln(r_i) - s_i ln2 (s_i = 1 for m >= 1.4140625: then
//     the reduced argument is in effect m/2); L_0 = L_255 = 0 (r = 1, 1/2);
//   second step: j = the integer nearest za 2^14 (halves up),
//     R2 = R2_j ~ 2^24/(1 + j 2^-14), D = N R2 - 2^86 (exact in 128 bits)
//     = 2^86 z with |z| <= LnSecondReducedMax = 0x1.00d312p-15 < 2^-14
//     (the table tool takes it over every pair i, j); L2_j = -ln(R2_j 2^-24);
//     L2_0 = 0, |L2_j| >= 0x1.fffcp-15 otherwise.
// z = z1 + z2 exactly: z1 = D rounded to a multiple of 2^46 (z1 a multiple of
// 2^-40 below 2^-14: at most 26 bits, so s = z1^2 is exact), z2 = the rest
// (|z2| <= 2^-41, at most 46 bits); both converted exactly. (zh, zl) =
// FastTwoSum(z1, z2) (z1 = 0 or |z1| >= 2^-40 >= 2 |z2|), zh = RN(z).
//
// ln(1 + z) ~ p(z) = z - z^2/2 + z^3 q(z), q = c3 + c4 z + c5 z^2 + c6 z^3
// (ln.sollya: |p - ln(1+z)| <= 2^-87.78 |ln(1+z)| and <= 2^-55.58 |z|^3 =
// 0.167u |z|^3 on |z| <= 0x1.00d312p-15; the second form is the one used),
// z - z^2/2 = zh + zl - s/2 - z2 (z1 + z2/2). The sum, with exact steps:
//   A = FastTwoSum(E LN0, L1.Hi): E LN0 exact (LN0 of 42 bits, |E| <= 1075),
//     |E LN0| >= 0.69 > 0.35 > |L1| or E = 0;
//   C = FastTwoSum(L2.Hi, zh): |L2.Hi| >= 0x1.fffcp-15 > |zh| in the same
//     binade, or L2 = 0;
//   Dd = FastTwoSum(C.Hi, -s/2): s/2 <= 2^-29 |C.Hi| (j != 0), or C.Hi = zh
//     and s = 0 or |z1| <= 2|z|, s/2 <= 2^-13 |z|;
//   F = TwoSum(A.Hi, Dd.Hi); then the low parts, the smallest first;
//   v = FastTwoSum(F.Hi, lo): |lo| is far below |F.Hi| (F.Hi ~ ln x != 0).
// The error is not proportional to the result alone: the polynomial's errors
// are proportional to |z|^3 and those of the z2 term to |z2| |z|, which for x
// near 1 are far below the result (so 1 + k 2^-52 and the like need no slow
// path). Absolute errors (R = ln x, u = 2^-53; |z2| <= |z|: z1 = 0 or
// |z| >= 2^-41 >= |z2|):
//   cubic = (zh^2 zh) q: z3 = zh^2 zh within 5.0001u of z^3 (zh within u of
//     z, two products), q within 2.0002u (|q| >= 0.33331; the rounding of
//     the last sum and of c3 dominate), the product u: <= 8.001u * 0.33334
//     |z|^3 = 2.668u |z|^3;
//   z2 (z1 + z2/2) (|z1 + z2/2| <= 1.5 |z|): two roundings <= 3.001u |z2||z|;
//     its subtraction from the cubic: u |small| <= 0.3334u |z|^3 + 1.5u |z2||z|;
//   lo1 = (((small + zl) + L2.Lo) + C.Lo) + Dd.Lo: four roundings of partial
//     sums <= |small| + 3.1u max(|z|, |L2|): <= 1.34u |z|^3 + 6.01u |z2||z| +
//     2^-101 |R| (|L2| <= 2^-7.9 only when j != 0, then |R| >= 2^-15);
//     near 1 (below) only the first and the last round: 2u |small| + 3u^2 |z|;
//   lo2 = ((E LN2 + E LN1) + L1.Lo) + A.Lo: exact when E = 0 (only L1.Lo),
//     else <= |E| 2^-94.3 with |R| >= 0.34 |E|: 2^-92.7 |R|;
//   lo = (lo1 + lo2) + F.Lo: two roundings <= 0.67u |z|^3 + 3.01u |z2||z| +
//     2^-93 |R| (|lo2| <= 2^-42.9 |E| or |L1.Lo| <= u |L1| <= 180u |R|);
//     exact near 1 (lo2 = F.Lo = 0);
//   the tables (entries within 2^-106 relative, L1 only where |R| >= 2^-9,
//     L2 only where |R| >= 2^-15): 2^-99 |R|; E (LN0 + LN1 + LN2) against
//     E ln2: 2^-130 |E|.
// |z| <= 1.0033 |R| where z-terms meet R (near 1, i in {0, 255}, E = 0:
// R = L2 + ln(1+z) with |R| >= 2^-15 when j != 0, R = ln(1+z) when j = 0;
// otherwise |R| >= 2^-9). Sum:
//   |V - R| <= (2.668 + 0.3334 + 1.34 + 0.67 + 0.167)u |z|^3
//            + (3.001 + 1.5 + 6.01 + 3.01)u |z2||z| + 2^-91.75 |R|
//           <= 5.18u |z|^3 + 13.6u |z2||z| + 2^-91.75 |R|;
// near 1 with j = 0 (L1 = L2 = 0, E = 0: every step but the polynomial and
// two additions exact): <= 3.84u |z|^3 + 7.5u |z2||z| + 2^-104 |R|.
// The bound handed to RoundCheckedAbsolute:
//   kLnRelErr |v.Hi| + kLnCubicErr |z3| + kLnZ2Err |z2 zh|,
// kLnRelErr = 2^-90 (2^-100 near 1), kLnCubicErr = 2^-50 = 8u,
// kLnZ2Err = 2^-49 = 16u: |R| <= |v.Hi| (1 + 2^-52) + the error, |z|^3 <=
// |z3| (1 + 6u), |z2||z| <= |z2 zh| (1 + 2u), and the double evaluation of
// the bound (three roundings of u) are covered by the factors to spare
// (at least 1.17).
// Machine-checked by tools/elementary/ln_eval.g (gappa): the cubic term
// within 2.5002u |z|^3, |q - Q(z)| <= 1.5002u |Q(z)|, the z2 product within
// 2.0004u, |z|^3 <= (1 + 6u) |z3| and |z2||z| <= (1 + 3u) |z2 zh|; the
// additions, the tables and the sum above are by hand.
constexpr double kLnRelErr = 0x1p-90;
constexpr double kLnRelErrNearOne = 0x1p-100;
constexpr double kLnCubicErr = 0x1p-50;
constexpr double kLnZ2Err = 0x1p-49;

constexpr double kLnC3 = 0x1.5555555555555p-2;
constexpr double kLnC4 = -0x1.fffffffffffffp-3;
constexpr double kLnC5 = 0x1.99999ca37c99ep-3;
constexpr double kLnC6 = -0x1.555559e2618d3p-3;

// ln x before rounding and the absolute bound for it, for a positive finite
// x != 1.
DoubleDouble LnApproximation(double x, double& boundOut) {
  const std::uint64_t bits = Bits(x);
  int e;
  std::uint64_t m;
  if ((bits >> 52) == 0) [[unlikely]] {
    const int shift = __builtin_clzll(bits) - 11;
    m = bits << shift;
    e = -1022 - shift;
  } else {
    m = (bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    e = static_cast<int>(bits >> 52) - 1023;
  }
  const int i = static_cast<int>(m >> 44) & 255;
  const t::LnEntry& first = t::LnTable[i];
  const int bigE = e + (i >= t::LnShiftFrom ? 1 : 0);
  const std::uint64_t n1 = m * first.R;
  const std::int64_t za = static_cast<std::int64_t>(n1) - (std::int64_t{1} << 62);
  const int j = static_cast<int>((za + (std::int64_t{1} << 47)) >> 48);
  const t::LnEntry& second = t::LnTableSecond[j - t::LnSecondMin];
  const __int128 big = static_cast<__int128>(static_cast<unsigned __int128>(n1) * second.R) -
                       (static_cast<__int128>(1) << 86);
  const std::int64_t d1 = static_cast<std::int64_t>((big + (static_cast<__int128>(1) << 45)) >> 46);
  const std::int64_t d2 = static_cast<std::int64_t>(big - (static_cast<__int128>(d1) << 46));
  const double z1 = static_cast<double>(d1) * 0x1p-40;
  const double z2 = static_cast<double>(d2) * 0x1p-86;
  const DoubleDouble z = FastTwoSum(z1, z2);
  const double s = z1 * z1;

  const double zz = z.Hi * z.Hi;
  const double z3 = zz * z.Hi;
  const double q = (kLnC3 + z.Hi * kLnC4) + zz * (kLnC5 + z.Hi * kLnC6);
  const double small = z3 * q - z2 * (z1 + 0.5 * z2);

  const double ed = bigE;
  const DoubleDouble a = FastTwoSum(ed * t::LnLn2Part[0], first.Hi);
  const DoubleDouble c = FastTwoSum(second.Hi, z.Hi);
  const DoubleDouble dd = FastTwoSum(c.Hi, -0.5 * s);
  const DoubleDouble f = TwoSum(a.Hi, dd.Hi);
  const double lo1 = (((small + z.Lo) + second.Lo) + c.Lo) + dd.Lo;
  const double lo2 = ((ed * t::LnLn2Part[2] + ed * t::LnLn2Part[1]) + first.Lo) + a.Lo;
  const DoubleDouble v = FastTwoSum(f.Hi, (lo1 + lo2) + f.Lo);
  const bool nearOne = bigE == 0 && first.Hi == 0 && j == 0;
  boundOut = (nearOne ? kLnRelErrNearOne : kLnRelErr) * std::fabs(v.Hi) +
             (kLnCubicErr * std::fabs(z3) + kLnZ2Err * std::fabs(z2 * z.Hi));
  return v;
}

// The fast path of ln x for a positive finite x != 1; NaN when it does not
// decide.
Extended LnFast(double x) {
  double bound;
  const DoubleDouble v = LnApproximation(x, bound);
  Extended out;
  return RoundCheckedAbsolute(v, bound, out) ? out : ExtendedNaN();
}

}  // namespace

Extended ExpCR(double x) {
  elementary_detail::CheckModes();
  DoubleCache& cache = g_expCache;
  const std::uint64_t key = Bits(x);
  if (key == cache.key) return cache.value;
  Extended result;
  if (x > kExpOverflow) {
    result = ExtendedInfinity();
  } else if (x < kExpUnderflow) {
    result = 0.0;
  } else if (x < kExpTiny && x > -kExpTiny) {
    result = 1.0;
  } else {
    result = ExpFast(x, 0.0);
    if (result != result) [[unlikely]] {
      NoteElementarySlowPath();
      result = SlowExp(x);
    }
  }
  cache.key = key;
  cache.value = result;
  return result;
}

double ExpCRDouble(double x) {
  elementary_detail::CheckModes();
  DoubleResultCache& cache = g_expDoubleCache;
  const std::uint64_t key = Bits(x);
  if (key == cache.key) return cache.value;
  double result;
  const double ax = std::fabs(x);
  if (ax <= kExpDoubleLimit && ax >= kExpTiny) [[likely]] {
    result = ElementaryFma() ? ExpToDoubleFma(x) : ExpToDoubleDekker(x);
    if (result != result) [[unlikely]] result = static_cast<double>(ExpCR(x));
  } else {
    result = static_cast<double>(ExpCR(x));
  }
  cache.key = key;
  cache.value = result;
  return result;
}

namespace {

// 2^-65 <= |x| < 2^13 (key of x): split from the bits, xh = x truncated to 53
// bits, xl = the 11 bits below (0 <= |xl| < ulp(xh) <= 2^-40), both exact.
bool SplitFromBits(ExtendedKey key, double& xh, double& xl) {
  const unsigned biased = key.exponent & 0x7FFF;
  if (!(biased - (16383 - 65) < 78 && (key.significand >> 63) != 0)) return false;
  const int exponent = static_cast<int>(biased) - 16383;
  const std::uint64_t sign = static_cast<std::uint64_t>(key.exponent >> 15) << 63;
  const std::uint64_t hiBits = sign | (static_cast<std::uint64_t>(exponent + 1023) << 52) |
                               ((key.significand >> 11) & 0x000FFFFFFFFFFFFFull);
  const std::uint64_t scaleBits = sign | (static_cast<std::uint64_t>(exponent - 63 + 1023) << 52);
  double scale;
  std::memcpy(&xh, &hiBits, sizeof xh);
  std::memcpy(&scale, &scaleBits, sizeof scale);
  xl = static_cast<double>(static_cast<int>(key.significand & 0x7FF)) * scale;
  return true;
}

}  // namespace

Extended ExpCRExtended(Extended x) {
  elementary_detail::CheckModes();
  ExtendedCache& cache = g_expExtendedCache;
  const ExtendedKey key = KeyOf(x);
  if (key == cache.key) return cache.value;
  Extended result;
  double xh, xl;
  if (SplitFromBits(key, xh, xl)) {
    result = ExpFast(xh, xl);
    if (result != result) [[unlikely]] {
      NoteElementarySlowPath();
      result = SlowExpExtended(x);
    }
  } else if (x > kExpOverflow) {
    result = ExtendedInfinity();
  } else if (x < kExpUnderflow) {
    result = 0.0;
  } else if (x < kExpTiny && x > -kExpTiny) {
    result = 1.0;
  } else if (!(x == x)) {
    result = x;
  } else {
    // x = xh + xl exactly: x - xh is exact in extended and has at most 11
    // significant bits.
    const double xh = static_cast<double>(x);
    const double xl = static_cast<double>(x - xh);
    result = ExpFast(xh, xl);
    if (result != result) [[unlikely]] {
      NoteElementarySlowPath();
      result = SlowExpExtended(x);
    }
  }
  cache.key = key;
  cache.value = result;
  return result;
}

Extended LnCR(double x) {
  elementary_detail::CheckModes();
  DoubleCache& cache = g_lnCache;
  const std::uint64_t key = Bits(x);
  if (key == cache.key) return cache.value;
  Extended result;
  if (x == 1.0) {
    result = 0.0;
  } else if (!(x > 0) || x > 0x1.fffffffffffffp1023) {
    result = SlowLn(x);  // not an argument callers pass; MPFR gives -inf, NaN, inf
  } else {
    result = LnFast(x);
    if (result != result) [[unlikely]] {
      NoteElementarySlowPath();
      result = SlowLn(x);
    }
  }
  cache.key = key;
  cache.value = result;
  return result;
}

ElementaryApproximation ExpApproximationForTest(double xh, double xl, bool fma) {
  ElementaryApproximation a;
  a.Bound = kExpRelErr;
  const bool before = ElementaryFma();
  const bool useFma = fma && ForceElementaryFma(true);  // only where the processor has it
  ForceElementaryFma(before);
  a.Value = useFma ? ExpApproximationFma(xh, xl, a.Exponent) : ExpApproximationDekker(xh, xl, a.Exponent);
  return a;
}

bool ExpExtendedSplitForTest(Extended x, double& xh, double& xl) {
  if (SplitFromBits(KeyOf(x), xh, xl)) return true;
  xh = static_cast<double>(x);
  xl = static_cast<double>(x - xh);
  return false;
}

ElementaryApproximation LnApproximationForTest(double x) {
  ElementaryApproximation a;
  a.Absolute = true;
  a.Value = LnApproximation(x, a.Bound);
  return a;
}
