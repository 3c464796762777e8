#include "platform/precision.h"
#include "platform/extended_decimal.h"
#include "platform/decimal.h"

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fast_float/fast_float.h>

namespace {

using u128 = unsigned __int128;

// Powers of ten 10^k for kMinPow <= k <= kMaxPow as 128-bit mantissas,
// truncated (never rounded up): 10^k ~ Mantissa * 2^(Exp2 - 127) with
// 2^127 <= Mantissa < 2^128 and Exp2 = floor(log2 10^k).
constexpr int kMinPow = -350;
constexpr int kMaxPow = 350;

struct Pow10 {
  std::uint64_t Hi;
  std::uint64_t Lo;
  int Exp2;
  bool Exact;  // Hi:Lo is 10^k itself, scaled (0 <= k <= 55)
};

struct Pow10Table {
  Pow10 Entry[kMaxPow - kMinPow + 1];
};

// Big integers of 17 little-endian 64-bit limbs: enough for 2^1024 and for
// 5^350 (813 bits).
constexpr int kLimbs = 17;

constexpr int BitLength(const std::uint64_t* a) {
  for (int i = kLimbs - 1; i >= 0; --i)
    if (a[i] != 0) return i * 64 + 64 - std::countl_zero(a[i]);
  return 0;
}

// Bits [pos, pos + 64) of a; positions below 0 read as zero.
constexpr std::uint64_t Bits64(const std::uint64_t* a, int pos) {
  std::uint64_t r = 0;
  for (int b = 0; b < 64; ++b) {
    int p = pos + b;
    if (p < 0 || p >= kLimbs * 64) continue;
    if ((a[p / 64] >> (p % 64)) & 1) r |= std::uint64_t{1} << b;
  }
  return r;
}

constexpr Pow10 Top128(const std::uint64_t* a, int exp2, bool exact) {
  int len = BitLength(a);
  return Pow10{Bits64(a, len - 64), Bits64(a, len - 128), exp2, exact && len <= 128};
}

constexpr Pow10Table MakePow10Table() {
  Pow10Table t{};
  // 10^k = 5^k * 2^k: the mantissa of 5^k, exact while 5^k has at most 128
  // bits, truncated beyond.
  std::uint64_t five[kLimbs] = {1};
  for (int k = 0; k <= kMaxPow; ++k) {
    if (k > 0) {
      u128 carry = 0;
      for (int i = 0; i < kLimbs; ++i) {
        u128 p = static_cast<u128>(five[i]) * 5 + carry;
        five[i] = static_cast<std::uint64_t>(p);
        carry = p >> 64;
      }
    }
    t.Entry[k - kMinPow] = Top128(five, BitLength(five) + k - 1, true);
  }
  // 10^-j = 2^-j / 5^j: floor(2^1024 / 5^j) by repeated exact division by 5
  // (floor(floor(a/b)/c) = floor(a/(bc))), which keeps at least 211 bits.
  std::uint64_t quot[kLimbs] = {};
  quot[kLimbs - 1] = 1;  // 2^1024
  for (int j = 1; j <= -kMinPow; ++j) {
    u128 rem = 0;
    for (int i = kLimbs - 1; i >= 0; --i) {
      u128 cur = (rem << 64) | quot[i];
      quot[i] = static_cast<std::uint64_t>(cur / 5);
      rem = cur % 5;
    }
    t.Entry[-j - kMinPow] = Top128(quot, BitLength(quot) - 1 - 1024 - j, false);
  }
  return t;
}

constexpr Pow10Table kPow10 = MakePow10Table();

static_assert(kPow10.Entry[0 - kMinPow].Hi == (std::uint64_t{1} << 63) &&
              kPow10.Entry[0 - kMinPow].Lo == 0 && kPow10.Entry[0 - kMinPow].Exp2 == 0);
static_assert(kPow10.Entry[1 - kMinPow].Hi == (std::uint64_t{5} << 61) &&
              kPow10.Entry[1 - kMinPow].Exp2 == 3);
static_assert(kPow10.Entry[55 - kMinPow].Exact && !kPow10.Entry[56 - kMinPow].Exact &&
              !kPow10.Entry[-1 - kMinPow].Exact);
static_assert(kPow10.Entry[-1 - kMinPow].Hi == 0xCCCCCCCCCCCCCCCCULL &&
              kPow10.Entry[-1 - kMinPow].Lo == 0xCCCCCCCCCCCCCCCCULL &&
              kPow10.Entry[-1 - kMinPow].Exp2 == -4);

// For each binade [2^x, 2^(x+1)) of doubles, x = -1074..1023: the smallest
// m with 2^63 <= m < 2^64 and m * 2^(x-63) >= 10^(e+1), e = floor(x log10 2),
// or ~0 when the binade lies below that power (no normalised m of a double
// has its low bits set, so none reaches ~0).
constexpr int kMinBinade = -1074;
constexpr int kMaxBinade = 1023;

constexpr int FloorLog10Pow2(int x) { return (x * 78913) >> 18; }

struct DecadeTable {
  std::uint64_t Start[kMaxBinade - kMinBinade + 1];
};

constexpr DecadeTable MakeDecadeTable(const Pow10Table& pow10) {
  DecadeTable t{};
  for (int x = kMinBinade; x <= kMaxBinade; ++x) {
    const Pow10& p = pow10.Entry[FloorLog10Pow2(x) + 1 - kMinPow];
    // 10^(e+1) > 2^x; it lies in this binade only when its Exp2 is x, and is
    // then P * 2^(x-127), so m >= P / 2^64 rounded up.
    std::uint64_t start = ~std::uint64_t{0};
    if (p.Exp2 == x) start = p.Hi + ((p.Lo != 0 || !p.Exact) ? 1 : 0);
    if (start == 0) throw "decade start beyond 64 bits";
    t.Start[x - kMinBinade] = start;
  }
  return t;
}

constexpr DecadeTable kDecade = MakeDecadeTable(kPow10);

static_assert(kDecade.Start[3 - kMinBinade] == 0xA000000000000000ULL);  // 10 in [8, 16)
static_assert(kDecade.Start[4 - kMinBinade] == ~std::uint64_t{0});      // [16, 32): none

std::atomic<std::uint64_t> gFallbacks{0};

// Parses the digits and exponent of "d.ddddddddddddddddde+XX" (an optional
// sign first).
Decimal18 FromPrintf(const char* text) {
  Decimal18 r;
  const char* p = text;
  if (*p == '-') ++p;
  std::uint64_t digits = 0;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
  r.Digits = digits;
  r.Exponent = std::atoi(p + 1);
  return r;
}

[[gnu::noinline, gnu::cold]] Decimal18 FallbackFromDouble(double value) {
  gFallbacks.fetch_add(1, std::memory_order_relaxed);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17e", value);
  return FromPrintf(buf);
}

// The integer part Y and the top 64 fraction bits F of |value| * 10^k, where
// |value| = m * 2^q with 2^63 <= m < 2^64 and the result lies in
// [10^17, 10^18). Rest tells whether any fraction bit below F is set.
// When the table mantissa is exact, so is the product; otherwise it is
// truncated and the exact product lies in [Y + F/2^64, Y + (F + 1.25)/2^64).
struct Scaled {
  std::uint64_t Y;
  std::uint64_t F;
  bool Rest;
  bool Exact;
};

inline Scaled ScaleByPow10(std::uint64_t m, int q, int k) {
  const Pow10& p = kPow10.Entry[k - kMinPow];
  const decimal_detail::Product192 product = decimal_detail::Multiply64x128(m, p.Hi, p.Lo);
  const std::uint64_t w1 = product.W1;
  const std::uint64_t w2 = product.W2;
  // The product has 127 - Exp2 - q fraction bits, 131..135 for results in
  // range, so t = 3..7.
  int t = 127 - p.Exp2 - q - 128;
  Scaled s;
  s.Y = w2 >> t;
  s.F = static_cast<std::uint64_t>(((static_cast<u128>(w2) << 64) | w1) >> t);
  s.Rest = ((w1 & ((std::uint64_t{1} << t) - 1)) | product.W0) != 0;
  s.Exact = p.Exact;
  return s;
}

// |value| = m * 2^q with 2^63 <= m < 2^64; value finite and not zero.
[[gnu::always_inline]] inline Decimal18 Digits18(double value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits << 11;
  int q;
  if (__builtin_expect(biased != 0, 1)) {
    m |= std::uint64_t{1} << 63;
    q = biased - 1075 - 11;
  } else {
    int lz = std::countl_zero(m);
    m <<= lz;
    q = -1074 - 11 - lz;
  }
  // |value| lies in [2^x, 2^(x+1)), x = q + 63; its decimal exponent is
  // floor(x log10 2), or one more from the binade's decade start on.
  const int x = q + 63;
  const int e = FloorLog10Pow2(x) + (m >= kDecade.Start[x - kMinBinade] ? 1 : 0);
  Scaled s = ScaleByPow10(m, q, 17 - e);
  // Round to nearest. An exact product decides every case, ties (to even)
  // included. A truncated one cannot meet a tie (those need 0 <= k <= 27),
  // but a value within its error bound of the half goes the exact way.
  constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
  constexpr std::uint64_t kWindow = decimal_detail::kWindow;
  bool up;
  if (s.Exact) {
    up = s.F > kHalf || (s.F == kHalf && (s.Rest || (s.Y & 1)));
  } else {
    if (__builtin_expect(s.F - (kHalf - kWindow) < 2 * kWindow, 0)) return FallbackFromDouble(value);
    up = s.F >= kHalf;
  }
  Decimal18 r;
  r.Digits = s.Y + (up ? 1 : 0);
  r.Exponent = e;
  if (r.Digits >= kTen18) {
    r.Digits = kTen17;
    ++r.Exponent;
  }
  return r;
}

}  // namespace

