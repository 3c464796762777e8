// Signals from outside: the terminal is never left raw, on the graphics
// screen or without a cursor.
#pragma once

// Installs, once at start-up, before the keyboard is set up:
// - SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM,
//   SIGVTALRM, SIGPROF: restore the terminal, leave the graphics screen, end
//   the line, then die of the signal as usual, within a second even when the
//   terminal has stopped reading;
// - SIGTSTP: restore the terminal before stopping; SIGCONT: set it up again
//   and show the graphics screen again if it was on;
// - SIGPIPE ignored: a closed output pipe costs the run nothing;
// - SIGXFSZ ignored: a file past the size limit is a failed write.
// A signal that was ignored at start (nohup, a background job) stays ignored.
void InstallSignalHandlers();
