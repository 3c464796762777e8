// Checking the conditions file: the values as read and as MIVO and MIPA use
// them.
#pragma once

#include "platform/precision.h"

#include <string>
#include <vector>

#include "check/diagnostic.h"
#include "problem/problem.h"
#include "problem/programs.h"

struct ConditionToken {
  std::string Name;   // "T" ... "EY", "y1" ...
  std::string Token;  // as the file holds it (CP866), a long one cut to its start and "..."
  bool Found = false;
  // What the programs' scanners make of the whole token.
  bool IntegerValid = false;
  std::int32_t Integer = 0;
  bool RealValid = false;
  Extended Real = 0;
  bool Read = false;  // false once an earlier value was malformed
  Extended Value = 0;  // as read, before the field keeps its bits
  std::string Used;       // the value as used, in words
};

// What one program of the program table makes of the conditions.
struct ProgramGrid {
  ProgramEntry Program{};
  std::uint16_t T = 0;
  Real48 Step{};
  Extended First = 0, Last = 0;
  int Fault = 0;  // a fatal fault while building the grid
};

struct ConditionsCheck {
  bool Opened = false;
  std::string OpenError;
  std::string Content;  // the file's first bytes, for quoting lines
  ConditionToken Fields[7];
  std::vector<ConditionToken> Initial;
  bool Complete = false;  // all seven read without a malformed one
  Conditions Cond;
  ProgramGrid Grids[ProgramCount];  // in the order of the program table
  Real48 Tolerance{};
  std::uint8_t FieldWidth = 0;
  std::vector<Diagnostic> Diagnostics;
  int StopStatus = 0;
};

// `equations`: the number of lines of the equations file, the number of
// initial values read.
void CheckConditionsFile(const std::string& path, int equations, ConditionsCheck& check);

// Line and column (1-based) of a byte offset in `content`.
void LineAndColumn(const std::string& content, std::uint64_t offset, int& line, int& column);

// The line `number` (1-based) of `content` without its line end.
std::string LineOf(const std::string& content, int number);
