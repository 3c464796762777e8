// Random arguments for the elementary functions: for each function the ranges
// that matter, each a family with its share of the draws. Built from integer
// bits and exact operations only, so a seed gives the same arguments on every
// machine and a failure can be replayed.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "elementary/reference.h"
#include "platform/precision.h"

namespace elementary_test {

// SplitMix64: small, fast, and every seed gives a full-period stream.
struct Rng {
  std::uint64_t State;
  std::uint64_t Next() {
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // An integer in [lo, hi].
  std::int64_t Between(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // [0, 1) with 53 random bits.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1p-53; }
  bool Coin() { return (Next() >> 63) != 0; }
};

// The stream of one shard: function, family and shard number mixed into
// the seed.
inline Rng SeedFor(Fn f, int family, std::uint64_t shard, std::uint64_t salt = 0) {
  Rng r{0x243F6A8885A308D3ULL ^ salt};
  r.State ^= (static_cast<std::uint64_t>(f) + 1) * 0x9E3779B97F4A7C15ULL;
  r.Next();
  r.State ^= (static_cast<std::uint64_t>(family) + 1) * 0xC2B2AE3D27D4EB4FULL;
  r.Next();
  r.State ^= (shard + 1) * 0x165667B19E3779F9ULL;
  r.Next();
  return r;
}

inline double FromBits(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

inline std::uint64_t BitsOfDouble(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return bits;
}

inline double WithRandomSign(Rng& r, double v) { return r.Coin() ? -v : v; }

// |x| = (1 + random 52 bits) * 2^e with e uniform in [emin, emax]: uniform
// over the binades. Below -1022 the value is a denormal with random bits.
inline double LogUniform(Rng& r, int emin, int emax) {
  const int e = static_cast<int>(r.Between(emin, emax));
  const std::uint64_t fraction = r.Next() >> 12;
  if (e < -1022) {
    const int shift = -1022 - e;  // 1..52 bits fewer
    return FromBits(((std::uint64_t{1} << 52) | fraction) >> shift);
  }
  return FromBits((static_cast<std::uint64_t>(e + 1023) << 52) | fraction);
}

inline double Uniform(Rng& r, double lo, double hi) { return lo + (hi - lo) * r.Unit(); }

// A double within `spread` ulps of v, on the same side of zero.
inline double Near(Rng& r, double v, std::int64_t spread) {
  const std::int64_t bits = static_cast<std::int64_t>(BitsOfDouble(std::fabs(v)));
  std::int64_t moved = bits + r.Between(-spread, spread);
  if (moved < 0) moved = 0;
  if (moved > 0x7FEFFFFFFFFFFFFFLL) moved = 0x7FEFFFFFFFFFFFFFLL;
  const double m = FromBits(static_cast<std::uint64_t>(moved));
  return std::signbit(v) ? -m : m;
}

// The double nearest to k pi/2, computed with 320 bits of pi.
inline double NearestToMultipleOfHalfPi(std::uint64_t k) {
  struct Constant {
    mpfr_t HalfPi, Product;
    Constant() {
      mpfr_init2(HalfPi, 320);
      mpfr_init2(Product, 320);
      mpfr_const_pi(HalfPi, MPFR_RNDN);
      mpfr_div_2ui(HalfPi, HalfPi, 1, MPFR_RNDN);
    }
    ~Constant() {
      mpfr_clear(HalfPi);
      mpfr_clear(Product);
    }
  };
  thread_local Constant c;
  mpfr_mul_ui(c.Product, c.HalfPi, k, MPFR_RNDN);
  return mpfr_get_d(c.Product, MPFR_RNDN);
}

// A random 64-bit significand scaled to [2^e, 2^(e+1)).
inline Extended ExtendedLogUniform(Rng& r, int emin, int emax) {
  const int e = static_cast<int>(r.Between(emin, emax));
  const Extended significand = static_cast<Extended>(r.Next() | (std::uint64_t{1} << 63));
  return Scale(significand, e - 63);  // exact, denormals included
}

// [lo, hi) with a full 64-bit random significand.
inline Extended ExtendedUniform(Rng& r, Extended lo, Extended hi) {
  const Extended unit = static_cast<Extended>(r.Next()) * Extended(0x1p-64);
  return lo + (hi - lo) * unit;
}

inline Extended ExtendedNear(Rng& r, Extended v, Extended ulpsWide) {
  const Extended ulp = Scale(Extended(1.0), Ilogb(v) - 63);
  return v + ulp * Trunc(ExtendedUniform(r, -ulpsWide, ulpsWide));
}

using Draw = Extended (*)(Rng&);

struct Family {
  const char* Name;
  double Share;  // of the function's draws; a function's shares add to 1
  Draw Generate;
};

// ln(ExtendedMax()), the log of half the smallest denormal, and the log of the
// smallest normal: the edges of exp's result range.
inline constexpr double kOverflowEdge = 11356.523406294143;
inline constexpr double kZeroEdge = -11399.498531488861;
inline constexpr double kNormalEdge = -11355.137111933024;

// sin and cos share their families.
inline const Family kTrigFamilies[] = {
    {"Typical", 0.25, [](Rng& r) -> Extended { return Uniform(r, -1000, 1000); }},
    {"Small", 0.10, [](Rng& r) -> Extended { return Uniform(r, -8, 8); }},
    {"LogUniform", 0.15, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, -1074, 1023)); }},
    {"Tiny", 0.05, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, -80, -10)); }},
    {"Denormal", 0.02, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, -1074, -1023)); }},
    {"Huge", 0.13, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, 20, 1023)); }},
    {"NearHalfPiMultiple", 0.20,
     [](Rng& r) -> Extended {
       const std::uint64_t k = static_cast<std::uint64_t>(r.Between(1, 1 << 22));
       return WithRandomSign(r, Near(r, NearestToMultipleOfHalfPi(k), 4096));
     }},
    {"NearFarHalfPiMultiple", 0.10,
     [](Rng& r) -> Extended {
       const std::uint64_t k = static_cast<std::uint64_t>(LogUniform(r, 22, 60));
       return WithRandomSign(r, Near(r, NearestToMultipleOfHalfPi(k), 64));
     }},
};

