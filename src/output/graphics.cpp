#include "output/graphics.h"

#include <cmath>
#include <string>

#include "output/format_fixed.h"
#include "platform/cp866.h"
#include "display/display.h"
#include "display/present.h"
#include "platform/keyboard.h"
#include "platform/out_of_memory.h"
#include "platform/real48.h"
#include "report/stop.h"
#include "report/status.h"

namespace {

// A scaled distance in pixels, rounded to nearest with ties to even (the
// default rounding mode, in which rintl rounds) and still in working precision.
Extended ScaledPixels(Extended distance, int scale) {
  return Rint(Fabs(distance) * static_cast<Extended>(scale));
}

}  // namespace

// Clamps to the screen while the value is still in working precision, so a
// distance of any size lands on the edge. The clamped value is a whole number
// of at most 16 bits, so it goes to an int through a double (exact): a direct
// conversion of the extended value truncates by switching the x87 control
// word twice per point, which costs more than the rest of the point.
int ClampToScreen(Extended v, int max) {
  if (v > max) v = max;
  if (v < 0) v = 0;
  return static_cast<int>(static_cast<double>(v));
}

Extended PlotColumn(Extended x, Extended NB, int EX) { return ScaledPixels(x - NB, EX); }

Extended PlotRow(Extended y, Extended Y, int EY, int CY) {
  const Extended dist = ScaledPixels(y - Y, EY);
  return y >= Y ? CY - dist : CY + dist;
}

GraphicsState StartGraphics() {
  DisplayState& d = TheDisplay();
  int r = InstallDriver();
  if (r < 0) StopWith(Exit::DriverNotLinked, r);
  d.AdapterCode = DetectAdapter();
  if (d.AdapterCode != AdapterVGA && d.AdapterCode != AdapterEGA)
    StopWith(Exit::NoEgaVga);
  d.GraphicsMode = d.AdapterCode == AdapterVGA ? ModeVGA : ModeEGA;
  // A key wait on the graphics screen presents the frame first.
  SetKeyWaitShow([] { return PresentDisplay(TheDisplay()); });
  {
    AllocationPlace place("allocating the graphics screen");
    r = EnterGraphics(d, d.AdapterCode, d.GraphicsMode);
  }
  if (r != 0) StopWith(Exit::GraphicsError, r);
  return {d.MaxX / 2, d.MaxY / 2};
}

namespace {

// The axes with their arrow strokes: the horizontal one on row CY, the
// vertical one on column 0.
void DrawAxes(DisplayState& d, int CY) {
  SetColour(d, 15);
  DrawLine(d, 0, CY, d.MaxX - 10, CY);
  DrawLine(d, d.MaxX - 15, CY - 5, d.MaxX - 10, CY);
  DrawLine(d, d.MaxX - 15, CY + 5, d.MaxX - 10, CY);
  DrawLine(d, 0, d.MaxY, 0, 0);
  DrawLine(d, 5, 5, 0, 0);
}

// Grid lines every EX and EY pixels in grey, with white ticks on the axes.
// Grid counts truncate toward zero; a zero or negative scale draws no lines.
void DrawGrid(DisplayState& d, int CY, int EX, int EY) {
  const int NX = EX == 0 ? 0 : d.MaxX / EX;
  const int NY = EY == 0 ? 0 : d.MaxY / EY;
  for (int i = 1; i <= NX; ++i) {
    int x = i * EX;
    SetColour(d, 8);
    DrawLine(d, x, 0, x, d.MaxY - 2);
    SetColour(d, 15);
    DrawLine(d, x, CY - 2, x, CY + 2);
  }
  for (int i = 1; i <= NY; ++i) {
    for (int row : {CY - i * EY, CY + i * EY}) {
      SetColour(d, 8);
      DrawLine(d, 0, row, d.MaxX - 2, row);
      SetColour(d, 15);
      DrawLine(d, 0, row, 2, row);
    }
  }
}

// The interval start below the axis, the axis value above it.
void DrawLabels(DisplayState& d, int CY, const Conditions& cond) {
  SetColour(d, 15);
  OutTextXY(d, 10, CY + 10, FormatFixed(Widen(cond.NB), 7, 3).substr(0, 10));
  OutTextXY(d, 10, CY - 10, std::to_string(cond.Y));
}

// One point per grid point and unknown, in increasing order of the unknowns
// so a later one overwrites; points beyond the screen stay on its edge.
void DrawPoints(DisplayState& d, int CY, const Problem& problem, int EX, int EY) {
  const Extended NB = Widen(problem.Cond.NB);
  const Extended Y = problem.Cond.Y;
  const int n = problem.EquationCount;
  // A grid point's rows are worked out first and drawn after: a call in the
  // middle of the extended arithmetic would store and reload every extended
  // value it keeps in registers, which costs more than the point itself.
  int rows[MaxEquations + 1];
  for (int j = 1; j <= problem.Cond.T; ++j) {
    const int column = ClampToScreen(PlotColumn(Widen(problem.XGrid->X[j]), NB, EX), d.MaxX);
    const SolutionRow& row = problem.Table->Rows[j];
    for (int i = 1; i <= n; ++i) rows[i] = ClampToScreen(PlotRow(row[i], Y, EY, CY), d.MaxY);
    for (int i = 1; i <= n; ++i) PutPixel(d, column, rows[i], d.MaxColor - i);
  }
}

// At the top right, one line per unknown in its colour.
void DrawLegend(DisplayState& d, int n) {
  const int step = TextHeight(d) + 1;
  for (int i = 1; i <= n; ++i) {
    SetColour(d, d.MaxColor - i);
    std::string text(CP866("─── Y"));
    text += std::to_string(i);
    OutTextXY(d, d.MaxX - 100, 1 + (i - 1) * step, text);
  }
}

}  // namespace

void PlotSolution(const Problem& problem, const GraphicsState& graphics, std::int16_t EX, std::int16_t EY) {
  DisplayState& d = TheDisplay();
  const int CY = graphics.CentreY;
  DrawAxes(d, CY);
  DrawGrid(d, CY, EX, EY);
  DrawLabels(d, CY, problem.Cond);
  DrawPoints(d, CY, problem, EX, EY);
  DrawLegend(d, problem.EquationCount);
}
