// Correctly rounded sine, cosine and arctangent of a double, to the extended
// format. Each function computes a double-double approximation with a proven
// relative error bound and hands it to RoundChecked; the rare arguments whose
// approximation lies too close to a rounding boundary go to the MPFR slow
// path. Notation below: e = 2^-53, the unit roundoff of binary64; "rel" is an
// error relative to the exact value named.
//
// Sine and cosine
// ---------------
// Reduction: |x| <= RN(pi/4) is used as it is. Beyond, x = m 2^E (m a 53-bit
// integer) is multiplied by a 256-bit window of the bits of 2/pi in integer
// arithmetic (Payne and Hanek): the bits of 2/pi of weight above 2^(E+1)
// only add multiples of 4 to x 2/pi and are skipped, the window starts at
// weight 2^(1-E) and the bits below it add less than m 2^-254 < 2^-201. So
// x 2/pi mod 4 is known to 2^-201 for every finite double; it is split into
// the nearest integer q and f in [-1/2, 1/2], and r = f pi/2. The closest
// approach of a double to a multiple of pi/2 is about 2^-61 (so |f| > 2^-62);
// the code checks |f| >= 2^-73 and takes the slow path otherwise, which keeps
// the window error below 2^-128 |f| without relying on that figure. f is
// truncated to 106 bits (rel < 2^-105), pi/2 is a double-double (rel
// 2^-106), the product MulDD (rel 7e^2): r has rel error < 2^-102.4, which
// changes sin r by rel <= 1.12 2^-102.4 and cos r by rel <= 0.81 2^-102.4.
//
// Kernel, a = |r| <= pi/4 + 2^-50: c = i/128 nearest to a.Hi, t = a - c
// exactly (Sterbenz), |t| <= 2^-8 + 2^-52, tables of sin c and cos c as
// double-doubles (rel 2^-106 each), and
//   sin t = t + t^3 (s0 + T_s(t^2)),  cos t = 1 + t^2 (-1/2 + T_c(t^2)),
// s0 = -1/6 as a double-double, T_s and T_c of degree 3 in double Horner.
// tools/elementary/trig.sollya gives the approximation errors: rel 2^-79.6 of
// sin t - t (so 2^-98.2 |t|) and rel 2^-76.87 of cos t - 1.
//   u = MulDD(t, t): rel 7e^2. The Horner tails with u.Hi: rel <= 3.001e
//   (one rounding in the last product, e from u.Hi, e from the inner sums),
//   |T_s| <= 2^-22.9 and |T_c| <= 2^-20.58, hence abs errors 2^-74.3 and
//   2^-71.99. s0 + T_s by AddDD (rel 2e^2): rel 2^-71.7 of s0 + T_s, and
//   three MulDD keep it; |sin t - t| <= 2^-18.58 |t|, so with the
//   approximation error and the final sum (3.001e^2 rel) the computed sin t
//   has abs error <= 2^-90.26 |t| <= 2^-90.25 |sin t|. -1/2 + T_c is exact
//   (FastTwoSum): rel 2^-70.99, with MulDD and the approximation error the
//   computed cos t - 1 has rel error 2^-70.96, abs <= 2^-87.96.
//   sin(c+t) = S + S (cos t - 1) + C sin t (S = sin c, C = cos c): for
//   i >= 1, S <= 2.0001 R and |C sin t| <= 1.0001 R (R = |sin(c+t)| >=
//   sin(1/256 - 2^-52)); errors 2.0001 2^-87.96 + 1.0001 2^-90.25, the
//   tables and two MulDD 5 2^-105, the sums in the low part (four additions
//   of terms below 9e R) 36e^2: total rel <= 2^-86.8. For i = 0 it is the
//   computed sin t alone: rel 2^-90.25.
//   cos(c+t) = C + C (cos t - 1) - S sin t with R >= cos(pi/4 + 2^-8) > 0.704:
//   rel <= 2^-87.96 / 0.704 + smaller terms <= 2^-87.4; i = 0: 2^-87.9.
// With the reduction error: rel < 2^-86.7 for every double; the rounding test
// is given 2^-85.
//
// Arctangent
// ----------
// atan(-x) = -atan(x). |x| < 2^-33: x (below). |x| <= 1: y = |x|. 1 < |x| <
// 2^64: y = 1/|x| as a double-double (Newton remainder with an exact
// TwoProduct, rel 2.01e^2; this changes atan y by rel <= 2.01e^2 as
// y / (1 + y^2) <= atan y) and atan x = pi/2 - atan y. |x| >= 2^64: pi/2 -
// RN(1/|x|) (the dropped 1/(3x^3) < 2^-193; rel error < 2^-105).
// Kernel: c = i/256 nearest to y.Hi, atan y = atan c + atan t with t = (y -
// c) / (1 + y c), |t| <= 2^-9 + 2^-52: numerator exact (Sterbenz), the
// denominator to rel 7e^2, the double-double division to rel 20e^2.
//   atan t = t + t^3 (a0 + T_a(t^2)), a0 = -1/3 as a double-double, T_a of
// degree 3: approximation rel 2^-75.93 of atan t - t (2^-95.5 |t|). As for
// the sine: |T_a| <= 2^-20.32, tail abs error 2^-71.7, rel 2^-70.1 of a0 +
// T_a, |atan t - t| <= 2^-19.58 |t|: abs error <= 2^-89.65 |t|. The table
// (rel 2^-106, atan c <= 2.0001 R) and the two sums (12e^2): rel 2^-89.6 of
// atan y; pi/2 - atan y >= pi/4 >= atan y keeps it. The rounding test is
// given 2^-88.
//
// Tiny arguments: for |x| < 2^-33, sin x and atan x lie strictly between x and
// x (1 - 2^-67), cos x strictly between 1 - 2^-67 and 1; the neighbours of x
// in the extended format are at least 2^-64 |x| away (half of that just
// below a power of two), those of 1 at 2^-64 below: so the results are x,
// x and 1 exactly, denormal x included.
//
// Each function keeps its last argument (by its bits) and result per thread:
// the evaluator asks for the same x many times in a row, and tan and ctn
// divide SinCR(x) by CosCR(x).
#include "platform/elementary.h"

