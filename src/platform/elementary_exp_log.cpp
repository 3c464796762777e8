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
#include "platform/elementary.h"

#include <cstdint>
#include <cstring>

#include "platform/elementary_core.h"
#include "platform/elementary_exp_log_tables.inc"
#include "platform/elementary_slow.h"

namespace {

namespace t = elementary_tables;

// ---------------------------------------------------------------------------
// exp
//
// x = xh + xl (xl = 0 for a double argument, |xl| <= ulp(xh)/2 otherwise),
// |x| <= 11400. k = nearest integer to x * 256/ln2, k = 256 e + j, 0 <= j < 256,
// r = x - k ln2/256, e^x = 2^e * 2^(j/256) * e^r.
//
// Reduction. |x * 256/ln2| < 4.22e6 < 2^23, so the magic-constant rounding is
// exact and k * ExpLn2Part[0], k * ExpLn2Part[1] (29 significant bits each)
// are exact. With t = fl(xh * 256/ln2), |t - k| <= 1/2 and
// |xh 256/ln2 - t| <= 2^-31, so |r| <= (ln2/256)(1/2 + 2^-30) + |xl|
// < 0.0013539 + 2^-40 < 0.00136, the polynomial's domain. Errors of the
// computed r = rh + rl against the exact x - k ln2/256:
//   ln2/256 - (part0 + part1 + part2): <= 2^-128, times |k| < 2^23: 2^-105;
//   fl(k part2), |k part2| < 2^-51: 2^-104;
//   sLo + uLo (each <= 2^-63): 2^-115; minus k part2 (sum < 2^-50.9): 2^-104;
//   plus xl (sum < 2^-39.9): 2^-93 for an extended argument, exact (0) for a
//   double; TwoSums exact.
//   Total: delta_r <= 2^-92.99 (extended argument), 2^-102.9 (double).
//   It changes the result by the relative factor e^delta_r: |.| < 1.0001 delta_r.
//
// Polynomial (exp.sollya): e^r = (1 + p(r))(1 + a), |a| <= 2^-94.75 on
// |r| <= 0.00136, p(r) = r + r^2/2 + c3 r^3 + c4 r^4 + ... + c7 r^7, c3 = C3Hi + C3Lo.
// Evaluation P = Ph + Pl against p(rh + rl), absolute:
//   q = c4 + rh(c5 + rh(c6 + rh c7)): q in [2^-5, 2^-4), last addition <= 2^-58,
//     inner steps <= 2^-69.4; times r^4 (< 2^-38.1): 2^-96.1;
//   fl(rh q), |rh q| < 2^-14.1: <= 2^-68; times r^3 (< 2^-28.6): 2^-96.6;
//   s3 = C3Hi + fl(rh q) exact, low part sum: 2^-108 (times r^3: negligible);
//   s2 = 1/2 + fl(rh s3Hi) (FastTwoSum, exact), |rh s3Hi| < 2^-12.1: the
//     product's rounding <= 2^-66, times r^2 (< 2^-19.05): 2^-85.05; the low
//     part rh s3Lo + rl s3Hi (< 2^-65) and its sums: <= 2^-117, times r^2;
//   r^2, w = r^2 s2, r + w: TwoProducts exact, the rest below 2^-112;
//   rl in the high terms (only rh used in q and rh q): below 2^-120.
//   Total: |P - p(r)| <= 2^-85.05 + 2^-96.1 + 2^-96.6 + 2^-104 <= 2^-85.04.
// Reconstruction v = T (1 + P), T = 2^(j/256) from the table with
// |T - 2^(j/256)| <= 2^-106 T: TwoProduct(Th, Ph) exact, cross terms and the
// sums below 2^-104 (absolute, T < 2).
// Relative to T e^r >= T (1 - 0.00136):
//   2^-94.75 + 2^-85.04 * 1.0014 + 2^-104 + 2^-106 + 1.0001 delta_r
//   <= 2^-84.98 (extended argument; a double one is a little smaller).
// kExpRelErr = 2^-84 covers it with a factor 2 to spare (the test's own
// safety factor aside). (A TwoProduct for rh s3Hi would gain 10 bits that the
// rounding test does not need: the slow path is taken about once in 10^5.)
constexpr double kExpRelErr = 0x1p-84;

// Coefficients from tools/elementary/exp.sollya.
constexpr double kExpC3Hi = 0x1.5555555555555p-3;
constexpr double kExpC3Lo = 0x1.53a8ab4c7d31fp-57;
constexpr double kExpC4 = 0x1.555555555554ep-5;
constexpr double kExpC5 = 0x1.111111111df6bp-7;
constexpr double kExpC6 = 0x1.6c16c2ad38dcfp-10;
constexpr double kExpC7 = 0x1.a004cae62a868p-13;

// Above this e^x overflows (e^11356.53 > the largest extended number), below
// the other one e^x < 2^-16446, half the smallest denormal: 0.
constexpr double kExpOverflow = 11357.0;
constexpr double kExpUnderflow = -11400.0;

// 2^n as an extended number, -16382 <= n <= 16383 (normal), built from bits.
long double PowerOfTwo(int n) {
  const std::uint64_t significand = std::uint64_t{1} << 63;
  const std::uint16_t exponent = static_cast<std::uint16_t>(n + 16383);
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &significand, 8);
  std::memcpy(raw + 8, &exponent, 2);
  long double value;
  std::memcpy(&value, raw, sizeof value);
  return value;
}

