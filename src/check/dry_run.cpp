/*
 * Runs a program's real loading and integration on a problem, explains in words why a run stopped,
 * and works out whether the curves fit the plot and which scales would make them fit. ReportDryRun
 * drives it: for each program it calls DryRun, then prints the stop or sums up the finished table,
 * and at the end asks SuggestScales for scales that suit all completed runs together. The
 * integrators report their position through the globals g_integrationPlace and g_lastEvaluation,
 * which DryRun clears before a run and DescribeStop reads after it. Grid points and unknowns are
 * numbered from 1 throughout.
 */
#include "check/dry_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "check/point.h"
#include "check/text.h"
#include "formula/evaluate.h"
#include "formula/functions.h"
#include "integrators/integrator.h"
#include "output/graphics.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/extended_decimal.h"
#include "platform/precision.h"
#include "problem/problem_files.h"

namespace {

constexpr int kLargestScale = 32767;  // EX and EY are 16-bit

// Infinities and NaN are named here, before the formatter sees them. NaN has to be tested first:
// it fails `v > 0` and would otherwise come out as "-inf".
std::string Num(Extended v) {
  if (!IsFinite(v)) return IsNan(v) ? "nan" : v > 0 ? "inf" : "-inf";
  return FormatExtendedGeneral(v, 15);
}

// The report of status 9 waits for a key; on a terminal the dry run must not.
struct KeyWaitReached {};
// DryRun installs this as the key-wait hook of a live run. The exception leaves the integrator in
// the middle of its report and ends in DryRun's catch, which turns it into the no-convergence
// status.
[[noreturn]] bool ThrowAtKeyWait() { throw KeyWaitReached{}; }

// Holds references, so whatever was loaded or computed before a fault stays in the caller's result
// and can still be described.
struct RunContext {
  DryRunResult& Result;
  const std::string& EquationsPath;
  const std::string& ConditionsPath;
  bool Loaded = false;
};

// Called under WithFaultsCaught, so it may be left at any point. Loaded is set between the two
// steps: if it is still false afterwards, the stop came from loading and the grid and table must
// not be used to describe it.
void LoadAndIntegrate(RunContext& ctx) {
  LoadProblem(ctx.Result.State, ctx.EquationsPath, ctx.ConditionsPath, ctx.Result.Program.LowerT);
  ctx.Loaded = true;
  IntegratorFor(ctx.Result.Program.Integration)(ctx.Result.State);
}

// Call is a copy of the last evaluation, so the replay's inputs do not change if the global does
// while the formula is evaluated again.
struct Replay {
  EvaluationCall Call;
  OperationTrace Trace;
};

const char* StoreName(StoreSite s) {
  switch (s) {
    case StoreSite::StageIncrement: return "the stage increment K = step * f";
    case StoreSite::StageVector: return "the stage value y + K";
    case StoreSite::MidX: return "the middle abscissa x + step/2 (a 6-byte real)";
    case StoreSite::TableRow: return "the new value of the table";
    case StoreSite::None: break;
  }
  // Reached for None and for a value outside the enumeration; the switch has no default, so a
  // compiler can warn when a new site is left out.
  return "a store";
}

// No range check: j must be a grid point, and callers that name the end of a step pass j + 1.
std::string X(const Problem& p, int j) { return Num(Widen(p.XGrid->X[j])); }

// Where in the integration the run stood, in words.
std::string PlaceText(const DryRunResult& r, bool withEvaluationX) {
  // Point is the start of the current step, so the point being computed is Point + 1. Stages 1 to
  // 4 are the slopes and a higher number is the final update: with Point 1, Stage 2 and a grid of
  // 1, 2, 3 the text is "in stage k2 of the step from x = 1 to 2".
  const IntegrationPlace& place = r.Place;
  const Problem& p = r.State;
  const int j = place.Point;
  std::string where;
  switch (place.Pass) {
    case IntegrationPass::RungeKutta:
      where = place.Stage <= 4 ? "in stage k" + std::to_string(place.Stage) + " of the step from x = " + X(p, j) +
                                     " to " + X(p, j + 1)
                               : "in the update of the step from x = " + X(p, j) + " to " + X(p, j + 1);
      break;
    case IntegrationPass::Prediction:
      where = "in the prediction of the point x = " + X(p, j + 1) + " from x = " + X(p, j);
      break;
    case IntegrationPass::Correction:
      where = "in iteration " + std::to_string(place.Iteration) + " of the correction of the point x = " + X(p, j + 1);
      break;
    case IntegrationPass::None: return "while loading the problem";
  }
  // The abscissa of the evaluation can differ from both ends of the step, as in a midpoint stage,
  // so it is added when the stop may lie in a formula. A null Equation means none was recorded
  // since the reset in DryRun.
  if (withEvaluationX && g_lastEvaluation.Equation) where += ", evaluated at x = " + Num(g_lastEvaluation.X);
  return where;
}

// The limit 2^127, about 1.7e38, itself counts as beyond, and so does an infinity of either sign.
bool BeyondReal48(double v) { return std::fabs(v) >= 0x1p127; }

// The operation that stopped, in words: "lgn of -2", "division by zero: 1 / 0".
std::string OperationText(const EvalStep& s, const OperationTrace& t, int status) {
  // `status` is the one the replay gave, and the operands are those traced at the step that
  // failed. Status 16 covers both division by zero and invalid operations, so the operator and
  // operands decide between the two wordings.
  const std::string l = Num(t.Left), r = Num(t.Right);
  if (s.Kind == StepKind::Function) {
    const Function f = static_cast<Function>(s.Index);
    // Function numbers start at 1 and the table at 0, hence the shift by one.
    const std::string name(FunctionTable[s.Index - 1].Name);
    if (status == 16 && f == Function::Ctn) return "division by zero: `ctn` of 0";
    if (status == 16) return "invalid operation: `" + name + "` of " + l;
    return "`" + name + "` of " + l + " is beyond the range of a double";
  }
  char op = '?';
  switch (s.Kind) {
    case StepKind::Subtract: op = '-'; break;
    case StepKind::Add: op = '+'; break;
    case StepKind::Multiply: op = '*'; break;
    case StepKind::Divide: op = '/'; break;
    case StepKind::Raise: op = '^'; break;
    default: break;
  }
  const std::string pair = l + " " + op + " " + r;
  if (status == 16) {
    // Zero to a negative power is a division by zero too: 0 ^ -1 is 1 / 0.
    if (op == '/' || (op == '^' && t.Left == 0 && t.Right < 0)) return "division by zero: " + pair;
    return "invalid operation: " + pair;
  }
  // Must come before the tests on the result, because `^` can fail on an operand alone: 1e39 ^ 0.5
  // would be only about 3.2e19, but 1e39 is already over the 6-byte limit.
  if (op == '^' && (BeyondReal48(t.Left) || BeyondReal48(t.Right)))
    return "an operand of `^` is beyond the 6-byte real's range: " + pair;
  if (status == 207) return "the result of " + pair + " is not a number";
  return "the result of " + pair + " is beyond the range of a double";
}

// The operation at `column` written out as the evaluator reads it
// ("y3^2", "lgn(y1-0.5)"); empty when the reading has no such node.
std::string OperationSource(const Expression& reading, int column, bool function) {
  for (int i = 0; i < static_cast<int>(reading.Nodes.size()); ++i) {
    const Node& n = reading.Nodes[i];
    // The kind is compared as well as the column, so a node of another kind at the same place is
    // passed over.
    if (n.Column == column && n.Kind == (function ? NodeKind::Function : NodeKind::Binary)) {
      // Rendering starts at the root, so a copy of the tree with its root moved to this node
      // yields just that subexpression and leaves the reading unchanged.
      Expression part = reading;
      part.Root = i;
      return Render(part);
    }
  }
  return {};
}

std::string StatusText(int status) {
  return status >= 100 ? "fault " + std::to_string(status) : "status " + std::to_string(status);
}

// The cases go from the most specific evidence to the least, and each returns: loading, a key, the
// corrector, a failed store, and last a fault inside a formula. It must run while `r` is still the
// object the run used, since the recorded evaluation is located by its address within
// r.State.Equations.
void DescribeStop(DryRunResult& r, int status, bool loaded, const EquationsCheck& equations) {
  ProgramStop& stop = r.Stop;
  stop.Status = status;
  const std::string ends = std::string(r.Program.Name) + " stops with " + StatusText(status);
  if (!loaded) {
    stop.Message = ends + " while loading the problem";
    return;
  }
  if (status == 8) {
    const IntegrationPlace& place = r.Place;
    // A stage above 4 is the update that finishes a step, so the key is reported as coming after
    // that step; anywhere else the position inside the step is given.
    const std::string after = place.Pass == IntegrationPass::RungeKutta && place.Stage > 4
                                  ? "after the step from x = " + X(r.State, place.Point) + " to " +
                                        X(r.State, place.Point + 1)
                                  : PlaceText(r, false);
    stop.Message = std::string(r.Program.Name) + " was interrupted by a key " + after + " [status 8]";
    return;
  }
  if (status == 9) {
    stop.Line = r.Place.Equation;
    stop.Message = ends + ": the corrector of y" + std::to_string(r.Place.Equation) + " " + PlaceText(r, false) +
                   " has not settled; successive values keep differing by more than the tolerance";
    return;
  }
  // Checked before the replay, so that a value too large for its storage is reported with the
  // value itself and not searched for in a formula.
  if (r.Place.Store != StoreSite::None) {
    stop.Line = r.Place.Equation;
    stop.Message = ends + " " + PlaceText(r, false) + ": " + StoreName(r.Place.Store) + " of y" +
                   std::to_string(r.Place.Equation) + " is " + Num(r.Place.StoredValue) +
                   ", beyond its storage range";
    return;
  }
  // Inside a formula: the evaluation the stop came from, replayed in order.
  Replay replay{g_lastEvaluation, {}};
  // Evaluates the same equation with the same inputs under fault catching. The fault is expected
  // to occur again, and the trace then holds the step and operands at which it did.
  const int again = replay.Call.Equation ? WithFaultsCaught([&] {
    EvaluateTraced(*replay.Call.Equation, replay.Call.X, replay.Call.Y, replay.Trace);
  })
                                         : 0;
  const CompiledEquation* base = r.State.Equations.data();
  const long k = replay.Call.Equation ? replay.Call.Equation - base : 0;
  // If the replay ends without a fault, no step was traced, or the equation is not one of this
  // problem's, the operation cannot be named and the message gives the place alone.
  if (again == 0 || replay.Trace.Step == 0 || k < 1 || k > r.State.EquationCount) {
    stop.Message = ends + " " + PlaceText(r, true);
    return;
  }
  stop.Line = static_cast<int>(k);
  const CompiledEquation& eq = *replay.Call.Equation;
  const EvalStep& s = eq.Steps[replay.Trace.Step];
  std::string part;
  // The checker may hold fewer lines than the problem has equations; the column then stays 0 and
  // no source text is quoted.
  if (k <= static_cast<long>(equations.Lines.size())) {
    const LineCheck& l = equations.Lines[k - 1];
    stop.Column = l.Trace.Columns[s.Position];
    part = OperationSource(l.System, stop.Column, s.Kind == StepKind::Function);
  }
  // The opening words carry the status of the run itself, while the operation is worded from the
  // status of the replay.
  stop.Message = ends + " " + PlaceText(r, true) + ": " + OperationText(s, replay.Trace, again) +
                 (part.empty() ? "" : ", in `" + part + "`");
}

// The window of values the screen shows along y, lowest first.
std::string YWindow(const Scales& s) {
  if (s.EY == 0) return "y only at " + std::to_string(s.Y) + " (EY 0 draws every point on the axis)";
  // The centre row is 479 / 2 = 239 in whole numbers, leaving 239 rows above it and 240 below.
  // With Y 0 and EY 100 the window is -2.4 to 2.39. A negative EY turns the plot over, so the ends
  // are put in order when printed.
  const Extended top = s.Y + static_cast<Extended>(kScreenCentreY) / s.EY;
  const Extended bottom = s.Y - static_cast<Extended>(kScreenMaxY - kScreenCentreY) / s.EY;
  return "y from " + Num(std::min(top, bottom)) + " to " + Num(std::max(top, bottom));
}

std::string XWindow(const Problem& p, const Scales& s) {
  if (s.EX <= 0) return "x only at " + X(p, 1) + " (EX " + std::to_string(s.EX) + " puts every point in column 0)";
  const Extended nb = Widen(p.Cond.NB);
  const Extended far = static_cast<Extended>(kScreenMaxX) / s.EX;
  // The window starts at NB and extends to the side on which the last grid point lies. With NB 0
  // and EX 100 it is 0 to 6.39 for a rising grid and -6.39 to 0 for a falling one.
  const bool down = Widen(p.XGrid->X[p.Cond.T]) < nb;
  return "x from " + Num(down ? nb - far : nb) + " to " + Num(down ? nb : nb + far);
}

// Edges with a count of zero are left out. A point beyond a corner appears under both of its
// edges, so the numbers can add up to more than the points moved.
std::string EdgeText(const EdgeCounts& e) {
  std::string out;
  auto add = [&](int n, const char* edge) {
    if (n == 0) return;
    out += (out.empty() ? "" : ", ") + std::to_string(n) + (n == 1 ? " point" : " points") + " onto the " + edge +
           " edge";
  };
  add(e.Top, "top");
  add(e.Bottom, "bottom");
  add(e.Left, "left");
  add(e.Right, "right");
  return out.empty() ? "every point on the screen" : "the clamp moves " + out;
}

// Tests the row before any clamping, with rows 0 and 479 both allowed. One point outside, in any
// run or unknown, rejects the scale.
bool RowsFit(const std::vector<const Problem*>& runs, Extended Y, int EY) {
  for (const Problem* p : runs)
    for (int j = 1; j <= p->Cond.T; ++j)
      for (int i = 1; i <= p->EquationCount; ++i) {
        const Extended row = PlotRow(p->Table->Rows[j][i], Y, EY, kScreenCentreY);
        if (row < 0 || row > kScreenMaxY) return false;
      }
  return true;
}

// Each run is measured from its own NB, so one EX must suit all of them.
bool ColumnsFit(const std::vector<const Problem*>& runs, int EX) {
  for (const Problem* p : runs)
    for (int j = 1; j <= p->Cond.T; ++j) {
      const Extended column = PlotColumn(Widen(p->XGrid->X[j]), Widen(p->Cond.NB), EX);
      if (column < 0 || column > kScreenMaxX) return false;
    }
  return true;
}

// The largest scale not above `from` for which `fits` holds, 0 for none;
// `from` is an estimate at most a pixel's rounding too high.
template <class Fits>
int LargestFrom(Extended from, Fits fits) {
  // The estimate is limited before the cast, as a value too large for an int cannot be converted.
  // Trying downwards makes the first scale that fits the largest; four tries cover the rounding in
  // the estimate, so 320.75 leads to 320, 319, 318 and 317. An estimate below 1 gives 0.
  int s = from >= kLargestScale ? kLargestScale : static_cast<int>(from);
  for (int tries = 0; s >= 1 && tries < 4; ++tries, --s)
    if (fits(s)) return s;
  return 0;
}

}  // namespace