#include <bit>
#include <cstdint>

#include "platform/elementary_core.h"
#include "platform/elementary_slow.h"
#include "platform/elementary_trig_tables.h"

namespace {

using U128 = unsigned __int128;

// From tools/elementary/trig.sollya.
constexpr DoubleDouble kS0 = {-0x1.5555555555555p-3, -0x1.5555555555555p-57};
constexpr double kS1 = 0x1.1111111111111p-7;
constexpr double kS2 = -0x1.a01a019f57afap-13;
constexpr double kS3 = 0x1.71bde7f813da2p-19;
constexpr double kC1 = 0x1.5555555555555p-5;
constexpr double kC2 = -0x1.6c16c16a30fd7p-10;
constexpr double kC3 = 0x1.9fc939af7497dp-16;
constexpr DoubleDouble kA0 = {-0x1.5555555555555p-2, -0x1.5555555555555p-56};
constexpr double kA1 = 0x1.999999999999ap-3;
constexpr double kA2 = -0x1.24924924d4439p-3;
constexpr double kA3 = 0x1.c71d62e73e509p-4;

constexpr double kSinCosRelErr = 0x1p-85;
constexpr double kAtanRelErr = 0x1p-88;
constexpr double kAtanHugeRelErr = 0x1p-100;

constexpr double kPiOver4Down = 0x1.921fb54442d18p-1;  // RN(pi/4) < pi/4
constexpr double kTiny = 0x1p-33;

double Pow2(int e) { return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52); }

DoubleDouble Negate(DoubleDouble v) { return {-v.Hi, -v.Lo}; }

// Index of the grid point i/2^bits nearest to y >= 0 (ties up), exactly.
int NearestIndex(double y, double scale) {
  const double s = y * scale;  // exact: scale is a power of two
  const int i = static_cast<int>(s);
  return i + (s - i >= 0.5 ? 1 : 0);  // s - i exact (|s| < 2^52)
}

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