// The fast path of e^(xh + xl) for kExpUnderflow <= x <= kExpOverflow; false
// when the rounding test fails or the result is not a normal number.
bool ExpFast(double xh, double xl, long double& out) {
  const double shift = 0x1.8p52;
  const double kd = (xh * t::ExpInvLn2 + shift) - shift;
  const int k = static_cast<int>(kd);
  const DoubleDouble s = TwoSum(xh, -kd * t::ExpLn2Part[0]);
  const DoubleDouble u = TwoSum(s.Hi, -kd * t::ExpLn2Part[1]);
  const double low = ((s.Lo + u.Lo) - kd * t::ExpLn2Part[2]) + xl;
  const DoubleDouble r = TwoSum(u.Hi, low);

  const double q = kExpC4 + r.Hi * (kExpC5 + r.Hi * (kExpC6 + r.Hi * kExpC7));
  const DoubleDouble s3 = FastTwoSum(kExpC3Hi, r.Hi * q);
  const double s3Lo = s3.Lo + kExpC3Lo;
  const DoubleDouble s2 = FastTwoSum(0.5, r.Hi * s3.Hi);
  const double s2Lo = s2.Lo + (r.Hi * s3Lo + r.Lo * s3.Hi);
  const DoubleDouble rSplit = Split(r.Hi);
  DoubleDouble r2 = TwoProductSplit(r.Hi, rSplit, r.Hi, rSplit);
  r2.Lo += 2 * r.Hi * r.Lo;
  DoubleDouble w = TwoProduct(r2.Hi, s2.Hi);
  w.Lo += r2.Hi * s2Lo + r2.Lo * s2.Hi;
  const DoubleDouble sum = FastTwoSum(r.Hi, w.Hi);
  const double sumLo = (sum.Lo + r.Lo) + w.Lo;

  const int j = k & 255;
  const int e = k >> 8;  // floor(k / 256): arithmetic shift
  const double th = t::ExpTable[j][0];
  const double tl = t::ExpTable[j][1];
  DoubleDouble g = TwoProduct(th, sum.Hi);
  g.Lo += th * sumLo + tl * sum.Hi;
  const DoubleDouble v0 = FastTwoSum(th, g.Hi);
  const DoubleDouble v = {v0.Hi, v0.Lo + (tl + g.Lo)};

  // v in (0.998, 2.003): a normal result needs e > -16382; scaling a normal
  // extended number by 2^e is then exact, or overflows to infinity exactly
  // when the correctly rounded result does.
  if (e <= -16382) return false;
  long double rounded;
  if (!RoundChecked(v, kExpRelErr, rounded)) return false;
  if (e > 16383) {
    out = rounded * PowerOfTwo(16383) * PowerOfTwo(e - 16383);
  } else {
    out = rounded * PowerOfTwo(e);
  }
  return true;
}

// e^x = 1 after rounding for |x| < 2^-65: for 0 < x < 2^-65,
// 1 < e^x < 1 + 2x < 1 + 2^-64, the midpoint above 1; for -2^-65 < x < 0,
// 1 > e^x > 1 - |x| > 1 - 2^-65, the midpoint below 1.
constexpr double kExpTiny = 0x1p-65;

struct DoubleCache {
  std::uint64_t key = 0x7FF8000000000000ull;  // a NaN: never an argument
  long double value = 0;
};

std::uint64_t Bits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

thread_local DoubleCache expCache;
thread_local DoubleCache lnCache;

struct ExtendedKey {
  std::uint64_t significand = 0xC000000000000000ull;  // a NaN with exponent 0x7FFF
  std::uint16_t exponent = 0x7FFF;
  bool operator==(const ExtendedKey&) const = default;
};

ExtendedKey KeyOf(long double x) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &x, sizeof raw);
  ExtendedKey key;
  std::memcpy(&key.significand, raw, 8);
  std::memcpy(&key.exponent, raw + 8, 2);
  return key;
}

struct ExtendedCache {
  ExtendedKey key;
  long double value = 0;
};
thread_local ExtendedCache expExtendedCache;

