// The exit statuses of the system and their reports, in one table: every way
// a run ends on its own, the status it hands to the shell, and how the report
// is written. The README's status table lists the same statuses with the same
// meanings (a test holds them together).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "report/stop.h"

// One enumerator for each distinct report; some statuses have several.
enum class Exit : std::uint8_t {
  Normal,                // 0
  DriverNotLinked,       // 1, followed by the driver's error number
  NoEgaVga,              // 1
  GraphicsError,         // 1, followed by the error code
  ConditionsExtension,   // 2
  ConditionsUnopenable,  // 3
  TableUncreatable,      // 4
  PcxUnwritable,         // 5, on the graphics screen
  PcxModeUnset,          // 6, on the graphics screen
  PcxTypeUnset,          // 7, on the graphics screen
  UserAbort,             // 8
  NoConvergence,         // 9
  EquationsExtension,    // 10
  ConditionsUnreadable,  // 10
  EquationsUnopenable,   // 11
  TooManyEquations,      // 12
  SyntaxError,           // 13
  UnopenedParenthesis,   // 14
  Usage,                 // 15, the usage screen
  DivisionByZero,        // 16
  InvalidOperation,      // 16
};

// Where a report is shown.
enum class ReportPlace : std::uint8_t {
  None,            // status 0
  Console,         // the text console, through ReportAndStop
  GraphicsScreen,  // the plot's bottom text line, then a key wait without prompt
  UsageScreen,     // the usage lines of the program
};

struct ExitEntry {
  Exit Which;
  int Status;
  ReportPlace Place;
  ErrorReport Report;  // Console: the whole report; GraphicsScreen: the message
};

// The entry of `which`.
const ExitEntry& ExitOf(Exit which);
int StatusOf(Exit which);

// Writes the console report of `which` and ends the run with its status.
[[noreturn]] void StopWith(Exit which);
// The same with a number appended to the message (the graphics start failures).
[[noreturn]] void StopWith(Exit which, int number);

// A batch run or a terminal without escape sequences (TERM=dumb) shows no
// graphics screen: there the message of a GraphicsScreen report is also
// written to the console as a line of its own. Does nothing where the
// graphics screen is shown.
void LogScreenMessage(Exit which);

// The statuses as the README lists them: one line each, fatal faults included.
struct StatusMeaning {
  std::string_view Status;  // a number, or "other"
  std::string_view Meaning;
};
std::span<const StatusMeaning> StatusMeanings();
