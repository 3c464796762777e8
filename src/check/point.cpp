/*
 * Reads a point from text and evaluates a compiled equation there. Stops travel as exceptions: a
 * StopsCaught installs hooks that throw, and the catch clauses in EvaluateAtPoint or
 * WithFaultsCaught turn them into a status. The parser uses the same mechanism to notice an x that
 * the 6-byte real cannot hold.
 */
#include "check/point.h"

#include <cmath>
#include <cstdlib>

#include "formula/evaluate.h"
#include "platform/fault.h"
#include "platform/precision.h"
#include "problem/conditions_reader.h"

namespace {

[[noreturn]] void ThrowFault(int number) { throw CaughtFault{number}; }
[[noreturn]] void ThrowArithmetic(ArithmeticStop stop) { throw CaughtArithmetic{stop}; }

const char* FaultReason(int number) {
  switch (number) {
    case FaultOverflow: return "overflow: a value too large for its format";
    case FaultInvalidOperation: return "invalid floating-point result";
    default: return "run-time fault";
  }
}

}  // namespace

StopsCaught::StopsCaught() {
  SetExitHook(ThrowFault);
  SetArithmeticStopHook(ThrowArithmetic);
}

// The hooks are cleared, not put back to earlier ones, so a StopsCaught must not be nested in
// another: the inner one's end would disarm the outer.
StopsCaught::~StopsCaught() {
  SetArithmeticStopHook(nullptr);
  SetExitHook(nullptr);
}

// The point is reset first and filled item by item, so after a false return it may hold the items
// before the bad one.
bool ParsePoint(std::string_view text, Point& point, std::string& error) {
  point = Point{};
  if (text.empty()) {
    error = "--at needs a point, e.g. --at x=1.5,y1=2";
    return false;
  }
  // A trailing comma leaves `more` true with empty text, so the next round reports the empty item
  // instead of ignoring it.
  for (bool more = true; more;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    more = comma != std::string_view::npos;
    text = more ? text.substr(comma + 1) : std::string_view();
    if (item.empty()) {
      error = "the point has an empty item: a comma at its start or end, or two in a row";
      return false;
    }
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      error = std::string(item);
      error.insert(error.begin(), '"');
      error += "\" is not NAME=VALUE";
      return false;
    }
    const std::string_view name = item.substr(0, eq);
    const std::string value = std::string(item.substr(eq + 1));
    int slot = -1;
    if (name == "x") {
      slot = 0;
    } else if (name.size() >= 2 && name.size() <= 3 && name[0] == 'y') {
      int m = 0;
      // A character that is no digit sets m to 100, and later digits only raise it: "ya1" gives
      // 100, then 1001, outside 1..11. The test on name[1] refuses "y01", which would otherwise
      // count as y1.
      for (char c : name.substr(1)) m = c >= '0' && c <= '9' ? m * 10 + (c - '0') : 100;
      if (m >= 1 && m <= 11 && name[1] != '0') slot = m;
    }
    if (slot < 0) {
      error = std::string(name);
      error.insert(error.begin(), '"');
      error += "\" is neither x nor one of y1 ... y11";
      return false;
    }
    if (point.Given[slot]) {
      error = std::string(name) + " is given twice";
      return false;
    }
    Extended v = 0;
    if (!ParseRealToken(value, v)) {
      error = "\"" + value + "\" is not a number";
      return false;
    }
    if (slot == 0) {
      Real48 rounded{};
      // ToReal48 reports an overflow through the exit hook, so it has to run with the hooks in
      // place; a nonzero result means `rounded` was not set.
      if (WithFaultsCaught([&] { rounded = ToReal48(v, "reading the point"); }) != 0) {
        error = "x = " + value + " lies beyond the 6-byte real the grid holds";
        return false;
      }
      point.X = rounded;
      point.XAsGiven = v;
    } else {
      // The range is tested after the cast, where a value too large for a double shows up as
      // infinity.
      if (!std::isfinite(static_cast<double>(v))) {
        error = std::string(name) + " = " + value + " lies beyond the range of a double";
        return false;
      }
      point.Y[slot] = static_cast<double>(v);
    }
    point.Given[slot] = true;
  }
  return true;
}

PointValue EvaluateAtPoint(const CompiledEquation& eq, const Point& point) {
  PointValue result;
  // Declared outside the try block so that the hooks cover the whole evaluation. After a stop,
  // Value keeps its initial 0 and Stopped must be looked at first.
  StopsCaught hooks;
  try {
    result.Value = EvaluateEquation(eq, point.X, point.Y);
  } catch (const CaughtArithmetic& a) {
    result.Stopped = true;
    result.Status = StatusOf(a.Stop == ArithmeticStop::DivisionByZero ? Exit::DivisionByZero : Exit::InvalidOperation);
    result.Reason = a.Stop == ArithmeticStop::DivisionByZero ? "division by zero" : "invalid floating-point operation";
  } catch (const CaughtFault& f) {
    result.Stopped = true;
    result.Status = f.Number;
    result.Reason = FaultReason(f.Number);
  }
  return result;
}