inline const Family kAtanFamilies[] = {
    {"Typical", 0.30, [](Rng& r) -> Extended { return Uniform(r, -10, 10); }},
    {"LogUniform", 0.25, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, -1074, 1023)); }},
    {"Tiny", 0.10, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, -80, -10)); }},
    {"Denormal", 0.02, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, -1074, -1023)); }},
    {"Huge", 0.13, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, 20, 1023)); }},
    {"NearOne", 0.20, [](Rng& r) -> Extended { return WithRandomSign(r, Near(r, 1.0, 1 << 30)); }},
};

inline const Family kExpFamilies[] = {
    {"Typical", 0.30, [](Rng& r) -> Extended { return Uniform(r, -50, 50); }},
    {"DoubleRange", 0.15, [](Rng& r) -> Extended { return Uniform(r, -750, 710); }},
    {"LogUniform", 0.10, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, -1074, 1023)); }},
    {"Tiny", 0.10, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, -80, -10)); }},
    {"Denormal", 0.02, [](Rng& r) -> Extended { return WithRandomSign(r, LogUniform(r, -1074, -1023)); }},
    {"NearOverflow", 0.11,
     [](Rng& r) -> Extended {
       return r.Coin() ? Near(r, kOverflowEdge, 1 << 20) : Uniform(r, 11000, 11400);
     }},
    {"NearUnderflow", 0.22,
     [](Rng& r) -> Extended {
       switch (r.Between(0, 3)) {
         case 0: return Near(r, kZeroEdge, 1 << 20);
         case 1: return Near(r, kNormalEdge, 1 << 20);
         default: return Uniform(r, -11420, -11300);
       }
     }},
};

inline const Family kLnFamilies[] = {
    {"Typical", 0.30, [](Rng& r) -> Extended { return LogUniform(r, -20, 19); }},
    {"LogUniform", 0.25, [](Rng& r) -> Extended { return LogUniform(r, -1074, 1023); }},
    {"Denormal", 0.05, [](Rng& r) -> Extended { return LogUniform(r, -1074, -1023); }},
    {"Uniform", 0.10, [](Rng& r) -> Extended { return Uniform(r, 0, 4); }},
    {"NearOne", 0.30,
     [](Rng& r) -> Extended {
       // 1 + k 2^-52 or 1 - k 2^-53, k spread over the binades up to 2^40
       const double k = std::floor(std::ldexp(1.0 + r.Unit(), static_cast<int>(r.Between(0, 40))));
       return r.Coin() ? 1 + k * 0x1p-52 : 1 - k * 0x1p-53;
     }},
};

inline const Family kExpExtendedFamilies[] = {
    {"Typical", 0.30, [](Rng& r) -> Extended { return ExtendedUniform(r, -50, 50); }},
    {"Wide", 0.10, [](Rng& r) -> Extended { return ExtendedUniform(r, -11400, 11357); }},
    {"LogUniform", 0.15,
     [](Rng& r) -> Extended {
       const Extended v = ExtendedLogUniform(r, -16445, 16383);
       return r.Coin() ? -v : v;
     }},
    {"Tiny", 0.10,
     [](Rng& r) -> Extended {
       const Extended v = ExtendedLogUniform(r, -90, -8);
       return r.Coin() ? -v : v;
     }},
    {"NearOverflow", 0.15,
     [](Rng& r) -> Extended {
       return r.Coin() ? ExtendedNear(r, kOverflowEdge, Extended(0x1p32)) : ExtendedUniform(r, 11300, 11360);
     }},
    {"NearUnderflow", 0.20,
     [](Rng& r) -> Extended {
       switch (r.Between(0, 3)) {
         case 0: return ExtendedNear(r, kZeroEdge, Extended(0x1p32));
         case 1: return ExtendedNear(r, kNormalEdge, Extended(0x1p32));
         default: return ExtendedUniform(r, -11420, -11300);
       }
     }},
};

inline std::span<const Family> FamiliesOf(Fn f) {
  switch (f) {
    case Fn::Sin:
    case Fn::Cos: return kTrigFamilies;
    case Fn::Atan: return kAtanFamilies;
    case Fn::Exp: return kExpFamilies;
    case Fn::Ln: return kLnFamilies;
    default: return kExpExtendedFamilies;
  }
}

// Draws `count` arguments of one family from `rng` and compares each result
// with the reference, and the double entry's result (where there is one)
// with the reference rounded to double; calls report(message) for every
// mismatch and returns their number.
template <typename Report>
std::uint64_t CompareFamily(Fn f, const Family& family, Rng rng, std::uint64_t count, Report&& report) {
  std::uint64_t mismatches = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const Extended a = family.Generate(rng);
    const Extended ours = Ours(f, a);
    const Extended reference = Reference(f, a);
    if (!Same(ours, reference)) {
      ++mismatches;
      report(DescribeMismatch(f, a, ours, reference));
    }
    if (HasDoubleEntry(f)) {
      const double stored = OursDouble(f, static_cast<double>(a));
      if (!SameDouble(stored, static_cast<double>(reference))) {
        ++mismatches;
        report(DescribeDoubleMismatch(f, a, stored, reference));
      }
    }
  }
  return mismatches;
}

}  // namespace elementary_test
