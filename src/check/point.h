// Evaluating compiled lines at one point with the programs' own evaluator,
// a stop becoming a result instead of the end of the process.
#pragma once

#include "platform/precision.h"

#include <string>
#include <string_view>

#include "formula/compile.h"
#include "formula/evaluate.h"
#include "platform/real48.h"
#include "report/status.h"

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

// A stop of the programs while the checker runs their code: the exit and
// arithmetic hooks throw these instead of ending the process, for as long as
// a StopsCaught lives.
struct CaughtFault {
  int Number;
};
struct CaughtArithmetic {
  ArithmeticStop Stop;
};
struct StopsCaught {
  StopsCaught();
  ~StopsCaught();
  StopsCaught(const StopsCaught&) = delete;
  StopsCaught& operator=(const StopsCaught&) = delete;
};

// Runs `body`; a fatal fault inside it (a value beyond its format) comes back
// as its fault number, an arithmetic stop as status 16, instead of ending the
// process. 0 when it returned.
template <class Body>
int WithFaultsCaught(Body&& body) {
  StopsCaught hooks;
  try {
    body();
  } catch (const CaughtFault& f) {
    return f.Number;
  } catch (const CaughtArithmetic&) {
    return StatusOf(Exit::DivisionByZero);
  }
  return 0;
}