DryRunResult DryRun(const ProgramEntry& program, const std::string& equationsPath,
                    const std::string& conditionsPath, const EquationsCheck& equations, bool live) {
  DryRunResult r;
  r.Program = program;
  // Both globals outlive a run. Without the reset, a stop during loading would be placed where the
  // previous program had been.
  g_integrationPlace = IntegrationPlace{};
  g_lastEvaluation = EvaluationCall{};
  RunContext ctx{r, equationsPath, conditionsPath};
  // The programs write their progress line and reports to the console: on a
  // terminal it is shown and a key interrupts; otherwise it is dropped.
  std::string dropped;
  if (live) {
    // Text already buffered is written out before the console takes over, so it appears ahead of
    // the progress line.
    std::fflush(stdout);
    ConsoleStart();
    KeyboardStart();
    SetKeyWaitShow(ThrowAtKeyWait);
  } else {
    ConsoleCaptureForTest(&dropped, true);
  }
  int status = 0;
  try {
    // A fault comes back as a status, while the key-wait exception passes on to the catch below.
    status = WithFaultsCaught([&] { LoadAndIntegrate(ctx); });
  } catch (const KeyWaitReached&) {
    // The only report with a key wait an integration can reach.
    status = StatusOf(Exit::NoConvergence);
  }
  r.Place = g_integrationPlace;
  // Reached after a normal return and after the caught key wait alike, so the console, keyboard
  // and hook are put back before any message is built.
  if (live) {
    SetKeyWaitShow(nullptr);
    ConsoleEndLine();
    KeyboardRestore();
  } else {
    // The capture was given the address of the local `dropped`, so it has to end before this
    // function returns.
    ConsoleCaptureForTest(nullptr, false);
  }
  if (status != 0) DescribeStop(r, status, ctx.Loaded, equations);
  return r;
}

