// Key wait, stop and the error reports every part of the run uses.
#pragma once

#include <string_view>

#include "platform/cp866.h"

// The key wait's prompt.
inline constexpr std::string_view KeyPrompt = CP866("Нажмите любую клавишу...");

// Optionally writes the key prompt in colour 12 (then the normal attribute and
// a line break), then waits until a key is waiting. Never reads the key.
// On the graphics screen the frame is presented first.
void WaitForKey(bool ShowPrompt);

// Ends the process with `status`. Writes nothing, restores no display mode.
[[noreturn]] void StopRun(int status);

enum class KeyWait { None, WithoutPrompt, WithPrompt };

// One error report in the fixed order: optional leading line break, optional
// colour, optional BEL + message, line break, optional second line with its
// line break, key wait, stop.
struct ErrorReport {
  bool LeadingBreak = false;
  int Colour = -1;            // -1: no colour of its own
  bool Bell = true;
  std::string_view Message;   // CP866
  std::string_view SecondLine;  // CP866, empty for none
  KeyWait Wait = KeyWait::WithPrompt;
};

[[noreturn]] void ReportAndStop(const ErrorReport& report, int status);
