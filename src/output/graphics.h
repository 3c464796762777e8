// Graphics start and the plot of every solution point.
#pragma once

#include "platform/precision.h"

#include <cstdint>

#include "problem/problem.h"

// What graphics start derives beyond the display's own state (adapter, mode,
// MaxX, MaxY, MaxColor live in DisplayState).
struct GraphicsState {
  int CentreX = 0;  // MaxX div 2, kept for completeness
  int CentreY = 0;  // MaxY div 2: the row of the horizontal axis
};

// Switches to 16-colour graphics; the three failures stop with status 1.
GraphicsState StartGraphics();

// Draws axes, grid, labels, points and legend into the framebuffer.
void PlotSolution(const Problem& problem, const GraphicsState& graphics, std::int16_t EX, std::int16_t EY);

// The plot's mapping of one point, for tools that tell where points land.
// The unclamped column and row, in working precision: |x - NB| * EX and
// |y - Y| * EY rounded to nearest (ties to even), the row measured from the
// axis row CY, up for y >= Y.
Extended PlotColumn(Extended x, Extended NB, int EX);
Extended PlotRow(Extended y, Extended Y, int EY, int CY);
// The clamp onto the screen: above `max` to `max`, then below 0 to 0.
int ClampToScreen(Extended v, int max);