Decimal18 Decimal18FromDouble(double value) {
  if (value == 0) return Decimal18{};
  return Digits18(value);
}

Decimal18 Decimal18FromExtended(Extended value) {
  if (value == 0) return Decimal18{};
#if EXTENDED_IS_X87
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.17Le", value);
  return FromPrintf(buf);
#else
  const ExtendedDigits d = ExtendedDecimalDigits(value, 18);
  return Decimal18{d.Digits, d.Exponent};
#endif
}

namespace {

[[gnu::noinline, gnu::cold]] double FromText(std::uint64_t digits, int exponent) {
  char buf[48];
  auto r = std::to_chars(buf, buf + 24, digits);
  *r.ptr++ = 'e';
  r = std::to_chars(r.ptr, buf + sizeof buf, exponent);
  double out = 0;
  fast_float::from_chars(buf, r.ptr, out);
  return out;
}

[[gnu::always_inline]] inline double ToDouble(std::uint64_t digits, int exponent) {
  // One correctly rounded double operation on exact operands.
  if (exponent >= 0 && exponent <= 22) return static_cast<double>(digits) * decimal_detail::kExactPow10[exponent];
  if (exponent < 0 && exponent >= -22) return static_cast<double>(digits) / decimal_detail::kExactPow10[-exponent];
  if (digits == 0) return 0;
  if (exponent < kMinPow || exponent > kMaxPow) return FromText(digits, exponent);

  // digits * 10^exponent = m * P * 2^(Exp2 - 127 - lz): the 192-bit product
  // holds the 53-bit significand and 138 bits below it.
  const Pow10& p = kPow10.Entry[exponent - kMinPow];
  const int lz = std::countl_zero(digits);
  const std::uint64_t m = digits << lz;
  const decimal_detail::Product192 product = decimal_detail::Multiply64x128(m, p.Hi, p.Lo);
  const std::uint64_t w1 = product.W1;
  const std::uint64_t w2 = product.W2;
  const int top = 190 + static_cast<int>(w2 >> 63);  // highest set bit
  const int binexp = top + p.Exp2 - 127 - lz;        // value in [2^binexp, 2^(binexp+1))
  // Denormal results and overflow go the general way.
  if (binexp < -1022 || binexp > 1023) return FromText(digits, exponent);

  const int drop = top - 52 - 128;  // bits of w2 below the significand: 10 or 11
  std::uint64_t significand = w2 >> drop;
  std::uint64_t below = w2 & ((std::uint64_t{1} << drop) - 1);
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  bool up;
  if (p.Exact) {
    bool rest = (w1 | product.W0) != 0;
    up = below > half || (below == half && (rest || (significand & 1)));
  } else {
    // The exact product exceeds this one by less than 2^64: only a value
    // just under the half can cross it.
    if (below == half - 1 && w1 == ~std::uint64_t{0}) return FromText(digits, exponent);
    up = below >= half;
  }
  // A carry out of the significand moves into the exponent field, and from
  // the largest binade into infinity.
  std::uint64_t bits = (static_cast<std::uint64_t>(binexp + 1022) << 52) + significand + (up ? 1 : 0);
  return std::bit_cast<double>(bits);
}

}  // namespace

