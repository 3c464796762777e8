// Checking the equations file line by line, as MIVO and MIPA read it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check/conventional.h"
#include "check/diagnostic.h"
#include "check/expression.h"
#include "formula/compile.h"
#include "problem/problem_files.h"

struct LineCheck {
  int Number = 0;
  std::string Text;  // CP866, as stored: the first 80 characters
  std::size_t Length = 0;
  LineEnd End = LineEnd::FileEnd;
  CompileError Error;  // the compiler's verdict
  CompiledEquation Equation;
  CompileTrace Trace;
  Expression System;     // the reading the evaluator runs (compiled lines)
  UsualReading Usual;    // the characters as usually meant
  bool UsualDiffers = false;
  std::vector<Diagnostic> Diagnostics;
};

// The compiler's verdict on line.Text with the reason in words, and the
// warnings where the line most likely does not mean what it looks like.
// `lastLine`: no line follows in the file.
void CheckEquationLine(LineCheck& line, bool lastLine);

struct EquationsCheck {
  bool Opened = false;
  std::string OpenError;
  std::vector<LineCheck> Lines;           // as many as the programs read
  std::vector<Diagnostic> FileDiagnostics;  // a twelfth line, Ctrl-Z, ...
  int StopLine = 0;    // where MIVO and MIPA stop (0: they accept the file)
  int StopStatus = 0;
};

void CheckEquationsFile(const std::string& path, EquationsCheck& check);

// The message for a refused line.
std::string DescribeRefusal(const LineCheck& line);
