// The formula checker's command: rhscheck EQ.rhs [CD.ivp] [--at x=..,y1=..]
#pragma once

#include <cstdio>

// Checks the files named in argv[1..argc-1], writes the findings to `out`
// and a usage error to `err`. Returns the exit status: 0 clean, 1 warnings
// only, 2 errors (a usage error included).
int RunChecker(int argc, const char* const* argv, FILE* out, FILE* err);
