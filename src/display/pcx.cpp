// The PCX encoder.
//
// File layout (PCX version 5, 16 colours as 4 bit planes of 1 bit):
//   128-byte header, then for each row from top to bottom the four plane
//   lines of that row, plane 0 first; plane p holds bit p of each colour
//   number, leftmost pixel in the most significant bit. Every plane line is
//   run-length encoded on its own: a byte 0xC0 + n (n <= 63) repeats the next
//   byte n times; any other byte below 0xC0 stands for itself.
//
// Eight pixels are read as one little-endian word and turned into one byte of
// each plane with a multiplication; runs are found a word at a time.
#include "display/pcx.h"

#include <bit>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxRun = 63;
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
// Multiplying the bits of byte i (at bit 8i) by this puts them at bit 63 - i
// of the product, without carries: the top byte is the plane byte, the
// leftmost pixel in its top bit.
constexpr std::uint64_t kGather = 0x8040201008040201ULL;

void PutWord(std::uint8_t* out, int value) {
  out[0] = static_cast<std::uint8_t>(value & 0xFF);
  out[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void PutHeader(std::uint8_t* out, const PixelRectangle& image, const std::uint8_t palette[16][3],
               const PcxPlacement& where, int bytesPerLine) {
  std::memset(out, 0, 128);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version
  out[2] = 1;   // run-length encoding
  out[3] = 1;   // bits per pixel and plane
  PutWord(out + 4, where.Left);
  PutWord(out + 6, where.Top);
  PutWord(out + 8, where.Left + image.Width - 1);
  PutWord(out + 10, where.Top + image.Height - 1);
  PutWord(out + 12, where.ScreenWidth);
  PutWord(out + 14, where.ScreenHeight);
  std::memcpy(out + 16, palette, 48);
  out[64] = 0;  // reserved
  out[65] = 4;  // planes
  PutWord(out + 66, bytesPerLine);
  PutWord(out + 68, 1);  // palette interpretation: colour
}

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// Splits one row of colour numbers into its four plane lines. `row` can be
// read in whole words up to `bytesPerLine * 8` bytes (the caller pads it).
void SplitPlanes(const std::uint8_t* row, int bytesPerLine, std::uint8_t* planes, int stride) {
  for (int xb = 0; xb < bytesPerLine; ++xb) {
    const std::uint64_t w = Load64(row + 8 * xb);
    if (w == 0) {  // black, most of a plot
      planes[xb] = planes[stride + xb] = planes[2 * stride + xb] = planes[3 * stride + xb] = 0;
      continue;
    }
    planes[xb] = static_cast<std::uint8_t>(((w & kLowBits) * kGather) >> 56);
    planes[stride + xb] = static_cast<std::uint8_t>((((w >> 1) & kLowBits) * kGather) >> 56);
    planes[2 * stride + xb] = static_cast<std::uint8_t>((((w >> 2) & kLowBits) * kGather) >> 56);
    planes[3 * stride + xb] = static_cast<std::uint8_t>((((w >> 3) & kLowBits) * kGather) >> 56);
  }
}

// The length of the run of `b` starting at `line[i]`, at most kMaxRun and
// within `length`. `line` can be read 8 bytes past `length`.
int RunAt(const std::uint8_t* line, int i, int length, std::uint8_t b) {
  const std::uint64_t pattern = kLowBits * b;
  const int limit = length - i < kMaxRun ? length - i : kMaxRun;
  int run = 1;
  while (run < limit) {
    const std::uint64_t diff = Load64(line + i + run) ^ pattern;
    if (diff != 0) {
      run += std::countr_zero(diff) / 8;
      break;
    }
    run += 8;
  }
  return run < limit ? run : limit;
}

// True when the `length` bytes at `line` all equal its first.
bool Uniform(const std::uint8_t* line, int length) {
  const std::uint64_t pattern = kLowBits * line[0];
  std::uint64_t diff = 0;
  int i = 0;
  for (; i + 8 <= length; i += 8) diff |= Load64(line + i) ^ pattern;
  for (; i < length; ++i) diff |= line[i] ^ line[0];
  return diff == 0;
}

// Appends one plane line, run-length encoded by itself; returns the end.
std::uint8_t* EncodeLine(std::uint8_t* out, const std::uint8_t* line, int length) {
  // Most plane lines of a plot are one byte over and over (blank, or only
  // the grid's colour in another plane): whole runs at once.
  if (Uniform(line, length)) {
    const std::uint8_t b = line[0];
    int left = length;
    for (; left >= kMaxRun; left -= kMaxRun) {
      *out++ = 0xC0 + kMaxRun;
      *out++ = b;
    }
    if (left > 1 || (left == 1 && b >= 0xC0)) *out++ = static_cast<std::uint8_t>(0xC0 + left);
    if (left > 0) *out++ = b;
    return out;
  }
  int i = 0;
  while (i < length) {
    const std::uint8_t b = line[i];
    const int run = RunAt(line, i, length, b);
    if (run > 1 || b >= 0xC0) *out++ = static_cast<std::uint8_t>(0xC0 + run);
    *out++ = b;
    i += run;
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePcx(const IndexedImage& image, const std::uint8_t palette[16][3],
                                    const PcxPlacement& where) {
  return EncodePcx(PixelRectangle{image.Pixels.data(), image.Width, image.Height,
                                  static_cast<std::size_t>(image.Width)},
                   palette, where);
}

std::vector<std::uint8_t> EncodePcx(const PixelRectangle& image, const std::uint8_t palette[16][3],
                                    const PcxPlacement& where) {
  const int width = image.Width;
  const int bytesPerLine = ((width + 15) / 16) * 2;
  // A plane line takes at most two bytes for each of its bytes. The buffer
  // is left uninitialised: only what is written is touched, and only that is
  // copied out.
  const std::size_t worst =
      128 + static_cast<std::size_t>(image.Height) * 4 * 2 * static_cast<std::size_t>(bytesPerLine);
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[worst]);
  PutHeader(buffer.get(), image, palette, where, bytesPerLine);
  // Plane lines with 8 readable bytes after them; a row copy padded with
  // zero pixels where the width is not a whole number of plane bytes.
  const int stride = bytesPerLine + 8;
  std::vector<std::uint8_t> planes(static_cast<std::size_t>(4) * stride, 0);
  const bool whole = width == bytesPerLine * 8;
  std::vector<std::uint8_t> padded(whole ? 0 : static_cast<std::size_t>(bytesPerLine) * 8, 0);
  std::uint8_t* end = buffer.get() + 128;
  for (int y = 0; y < image.Height; ++y) {
    const std::uint8_t* row = image.Pixels + static_cast<std::size_t>(y) * image.Stride;
    if (!whole) {
      std::memcpy(padded.data(), row, static_cast<std::size_t>(width));
      row = padded.data();
    }
    SplitPlanes(row, bytesPerLine, planes.data(), stride);
    for (int p = 0; p < 4; ++p) end = EncodeLine(end, planes.data() + p * stride, bytesPerLine);
  }
  return std::vector<std::uint8_t>(buffer.get(), end);
}
