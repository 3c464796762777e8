#include "platform/fault.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"

namespace {

constexpr int kMaxActions = 8;
void (*g_actions[kMaxActions])() = {};
volatile std::sig_atomic_t g_actionCount = 0;
ExitHook g_hook = nullptr;

void RunExitActions() {
  for (int i = g_actionCount - 1; i >= 0; --i) g_actions[i]();
}

void WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void AtProcessExit(void (*action)()) {
  for (int i = 0; i < g_actionCount; ++i)
    if (g_actions[i] == action) return;
  if (g_actionCount < kMaxActions) {
    g_actions[g_actionCount] = action;
    g_actionCount = g_actionCount + 1;
  }
}

void SetExitHook(ExitHook hook) { g_hook = hook; }

void ExitProcess(int status) {
  if (g_hook) {
    g_hook(status);
    std::abort();  // a hook must not return
  }
  ConsoleFlush();
  RunExitActions();
  ::_exit(status & 0xFF);
}

void FatalFault(int number, std::string_view place) {
  if (g_hook) {
    g_hook(number);
    std::abort();
  }
  ConsoleFlush();
  char line[160];
  int n = std::snprintf(line, sizeof line, "Runtime error %03d at %.*s.\n", number,
                        static_cast<int>(place.size() > 100 ? 100 : place.size()), place.data());
  // A fault can come in the middle of a console line (the progress line).
  if (!ConsoleIsBatch() && ConsoleColumn() > 1) WriteAll("\r\n", 2);
  else if (ConsoleIsBatch() && ConsoleColumn() > 1) WriteAll("\n", 1);
  WriteAll(line, static_cast<std::size_t>(n));
  RunExitActions();
  ::_exit(number & 0xFF);
}

namespace {

void OnTerminatingSignal(int sig) {
  RunExitActions();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

// Called once at start-up: a SIGTERM or SIGHUP must not leave the terminal raw.
void InstallTerminationRestore() {
  struct sigaction sa = {};
  sa.sa_handler = OnTerminatingSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // A reader that closes the output pipe early must not cost the run its
  // files and its exit status: console writes then simply go nowhere.
  std::signal(SIGPIPE, SIG_IGN);
}