// sin t and cos t - 1 of a normalized t with |t| <= 2^-8 + 2^-52.
struct SmallSinCos {
  DoubleDouble Sin;
  DoubleDouble CosMinus1;
};

// t + t w for a normalized w with |w| <= 2^-18.5: FastTwoSum of the high
// parts, the low parts added: rel <= 3.001e^2.
DoubleDouble AddScaled(DoubleDouble t, DoubleDouble tw) {
  const DoubleDouble s = FastTwoSum(t.Hi, tw.Hi);
  return FastTwoSum(s.Hi, s.Lo + (t.Lo + tw.Lo));
}

DoubleDouble SinOfSmall(DoubleDouble t, DoubleDouble u) {
  const double tail = u.Hi * (kS1 + u.Hi * (kS2 + u.Hi * kS3));
  const DoubleDouble p = AddDD(kS0, tail);
  return AddScaled(t, MulDD(t, MulDD(u, p)));
}

DoubleDouble CosMinus1OfSmall(DoubleDouble u) {
  const double tail = u.Hi * (kC1 + u.Hi * (kC2 + u.Hi * kC3));
  return MulDD(u, FastTwoSum(-0.5, tail));
}

// a + b + c with |b| <= |a|, |c| <= |a + b| (exponent-wise), all normalized.
DoubleDouble Sum3(DoubleDouble a, DoubleDouble b, DoubleDouble c) {
  const DoubleDouble s1 = FastTwoSum(a.Hi, b.Hi);
  const DoubleDouble s2 = FastTwoSum(s1.Hi, c.Hi);
  return FastTwoSum(s2.Hi, (s1.Lo + s2.Lo) + ((a.Lo + b.Lo) + c.Lo));
}

// sin a or cos a for a normalized a with 0 <= a <= pi/4 + 2^-50.
[[gnu::flatten]] DoubleDouble SinCosKernel(DoubleDouble a, bool cosine) {
  const int i = NearestIndex(a.Hi, 128.0);
  const DoubleDouble t = i == 0 ? a : TwoSum(a.Hi - i * 0x1p-7, a.Lo);
  const DoubleDouble u = MulDD(t, t);
  if (i == 0) {
    if (!cosine) return SinOfSmall(t, u);
    const DoubleDouble pc = CosMinus1OfSmall(u);
    const DoubleDouble s = FastTwoSum(1.0, pc.Hi);
    return FastTwoSum(s.Hi, s.Lo + pc.Lo);
  }
  const SinCosEntry& e = kSinCosTable[i];
  const DoubleDouble sinT = SinOfSmall(t, u);
  const DoubleDouble cosT1 = CosMinus1OfSmall(u);
  if (!cosine) return Sum3(e.Sin, MulDD(e.Cos, sinT), MulDD(e.Sin, cosT1));
  return Sum3(e.Cos, Negate(MulDD(e.Sin, sinT)), MulDD(e.Cos, cosT1));
}

// sin x when cosineShift is 0, cos x when it is 1 (cos x = sin(x + pi/2));
// x finite with |x| >= 2^-33. False: the slow path must decide.
[[gnu::flatten]] bool SinOrCos(double x, unsigned cosineShift, long double& out) {
  const double ax = x < 0 ? -x : x;
  Reduction red;
  if (ax <= kPiOver4Down) {
    red = {{ax, 0.0}, 0};
  } else if (!ReducePiOver2(ax, red)) {
    return false;
  }
  const unsigned q = (red.Quadrant + cosineShift) & 3;
  // sin(q pi/2 + r): q even: +-sin r, q odd: +-cos r; minus for q = 2, 3.
  bool negative = (q & 2) != 0;
  DoubleDouble a = red.R;
  if (a.Hi < 0) {
    a = Negate(a);
    if ((q & 1) == 0) negative = !negative;
  }
  if (cosineShift == 0 && x < 0) negative = !negative;
  DoubleDouble v = SinCosKernel(a, (q & 1) != 0);
  if (negative) v = Negate(v);
  return RoundChecked(v, kSinCosRelErr, out);
}

