#include "output/snapshot.h"

#include <string>

#include "display/display.h"
#include "platform/file_names.h"
#include "display/pcx.h"
#include "report/stop.h"
#include "report/status.h"

namespace {

// A snapshot failure is reported on the plot's bottom text line, BEL drawn as
// its glyph; the display stays in graphics mode. A batch run, where nobody
// sees the plot, also writes the message to its log.
[[noreturn]] void SnapshotFailed(DisplayState& d, Exit which) {
  const ExitEntry& e = ExitOf(which);
  LogScreenMessage(which);
  std::string text("\a");
  text += e.Report.Message;
  SetColour(d, e.Report.Colour);
  OutTextXY(d, 10, d.MaxY - TextHeight(d), text);
  WaitForKey(e.Report.Wait == KeyWait::WithPrompt);
  StopRun(e.Status);
}

}  // namespace

void SavePlotSnapshot(std::string_view NameStem) {
  DisplayState& d = TheDisplay();
  SetColour(d, 15);
  const std::string file = OutputFileName(NameStem, ".pcx");
  int type = d.GraphicsMode == ModeVGA ? PcxTypeVGA : PcxTypeEGA;
  if (PcxSelectDisplayType(type) != 0)
    SnapshotFailed(d, Exit::PcxTypeUnset);
  if (PcxSelectDisplayMode(PcxModeGraphics) != 0)
    SnapshotFailed(d, Exit::PcxModeUnset);
  if (PcxWriteScreen(d, file, 0, 0, d.MaxX, d.MaxY, 0) != 0)
    SnapshotFailed(d, Exit::PcxUnwritable);
  LeaveGraphics(d);
}
