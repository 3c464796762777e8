// Small problems for whole runs of the programs, written into a test's own
// directory. Equation lines end with CR LF, as the equations file needs.
#pragma once

#include <string>

#include "support/pty_harness.h"

namespace problems {

// The harmonic oscillator y1' = y2, y2' = -y1 from y1 = 1, y2 = 0 over
// [0, 6.28] with 101 points and 4 decimals.
inline const char kOscEquations[] = "y2\r\n-y1\r\n";
inline const char kOscConditions[] = "101 0 6.28 4 0 50 40 1 0\r\n";

// Eleven coupled equations on the largest grid: the longest work Runge-Kutta
// can be given.
inline std::string LongEquations() {
  std::string text;
  for (int i = 1; i <= 11; ++i) {
    std::string k = std::to_string(i);
    std::string next = std::to_string(i % 11 + 1);
    text += "sin(x*y" + next + ")+cos(y" + k + ")*exp(0-abs(y" + k + "))/(1+sqr(y" + k +
            "))-arc(x+y" + k + ")\r\n";
  }
  return text;
}
inline const char kLongConditions[] = "744 0 10 6 0 50 40 1 2 3 4 5 6 7 8 9 10 11\r\n";

// y' = -50y on the largest grid with Step * 50 / 2 = 0.995: every corrected
// point of Euler-Cauchy needs thousands of iterations, so the run takes
// seconds, time enough to press a key during it.
inline const char kSlowEquations[] = "-50*y1\r\n-50*y2\r\n-50*y3\r\n";
inline const char kSlowConditions[] = "744 0 29.5714 10 0 50 40 1 2 3\r\n";

// 1/(x-1) on the grid 0, 0.5, 1, 1.5, 2: the second step evaluates at x = 1.
inline const char kDivisionEquations[] = "1/(x-1)\r\n";
inline const char kDivisionConditions[] = "5 0 2 4 0 50 40 0\r\n";

// A character that starts nothing, in line 3.
inline const char kSyntaxLine3Equations[] = "y2\r\n-y1\r\ny1+q\r\n";

// The second initial value is malformed: fatal fault 106.
inline const char kBadInitialConditions[] = "101 0 6.28 4 0 50 40 1 1.2.3\r\n";

// y' = y^2 from y = 1 blows up at x = 1, inside the interval [0, 2]: a
// value too large for a double is the floating-point overflow fault 205.
inline const char kBlowUpEquations[] = "sqr(y1)\r\n";
inline const char kBlowUpConditions[] = "101 0 2 4 0 50 40 1\r\n";

inline void WriteOsc(const term::TempDir& dir) {
  dir.Write("osc.rhs", kOscEquations);
  dir.Write("osc.ivp", kOscConditions);
}

}  // namespace problems
