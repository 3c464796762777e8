/*
 * Encodes a picture of colour numbers as sixel text through libsixel. The output object hands the
 * encoded bytes to a callback that appends them to the result, and the dither object carries the
 * fixed palette. An empty picture or a failing call gives an empty string.
 */
#include <sixel.h>

#include "platform/present.h"

namespace {

int AppendToString(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return 0;
}

}  // namespace

std::string EncodeSixel(const IndexedImage& image, const std::uint8_t palette[16][3]) {
  std::string out;
  if (image.Width <= 0 || image.Height <= 0) return out;
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, AppendToString, &out, nullptr))) return std::string();
  if (SIXEL_FAILED(sixel_dither_new(&dither, 16, nullptr))) {
    sixel_output_unref(output);
    return std::string();
  }
  // The pixels are already colour numbers: no quantising, no dithering.
  unsigned char rgb[16 * 3];
  for (int c = 0; c < 16; ++c)
    for (int k = 0; k < 3; ++k) rgb[c * 3 + k] = static_cast<unsigned char>(palette[c][k] * 4);
  sixel_dither_set_palette(dither, rgb);
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
  sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);

  // A copy, because the colour numbers are masked to stay inside the 16 palette entries: 17
  // becomes 1.
  std::vector<unsigned char> pixels(image.Pixels.begin(), image.Pixels.end());
  for (auto& p : pixels) p &= 15;
  SIXELSTATUS status = sixel_encode(pixels.data(), image.Width, image.Height, 4, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  // Output may already have been appended when encoding fails, so a partial image is dropped.
  if (SIXEL_FAILED(status)) return std::string();
  return out;
}
