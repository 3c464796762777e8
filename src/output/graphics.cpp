#include "output/graphics.h"

#include <cmath>
#include <string>

#include "output/format_fixed.h"
#include "platform/cp866.h"
#include "platform/display.h"
#include "platform/real48.h"
#include "report/stop.h"
#include "report/status.h"

namespace {

// A scaled distance in pixels, rounded to nearest with ties to even (the
// default rounding mode, in which rintl rounds) and still in working precision.
long double ScaledPixels(long double distance, int scale) {
  return std::rintl(std::fabs(distance) * static_cast<long double>(scale));
}

// Clamps to the screen while the value is still in working precision, so a
// distance of any size lands on the edge.
int ClampToScreen(long double v, int max) {
  if (v > max) v = max;
  if (v < 0) v = 0;
  return static_cast<int>(v);
}

}  // namespace

GraphicsState& TheGraphicsState() {
  static GraphicsState state;
  return state;
}

void StartGraphics() {
  DisplayState& d = TheDisplay();
  int r = InstallDriver();
  if (r < 0) StopWith(Exit::DriverNotLinked, r);
  d.AdapterCode = DetectAdapter();
  if (d.AdapterCode != AdapterVGA && d.AdapterCode != AdapterEGA)
    StopWith(Exit::NoEgaVga);
  d.GraphicsMode = d.AdapterCode == AdapterVGA ? ModeVGA : ModeEGA;
  r = EnterGraphics(d, d.AdapterCode, d.GraphicsMode);
  if (r != 0) StopWith(Exit::GraphicsError, r);
  GraphicsState& g = TheGraphicsState();
  g.CentreX = d.MaxX / 2;
  g.CentreY = d.MaxY / 2;
}

void PlotSolution(const Problem& problem, std::int16_t EX, std::int16_t EY) {
  DisplayState& d = TheDisplay();
  const int CY = TheGraphicsState().CentreY;
  const int MaxX = d.MaxX;
  const int MaxY = d.MaxY;

  // Axes with their arrow strokes.
  SetColour(d, 15);
  DrawLine(d, 0, CY, MaxX - 10, CY);
  DrawLine(d, MaxX - 15, CY - 5, MaxX - 10, CY);
  DrawLine(d, MaxX - 15, CY + 5, MaxX - 10, CY);
  DrawLine(d, 0, MaxY, 0, 0);
  DrawLine(d, 5, 5, 0, 0);

  // Grid counts truncate toward zero; a zero or negative scale draws no lines.
  const int NX = EX == 0 ? 0 : MaxX / EX;
  const int NY = EY == 0 ? 0 : MaxY / EY;
  for (int i = 1; i <= NX; ++i) {
    int x = i * EX;
    SetColour(d, 8);
    DrawLine(d, x, 0, x, MaxY - 2);
    SetColour(d, 15);
    DrawLine(d, x, CY - 2, x, CY + 2);
  }
  for (int i = 1; i <= NY; ++i) {
    int u = CY - i * EY;
    int w = CY + i * EY;
    SetColour(d, 8);
    DrawLine(d, 0, u, MaxX - 2, u);
    SetColour(d, 15);
    DrawLine(d, 0, u, 2, u);
    SetColour(d, 8);
    DrawLine(d, 0, w, MaxX - 2, w);
    SetColour(d, 15);
    DrawLine(d, 0, w, 2, w);
  }

  // Labels: the interval start below the axis, the axis value above it.
  const long double NB = Widen(problem.Cond.NB);
  SetColour(d, 15);
  OutTextXY(d, 10, CY + 10, FormatFixed(NB, 7, 3).substr(0, 10));
  OutTextXY(d, 10, CY - 10, std::to_string(problem.Cond.Y));

  // Points, unknowns in increasing order so a later one overwrites.
  const long double Y = problem.Cond.Y;
  const int n = problem.EquationCount;
  for (int j = 1; j <= problem.Cond.T; ++j) {
    const long double px = ScaledPixels(Widen(problem.XGrid->X[j]) - NB, EX);
    const int column = ClampToScreen(px, MaxX);
    const SolutionRow& row = problem.Table->Rows[j];
    for (int i = 1; i <= n; ++i) {
      const long double y = row[i];
      const long double dist = ScaledPixels(y - Y, EY);
      const long double py = y >= Y ? CY - dist : CY + dist;
      PutPixel(d, column, ClampToScreen(py, MaxY), d.MaxColor - i);
    }
  }

  // Legend at the top right, one line per unknown in its colour.
  const int step = TextHeight(d) + 1;
  for (int i = 1; i <= n; ++i) {
    SetColour(d, d.MaxColor - i);
    std::string text(CP866("─── Y"));
    text += std::to_string(i);
    OutTextXY(d, MaxX - 100, 1 + (i - 1) * step, text);
  }

  WaitForKey(false);
}
