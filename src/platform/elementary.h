// The elementary functions of the working precision, our own: each result is
// the argument's exact function value rounded once to the extended format
// (nearest, ties to even), with the extended exponent range (denormal results,
// underflow to 0, overflow to infinity). No C library or processor can change
// a bit of them. tan and ctn are quotients of SinCR and CosCR.
//
// Requirements: on x86, the x87 precision control at 64 bits and rounding to
// nearest on both the x87 and SSE units (the C and C++ start-up state, which
// the programs never change). Under other modes the results are wrong, but
// every table read stays in bounds; debug builds check the modes on every
// call and abort with a message.
#pragma once

#include "platform/precision.h"

Extended SinCR(double x);
Extended CosCR(double x);
Extended AtanCR(double x);
Extended ExpCR(double x);
// x > 0; callers stop on other arguments before calling.
Extended LnCR(double x);
// e^x for an extended argument (the exponential of b ln a inside a power).
Extended ExpCRExtended(Extended x);

// The same results rounded to double, as static_cast<double> of the extended
// result gives, without passing through the extended format: for callers that
// store the value as a double at once. (Rounding the exact value to double
// directly would differ: a double rounding is not a single one.)
double SinCRDouble(double x);
double CosCRDouble(double x);
double ExpCRDouble(double x);

// Test seam: turns the debug builds' check of the floating-point modes off
// (false) or on again, for tests that change the modes on purpose.
void ElementaryCheckModesForTest(bool on);
