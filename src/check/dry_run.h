// The dry run: both programs' own loading, integrators and evaluator on a
// problem, nothing written and nothing drawn; where and why a run stops, the
// corrector's iteration counts, and whether the curves fit the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "check/conditions_check.h"
#include "check/diagnostic.h"
#include "check/line_check.h"
#include "integrators/stop_place.h"
#include "problem/problem.h"
#include "problem/programs.h"


struct ProgramStop {
  int Status = 0;        // 0: the run completed
  int Line = 0;          // the equation's line (0: none)
  int Column = 0;        // the operation's column (0: outside a formula)
  std::string Message;   // what stopped and where, in words
};

struct DryRunResult {
  ProgramEntry Program{};
  Problem State;          // the grid and the table as the run left them
  ProgramStop Stop;
  IntegrationPlace Place;  // as the integrator left it
};

// Loads the two files as the program does and integrates. `live`: the
// programs' progress line goes to the terminal and a key interrupts
// (status 8); otherwise their console output is dropped.
DryRunResult DryRun(const ProgramEntry& program, const std::string& equationsPath,
                    const std::string& conditionsPath, const EquationsCheck& equations, bool live);

// Where a point lands on the plot of the virtual VGA screen.
inline constexpr int kScreenMaxX = 639;
inline constexpr int kScreenMaxY = 479;
inline constexpr int kScreenCentreY = kScreenMaxY / 2;

struct Scales {
  int Y = 0, EX = 0, EY = 0;
};

// Points the plot's clamp moves onto each edge, for one unknown (or all).
struct EdgeCounts {
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
  int Points = 0;
  bool Any() const { return Left + Right + Top + Bottom > 0; }
};

// Counts for unknown `unknown` (1..n) of a completed run under `scales`,
// through the plot's own mapping.
EdgeCounts CountEdges(const Problem& p, int unknown, const Scales& scales);

// Whole-pixel scales that put every point of every run on the screen,
// keeping what already fits; Found false with the reason when none can.
struct ScaleSuggestion {
  bool Found = false;
  Scales Suggested;
  std::string Reason;
};
ScaleSuggestion SuggestScales(const std::vector<const Problem*>& runs, const Scales& current);

// The whole report of the dry run of both programs: `print` takes each
// finding with its file and quoted line, `text` each plain line.
using PrintFinding = std::function<void(const std::string& file, const Diagnostic& d, std::string_view line, bool hasLine)>;
using PrintText = std::function<void(const std::string& line)>;
void ReportDryRun(const std::string& equationsPath, const std::string& conditionsPath, const EquationsCheck& eq,
                  const ConditionsCheck& cd, bool live, const PrintFinding& print, const PrintText& text);
