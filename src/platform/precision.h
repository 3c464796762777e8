// Working precision: the x87 80-bit extended format. Every arithmetic step is
// done in it; values are rounded only where they are stored, through the
// helpers here and in real48.h, which turn an out-of-range value into the
// fatal fault the run must end with (range faults are explicit checks, never
// hardware traps).
#pragma once

#include <cfloat>
#include <cmath>

#include "platform/fault.h"

static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended format");

using Extended = long double;

// Rounds a working value to a double for storage. A value beyond the double
// range is fault 205, an invalid result (NaN) fault 207.
inline double StoreDouble(Extended value, const char* place) {
  double stored = static_cast<double>(value);
  if (__builtin_expect(!std::isfinite(stored), 0)) {
    if (std::isnan(stored)) FatalFault(FaultInvalidOperation, place);
    FatalFault(FaultOverflow, place);
  }
  return stored;
}
