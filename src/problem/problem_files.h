// Reading the equations and conditions files and deriving grid and storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "problem/conditions_reader.h"
#include "problem/problem.h"
#include "report/status.h"

// Reads both files, compiles every line as soon as it is read, sets the
// conditions and everything derived from them; or stops the run (statuses 3,
// 10, 11, 12, 13, 14; fatal faults 106, 203, 205).
void LoadProblem(Problem& problem, std::string_view EquationsPath, std::string_view ConditionsPath,
                 unsigned LowerT);

// Opens a problem file for reading: only a regular file (or a link to one)
// is a problem file, checked without blocking, so a FIFO or a device never
// holds the run. The descriptor, or -1 with errno set.
int OpenProblemFile(std::string_view path);

// The input-error report of `which`, when opening or reading a file failed.
void ReportInputError(bool failed, Exit which);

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
