// PCX images, version 5: 16 colours as 4 bit planes of 1 bit per pixel,
// run-length encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/display.h"

// Where the image sits on the screen it was taken from; the header records
// it (Xmin, Ymin, Xmax, Ymax) and the screen's size (the resolution fields).
struct PcxPlacement {
  int Left = 0;
  int Top = 0;
  int ScreenWidth = 640;
  int ScreenHeight = 480;
};

// The whole file: the 128-byte header with `palette` as its colour map
// (8-bit components), then for each row the four plane lines, plane 0 first,
// each run-length encoded by itself; nothing after the image data. Plane
// lines are padded to an even number of bytes with zero bits. `image` holds
// colour numbers 0..15 and is at least 1x1.
std::vector<std::uint8_t> EncodePcx(const IndexedImage& image, const std::uint8_t palette[16][3],
                                    const PcxPlacement& where = {});

// The same for a rectangle of a larger picture: `width` x `height` pixels,
// rows `stride` bytes apart, without copying them first.
struct PixelRectangle {
  const std::uint8_t* Pixels = nullptr;  // the top-left pixel
  int Width = 0;
  int Height = 0;
  std::size_t Stride = 0;
};
std::vector<std::uint8_t> EncodePcx(const PixelRectangle& image, const std::uint8_t palette[16][3],
                                    const PcxPlacement& where = {});
