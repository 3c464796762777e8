// The PCX imaging kit.
//
// File layout (PCX version 5, 16 colours as 4 bit planes of 1 bit):
//   128-byte header, then for each row from top to bottom the four plane
//   lines of that row, plane 0 first; plane p holds bit p of each colour
//   number, leftmost pixel in the most significant bit. Every plane line is
//   run-length encoded on its own: a byte 0xC0 + n (n <= 63) repeats the next
//   byte n times; any other byte below 0xC0 stands for itself. No palette
//   follows the image data.
#include "display/pcx.h"

#include <algorithm>

#include "platform/out_of_memory.h"
#include "platform/output_file.h"

namespace {

struct PcxKit {
  int Type = 0;  // 0: none selected
  int Mode = 0;  // 0: none selected
};

PcxKit& TheKit() {
  static PcxKit kit;
  return kit;
}

constexpr int kMaxRun = 63;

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

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, int value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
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

void PutHeader(std::vector<std::uint8_t>& out, const DisplayState& d, const TypeGeometry& g,
               int left, int top, int right, int bottom, int bytesPerLine) {
  out.assign(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version
  out[2] = 1;   // run-length encoding
  out[3] = 1;   // bits per pixel and plane
  PutWord(out, 4, left);
  PutWord(out, 6, top);
  PutWord(out, 8, right);
  PutWord(out, 10, bottom);
  PutWord(out, 12, g.Width);
  PutWord(out, 14, g.Height);
  std::uint8_t map[16][3];
  if (g.GraphicsMode == ModeVGA) {
    for (int k = 0; k < 16; ++k)
      for (int c = 0; c < 3; ++c) map[k][c] = static_cast<std::uint8_t>((d.Palette[k][c] & 0x3F) * 4);
  } else {
    EgaColourMap(map);
  }
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) out[16 + 3 * k + c] = map[k][c];
  out[64] = 0;  // reserved
  out[65] = 4;  // planes
  PutWord(out, 66, bytesPerLine);
  PutWord(out, 68, 1);  // palette interpretation: colour
}

// Appends one plane line, run-length encoded by itself.
void EncodeLine(std::vector<std::uint8_t>& out, const std::uint8_t* line, int length) {
  int i = 0;
  while (i < length) {
    std::uint8_t b = line[i];
    int run = 1;
    while (i + run < length && run < kMaxRun && line[i + run] == b) ++run;
    if (run > 1 || b >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 + run));
    out.push_back(b);
    i += run;
  }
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
  const int width = right - left + 1;
  // Plane lines are padded to an even number of bytes, the pad bits zero.
  const int bytesPerLine = ((width + 15) / 16) * 2;
  std::vector<std::uint8_t> out;
  PutHeader(out, d, g, left, top, right, bottom, bytesPerLine);
  std::vector<std::uint8_t> planes(static_cast<std::size_t>(4) * bytesPerLine);
  out.reserve(out.size() + static_cast<std::size_t>(bottom - top + 1) * 4 * bytesPerLine);
  for (int y = top; y <= bottom; ++y) {
    const std::uint8_t* row = &d.Pixels[static_cast<std::size_t>(y) * (d.MaxX + 1) + left];
    // Eight pixels make one byte of each plane, the leftmost in the top bit.
    for (int xb = 0; xb < bytesPerLine; ++xb) {
      unsigned b0 = 0, b1 = 0, b2 = 0, b3 = 0;
      for (int k = 0; k < 8; ++k) {
        const int x = xb * 8 + k;
        const unsigned colour = x < width ? row[x] : 0u;
        b0 = (b0 << 1) | (colour & 1);
        b1 = (b1 << 1) | ((colour >> 1) & 1);
        b2 = (b2 << 1) | ((colour >> 2) & 1);
        b3 = (b3 << 1) | ((colour >> 3) & 1);
      }
      planes[xb] = static_cast<std::uint8_t>(b0);
      planes[bytesPerLine + xb] = static_cast<std::uint8_t>(b1);
      planes[2 * bytesPerLine + xb] = static_cast<std::uint8_t>(b2);
      planes[3 * bytesPerLine + xb] = static_cast<std::uint8_t>(b3);
    }
    for (int p = 0; p < 4; ++p)
      EncodeLine(out, planes.data() + static_cast<std::size_t>(p) * bytesPerLine, bytesPerLine);
  }
  return WriteAll(file, out) ? 0 : -5;
}