// ---------------------------------------------------------------------------
// ln
//
// x = 2^e m, 1 <= m < 2 (denormal x normalized), i = the top 8 fraction bits
// of m. With R = R_i (an integer, r = R/1024 ~ 1/m), z = m r - 1 exactly: M R
// (M = m 2^52, a 53-bit integer) is exact in 64 bits, and N = M R - 2^62 with
// |N| <= 2^54 splits exactly into zh = RN(N) and zl = N - zh (|zl| <= 1), both
// scaled by 2^-62. ln x = E ln2 + L_i + ln(1 + z), E = e + s_i,
// L_i = -ln(r_i) - s_i ln2 (s_i = 1 for m >= 1.4140625: then the reduced
// argument is in effect m/2). |z| <= 2^-8 (first entry, r = 1), <= 1.22 2^-9
// for all the others; L_0 = L_255 = 0 exactly (r = 1, r = 1/2).
//
// Polynomial (ln.sollya): p(z) = z - z^2/2 + c3 z^3 + ... + c10 z^10,
// c3 = C3Hi + C3Lo, c4 = -1/4, |p(z) - ln(1+z)| <= 2^-92.12 |ln(1+z)| on |z| <= 2^-8.
// Evaluation P = Ph + Pl against p(z); P = z + z^2 s2, s2 = -1/2 + z s3,
// s3 = c3 + z s4, s4 = c4 + z q, so an error d in s4 moves P by z^4 d and an
// error d in q by z^5 d. With |zh| <= 2^-8, |zl| <= 2^-61, relative to |z|:
//   q = c5 + zh(c6 + ...) lies in [2^-3, 2^-2): last addition <= 2^-56, inner
//     steps <= 2^-63: d_q <= 2^-55.98, times z^4: <= 2^-87.98;
//   fl(zh q) <= 2^-53 |zh q| <= 2^-55.3 |z| (|q| < 0.2008), times z^3: <= 2^-87.3;
//   s4 = c4 + fl(zh q): FastTwoSum, exact;
//   s3, s2: TwoProduct exact, cross terms and sums <= 2^-105 each, times z^2, z;
//   z^2, w = z^2 s2, P = z + w: below 2^-103.
//   |P - p(z)| <= (2^-87.98 + 2^-87.3 + 2^-100) |z| <= 2^-86.6 |z|; with
//   |z| <= 1.004 |ln(1+z)| and the approximation error:
//   |P - ln(1+z)| <= (1.004 * 2^-86.6 + 2^-92.12) |ln(1+z)| <= 2^-86.5 |ln(1+z)|.
//
// Case E = 0, i in {0, 255}: every other term is zero and every sum exact:
//   relative error <= 2^-86.5 (ln near 1: the error is relative to z).
// Case E = 0, 0 < i < 255: |ln x| >= min(ln(1 + 1/256), -ln(1 - 1/512)) >= 2^-9,
//   |z| <= 1.22 2^-9: P's error <= 2^-86.5 * 1.004 * 1.22 * 2^-9; the table's
//   <= 2^-106 * 0.35; the five roundings of the low sum (partial sums <= 2^-53)
//   <= 2^-106 each: relative <= 2^-86.5 * 1.225 + 2^-94.6 <= 2^-86.2.
// Case E != 0: |ln x| >= |E| ln2 - 0.3466 >= 0.3466 |E|; P's error <= 2^-94.5;
//   the low sum: partial sums <= |E| 2^-44.5 + 2^-52, five roundings:
//   relative <= 2^-93 + 2^-92.3 <= 2^-91.6.
// kLnRelErr = 2^-85 covers every case with a factor 2 to spare.
constexpr double kLnRelErr = 0x1p-85;

constexpr double kLnC3Hi = 0x1.5555555555555p-2;
constexpr double kLnC3Lo = 0x1.5553e2f1a6177p-56;
constexpr double kLnC4 = -0x1p-2;
constexpr double kLnC5 = 0x1.99999999999a1p-3;
constexpr double kLnC6 = -0x1.5555555555559p-3;
constexpr double kLnC7 = 0x1.2492492321c3dp-3;
constexpr double kLnC8 = -0x1.fffffffdeda0bp-4;
constexpr double kLnC9 = 0x1.c71ff0a13562dp-4;
constexpr double kLnC10 = -0x1.999c8aebfc92fp-4;

