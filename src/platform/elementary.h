// The elementary functions of the working precision, our own: each result is
// the argument's exact function value rounded once to the extended format
// (nearest, ties to even), with the extended exponent range (denormal results,
// underflow to 0, overflow to infinity). No C library or processor can change
// a bit of them. tan and ctn are quotients of SinCR and CosCR.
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
