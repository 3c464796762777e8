#include "platform/signals.h"

#include <cerrno>
#include <csignal>

#include "platform/console.h"
#include "platform/fault.h"
#include "platform/keyboard.h"

namespace {

// Installs `handler` for `sig` unless the signal is ignored.
void Handle(int sig, void (*handler)(int), int flags = 0) {
  struct sigaction old = {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void Default(int sig) {
  struct sigaction sa = {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// How long the way out may write to a terminal that has stopped reading (a
// stalled link, XOFF) before the process dies all the same.
constexpr int kLastWritesMs = 400;

void OnTerminatingSignal(int sig) {
  ConsoleLimitExitWrites(kLastWritesMs);
  RestoreBeforeSignalDeath();
  Default(sig);
  // Delivered as the handler returns and unblocks it: the process dies of it.
  raise(sig);
}

void OnStop(int sig) {
  int saved = errno;
  RestoreBeforeStop();
  Default(sig);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);  // stops here; SIGCONT's handler runs when the process continues
  sigprocmask(SIG_BLOCK, &set, nullptr);
  Handle(sig, OnStop);
  errno = saved;
}

void OnContinue(int) {
  int saved = errno;
  if (KeyboardResume()) ReenterScreen();
  errno = saved;
}

// The window changed its size: a key wait draws its screen again. Output
// being written meanwhile goes on (SA_RESTART), so nothing is cut short.
void OnResize(int) {
  int saved = errno;
  KeyboardRedraw();
  errno = saved;
}

}  // namespace

void InstallSignalHandlers() {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF})
    Handle(sig, OnTerminatingSignal);
  Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  std::signal(SIGPIPE, SIG_IGN);
  // A file past the size limit (ulimit -f) is a write that fails, reported as
  // a full disk is, not a death that leaves the terminal raw.
  std::signal(SIGXFSZ, SIG_IGN);
}
