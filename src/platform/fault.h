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

// Ends the process with a status: flushes the console, brings the text
// screen back, ends the line if the cursor is not at the start of one, runs
// the registered restore actions (terminal settings, attributes), exits.
// Writes nothing else.
[[noreturn]] void ExitProcess(int status);

// Restore actions run by ExitProcess, FatalFault and the signal handlers, in
// reverse order of registration. They must be async-signal-safe.
void AtProcessExit(void (*action)());
// The same for an action that belongs to the end of the process only (removing
// a half-written file), not to a stop (SIGTSTP), after which the run goes on.
void AtProcessEnd(void (*action)());

// The graphics screen's part of every way out: `leave` brings the text screen
// back and runs before anything else, so that the last line end and a fault's
// message land on the text screen; `reenter` shows the graphics screen again
// when the process continues after a stop. Both async-signal-safe.
void SetScreenActions(void (*leave)(), void (*reenter)());

// The console's part of every way out, registered by the console when it
// starts: `flush` writes what it holds and runs before the screen is left;
// `endLine` ends a line left open once the text screen is back, before the
// restore actions; `endLineNow` does the same with one write and no
// allocation, for a fatal fault's message and the signal handlers (it must be
// async-signal-safe).
void SetConsoleActions(void (*flush)(), void (*endLine)(), void (*endLineNow)());

// For the signal handlers (async-signal-safe): before the process dies of a
// signal, the screen, the line end and the restore actions; before it stops,
// the screen and the restore actions; when it continues, the screen again.
void RestoreBeforeSignalDeath();
void RestoreBeforeStop();
void ReenterScreen();

// Test seam: when set, ExitProcess and FatalFault call the hook (which must
// not return, e.g. it throws) instead of ending the process. FatalFault passes
// its fault number as the status.
using ExitHook = void (*)(int status);
void SetExitHook(ExitHook hook);
