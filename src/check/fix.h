// rhscheck --fix IN OUT: a copy of the equations file with every line that
// has a rewrite replaced by it, the other lines and every line end as they
// were; the new file is checked before the result is reported.
#pragma once

#include <cstdio>
#include <string>

// Writes OUT (never over an existing file, only under a name MIVO and MIPA
// accept), reports to `out`. Returns the exit status: 2 when OUT is not
// written or errors remain in it, 1 when only warnings remain, 0 clean.
int RunFix(const std::string& input, const std::string& output, FILE* out);
