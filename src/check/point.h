// Evaluating compiled lines at one point with the programs' own evaluator,
// a stop becoming a result instead of the end of the process.
#pragma once

#include "platform/precision.h"

#include <string>
#include <string_view>

#include "formula/compile.h"
#include "platform/real48.h"

struct Point {
  Real48 X{};
  Extended XAsGiven = 0;
  double Y[12] = {};  // 1..11
  bool Given[12] = {};  // [0] for x
};

// "x=1.5,y1=2,y2=0.25": values in the syntax of the conditions file's reals,
// x rounded to the 6-byte real as the grid holds it, each y to a double.
// False with the reason for anything else.
bool ParsePoint(std::string_view text, Point& point, std::string& error);

struct PointValue {
  bool Stopped = false;
  int Status = 0;      // the programs' exit status for the stop (16, 205, 207)
  std::string Reason;  // "division by zero", ...
  double Value = 0;
};

// EvaluateEquation at the point; a stop of the evaluator is returned.
PointValue EvaluateAtPoint(const CompiledEquation& eq, const Point& point);

// Runs `body`; a fatal fault inside it (a value beyond its format) comes back
// as its fault number instead of ending the process. 0 when it returned.
int WithFaultsCaught(void (*body)(void*), void* context);
