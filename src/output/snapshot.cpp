#include "output/snapshot.h"

#include <string>

#include "platform/cp866.h"
#include "platform/display.h"
#include "platform/pcx.h"
#include "report/stop.h"

namespace {

// A snapshot failure is reported on the plot's bottom text line, BEL drawn as
// its glyph; the display stays in graphics mode.
[[noreturn]] void SnapshotFailed(DisplayState& d, std::string_view message, int status) {
  std::string text("\a");
  text += message;
  SetColour(d, 15);
  OutTextXY(d, 10, d.MaxY - TextHeight(d), text);
  WaitForKey(false);
  StopRun(status);
}

}  // namespace

void SavePlotSnapshot(std::string_view NameStem) {
  DisplayState& d = TheDisplay();
  SetColour(d, 15);
  std::string file(NameStem.substr(0, 8));
  file += ".pcx";
  int type = d.GraphicsMode == ModeVGA ? PcxTypeVGA : PcxTypeEGA;
  if (PcxSelectDisplayType(type) != 0)
    SnapshotFailed(d, CP866("Установить тип дисплея для PCX невозможно."), 7);
  if (PcxSelectDisplayMode(PcxModeGraphics) != 0)
    SnapshotFailed(d, CP866("Установить режим дисплея для PCX невозможно."), 6);
  if (PcxWriteScreen(d, file, 0, 0, d.MaxX, d.MaxY, 0) != 0)
    SnapshotFailed(d, CP866("График в формате PCX записать невозможно."), 5);
  LeaveGraphics(d);
}