// atan of a normalized y with 0 <= y.Hi <= 1.
[[gnu::flatten]] DoubleDouble AtanKernel(DoubleDouble y) {
  const int i = NearestIndex(y.Hi, 256.0);
  DoubleDouble t = y;
  if (i != 0) {
    const double c = i * 0x1p-8;
    const DoubleDouble n = TwoSum(y.Hi - c, y.Lo);
    // d = 1 + y c.
    const DoubleDouble p = TwoProduct(y.Hi, c);
    const DoubleDouble d0 = FastTwoSum(1.0, p.Hi);
    const DoubleDouble d = FastTwoSum(d0.Hi, (d0.Lo + p.Lo) + y.Lo * c);
    // t = n / d: quotient of the high parts, then the remainder.
    const double th = n.Hi / d.Hi;
    const DoubleDouble e = TwoProduct(th, d.Hi);
    const double rem = ((n.Hi - e.Hi) - e.Lo) + (n.Lo - th * d.Lo);
    t = FastTwoSum(th, rem / d.Hi);
  }
  const DoubleDouble u = MulDD(t, t);
  const double tail = u.Hi * (kA1 + u.Hi * (kA2 + u.Hi * kA3));
  const DoubleDouble atanT = AddScaled(t, MulDD(t, MulDD(u, AddDD(kA0, tail))));
  if (i == 0) return atanT;
  const DoubleDouble& ac = kAtanTable[i];
  const DoubleDouble s = FastTwoSum(ac.Hi, atanT.Hi);
  return FastTwoSum(s.Hi, s.Lo + (ac.Lo + atanT.Lo));
}

// x finite with |x| >= 2^-33.
[[gnu::flatten]] bool Atan(double x, long double& out) {
  const double ax = x < 0 ? -x : x;
  DoubleDouble v;
  double relErr = kAtanRelErr;
  if (ax <= 1.0) {
    v = AtanKernel({ax, 0.0});
  } else if (ax < 0x1p64) {
    const double yh = 1.0 / ax;
    const DoubleDouble p = TwoProduct(ax, yh);
    const double yl = ((1.0 - p.Hi) - p.Lo) / ax;
    const DoubleDouble k = AtanKernel(FastTwoSum(yh, yl));
    const DoubleDouble s = FastTwoSum(kPiOver2.Hi, -k.Hi);
    v = FastTwoSum(s.Hi, s.Lo + (kPiOver2.Lo - k.Lo));
  } else {
    v = FastTwoSum(kPiOver2.Hi, kPiOver2.Lo - 1.0 / ax);
    relErr = kAtanHugeRelErr;
  }
  if (x < 0) v = Negate(v);
  return RoundChecked(v, relErr, out);
}

struct LastCall {
  std::uint64_t Bits;
  long double Value;
};

bool Finite(double x) { return x - x == 0.0; }

}  // namespace

long double SinCR(double x) {
  thread_local LastCall last = {0, 0.0L};  // sin 0 = 0
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  if (bits == last.Bits) return last.Value;
  long double result;
  const double ax = x < 0 ? -x : x;
  if (!Finite(x)) {
    result = static_cast<long double>(x - x);
  } else if (ax < kTiny) {
    result = x;
  } else if (!SinOrCos(x, 0, result)) {
    result = SlowSin(x);
  }
  last = {bits, result};
  return result;
}

long double CosCR(double x) {
  thread_local LastCall last = {0, 1.0L};  // cos 0 = 1
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  if (bits == last.Bits) return last.Value;
  long double result;
  const double ax = x < 0 ? -x : x;
  if (!Finite(x)) {
    result = static_cast<long double>(x - x);
  } else if (ax < kTiny) {
    result = 1.0L;
  } else if (!SinOrCos(x, 1, result)) {
    result = SlowCos(x);
  }
  last = {bits, result};
  return result;
}

long double AtanCR(double x) {
  thread_local LastCall last = {0, 0.0L};  // atan 0 = 0
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  if (bits == last.Bits) return last.Value;
  long double result;
  const double ax = x < 0 ? -x : x;
  if (x != x) {
    result = x;
  } else if (ax < kTiny) {
    result = x;
  } else if (!Atan(x, result)) {
    result = SlowAtan(x);
  }
  last = {bits, result};
  return result;
}
