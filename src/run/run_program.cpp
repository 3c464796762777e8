#include "run/run_program.h"

#include "output/graphics.h"
#include "output/snapshot.h"
#include "output/value_table.h"
#include "platform/console.h"
#include "platform/descriptors.h"
#include "platform/fault.h"
#include "platform/keyboard.h"
#include "platform/out_of_memory.h"
#include "platform/signals.h"
#include "problem/problem_files.h"
#include "report/stop.h"
#include "report/status.h"

void RunProgram(const ProgramDescriptor& program, Integrator integrate, int argc,
                const char* const* argv) {
  // Start-up: console and keyboard (the break key becomes a waiting key), and
  // a restore of the terminal on every way out, in place before the terminal
  // is changed. Closed standard descriptors are /dev/null first, so that no
  // output file takes their place.
  OpenStandardDescriptors();
  ConsoleStart();
  InstallSignalHandlers();
  KeyboardStart();
  InstallOutOfMemoryFault();

  CommandLine names = ReadCommandLine(program, argc, argv);
  Problem problem;
  LoadProblem(problem, names.EquationsPath, names.ConditionsPath, ProgramOf(program.Integration).LowerT);
  integrate(problem);
  WriteValueTable(problem, names.NameStem);
  const GraphicsState graphics = StartGraphics();
  PlotSolution(problem, graphics, problem.Cond.EX, problem.Cond.EY);
  WaitForKey(false);
  SavePlotSnapshot(names.NameStem);
  StopRun(StatusOf(Exit::Normal));
}