double DecimalToDouble(std::uint64_t digits, int exponent) { return ToDouble(digits, exponent); }

namespace {


constexpr void SetCandidate(decimal_detail::Binade& b, int c, int x, int e) {
  const int k = 14 - e;
  const Pow10& p = kPow10.Entry[k - kMinPow];
  // As in ScaleByPow10 with q = x - 63.
  const int t = 127 - p.Exp2 - (x - 63) - 128;
  if (t < 1 || t > 63) throw "shift out of range";
  // The mantissa shifted right by t, so that the integer part of the
  // product is its top word.
  b.Hi[c] = p.Hi >> t;
  b.Lo[c] = (p.Lo >> t) | (p.Hi << (64 - t));
  b.Exponent[c] = static_cast<std::int16_t>(e - 14);
  if (e - 14 >= 0 && e - 14 <= 22) {
    b.Mode[c] = 0;
    b.Scale[c] = decimal_detail::kExactPow10[e - 14];
  } else if (e - 14 < 0 && e - 14 >= -22) {
    b.Mode[c] = 1;
    b.Scale[c] = decimal_detail::kExactPow10[14 - e];
  } else {
    b.Mode[c] = 2;
    b.Scale[c] = 0;
  }
}

constexpr decimal_detail::BinadeTable MakeBinadeTable() {
  decimal_detail::BinadeTable t{};
  for (int biased = 1; biased <= 2046; ++biased) {
    const int x = biased - 1023;
    const int e0 = FloorLog10Pow2(x);
    decimal_detail::Binade& b = t.Entry[biased];
    b.Start = kDecade.Start[x - kMinBinade];
    SetCandidate(b, 0, x, e0);
    SetCandidate(b, 1, x, e0 + 1);
  }
  return t;
}

}  // namespace