// The fast path of ln x for a positive finite x != 1.
bool LnFast(double x, long double& out) {
  std::uint64_t bits = Bits(x);
  int e;
  std::uint64_t m;
  if ((bits >> 52) == 0) {
    const int shift = __builtin_clzll(bits) - 11;
    m = bits << shift;
    e = -1022 - shift;
  } else {
    m = (bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    e = static_cast<int>(bits >> 52) - 1023;
  }
  const int i = static_cast<int>(m >> 44) & 255;
  const t::LnEntry& entry = t::LnTable[i];
  const int bigE = e + (i >= t::LnShiftFrom ? 1 : 0);
  const std::int64_t n = static_cast<std::int64_t>(m * entry.R) - (std::int64_t{1} << 62);
  const double nHi = static_cast<double>(n);
  const double nLo = static_cast<double>(n - static_cast<std::int64_t>(nHi));
  const double zh = nHi * 0x1p-62;
  const double zl = nLo * 0x1p-62;

  const double q = kLnC5 + zh * (kLnC6 + zh * (kLnC7 + zh * (kLnC8 + zh * (kLnC9 + zh * kLnC10))));
  const DoubleDouble s4 = FastTwoSum(kLnC4, zh * q);
  const DoubleDouble zSplit = Split(zh);
  DoubleDouble p = TwoProductSplit(zh, zSplit, s4.Hi, Split(s4.Hi));
  p.Lo += zh * s4.Lo + zl * s4.Hi;
  const DoubleDouble s3 = FastTwoSum(kLnC3Hi, p.Hi);
  const double s3Lo = s3.Lo + (p.Lo + kLnC3Lo);
  p = TwoProductSplit(zh, zSplit, s3.Hi, Split(s3.Hi));
  p.Lo += zh * s3Lo + zl * s3.Hi;
  const DoubleDouble s2 = FastTwoSum(-0.5, p.Hi);
  const double s2Lo = s2.Lo + p.Lo;
  DoubleDouble z2 = TwoProductSplit(zh, zSplit, zh, zSplit);
  z2.Lo += 2 * zh * zl;
  DoubleDouble w = TwoProduct(z2.Hi, s2.Hi);
  w.Lo += z2.Hi * s2Lo + z2.Lo * s2.Hi;
  const DoubleDouble sum = FastTwoSum(zh, w.Hi);
  const double sumLo = (sum.Lo + zl) + w.Lo;

  const double ed = bigE;
  // FastTwoSum's order: |E LN1| >= 0.69 > |L_i| when E != 0; else E LN1 = 0.
  // Then |t1| >= 0.0039 > |P| (inner entries, tested) or t1 = 0 (i = 0, 255),
  // or |t1| >= 0.34. The low sum is far below t2 (t2 = 0 only for x = 1).
  const DoubleDouble t1 = FastTwoSum(ed * t::LnLn2Part[0], entry.Hi);
  const DoubleDouble t2 = FastTwoSum(t1.Hi, sum.Hi);
  const double low = ((((t1.Lo + t2.Lo) + ed * t::LnLn2Part[1]) + entry.Lo) + sumLo) + ed * t::LnLn2Part[2];
  return RoundChecked(FastTwoSum(t2.Hi, low), kLnRelErr, out);
}

}  // namespace

long double ExpCR(double x) {
  DoubleCache& cache = expCache;
  const std::uint64_t key = Bits(x);
  if (key == cache.key) return cache.value;
  long double result;
  if (x > kExpOverflow) {
    result = __builtin_infl();
  } else if (x < kExpUnderflow) {
    result = 0.0L;
  } else if (x < kExpTiny && x > -kExpTiny) {
    result = 1.0L;
  } else if (!ExpFast(x, 0.0, result)) {
    NoteElementarySlowPath();
    result = SlowExp(x);
  }
  cache.key = key;
  cache.value = result;
  return result;
}

long double ExpCRExtended(long double x) {
  ExtendedCache& cache = expExtendedCache;
  const ExtendedKey key = KeyOf(x);
  if (key == cache.key) return cache.value;
  long double result;
  if (x > kExpOverflow) {
    result = __builtin_infl();
  } else if (x < kExpUnderflow) {
    result = 0.0L;
  } else if (x < kExpTiny && x > -kExpTiny) {
    result = 1.0L;
  } else if (!(x == x)) {
    result = x;
  } else {
    // x = xh + xl exactly: x - xh is exact in extended and has at most 11
    // significant bits.
    const double xh = static_cast<double>(x);
    const double xl = static_cast<double>(x - xh);
    if (!ExpFast(xh, xl, result)) {
      NoteElementarySlowPath();
      result = SlowExpExtended(x);
    }
  }
  cache.key = key;
  cache.value = result;
  return result;
}

long double LnCR(double x) {
  DoubleCache& cache = lnCache;
  const std::uint64_t key = Bits(x);
  if (key == cache.key) return cache.value;
  long double result;
  if (x == 1.0) {
    result = 0.0L;
  } else if (!(x > 0) || x > 0x1.fffffffffffffp1023) {
    result = SlowLn(x);  // not an argument callers pass; MPFR gives -inf, NaN, inf
  } else if (!LnFast(x, result)) {
    NoteElementarySlowPath();
    result = SlowLn(x);
  }
  cache.key = key;
  cache.value = result;
  return result;
}
