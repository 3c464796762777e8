// Helpers for the graphics tests: a scratch directory, whole-file reads, and
// PCX decoding by tools that share no code with the writer (Pillow and
// ImageMagick).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"

namespace graphics_test {

// A fresh directory that is removed again; the test runs inside it.
struct ScratchDir {
  std::filesystem::path path;
  std::filesystem::path previous;
  ScratchDir() {
    char pattern[] = "/tmp/plot-test-XXXXXX";
    path = ::mkdtemp(pattern);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~ScratchDir() {
    std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string File(const std::string& name) const { return (path / name).string(); }
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::optional<std::vector<std::uint8_t>> CommandOutput(const std::string& command) {
  std::FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.insert(out.end(), buffer, buffer + n);
  int status = ::pclose(p);
  if (status != 0) return std::nullopt;
  return out;
}

// What Pillow reads from a PCX file: size, its colour map and one colour
// index per pixel, row by row.
struct DecodedPcx {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Palette;  // 16 x RGB
  std::vector<std::uint8_t> Indices;
};

inline bool PillowAvailable() {
  return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

inline std::optional<DecodedPcx> DecodeWithPillow(const std::string& file) {
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "assert im.mode == 'P', im.mode\n"
      "w, h = im.size\n"
      "pal = im.getpalette()[:48]\n"
      "out = sys.stdout.buffer\n"
      "out.write(w.to_bytes(2, 'little') + h.to_bytes(2, 'little'))\n"
      "out.write(bytes(pal))\n"
      "out.write(im.tobytes())\n";
  std::string scriptFile = file + ".py";
  {
    std::ofstream s(scriptFile);
    s << script;
  }
  auto raw = CommandOutput("/usr/bin/python3 '" + scriptFile + "' '" + file + "' 2>/dev/null");
  std::remove(scriptFile.c_str());
  if (!raw || raw->size() < 52) return std::nullopt;
  DecodedPcx d;
  d.Width = (*raw)[0] | (*raw)[1] << 8;
  d.Height = (*raw)[2] | (*raw)[3] << 8;
  d.Palette.assign(raw->begin() + 4, raw->begin() + 52);
  d.Indices.assign(raw->begin() + 52, raw->end());
  return d;
}

inline bool ImageMagickAvailable() {
  return std::system("convert -version >/dev/null 2>&1") == 0;
}

// RGB bytes of every pixel as ImageMagick renders the file.
inline std::optional<std::vector<std::uint8_t>> DecodeWithImageMagick(const std::string& file) {
  return CommandOutput("convert 'pcx:" + file + "' -depth 8 rgb:- 2>/dev/null");
}

// A display in graphics mode without the terminal: the geometry, a black
// screen and the standard palette, as entering the mode leaves them.
inline DisplayState GraphicsDisplay(int mode) {
  static constexpr std::uint8_t kStandard[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
  };
  DisplayState d;
  d.AdapterCode = mode == ModeVGA ? AdapterVGA : AdapterEGA;
  d.GraphicsMode = mode;
  d.MaxX = 639;
  d.MaxY = mode == ModeVGA ? 479 : 349;
  d.MaxColor = 15;
  d.InGraphics = true;
  d.Pixels.assign(static_cast<std::size_t>(d.MaxX + 1) * (d.MaxY + 1), 0);
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) d.Palette[k][c] = kStandard[k][c];
  return d;
}

inline void SetPixel(DisplayState& d, int x, int y, int colour) {
  d.Pixels[static_cast<std::size_t>(y) * (d.MaxX + 1) + x] = static_cast<std::uint8_t>(colour);
}

}  // namespace graphics_test