namespace decimal_detail {

constexpr BinadeTable kBinades = MakeBinadeTable();

// The two-stage form: 18 digits, then 15 from that digit string.
double RoundTo15DigitsSlow(double value) {
  if (value == 0 || !std::isfinite(value)) return value;
  Decimal18 d18 = Digits18(value);
  std::uint64_t digits = d18.Digits / 1000;
  int exponent = d18.Exponent;
  if (d18.Digits % 1000 >= 500 && ++digits == 1000000000000000ULL) {
    digits = 100000000000000ULL;
    ++exponent;
  }
  double magnitude = ToDouble(digits, exponent - 14);
  return std::signbit(value) ? -magnitude : magnitude;
}

}  // namespace decimal_detail

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Nine digits of v < 10^9.
inline void WriteDigits9(std::uint32_t v, char* out) {
  out[0] = static_cast<char>('0' + v / 100000000);
  v %= 100000000;
  for (int i = 7; i >= 1; i -= 2) {
    std::memcpy(out + i, kPairs + 2 * (v % 100), 2);
    v /= 100;
  }
}

}  // namespace

void WriteDigits18(std::uint64_t digits, char out[18]) {
  // Two independent halves.
  WriteDigits9(static_cast<std::uint32_t>(digits / 1000000000), out);
  WriteDigits9(static_cast<std::uint32_t>(digits % 1000000000), out + 9);
}

std::uint64_t Decimal18FallbackCount() { return gFallbacks.load(std::memory_order_relaxed); }
