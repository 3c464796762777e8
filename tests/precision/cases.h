// The software extended format beside the x87, operation by operation: the
// case generator and the comparison shared by the unit test (a short run)
// and tools/precision/proof.cpp (the long one). x86-64 only: the x87's long
// double is the reference.
//
// Operands are canonical encodings drawn from families that reach every path:
// any exponent, the ends of the range, denormals, zeros, infinities, NaNs, the
// double and Real48 boundaries, significands with long runs of equal bits, and
// operand pairs built to land on or next to a rounding tie. A case is a pure
// function of its index, so a mismatch can be replayed from its number.
#pragma once

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/extended_decimal.h"
#include "platform/soft_extended.h"

static_assert(sizeof(long double) == 16 && __LDBL_MANT_DIG__ == 64, "the x87 is the reference");

namespace precision_cases {

enum class Op {
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kSqrt,
  kCompare,  // ==, !=, <, <=, >, >= at once
  kToDouble,
  kFromDouble,
  kFromInt64,
  kToInt32,
  kToInt64,
  kRint,
  kTrunc,
  kFmod,
  kScale,
  kFromDecimal,
  kToDecimal,  // 18 and 15 significant digits, and the "%.15Lg" text
  kCount
};

inline const char* NameOf(Op op) {
  static const char* const kNames[] = {"add", "subtract", "multiply", "divide", "sqrt", "compare",
                                       "to double", "from double", "from int64", "to int32", "to int64",
                                       "rint", "trunc", "fmod", "scale", "from decimal", "to decimal"};
  return kNames[static_cast<int>(op)];
}

struct Rng {
  std::uint64_t State;
  std::uint64_t operator()() {  // splitmix64
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>((*this)() % static_cast<std::uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
};

inline long double ToX87(SoftExtended v) {
  unsigned char raw[16] = {};
  std::memcpy(raw, &v.Significand, 8);
  std::memcpy(raw + 8, &v.SignExponent, 2);
  long double x;
  std::memcpy(&x, raw, sizeof x);
  return x;
}

inline SoftExtended FromX87(long double x) {
  unsigned char raw[16];
  std::memcpy(raw, &x, sizeof raw);
  SoftExtended v;
  std::memcpy(&v.Significand, raw, 8);
  std::memcpy(&v.SignExponent, raw + 8, 2);
  return v;
}

inline bool IsNaNBits(SoftExtended v) { return (v.SignExponent & 0x7FFF) == 0x7FFF && (v.Significand << 1) != 0; }

// Bit for bit, where any NaN matches any NaN.
inline bool Same(SoftExtended a, SoftExtended b) {
  if (IsNaNBits(a) || IsNaNBits(b)) return IsNaNBits(a) && IsNaNBits(b);
  return a.Significand == b.Significand && a.SignExponent == b.SignExponent;
}

// A significand with the integer bit set: random bits, or a few random top
// bits over a long run of zeros or ones, or a power of two, nudged by a unit.
inline std::uint64_t Significand(Rng& r) {
  std::uint64_t s;
  switch (r.Below(6)) {
    case 0:
    case 1: s = r(); break;
    case 2: s = r() & ~((std::uint64_t{1} << r.Between(1, 62)) - 1); break;
    case 3: s = r() | ((std::uint64_t{1} << r.Between(1, 62)) - 1); break;
    case 4: s = 0; break;
    default: s = r() >> r.Between(1, 63); break;
  }
  s |= std::uint64_t{1} << 63;
  if (r.Below(4) == 0) s += static_cast<std::uint64_t>(r.Between(-2, 2));
  return s | std::uint64_t{1} << 63;
}

inline int BiasedExponent(Rng& r) {
  switch (r.Below(10)) {
    case 0: return r.Between(1, 70);                     // the bottom of the normal range
    case 1: return r.Between(0x7FFE - 70, 0x7FFE);       // the top
    case 2: return 16383 + r.Between(1020, 1026);        // double overflow
    case 3: return 16383 + r.Between(-1080, -1018);      // double denormals
    case 4: return 16383 + r.Between(-131, -125);        // Real48's bottom
    case 5: return 16383 + r.Between(124, 130);          // Real48's top
    case 6: return 16383 + r.Between(-70, 70);
    default: return r.Between(1, 0x7FFE);
  }
}

inline SoftExtended Value(Rng& r) {
  const std::uint16_t sign = r.Below(2) ? 0x8000 : 0;
  switch (r.Below(24)) {
    case 0: return SoftExtended::FromBits(0, sign);
    case 1: return SoftExtended::FromBits(std::uint64_t{1} << 63, sign | 0x7FFF);
    case 2: return SoftExtended::FromBits(Significand(r) | std::uint64_t{1} << 62 | 1, sign | 0x7FFF);
    case 3:
    case 4: return SoftExtended::FromBits(Significand(r) >> r.Between(1, 63), sign);  // a denormal (or 0)
    default: return SoftExtended::FromBits(Significand(r), static_cast<std::uint16_t>(sign | BiasedExponent(r)));
  }
}

// A second operand near the first one's exponent (cancellation, carries,
// half-unit and sticky alignments), or anywhere.
inline SoftExtended Partner(Rng& r, SoftExtended a) {
  const int ea = a.SignExponent & 0x7FFF;
  if (r.Below(2) == 0 || ea == 0x7FFF) return Value(r);
  const std::uint16_t sign = r.Below(2) ? 0x8000 : 0;
  int e = ea + r.Between(-70, 70);
  std::uint64_t s = Significand(r);
  switch (r.Below(5)) {
    case 0: s = std::uint64_t{1} << 63; break;     // a power of two: an exact half or quarter unit
    case 1: s = a.Significand + static_cast<std::uint64_t>(r.Between(-3, 3)); break;
    case 2:
      // Just below 1 or 2: a product or quotient that rounds up into the
      // next binade (from the denormals into the normals, or to infinity).
      s = ~std::uint64_t{0} - static_cast<std::uint64_t>(r.Below(3));
      e = 16382 + r.Below(2);
      break;
    default: break;
  }
  if (e < 1) return SoftExtended::FromBits(s >> std::min(63, 1 - e), sign);
  if (e > 0x7FFE) e = 0x7FFE;
  return SoftExtended::FromBits(s | std::uint64_t{1} << 63, static_cast<std::uint16_t>(sign | e));
}

// An odd integer of `bits` bits, shifted to the top of a significand.
inline std::uint64_t OddTop(Rng& r, int bits) {
  const std::uint64_t v = (r() >> (64 - bits)) | std::uint64_t{1} << (bits - 1) | 1;
  return v << (64 - bits);
}

// Operands of one case.
struct Case {
  SoftExtended A, B;
  std::int64_t N = 0;      // an integer operand
  std::string Digits;      // a decimal operand, 0.Digits * 10^N
};

inline Case Make(Op op, std::uint64_t seed, std::uint64_t index) {
  Rng r{seed ^ (index * 0xD1B54A32D192ED03ull) ^ (static_cast<std::uint64_t>(op) << 56)};
  r();
  Case c;
  c.A = Value(r);
  c.B = Partner(r, c.A);
  const bool tie = r.Below(4) == 0;
  // Next to a binade's end: all ones, or a power of two plus a little.
  const auto edge = [&r](int biased) {
    const std::uint64_t s = r.Below(2) ? ~std::uint64_t{0} - static_cast<std::uint64_t>(r.Below(4))
                                       : (std::uint64_t{1} << 63) + static_cast<std::uint64_t>(r.Below(4));
    return SoftExtended::FromBits(s, static_cast<std::uint16_t>((r.Below(2) ? 0x8000 : 0) | biased));
  };
  if ((op == Op::kMultiply || op == Op::kDivide) && r.Below(8) == 0) {
    // Results at the bottom of the normal range (a denormal rounding up to
    // 2^-16382) and at the top (rounding up to infinity).
    const bool bottom = r.Below(2);
    c.A = edge(bottom ? r.Between(1, 2) : 0x7FFE);
    c.B = edge(r.Between(16382, 16384));
    return c;
  }
  if (op == Op::kToDouble && r.Below(8) == 0) {
    // The double's largest value and its smallest normal, from either side.
    c.A = edge(16383 + (r.Below(2) ? 1023 : r.Between(-1024, -1022)));
    return c;
  }
  switch (op) {
    case Op::kMultiply:
      if (tie) {
        // 33 and 32 odd bits: a 64- or 65-bit odd product, a tie in the latter.
        const int e = BiasedExponent(r);
        c.A = SoftExtended::FromBits(OddTop(r, 33), static_cast<std::uint16_t>(e));
        c.B = SoftExtended::FromBits(OddTop(r, 32), static_cast<std::uint16_t>(16383 + 16383 - e + r.Between(-80, 80)));
      }
      break;
    case Op::kDivide:
      if (tie) {
        // A = B * (a 65-bit odd midpoint), rounded: the quotient lies next to the tie.
        const SoftExtended mid = SoftExtended::FromBits(OddTop(r, 64), 16383);
        c.A = FromX87(ToX87(c.B) * (ToX87(mid) + ToX87(SoftExtended::FromBits(std::uint64_t{1} << 63, 16383 - 64))));
      }
      break;
    case Op::kSqrt:
      if (tie) {
        const SoftExtended root = SoftExtended::FromBits(OddTop(r, 64), static_cast<std::uint16_t>(r.Between(8300, 24400)));
        const long double x = ToX87(root) + ToX87(root) * 0x1p-64L;  // the midpoint above, rounded
        c.A = FromX87(x * x);
      }
      break;
    case Op::kToDouble:
      if (tie) c.A.Significand = (c.A.Significand & ~std::uint64_t{0x7FF}) | (0x400 + r.Between(-1, 1));
      break;
    case Op::kFromDouble: {
      std::uint64_t bits = r();
      if (r.Below(3) == 0) bits &= 0x800FFFFFFFFFFFFFull;  // denormals and zeros
      if (r.Below(8) == 0) bits |= 0x7FF0000000000000ull;  // infinities and NaNs
      c.N = static_cast<std::int64_t>(bits);
      break;
    }
    case Op::kFromInt64:
      c.N = static_cast<std::int64_t>(r() >> r.Below(64));
      if (r.Below(2)) c.N = -c.N;
      if (r.Below(16) == 0) c.N = INT64_MIN + r.Below(3);
      break;
    case Op::kToInt32:
    case Op::kToInt64:
    case Op::kRint:
    case Op::kTrunc:
      if (r.Below(2)) {
        // Up to 2^64 in magnitude, halves and their neighbours included.
        c.A.SignExponent = static_cast<std::uint16_t>((c.A.SignExponent & 0x8000) | (16383 + r.Between(-3, 65)));
        c.A.Significand |= std::uint64_t{1} << 63;
      }
      break;
    case Op::kScale:
      c.N = r.Below(4) == 0 ? r.Between(-33000, 33000) : r.Between(-200, 200);
      break;
    case Op::kFromDecimal: {
      // 1 to 22 digits (the reader keeps 20 and a sticky 1), scales over the
      // whole range and its ends, and digit strings at binary ties.
      const int length = r.Between(1, 22);
      for (int i = 0; i < length; ++i) c.Digits.push_back(static_cast<char>('0' + r.Below(10)));
      if (c.Digits[0] == '0') c.Digits[0] = '1';
      switch (r.Below(5)) {
        case 0: c.N = r.Between(-4952, 4934); break;
        case 1: c.N = r.Between(4925, 4934); break;
        case 2: c.N = r.Between(-4952, -4925); break;
        default: c.N = r.Between(-40, 40); break;
      }
      if (tie) {
        // The exact decimal of a midpoint between two extended numbers.
        SoftExtended mid = Value(r);
        mid.SignExponent = static_cast<std::uint16_t>(16383 + r.Between(-60, 60));
        mid.Significand |= std::uint64_t{1} << 63;
        const long double lo = ToX87(mid);
        char text[96];
        std::snprintf(text, sizeof text, "%.40Le", lo + (lo * 0x1p-64L) * 0.5L);  // rounds: near the tie
        // "d.ddd...e+X" to 0.dddd * 10^(X+1), digits cut to 30.
        c.Digits.clear();
        for (const char* p = text; *p && *p != 'e'; ++p)
          if (*p >= '0' && *p <= '9' && c.Digits.size() < 30) c.Digits.push_back(*p);
        c.N = std::atoi(std::strchr(text, 'e') + 1) + 1;
      }
      break;
    }
    default: break;
  }
  return c;
}

inline locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Runs one case both ways; on a difference describes it in `detail`. A case
// the operation does not define (a conversion to an integer out of its
// range, the decimal digits of a zero, an infinity or a NaN) is true and
// sets *skipped.
inline bool Check(Op op, const Case& c, std::string& detail, bool* skipped = nullptr) {
  if (skipped) *skipped = false;
  const long double a = ToX87(c.A), b = ToX87(c.B);
  SoftExtended got, want;
  bool scalar = true;  // the result is got/want; otherwise `ok` decides
  bool ok = true;
  char text[400];
  switch (op) {
    case Op::kAdd: got = c.A + c.B, want = FromX87(a + b); break;
    case Op::kSubtract: got = c.A - c.B, want = FromX87(a - b); break;
    case Op::kMultiply: got = c.A * c.B, want = FromX87(a * b); break;
    case Op::kDivide: got = c.A / c.B, want = FromX87(a / b); break;
    case Op::kSqrt: got = soft_extended::Sqrt(c.A), want = FromX87(__builtin_sqrtl(a)); break;
    case Op::kRint: got = soft_extended::Rint(c.A), want = FromX87(rintl(a)); break;
    case Op::kTrunc: got = soft_extended::Trunc(c.A), want = FromX87(truncl(a)); break;
    case Op::kFmod: got = soft_extended::Fmod(c.A, c.B), want = FromX87(fmodl(a, b)); break;
    case Op::kScale: got = soft_extended::Scale(c.A, static_cast<int>(c.N)), want = FromX87(scalbnl(a, static_cast<int>(c.N))); break;
    case Op::kFromDouble: {
      double d;
      std::memcpy(&d, &c.N, sizeof d);
      got = SoftExtended(d), want = FromX87(static_cast<long double>(d));
      break;
    }
    case Op::kFromInt64: got = SoftExtended(c.N), want = FromX87(static_cast<long double>(c.N)); break;
    case Op::kCompare: {
      const unsigned g = (c.A == c.B) | (c.A != c.B) << 1 | (c.A < c.B) << 2 | (c.A <= c.B) << 3 | (c.A > c.B) << 4 |
                         (c.A >= c.B) << 5;
      const unsigned w = (a == b) | (a != b) << 1 | (a < b) << 2 | (a <= b) << 3 | (a > b) << 4 | (a >= b) << 5;
      scalar = false, ok = g == w;
      std::snprintf(text, sizeof text, "mask %02x, x87 %02x", g, w);
      break;
    }
    case Op::kToDouble: {
      const double g = static_cast<double>(c.A), w = static_cast<double>(a);
      scalar = false, ok = std::memcmp(&g, &w, sizeof g) == 0 || (std::isnan(g) && std::isnan(w));
      std::snprintf(text, sizeof text, "%a, x87 %a", g, w);
      break;
    }
    case Op::kToInt32:
    case Op::kToInt64: {
      // Only what a C conversion defines: finite values that fit.
      const bool wide = op == Op::kToInt64;
      const long double limit = wide ? 0x1p63L : 0x1p31L;
      if (!(a > -limit - 1 && a < limit)) {
        if (skipped) *skipped = true;
        return true;
      }
      const std::int64_t g = wide ? static_cast<std::int64_t>(c.A) : static_cast<std::int32_t>(c.A);
      const std::int64_t w = wide ? static_cast<std::int64_t>(a) : static_cast<std::int32_t>(a);
      scalar = false, ok = g == w;
      std::snprintf(text, sizeof text, "%lld, x87 %lld", static_cast<long long>(g), static_cast<long long>(w));
      break;
    }
    case Op::kFromDecimal: {
      const ExtendedEncoding g = extended_decimal_detail::ExactFromDecimal(c.Digits, static_cast<int>(c.N), false);
      got = SoftExtended::FromBits(g.Significand, g.SignExponent);
      const std::string t = "0." + c.Digits + "e" + std::to_string(c.N);
      want = FromX87(strtold_l(t.c_str(), nullptr, CLocale()));
      break;
    }
    case Op::kToDecimal: {
      if (IsNaNBits(c.A) || (c.A.SignExponent & 0x7FFF) == 0x7FFF || c.A.Significand == 0) {
        if (skipped) *skipped = true;
        return true;
      }
      const ExtendedEncoding e{c.A.Significand, c.A.SignExponent};
      char x87[64];
      scalar = false;
      for (int count : {18, 15}) {
        const ExtendedDigits g = extended_decimal_detail::ExactDigits(e, count);
        std::snprintf(x87, sizeof x87, "%.*Le", count - 1, __builtin_fabsl(a));
        std::uint64_t digits = 0;
        const char* p = x87;
        for (; *p != 'e'; ++p)
          if (*p >= '0' && *p <= '9') digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
        if (g.Digits != digits || g.Exponent != std::atoi(p + 1)) {
          ok = false;
          std::snprintf(text, sizeof text, "%d digits %llue%d, x87 %s", count,
                        static_cast<unsigned long long>(g.Digits), g.Exponent, x87);
        }
      }
      const std::string g = extended_decimal_detail::ExactGeneral(e, 15);
      std::snprintf(x87, sizeof x87, "%.15Lg", a);
      if (g != x87) {
        ok = false;
        std::snprintf(text, sizeof text, "%%.15Lg %s, x87 %s", g.c_str(), x87);
      }
      break;
    }
    case Op::kCount: break;
  }
  if (scalar) {
    ok = Same(got, want);
    std::snprintf(text, sizeof text, "[%04x:%016llx], x87 [%04x:%016llx]", got.SignExponent,
                  static_cast<unsigned long long>(got.Significand), want.SignExponent,
                  static_cast<unsigned long long>(want.Significand));
  }
  if (!ok) {
    char operands[200];
    std::snprintf(operands, sizeof operands, "%s of [%04x:%016llx] [%04x:%016llx] n=%lld digits=%s: ", NameOf(op),
                  c.A.SignExponent, static_cast<unsigned long long>(c.A.Significand), c.B.SignExponent,
                  static_cast<unsigned long long>(c.B.Significand), static_cast<long long>(c.N), c.Digits.c_str());
    detail = std::string(operands) + text;
  }
  return ok;
}

}  // namespace precision_cases
