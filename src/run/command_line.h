// The command line, the usage screen and the path splitting.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_names.h"
#include "problem/programs.h"


struct CommandLine {
  std::string EquationsPath;   // first argument cut to 12 characters
  std::string ConditionsPath;  // second argument cut to 12 characters
  std::string NameStem;        // at most 8 characters
};

// The running program: its entry in the program table and what it puts into
// the usage screen (CP866).
struct ProgramDescriptor {
  Method Integration;            // its entry in the program table
  std::string_view MethodLine;   // line 2: the end of the purpose, naming the method
  std::string_view CommandForm;  // line 3: how the command is written
  std::string_view PointsLine;   // line 7: what T is and its range
};

// Reads the arguments (argv[1..argc-1]); shows the usage screen (status 15)
// or an extension report (statuses 10, 2) and stops, or returns the paths.
CommandLine ReadCommandLine(const ProgramDescriptor& program, int argc, const char* const* argv);

[[noreturn]] void ShowUsage(const ProgramDescriptor& program);
