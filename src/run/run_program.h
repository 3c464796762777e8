// The whole run of either program.
#pragma once

#include "integrators/integrator.h"
#include "run/command_line.h"

[[noreturn]] void RunProgram(const ProgramDescriptor& program, Integrator integrate, int argc,
                             const char* const* argv);
