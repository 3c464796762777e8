// The slow path of the elementary functions: MPFR at 64 bits with the extended
// exponent range (denormal results, underflow to 0, overflow to infinity),
// correctly rounded by construction. Used only for the rare arguments whose
// fast approximation is too close to a rounding boundary, and as the
// reference in tests. Thread-safe: every MPFR variable is local, and the
// exponent range MPFR keeps per thread is restored before returning.
#pragma once

#include "platform/precision.h"

Extended SlowSin(double x);
Extended SlowCos(double x);
Extended SlowAtan(double x);
Extended SlowExp(double x);
Extended SlowLn(double x);  // x > 0
Extended SlowExpExtended(Extended x);

// How many times this thread's fast paths fell back to the slow path (for
// tests and measurements).
unsigned long long ElementarySlowPathCalls();
void NoteElementarySlowPath();
