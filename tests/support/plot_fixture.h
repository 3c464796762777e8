// A plot run without a terminal: batch console capture, a stop hook, a key
// that is always waiting, and problems built from a few grid points.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

#include "output/graphics.h"
#include "display/display.h"
#include "output/snapshot.h"
#include "platform/real48.h"
#include "problem/problem.h"
#include "support/stopper.h"

namespace graphics_test {

struct GridPoint {
  double x;
  std::vector<double> y;  // y1..yn
};

inline Problem MakeProblem(double NB, int Y, int n, std::initializer_list<GridPoint> points) {
  Problem p;
  p.EquationCount = static_cast<std::uint8_t>(n);
  p.Cond.NB = ToReal48(NB, "test");
  p.Cond.Y = static_cast<std::int16_t>(Y);
  p.XGrid = std::make_unique<GridTable>();
  p.Table = std::make_unique<SolutionTable>();
  int j = 0;
  for (const GridPoint& g : points) {
    ++j;
    p.XGrid->X[j] = ToReal48(g.x, "test");
    for (int i = 1; i <= n; ++i) p.Table->Rows[j][i] = g.y.at(i - 1);
  }
  p.Cond.T = static_cast<std::uint16_t>(j);
  return p;
}

struct Pixel {
  int x, y, colour;
  bool operator==(const Pixel&) const = default;
  auto operator<=>(const Pixel&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Pixel& p) {
  return o << "(" << p.x << ", " << p.y << ") colour " << p.colour;
}

class PlotRun : public ::testing::Test {
 protected:
  GraphicsState graphics_;  // what the last Plot's graphics start returned
  void SetUp() override {
    TheDisplaySeam() = {};
    ThePcxSeam() = {};
    KeyboardSimulateForTest([this] {
      ++keyPolls;
      return true;
    });
  }
  void TearDown() override {
    LeaveGraphics(TheDisplay());
    TheDisplaySeam() = {};
    ThePcxSeam() = {};
    KeyboardSimulateForTest(nullptr);
  }

  void UseAdapter(int adapter) { TheDisplaySeam().Adapter = adapter; }

  // Starts graphics and plots; returns the screen.
  const std::vector<std::uint8_t>& Plot(const Problem& p, int EX, int EY) {
    graphics_ = StartGraphics();
    PlotSolution(p, graphics_, static_cast<std::int16_t>(EX), static_cast<std::int16_t>(EY));
    return TheDisplay().Pixels;
  }

  // The pixels the solution points changed: the plot against the same plot
  // without points (grid, labels and legend stay the same).
  std::vector<Pixel> PointsDrawn(Problem& p, int EX, int EY) {
    const std::uint16_t T = p.Cond.T;
    p.Cond.T = 0;
    const std::vector<std::uint8_t> base = Plot(p, EX, EY);
    p.Cond.T = T;
    const std::vector<std::uint8_t>& full = Plot(p, EX, EY);
    const DisplayState& d = TheDisplay();
    std::vector<Pixel> drawn;
    for (int y = 0; y <= d.MaxY; ++y)
      for (int x = 0; x <= d.MaxX; ++x) {
        std::size_t at = static_cast<std::size_t>(y) * (d.MaxX + 1) + x;
        if (full[at] != base[at]) drawn.push_back({x, y, full[at]});
      }
    return drawn;
  }

  RunCapture run{/*batch=*/true};
  int keyPolls = 0;
};

}  // namespace graphics_test
