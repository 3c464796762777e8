// The whole run of either program.
#pragma once

#include "run/command_line.h"
#include "problem/problem.h"

using Integrator = void (*)(Problem& problem);

[[noreturn]] void RunProgram(const ProgramDescriptor& program, Integrator integrate, int argc,
                             const char* const* argv);
