// Exact products with or without the processor's fused multiply-add, for
// kernels compiled twice: once plain (Dekker's product, elementary_core.h)
// and once inside a function with the "fma" target attribute. Both give the
// same exact double-double a * b, so a kernel's error bound and its correctly
// rounded result do not depend on the path; the path is chosen once at run
// time from the processor's features.
#pragma once

#include "platform/elementary_core.h"

// Veltkamp's split of a constant, evaluated by the compiler (the same
// operations as Split, rounded the same way).
constexpr DoubleDouble SplitConstant(double a) {
  const double c = 134217729.0 * a;
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// Hi + Lo = a * b exactly, Hi = RN(a * b), under the conditions of
// TwoProductSplit. aSplit and bSplit are the splits of a and b (any exact
// split into halves of at most 26 bits, e.g. {c, 0} for a c of at most 26
// significant bits); the FMA path ignores them, and the compiler drops the
// splitting there.
template <bool kFma>
[[gnu::always_inline]] inline DoubleDouble ExactProduct(double a, DoubleDouble aSplit, double b,
                                                      DoubleDouble bSplit) {
  if constexpr (kFma) {
    const double p = a * b;
    return {p, __builtin_fma(a, b, -p)};
  } else {
    return TwoProductSplit(a, aSplit, b, bSplit);
  }
}

// a * b + c: one rounding on the FMA path, two without. Error bounds that
// count two roundings hold for both.
template <bool kFma>
[[gnu::always_inline]] inline double MultiplyAdd(double a, double b, double c) {
  if constexpr (kFma) {
    return __builtin_fma(a, b, c);
  } else {
    return a * b + c;
  }
}

// Which path the kernels take (one switch for all of them, the core's
// ElementaryFma). Automatic (the default): the FMA path when the processor
// has it. Tests force each path in turn; forcing the FMA path on a processor
// without it is refused (returns false). Clears the calling thread's
// last-argument caches of SinCR, CosCR and AtanCR.
enum class ElementaryPath { kAutomatic, kPlain, kFma };
bool SetElementaryPathForTesting(ElementaryPath path);
bool ElementaryFmaSupported();
