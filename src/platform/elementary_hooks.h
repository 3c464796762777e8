// Test hooks into the fast paths of the correctly rounded functions: the
// double-double approximation before its rounding test, with the error bound
// that test is given, so that a test can hold the observed errors to the
// bounds themselves (a random comparison of rounded results cannot tell a
// proven bound from one 2^40 times smaller).
#pragma once

#include "platform/elementary_core.h"

struct ElementaryApproximation {
  DoubleDouble Value;  // approximates Exact 2^-Exponent
  int Exponent = 0;
  // The bound the rounding test is given: relative to |Value| (exp), or
  // absolute (ln: for this argument).
  double Bound = 0;
  bool Absolute = false;
};

// e^(xh + xl) on the path without FMA or, where the processor has it, with.
ElementaryApproximation ExpApproximationForTest(double xh, double xl, bool fma);
// How ExpCRExtended splits its argument into xh + xl (exactly): true on its
// branch for 2^-65 <= |x| < 2^13, where the split is taken from the bits.
bool ExpExtendedSplitForTest(Extended x, double& xh, double& xl);
// ln x for 0 < x < infinity, x != 1.
ElementaryApproximation LnApproximationForTest(double x);