// Columns and rows are judged separately: a point off the top right adds one to Top and one to
// Right but only one to Points. `Any` and sums over the edges therefore do not count distinct
// points.
EdgeCounts CountEdges(const Problem& p, int unknown, const Scales& s) {
  EdgeCounts e;
  const Extended NB = Widen(p.Cond.NB);
  for (int j = 1; j <= p.Cond.T; ++j) {
    const Extended column = PlotColumn(Widen(p.XGrid->X[j]), NB, s.EX);
    const Extended row = PlotRow(p.Table->Rows[j][unknown], s.Y, s.EY, kScreenCentreY);
    ++e.Points;
    if (column > kScreenMaxX) ++e.Right;
    else if (column < 0) ++e.Left;
    if (row > kScreenMaxY) ++e.Bottom;
    else if (row < 0) ++e.Top;
  }
  return e;
}

ScaleSuggestion SuggestScales(const std::vector<const Problem*>& runs, const Scales& current) {
  ScaleSuggestion out;
  // Starts from the user's scales, so an axis that already fits keeps its values. Found turns true
  // only when both axes are settled; on the other returns Suggested may be half changed.
  out.Suggested = current;
  if (runs.empty()) return out;
  // Along x: the user's EX where every column fits, else the largest that does.
  if (current.EX <= 0 || !ColumnsFit(runs, current.EX)) {
    // The span is the greatest distance from a run's own NB, on either side, since that is what
    // the columns measure.
    Extended span = 0;
    for (const Problem* p : runs)
      for (int j = 1; j <= p->Cond.T; ++j)
        span = std::max(span, Fabs(Widen(p->XGrid->X[j]) - Widen(p->Cond.NB)));
    if (span > kScreenMaxX) {
      out.Reason = "the x span " + Num(span) + " is over 639 units: even EX 1 cannot show it (at most 639 pixels)";
      return out;
    }
    // A zero span puts no limit on the scale and must not be divided by. Otherwise the half pixel
    // and the extra 1 make the estimate lean high: a span of 2 gives 639.5 / 2 + 1 = 320.75, and
    // LargestFrom steps down from 320.
    const Extended estimate = span == 0 ? kLargestScale : (kScreenMaxX + Extended(0.5)) / span + 1;
    out.Suggested.EX = LargestFrom(estimate, [&](int ex) { return ColumnsFit(runs, ex); });
    if (out.Suggested.EX == 0) {
      out.Reason = "no whole number of pixels per unit of x shows every point";
      return out;
    }
  }
  // Along y: the user's Y and EY where every row fits, else the whole Y and
  // the largest EY that fit.
  if (current.EY != 0 && RowsFit(runs, current.Y, current.EY)) {
    out.Found = true;
    return out;
  }
  Extended low = ExtendedInfinity(), high = -ExtendedInfinity();
  for (const Problem* p : runs)
    for (int j = 1; j <= p->Cond.T; ++j)
      for (int i = 1; i <= p->EquationCount; ++i) {
        low = std::min<Extended>(low, p->Table->Rows[j][i]);
        high = std::max<Extended>(high, p->Table->Rows[j][i]);
      }
  // Besides giving the reason, this keeps the search below to fewer than 500 values of Y.
  if (high - low > kScreenMaxY) {
    out.Reason = "the y span " + Num(high - low) + " is over 479 units: even EY 1 cannot show it (at most 479 pixels)";
    return out;
  }
  // The search runs from one below the lowest value's floor to one above the highest value's
  // ceiling. Holding the values within -32767 and 32766 keeps every Y it tries within 16 bits.
  if (low < -32768 + 1 || high > 32767 - 1) {
    out.Reason = "the values lie beyond what Y, a 16-bit whole number, can put on the axis";
    return out;
  }
  // Each whole Y from below the lowest value to above the highest: the
  // largest EY it allows above and below the axis row.
  int bestY = 0, bestEY = 0;
  Extended bestOff = ExtendedInfinity();
  const Extended middle = (low + high) / 2;
  // low and high are table values, doubles exactly.
  for (long Y = static_cast<long>(std::floor(static_cast<double>(low))) - 1;
       Y <= static_cast<long>(std::ceil(static_cast<double>(high))) + 1; ++Y) {
    // A side with no values beyond Y sets no limit, which also avoids dividing by zero. For values
    // from 0 to 2, Y 1 allows 239.5 / 1 + 1 = 240.5 above and 241.5 below, so the trials start at
    // 240; Y 0 would start at only 120.
    Extended ey = kLargestScale;
    if (high > Y) ey = std::min(ey, (kScreenCentreY + Extended(0.5)) / (high - Y) + 1);
    if (low < Y) ey = std::min(ey, (kScreenMaxY - kScreenCentreY + Extended(0.5)) / (Y - low) + 1);
    const int fitting = LargestFrom(ey, [&](int e) { return RowsFit(runs, Y, e); });
    const Extended off = Fabs(Y - middle);
    // The largest EY wins, and among equals the Y nearest the middle of the values. Y rises, so of
    // two equally near the lower stays. `fitting > 0` stops a Y with no workable scale from being
    // recorded.
    if (fitting > bestEY || (fitting == bestEY && fitting > 0 && off < bestOff)) {
      bestY = static_cast<int>(Y);
      bestEY = fitting;
      bestOff = off;
    }
  }
  if (bestEY == 0) {
    out.Reason = "no whole Y with a whole number of pixels per unit of y shows every point";
    return out;
  }
  out.Suggested.Y = bestY;
  out.Suggested.EY = bestEY;
  out.Found = true;
  return out;
}

