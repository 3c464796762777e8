// Test helpers: a run that stops throws Stopped instead of ending the process;
// console output is captured as a batch or terminal run would write it.
#pragma once

#include <string>

#include "platform/console.h"
#include "platform/fault.h"
#include "platform/keyboard.h"
#include "output/test_seams.h"

struct Stopped {
  int status;
};

inline void ThrowStopped(int status) { throw Stopped{status}; }

// Installs the hook and the console capture for the lifetime of the object.
struct RunCapture {
  std::string output;
  explicit RunCapture(bool batch = true) {
    SetExitHook(ThrowStopped);
    ConsoleCaptureForTest(&output, batch);
  }
  ~RunCapture() { ResetTestSeams(); }
  RunCapture(const RunCapture&) = delete;
  RunCapture& operator=(const RunCapture&) = delete;
  std::string Text() {
    ConsoleFlush();
    return output;
  }
};

// Runs `body` and returns the status it stopped with, or -1 if it returned.
template <typename F>
int StatusOf(F&& body) {
  try {
    body();
  } catch (const Stopped& s) {
    return s.status;
  }
  return -1;
}
