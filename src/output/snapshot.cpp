#include "output/snapshot.h"

#include <string>

#include "display/pcx.h"
#include "display/present.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "platform/file_names.h"
#include "platform/out_of_memory.h"
#include "platform/output_file.h"
#include "report/stop.h"
#include "report/status.h"

// The PCX imaging kit: the type and mode selected, and the screen written
// through the encoder of display/pcx.
namespace {

struct PcxKit {
  int Type = 0;  // 0: none selected
  int Mode = 0;  // 0: none selected
};

PcxKit& TheKit() {
  static PcxKit kit;
  return kit;
}

// The screen geometry the selected type stands for.
struct TypeGeometry {
  int GraphicsMode;
  int Width;
  int Height;
};

bool GeometryOf(int type, TypeGeometry& g) {
  switch (type) {
    case PcxTypeVGA: g = {ModeVGA, 640, 480}; return true;
    case PcxTypeEGA: g = {ModeEGA, 640, 350}; return true;
    default: return false;
  }
}

// The fixed EGA map: colour k stands for the EGA colour value k (k < 8) or
// 56 + (k - 8); bits 0/1/2 are primary blue/green/red, 3/4/5 the secondary.
void EgaColourMap(std::uint8_t map[16][3]) {
  for (int k = 0; k < 16; ++k) {
    int v = k < 8 ? k : 56 + (k - 8);
    auto component = [v](int primaryBit, int secondaryBit) -> std::uint8_t {
      bool p = (v >> primaryBit) & 1;
      bool s = (v >> secondaryBit) & 1;
      return p && s ? 0xFF : p ? 0xAA : s ? 0x55 : 0x00;
    };
    map[k][0] = component(2, 5);
    map[k][1] = component(1, 4);
    map[k][2] = component(0, 3);
  }
}

// VGA: the colours the display shows, 6-bit components times 4; EGA: the
// fixed table, whatever the display shows.
void ColourMap(const DisplayState& d, const TypeGeometry& g, std::uint8_t map[16][3]) {
  if (g.GraphicsMode != ModeVGA) {
    EgaColourMap(map);
    return;
  }
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) map[k][c] = static_cast<std::uint8_t>((d.Palette[k][c] & 0x3F) * 4);
}

// The rectangle's pixels where they are on the screen.
PixelRectangle Rectangle(const DisplayState& d, int left, int top, int right, int bottom) {
  const std::size_t screenWidth = static_cast<std::size_t>(d.MaxX) + 1;
  return {d.Pixels.data() + static_cast<std::size_t>(top) * screenWidth + static_cast<std::size_t>(left),
          right - left + 1, bottom - top + 1, screenWidth};
}

// The whole image under a temporary name, renamed over the file's name when
// complete: a failure leaves a previous image of that name as it was.
bool WriteAll(const std::string& file, const std::vector<std::uint8_t>& bytes) {
  OutputFile out;
  if (!CreateOutputFile(out, file)) return false;
  if (!WriteOutputFile(out, bytes.data(), bytes.size())) return false;
  return CommitOutputFile(out) == OutputCommit::Done;
}

}  // namespace

PcxSeam& ThePcxSeam() {
  static PcxSeam seam;
  return seam;
}

int PcxSelectDisplayType(int type) {
  TypeGeometry g;
  if (ThePcxSeam().FailType || !GeometryOf(type, g)) return -1;
  TheKit().Type = type;
  TheKit().Mode = 0;
  return 0;
}

// The display is already in the video mode of the selected type (graphics
// start made sure of it), so selecting the mode leaves the picture alone.
int PcxSelectDisplayMode(int mode) {
  if (ThePcxSeam().FailMode || mode != PcxModeGraphics || TheKit().Type == 0) return -1;
  TheKit().Mode = mode;
  return 0;
}

int PcxWriteScreen(const DisplayState& d, const std::string& file, int left, int top, int right,
                   int bottom, int page) {
  if (ThePcxSeam().FailWrite) return -1;
  const PcxKit& kit = TheKit();
  TypeGeometry g;
  if (kit.Mode != PcxModeGraphics || !GeometryOf(kit.Type, g)) return -2;
  // The display must be in the video mode of the selected type.
  if (!d.InGraphics || d.GraphicsMode != g.GraphicsMode || d.MaxX != g.Width - 1 ||
      d.MaxY != g.Height - 1 ||
      d.Pixels.size() != static_cast<std::size_t>(g.Width) * static_cast<std::size_t>(g.Height))
    return -3;
  if (page != 0 || left < 0 || top < 0 || left > right || top > bottom || right > d.MaxX ||
      bottom > d.MaxY)
    return -4;

  AllocationPlace place("writing the PCX image");
  std::uint8_t map[16][3];
  ColourMap(d, g, map);
  const std::vector<std::uint8_t> bytes =
      EncodePcx(Rectangle(d, left, top, right, bottom), map, {left, top, g.Width, g.Height});
  return WriteAll(file, bytes) ? 0 : -5;
}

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
  // The terminal's images go with the graphics screen.
  if (d.InGraphics && ConsoleEscapes()) PresentForget();
  LeaveGraphics(d);
}