namespace {

// A completed run: its grid, the screen's window and, per unknown, its range
// and the clamp's counts. Adds the points and those on an edge to the totals.
void ReportCompleted(const std::string& name, const Problem& p, const Scales& current, const PrintText& text,
                     int& allPoints, int& edgePoints) {
  text(name + " completes with status 0: " + std::to_string(p.Cond.T) + " grid points, x from " + X(p, 1) + " to " +
       X(p, p.Cond.T) + "; the screen (EX " + std::to_string(current.EX) + ", EY " + std::to_string(current.EY) +
       ", Y " + std::to_string(current.Y) + ") shows " + XWindow(p, current) + ", " + YWindow(current));
  for (int k = 1; k <= p.EquationCount; ++k) {
    Extended low = ExtendedInfinity(), high = -ExtendedInfinity();
    // Counts each point once even if it is off in both directions, which the per-edge counts from
    // CountEdges do not. The final warning rests on this number.
    int moved = 0;
    for (int j = 1; j <= p.Cond.T; ++j) {
      const Extended y = p.Table->Rows[j][k];
      low = std::min(low, y);
      high = std::max(high, y);
      const Extended column = PlotColumn(Widen(p.XGrid->X[j]), Widen(p.Cond.NB), current.EX);
      const Extended row = PlotRow(y, current.Y, current.EY, kScreenCentreY);
      moved += column < 0 || column > kScreenMaxX || row < 0 || row > kScreenMaxY;
    }
    const EdgeCounts e = CountEdges(p, k, current);
    allPoints += e.Points;
    edgePoints += moved;
    text("    y" + std::to_string(k) + " from " + Num(low) + " to " + Num(high) + ": " + EdgeText(e));
  }
}

// The warning with the scales that show every point, and the conditions
// line with them in place, or why no whole-pixel scale can.
void ReportScales(const std::string& conditionsPath, const ConditionsCheck& cd, const std::vector<const Problem*>& runs,
                  const Scales& current, int allPoints, int edgePoints, const PrintFinding& print) {
  // One suggestion serves all completed runs, so the scales may be tighter than a single run would
  // need.
  const ScaleSuggestion s = SuggestScales(runs, current);
  Diagnostic d;
  d.Level = Severity::Warning;
  // With no point on an edge, the caller gets here only because EX or EY is 0, hence the other
  // wording.
  d.Message = edgePoints > 0 ? "curves leave the screen: the plot draws " + std::to_string(edgePoints) + " of " +
                                   std::to_string(allPoints) + " points on its edges"
                             : std::string("EX or EY of 0 draws every point on one line of the screen");
  if (s.Found) {
    d.Details.push_back("EX " + std::to_string(s.Suggested.EX) + ", EY " + std::to_string(s.Suggested.EY) + ", Y " +
                        std::to_string(s.Suggested.Y) + " show every point; the conditions with them:");
    std::string line;
    for (int k = 0; k < 7; ++k) {
      // Fields 4, 5 and 6 are Y, EX and EY and take the suggested numbers; the others are repeated
      // as the user wrote them, followed by the initial values, so the line can stand in for the
      // original.
      std::string token = Shown(cd.Fields[k].Token);
      if (k == 4) token = std::to_string(s.Suggested.Y);
      if (k == 5) token = std::to_string(s.Suggested.EX);
      if (k == 6) token = std::to_string(s.Suggested.EY);
      line += (line.empty() ? "" : " ") + token;
    }
    for (const ConditionToken& f : cd.Initial) line += " " + Shown(f.Token);
    d.Details.push_back("  " + line);
  } else {
    d.Details.push_back("no whole-pixel scales show every point: " + s.Reason);
  }
  print(conditionsPath, d, {}, false);
}

}  // namespace

