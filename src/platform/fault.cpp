/*
 * Ends the process by one fixed path, whether on a normal exit or on a fault. Other modules store
 * callbacks here, and each way out runs them in order: console flush, screen, line end, then the
 * registered actions. The signal entry points share those callbacks but leave out the flush, which
 * is not required to be async-signal-safe. A set hook replaces the whole sequence.
 */
#include "platform/fault.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxActions = 8;
void (*g_actions[kMaxActions])() = {};
bool g_endOnly[kMaxActions] = {};  // not run when the process only stops
volatile std::sig_atomic_t g_actionCount = 0;
ExitHook g_hook = nullptr;
void (*volatile g_leaveScreen)() = nullptr;
void (*volatile g_reenterScreen)() = nullptr;
void (*g_consoleFlush)() = nullptr;
void (*g_consoleEndLine)() = nullptr;
void (*volatile g_consoleEndLineNow)() = nullptr;

void RunExitActions(bool ending = true) {
  for (int i = g_actionCount - 1; i >= 0; --i)
    if (ending || !g_endOnly[i]) g_actions[i]();
}

// A repeated action is dropped, so a caller may register on every use, as CreateOutputFile does,
// and still fill one slot. Once all 8 slots are taken, a new action is ignored.
void Register(void (*action)(), bool endOnly) {
  for (int i = 0; i < g_actionCount; ++i)
    if (g_actions[i] == action) return;
  if (g_actionCount < kMaxActions) {
    g_actions[g_actionCount] = action;
    g_endOnly[g_actionCount] = endOnly;
    g_actionCount = g_actionCount + 1;
  }
}

void LeaveScreen() {
  if (void (*leave)() = g_leaveScreen) leave();
}

void FlushConsole() {
  if (g_consoleFlush) g_consoleFlush();
}

void EndConsoleLine() {
  if (g_consoleEndLine) g_consoleEndLine();
}

void EndConsoleLineNow() {
  if (void (*endLine)() = g_consoleEndLineNow) endLine();
}

void WriteAll(const char* data, std::size_t size) {
  // A short write continues with the remaining bytes; an error ends the loop, and the exit goes
  // on.
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void AtProcessExit(void (*action)()) { Register(action, false); }

void AtProcessEnd(void (*action)()) { Register(action, true); }

void SetExitHook(ExitHook hook) { g_hook = hook; }

void SetConsoleActions(void (*flush)(), void (*endLine)(), void (*endLineNow)()) {
  g_consoleFlush = flush;
  g_consoleEndLine = endLine;
  g_consoleEndLineNow = endLineNow;
}

void SetScreenActions(void (*leave)(), void (*reenter)()) {
  g_leaveScreen = leave;
  g_reenterScreen = reenter;
}

void ExitProcess(int status) {
  if (g_hook) {
    g_hook(status);
    std::abort();  // a hook must not return
  }
  FlushConsole();
  LeaveScreen();
  // The shell's prompt must not be glued to the last line, nor a pipe's
  // reader miss its end.
  EndConsoleLine();
  RunExitActions();
  ::_exit(status & 0xFF);
}

void FatalFault(int number, std::string_view place) {
  if (g_hook) {
    g_hook(number);
    std::abort();
  }
  FlushConsole();
  char line[160];
  // The place is cut to 100 bytes, so even an 11-character number gives 131 characters: the line
  // fits the buffer and n never exceeds what was written.
  int n = std::snprintf(line, sizeof line, "Runtime error %03d at %.*s.\n", number,
                        static_cast<int>(place.size() > 100 ? 100 : place.size()), place.data());
  // The message belongs on the text screen, and a fault can come in the
  // middle of a console line (the progress line).
  LeaveScreen();
  EndConsoleLineNow();
  WriteAll(line, static_cast<std::size_t>(n));
  RunExitActions();
  ::_exit(number & 0xFF);
}

void RestoreBeforeSignalDeath() {
  LeaveScreen();
  EndConsoleLineNow();
  RunExitActions();
}

void RestoreBeforeStop() {
  // The run may go on after a stop, so end-only actions are skipped and the half-written files
  // stay.
  LeaveScreen();
  RunExitActions(false);
}

void ReenterScreen() {
  if (void (*reenter)() = g_reenterScreen) reenter();
}
