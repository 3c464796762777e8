/*
 * Writes an error report to the console in a fixed order, waits for a key if asked, and ends the
 * process through StopRun.
 */
#include "report/stop.h"

#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/fault.h"
#include "platform/keyboard.h"

void WaitForKey(bool ShowPrompt) {
  if (ShowPrompt) {
    ConsoleSetColour(12);
    ConsoleWrite(KeyPrompt);
    ConsoleNormal();
    ConsoleLineBreak();
  }
  // False skips only the blocking: the flush comes first, so pending text goes out either way.
  bool seen = ShowBeforeKeyWait();
  ConsoleFlush();
  if (seen) BlockUntilKey();
}

void StopRun(int status) { ExitProcess(status); }

void ReportAndStop(const ErrorReport& report, int status) {
  if (report.LeadingBreak) ConsoleLineBreak();
  if (report.Colour >= 0) ConsoleSetColour(report.Colour);
  if (report.Bell) ConsoleWrite("\a");
  ConsoleWrite(report.Message);
  ConsoleLineBreak();
  if (!report.SecondLine.empty()) {
    ConsoleWrite(report.SecondLine);
    ConsoleLineBreak();
  }
  if (report.Wait != KeyWait::None) WaitForKey(report.Wait == KeyWait::WithPrompt);
  StopRun(status);
}
