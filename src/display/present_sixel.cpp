// Sixel graphics of a 16-colour picture, written directly: the picture is
// already colour numbers, so there is nothing to quantise or dither.
//
// The layout follows the common encoder the terminals were tested with:
// DCS q, raster attributes, the whole palette in RGB percent, then bands of
// six rows. In a band each colour contributes runs of columns ("nodes"); a
// run goes on past gaps shorter than ten columns. Nodes are written in order
// of their first column (longer first), as many per pass as fit to the right
// of the last one, a graphics carriage return ($) between passes and a
// graphics new line (-) between bands. Repeats of four or more of one sixel
// are written as !count, at most 255 a time.
#include <algorithm>
#include <cstdio>

#include "display/present.h"

namespace {

constexpr int kColours = 16;
// A gap of this many empty columns or more ends a colour's run.
constexpr int kGapEndsRun = 10;

struct Node {
  int Colour;
  int Start;  // first column
  int End;    // one past the last column
};

// Sixel characters with run-length coding, as they are written.
struct SixelWriter {
  std::string& Out;
  char Pending = 0;
  int Count = 0;

  void Flush() {
    // Real terminals take repeat counts up to 255.
    for (; Count > 255; Count -= 255) {
      Out.append("!255");
      Out.push_back(Pending);
    }
    if (Count > 3) {
      Out.push_back('!');
      Out.append(std::to_string(Count));
      Out.push_back(Pending);
    } else {
      Out.append(static_cast<std::size_t>(Count), Pending);
    }
    Pending = 0;
    Count = 0;
  }
  void Put(std::uint8_t bits) {
    char c = static_cast<char>('?' + (bits & 63));
    if (c == Pending) {
      ++Count;
    } else {
      Flush();
      Pending = c;
      Count = 1;
    }
  }
};

int Percent(std::uint8_t component6) { return (component6 * 4 * 100 + 127) / 255; }

// DCS q, the raster attributes (square pixels, the size) and the palette.
void AppendHeader(std::string& out, int width, int height, const std::uint8_t palette[16][3]) {
  out.append("\x1bPq\"1;1;").append(std::to_string(width)).append(";").append(std::to_string(height));
  for (int c = 0; c < kColours; ++c) {
    char entry[48];
    std::snprintf(entry, sizeof entry, "#%d;2;%d;%d;%d", c, Percent(palette[c][0]), Percent(palette[c][1]),
                  Percent(palette[c][2]));
    out.append(entry);
  }
}

// bits[c * width + x]: the sixel of colour c at column x in the band of six
// rows from `top`.
void BandBits(const IndexedImage& image, int top, std::vector<std::uint8_t>& bits) {
  const int width = image.Width;
  std::fill(bits.begin(), bits.end(), 0);
  const int bandRows = std::min(6, image.Height - top);
  for (int r = 0; r < bandRows; ++r) {
    const std::uint8_t* row = &image.Pixels[static_cast<std::size_t>(top + r) * width];
    for (int x = 0; x < width; ++x) bits[static_cast<std::size_t>(row[x] & 15) * width + x] |= 1u << r;
  }
}

// Each colour's runs in the band, a gap shorter than kGapEndsRun bridged; by
// first column, the longer first, colours in order among equals.
void BandNodes(const std::vector<std::uint8_t>& bits, int width, std::vector<Node>& nodes) {
  nodes.clear();
  for (int c = 0; c < kColours; ++c) {
    const std::uint8_t* map = &bits[static_cast<std::size_t>(c) * width];
    for (int start = 0; start < width; ++start) {
      if (map[start] == 0) continue;
      int end = start + 1;
      for (; end < width; ++end) {
        if (map[end] != 0) continue;
        int gap = 1;
        while (end + gap < width && map[end + gap] == 0) ++gap;
        if (gap >= kGapEndsRun || end + gap >= width) break;
        end += gap - 1;
      }
      nodes.push_back({c, start, end});
      start = end - 1;
    }
  }
  std::stable_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
    return a.Start != b.Start ? a.Start < b.Start : a.End > b.End;
  });
}

// The band's nodes in passes: the first node not yet written starts a pass,
// then every later one that begins at or right of where the last one ended;
// a graphics carriage return between passes. `active` is the colour
// register in use, kept from band to band.
void WriteBand(std::string& out, const std::vector<Node>& nodes, const std::vector<std::uint8_t>& bits, int width,
               int& active) {
  SixelWriter writer{out};
  std::vector<bool> done(nodes.size(), false);
  std::size_t left = nodes.size();
  int x = 0;
  while (left > 0) {
    std::size_t i = 0;
    while (done[i]) ++i;
    if (x > nodes[i].Start) {
      out.push_back('$');
      x = 0;
    }
    for (; i < nodes.size(); ++i) {
      if (done[i] || nodes[i].Start < x) continue;
      const Node& n = nodes[i];
      if (n.Colour != active) {
        out.push_back('#');
        out.append(std::to_string(n.Colour));
        active = n.Colour;
      }
      const std::uint8_t* map = &bits[static_cast<std::size_t>(n.Colour) * width];
      for (; x < n.Start; ++x) writer.Put(0);
      for (; x < n.End; ++x) writer.Put(map[x]);
      writer.Flush();
      done[i] = true;
      --left;
    }
  }
}

}  // namespace

std::string EncodeSixel(const IndexedImage& image, const std::uint8_t palette[16][3]) {
  std::string out;
  const int width = image.Width;
  const int height = image.Height;
  if (width <= 0 || height <= 0 ||
      image.Pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return out;
  AppendHeader(out, width, height, palette);
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(kColours) * width);
  std::vector<Node> nodes;
  int active = -1;
  for (int top = 0; top < height; top += 6) {
    BandBits(image, top, bits);
    BandNodes(bits, width, nodes);
    if (top > 0) out.push_back('-');  // graphics new line
    WriteBand(out, nodes, bits, width, active);
  }
  out.append("\x1b\\");
  return out;
}
