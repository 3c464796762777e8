// Reading the equations and conditions files and deriving grid and storage.
#pragma once

#include <string_view>

#include "problem/problem.h"
#include "report/status.h"

// Reads both files, compiles every line as soon as it is read, sets the
// conditions and everything derived from them; or stops the run (statuses 3,
// 10, 11, 12, 13, 14; fatal faults 106, 203, 205).
void LoadProblem(Problem& problem, std::string_view EquationsPath, std::string_view ConditionsPath,
                 unsigned LowerT);

// The input-error report, when a file failure is pending.
void ReportInputError(Exit which);