void ReportDryRun(const std::string& equationsPath, const std::string& conditionsPath, const EquationsCheck& eq,
                  const ConditionsCheck& cd, bool live, const PrintFinding& print, const PrintText& text) {
  // Both files must have been read in full with no stop found by the static checks; otherwise the
  // run would only repeat a stop already reported.
  if (eq.StopStatus != 0 || !eq.Opened || !cd.Opened || !cd.Complete || cd.StopStatus != 0) {
    text("dry run: not started, MIVO and MIPA stop before they integrate (see above)");
    return;
  }
  const Scales current{cd.Cond.Y, cd.Cond.EX, cd.Cond.EY};
  // The results stay in this array until the function ends because `completed` keeps pointers to
  // their State.
  DryRunResult runs[ProgramCount];
  std::vector<const Problem*> completed;
  int edgePoints = 0, allPoints = 0;
  for (int i = 0; i < ProgramCount; ++i) {
    DryRunResult& r = runs[i];
    const std::string name(Programs[i].Name);
    // A key pressed in one run also cancels the next. The skipped program is not added to
    // `completed`, so its empty table does not reach the scale search.
    if (i > 0 && runs[i - 1].Stop.Status == 8) {
      text(name + ": not run, the dry run was interrupted");
      continue;
    }
    r = DryRun(Programs[i], equationsPath, conditionsPath, eq, live);
    const Problem& p = r.State;
    if (r.Stop.Status != 0) {
      Diagnostic d;
      d.Level = r.Stop.Status == 8 ? Severity::Warning : Severity::Error;
      d.Line = r.Stop.Line;
      d.Column = r.Stop.Column;
      d.Message = r.Stop.Message;
      const bool hasLine = d.Line >= 1 && d.Line <= static_cast<int>(eq.Lines.size());
      print(equationsPath, d, hasLine ? std::string_view(eq.Lines[d.Line - 1].Text) : std::string_view(), hasLine);
    } else {
      ReportCompleted(name, p, current, text, allPoints, edgePoints);
      completed.push_back(&p);
    }
    // Printed for stopped runs too, where the count often explains the stop. Zero iterations means
    // the corrector was never reached, and there is nothing to tell.
    if (r.Program.Integration == Method::EulerCauchy && r.Place.MostIterations > 0) {
      // MostAtPoint is the start of the step, so the corrected point is the one after it.
      const int j = r.Place.MostAtPoint;
      text("    " + name + "'s corrector: at most " + std::to_string(r.Place.MostIterations) +
           (r.Place.MostIterations == 1 ? " iteration" : " iterations") + " for one component" +
           (r.Stop.Status != 0 ? " before the stop" : "") + ", first for y" + std::to_string(r.Place.MostAtEquation) +
           " (line " + std::to_string(r.Place.MostAtEquation) + ") at x = " + X(p, j + 1));
    }
  }
  // A zero scale draws all points on one line without moving any to an edge, so it needs its own
  // test to bring up the warning.
  const bool degenerate = current.EX == 0 || current.EY == 0;
  if (completed.empty() || (edgePoints == 0 && !degenerate)) return;
  ReportScales(conditionsPath, cd, completed, current, allPoints, edgePoints, print);
}
