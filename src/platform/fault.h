// Fatal faults and the single way out of the process.
#pragma once

#include <string_view>

// The fault numbers the system raises itself (the operating system's error
// codes are faults too).
enum Fault : int {
  FaultDiskFull = 101,          // the disk filled while the table was written
  FaultBadInitialValue = 106,   // a malformed initial value
  FaultNoMemory = 203,          // not enough memory for a storage block
  FaultOverflow = 205,          // a value too large for its storage format
  FaultInvalidOperation = 207,  // a result that is not a number
};

// Writes "Runtime error NNN at PLACE." on standard output and ends the process
// with status NNN. PLACE names the operation, readable by a user
// ("building the grid", "evaluating equation 3").
[[noreturn]] void FatalFault(int number, std::string_view place);

// Ends the process with a status: flushes the console, runs the registered
// restore actions (terminal settings, cursor), exits. Writes nothing else.
[[noreturn]] void ExitProcess(int status);

// Restore actions run by ExitProcess and by the SIGTERM/SIGHUP handler, in
// reverse order of registration. They must be async-signal-safe.
void AtProcessExit(void (*action)());

// Test seam: when set, ExitProcess and FatalFault call the hook (which must
// not return, e.g. it throws) instead of ending the process. FatalFault passes
// its fault number as the status.
using ExitHook = void (*)(int status);
void SetExitHook(ExitHook hook);

// Installs the SIGTERM/SIGHUP handler that runs the restore actions.
void InstallTerminationRestore();
