// A problem set up the way the problem files would: the equations compiled,
// the grid built from NB by the problem files' own grid builder, row 1 the
// initial values. For tests that call the integrators directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formula/compile.h"
#include "platform/precision.h"
#include "platform/real48.h"
#include "problem/derived.h"
#include "problem/problem.h"
#include "support/extended_literal.h"

inline Problem MakeGridProblem(const std::vector<std::string>& lines, const std::vector<double>& y0,
                               Extended step, int T, Extended tolerance = 1e-4_x, Extended nb = 0) {
  Problem p;
  p.EquationCount = static_cast<std::uint8_t>(lines.size());
  for (std::size_t k = 1; k <= lines.size(); ++k) {
    p.EquationLines[k] = lines[k - 1];
    CompileEquation(lines[k - 1], p.Equations[k]);
  }
  p.Cond.T = static_cast<std::uint16_t>(T);
  p.Step = ToReal48(step, "test");
  p.Tolerance = ToReal48(tolerance, "test");
  p.Cond.NB = ToReal48(nb, "test");
  BuildGrid(p);
  AllocateTable(p);
  for (std::size_t k = 1; k <= y0.size(); ++k) p.Table->Rows[1][k] = y0[k - 1];
  return p;
}
