// Reading the equations and conditions files and deriving grid and storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/real48.h"
#include "problem/conditions_reader.h"
#include "problem/problem.h"

// Reads both files, compiles every line as soon as it is read, sets the
// conditions and everything derived from them; or stops the run (statuses 3,
// 10, 11, 12, 13, 14; fatal faults 106, 203, 205).
void LoadProblem(Problem& problem, std::string_view EquationsPath, std::string_view ConditionsPath,
                 unsigned LowerT);

// The input-error report, when a file failure is pending.
void ReportInputError(int status);

// One line of the equations file. CR ends a line, and an LF right after it
// belongs to that line end; a lone LF ends a line as well (the line end of
// files written on Linux). Character 26 or the physical end ends the file.
enum class LineEnd : std::uint8_t { CR, CRLF, LF, FileEnd };
struct EquationLine {
  std::string Text;        // the first 80 characters
  std::size_t Length = 0;  // characters before the line end, skipped ones too
  LineEnd End = LineEnd::FileEnd;
};

// True while the equations file holds another line; then ReadEquationLine
// reads it. A read failure is a fatal fault.
bool HasEquationLine(TextReader& reader);
void ReadEquationLine(TextReader& reader, EquationLine& line);

// The values derived from the conditions, as LoadProblem sets them.
// T clamped to LowerT..744 (compared as unsigned).
std::uint16_t ClampedT(std::uint16_t T, unsigned LowerT);
// 1/10^K; 0 from K = 39 on, below the smallest Real48.
Real48 ToleranceFor(std::uint8_t K);
// K + 5, modulo 256.
std::uint8_t FieldWidthFor(std::uint8_t K);
// abs(NE - NB) / (T - 1), for a clamped T.
Real48 StepFor(const Conditions& cond);
// Entries 1..T: NB, then each the previous one plus the step, rounded to
// Real48 (fatal fault 205 beyond its range).
void BuildGrid(GridTable& grid, const Conditions& cond, Real48 step);
