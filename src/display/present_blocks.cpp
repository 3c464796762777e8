// The framebuffer as coloured text cells, for terminals without pixel
// graphics (tmux, the Linux console, most terminals in their default setup).
//
// A cell has one foreground colour, so each cell first decides which colour
// it shows, then draws that colour's shape with the finest symbols the
// character set has: braille's 2x4 dots in UTF-8 (every common terminal font
// has them, unlike the 2x3 sextants), half blocks in KOI8-R or CP866, ASCII
// strokes elsewhere. The colour is the rarest of the picture among those in
// the cell: data points are few and the grid is everywhere, so a curve
// crossing the grid shows the curve, and the grid, drawn in single dots,
// stays faint. Text is no shape at all at this size: the calls to OutTextXY
// are written as characters in their colours, over everything.
#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/cp866.h"
#include "display/font.h"
#include "display/present.h"

namespace {

struct DotsPerCell {
  int X;
  int Y;
};

DotsPerCell DotsOf(CellSymbols s) {
  switch (s) {
    case CellSymbols::Braille:
      return {2, 4};
    case CellSymbols::HalfBlocks:
      return {2, 2};
    case CellSymbols::Ascii:
      break;
  }
  return {2, 3};
}

// Braille dot numbering: 1 2 3 down the left column, 4 5 6 down the right,
// then 7 and 8 on the bottom row.
unsigned BrailleBit(int column, int row) {
  if (row == 3) return column == 0 ? 0x40u : 0x80u;
  return 1u << (row + (column == 0 ? 0 : 3));
}

// 2x2 dots (bit 0 top left, 1 top right, 2 bottom left, 3 bottom right) to
// the CP866 code of the half block closest in shape. One dot takes the half
// row: in a cell twice as tall as wide that is the squarer mark.
constexpr unsigned char kHalfBlock[16] = {
    ' ',  0xDF, 0xDF, 0xDF, 0xDC, 0xDD, 0xDB, 0xDB,
    0xDC, 0xDB, 0xDE, 0xDB, 0xDC, 0xDB, 0xDB, 0xDB,
};

// 2x3 dots (bit 2*row + column) to the ASCII character closest in shape;
// among equally close ones the first listed.
struct AsciiShape {
  char Symbol;
  unsigned Dots;
};
constexpr AsciiShape kAsciiShapes[] = {
    {'-', 0b001100}, {'\'', 0b000011}, {'_', 0b110000}, {'|', 0b010101}, {'|', 0b101010},
    {'/', 0b010110}, {'/', 0b011010},  {'\\', 0b100101}, {'\\', 0b101001}, {'.', 0b010000},
    {'.', 0b100000}, {'\'', 0b000001}, {'\'', 0b000010}, {'-', 0b000100}, {'-', 0b001000},
    {':', 0b010001}, {':', 0b100010},  {'=', 0b001111}, {'=', 0b111100}, {'#', 0b111111},
};

char AsciiSymbol(unsigned dots) {
  char best = '#';
  int bestDistance = 7;
  for (const AsciiShape& s : kAsciiShapes) {
    int distance = __builtin_popcount(s.Dots ^ dots);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = s.Symbol;
    }
  }
  return best;
}

// An ASCII look-alike of a CP866 character the terminal cannot show.
char AsciiLookAlike(unsigned char code) {
  if (code >= 32 && code < 127) return static_cast<char>(code);
  if (code == 0xC4 || code == 0x16) return '-';
  if (code == 0xCD) return '=';
  if (code == 0xB3 || code == 0xBA) return '|';
  if (code >= 0xB4 && code <= 0xDA) return '+';
  if ((code >= 0xB0 && code <= 0xB2) || (code >= 0xDB && code <= 0xDF) || code == 0xFE) return '#';
  if (code == 0 || code == 0xFF) return ' ';
  return '?';
}

bool SameName(const char* a, const char* b) {
  // Compared without case, dashes and underscores: "utf8" is "UTF-8".
  auto next = [](const char*& p) {
    while (*p == '-' || *p == '_') ++p;
    return std::toupper(static_cast<unsigned char>(*p));
  };
  for (;;) {
    int ca = next(a);
    int cb = next(b);
    if (ca != cb) return false;
    if (ca == 0) return true;
    ++a;
    ++b;
  }
}

// The colour and code of each text cell.
struct TextCells {
  std::vector<int> Colour;  // -1: no text
  std::vector<unsigned char> Code;
};

struct Geometry {
  int Columns;
  int Rows;
};

Geometry CellGeometry(int width, int height, const TerminalWindow& w, DotsPerCell dots) {
  int columns = w.Columns > 0 ? w.Columns : 80;
  int rows = std::max(1, (w.Rows > 0 ? w.Rows : 24) - 1);  // the last row free: no scrolling
  // Cell shape, width / height: the usual 1:2 when the terminal does not say.
  double fontRatio = 0.5;
  if (w.PixelWidth > 0 && w.PixelHeight > 0 && w.Columns > 0 && w.Rows > 0)
    fontRatio = (static_cast<double>(w.PixelWidth) / w.Columns) / (static_cast<double>(w.PixelHeight) / w.Rows);
  // Keep the picture's shape: columns * fontRatio / rows = width / height.
  double wanted = rows * (static_cast<double>(width) / height) / fontRatio;
  if (wanted <= columns)
    columns = std::max(1, static_cast<int>(wanted + 0.5));
  else
    rows = std::max(1, static_cast<int>(columns * fontRatio * height / width + 0.5));
  // No dot finer than a pixel.
  columns = std::max(1, std::min(columns, width / dots.X));
  rows = std::max(1, std::min(rows, height / dots.Y));
  return {columns, rows};
}

// Places the texts in cells and marks their glyph pixels in `hidden`: the
// characters stand for them.
TextCells PlaceTexts(const IndexedImage& image, const std::vector<TextItem>& texts, Geometry g,
                     std::vector<bool>& hidden) {
  const int W = image.Width;
  const int H = image.Height;
  TextCells cells{std::vector<int>(static_cast<std::size_t>(g.Columns) * g.Rows, -1),
                  std::vector<unsigned char>(static_cast<std::size_t>(g.Columns) * g.Rows, ' ')};
  auto pixel = [&](long long x, long long y) { return static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x); };
  for (const TextItem& t : texts) {
    const long long cy = static_cast<long long>(t.Y) + FontCellHeight / 2;
    if (cy < 0 || cy >= H) continue;
    // The characters whose middle is on the screen, blanks at either end
    // left out.
    const long long count = static_cast<long long>(t.Text.size());
    long long first = 0;
    long long last = count - 1;
    auto onScreen = [&](long long k) {
      long long cx = t.X + FontCellWidth * k + FontCellWidth / 2;
      return cx >= 0 && cx < W;
    };
    auto blank = [&](long long k) { return t.Text[static_cast<std::size_t>(k)] == ' ' || t.Text[static_cast<std::size_t>(k)] == 0; };
    while (first <= last && (!onScreen(first) || blank(first))) ++first;
    while (last >= first && (!onScreen(last) || blank(last))) --last;
    if (first > last) continue;

    // Its glyph pixels that still show its colour; none: drawn over.
    std::vector<std::size_t> glyphPixels;
    for (long long k = 0; k < count; ++k) {
      const unsigned char* glyph = Font8x8[static_cast<unsigned char>(t.Text[static_cast<std::size_t>(k)])];
      for (int row = 0; row < FontCellHeight; ++row)
        for (int col = 0; col < FontCellWidth; ++col) {
          if (!(glyph[row] & (0x80u >> col))) continue;
          long long x = t.X + FontCellWidth * k + col;
          long long y = static_cast<long long>(t.Y) + row;
          if (x < 0 || y < 0 || x >= W || y >= H) continue;
          if ((image.Pixels[pixel(x, y)] & 15) == t.Colour) glyphPixels.push_back(pixel(x, y));
        }
    }
    if (glyphPixels.empty()) continue;
    for (std::size_t p : glyphPixels) hidden[p] = true;

    int n = static_cast<int>(std::min<long long>(last - first + 1, g.Columns));
    long long left = t.X + FontCellWidth * first;
    long long column = (std::max<long long>(left, 0) * g.Columns * 2 + W) / (2LL * W);
    int col = static_cast<int>(std::min<long long>(column, g.Columns - n));
    int home = static_cast<int>(cy * g.Rows / H);
    auto free = [&](int r) {
      for (int i = 0; i < n; ++i)
        if (cells.Colour[static_cast<std::size_t>(r) * g.Columns + col + i] >= 0) return false;
      return true;
    };
    // Its own row, else the nearest free one below, else above.
    int row = home;
    bool found = false;
    for (int r = home; r < g.Rows && !found; ++r)
      if (free(r)) row = r, found = true;
    for (int r = home - 1; r >= 0 && !found; --r)
      if (free(r)) row = r, found = true;
    for (int i = 0; i < n; ++i) {
      std::size_t at = static_cast<std::size_t>(row) * g.Columns + col + i;
      cells.Colour[at] = t.Colour;
      cells.Code[at] = static_cast<unsigned char>(t.Text[static_cast<std::size_t>(first + i)]);
    }
  }
  return cells;
}

void AppendForeground(std::string& out, int pc) {
  int ansi = AnsiColourOf(pc & 15);
  out.append("\x1b[").append(std::to_string(ansi < 8 ? 30 + ansi : 90 + ansi - 8)).append("m");
}

}  // namespace

BlockCharset BlockCharsetFor(const char* codeset, const char* term) {
  BlockCharset cs;
  if (codeset == nullptr || SameName(codeset, "UTF-8") || SameName(codeset, "ANSI_X3.4-1968") ||
      SameName(codeset, "ASCII") || SameName(codeset, "US-ASCII")) {
    bool linuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0;
    cs.Symbols = linuxConsole ? CellSymbols::HalfBlocks : CellSymbols::Braille;
    // Codes below 32 and 127 are the font's pictures here, never controls.
    for (int c = 0; c < 256; ++c) cp866::PutUtf8(cs.Text[c], c == 0 ? U' ' : cp866::kGlyphs[c]);
    return cs;
  }
  cs.Symbols = CellSymbols::Ascii;
  iconv_t cd = iconv_open(codeset, "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (int c = 32; c < 127; ++c) cs.Text[c] = std::string(1, static_cast<char>(c));
    return cs;
  }
  for (int c = 32; c < 256; ++c) {
    if (c == 127) continue;
    char in = static_cast<char>(c);
    char buf[16];
    char* ip = &in;
    std::size_t il = 1;
    char* op = buf;
    std::size_t ol = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) continue;
    iconv(cd, nullptr, nullptr, &op, &ol);  // back to the initial shift state
    cs.Text[c].assign(buf, static_cast<std::size_t>(op - buf));
  }
  iconv_close(cd);
  bool halves = true;
  for (int c = 0xDB; c <= 0xDF; ++c) halves = halves && !cs.Text[c].empty();
  if (halves) cs.Symbols = CellSymbols::HalfBlocks;
  return cs;
}

const BlockCharset& LocaleBlockCharset() {
  // The console has set the locale by now (ConsoleStart).
  static const BlockCharset cs = BlockCharsetFor(nl_langinfo(CODESET), std::getenv("TERM"));
  return cs;
}

const BlockCharset& Utf8BlockCharset() {
  static const BlockCharset cs = BlockCharsetFor("UTF-8");
  return cs;
}

std::string EncodeBlocks(const IndexedImage& image, const TerminalWindow& w, const std::vector<TextItem>& texts,
                         const BlockCharset& charset) {
  std::string out;
  const int W = image.Width;
  const int H = image.Height;
  if (W <= 0 || H <= 0 || image.Pixels.size() != static_cast<std::size_t>(W) * static_cast<std::size_t>(H))
    return out;
  const DotsPerCell dots = DotsOf(charset.Symbols);
  const Geometry g = CellGeometry(W, H, w, dots);

  std::vector<bool> hidden(image.Pixels.size(), false);
  const TextCells text = PlaceTexts(image, texts, g, hidden);

  long long count[16] = {};
  for (std::size_t i = 0; i < image.Pixels.size(); ++i)
    if (!hidden[i]) ++count[image.Pixels[i] & 15];
  // Whether colour a goes before colour b in a cell: the rarer, then the
  // higher number.
  auto before = [&](int a, int b) { return count[a] != count[b] ? count[a] < count[b] : a > b; };

  // Pixel bounds of the dot columns and rows.
  const int dotsW = g.Columns * dots.X;
  const int dotsH = g.Rows * dots.Y;
  std::vector<int> xs(dotsW + 1), ys(dotsH + 1);
  for (int i = 0; i <= dotsW; ++i) xs[i] = static_cast<int>(static_cast<long long>(i) * W / dotsW);
  for (int j = 0; j <= dotsH; ++j) ys[j] = static_cast<int>(static_cast<long long>(j) * H / dotsH);

  out.reserve(static_cast<std::size_t>(g.Columns) * g.Rows * 4);
  out.append("\x1b[40m");  // black, as the graphics screen is, on any terminal
  int foreground = -1;
  auto setForeground = [&](int pc) {
    if (pc != foreground) AppendForeground(out, pc);
    foreground = pc;
  };
  std::uint16_t present[8];  // colours in each dot of a cell
  for (int row = 0; row < g.Rows; ++row) {
    if (row > 0) out.append("\r\n");
    for (int column = 0; column < g.Columns; ++column) {
      std::size_t at = static_cast<std::size_t>(row) * g.Columns + column;
      if (text.Colour[at] >= 0) {
        unsigned char code = text.Code[at];
        setForeground(text.Colour[at]);
        const std::string& bytes = charset.Text[code];
        if (bytes.empty()) out.push_back(AsciiLookAlike(code));
        else out.append(bytes);
        continue;
      }
      std::uint16_t all = 0;
      for (int dy = 0; dy < dots.Y; ++dy)
        for (int dx = 0; dx < dots.X; ++dx) {
          int gx = column * dots.X + dx;
          int gy = row * dots.Y + dy;
          std::uint16_t colours = 0;
          for (int y = ys[gy]; y < std::max(ys[gy + 1], ys[gy] + 1); ++y)
            for (int x = xs[gx]; x < std::max(xs[gx + 1], xs[gx] + 1); ++x) {
              std::size_t p = static_cast<std::size_t>(y) * W + x;
              if (!hidden[p]) colours |= static_cast<std::uint16_t>(1u << (image.Pixels[p] & 15));
            }
          colours &= static_cast<std::uint16_t>(~1u);  // black is the background
          present[dy * dots.X + dx] = colours;
          all |= colours;
        }
      if (all == 0) {
        out.push_back(' ');
        continue;
      }
      int best = -1;
      for (int c = 1; c < 16; ++c)
        if ((all & (1u << c)) && (best < 0 || before(c, best))) best = c;
      unsigned mask = 0;
      for (int d = 0; d < dots.X * dots.Y; ++d)
        if (present[d] & (1u << best)) mask |= 1u << d;
      setForeground(best);
      switch (charset.Symbols) {
        case CellSymbols::Braille: {
          unsigned bits = 0;
          for (int d = 0; d < 8; ++d)
            if (mask & (1u << d)) bits |= BrailleBit(d % 2, d / 2);
          cp866::PutUtf8(out, 0x2800 + bits);
          break;
        }
        case CellSymbols::HalfBlocks:
          out.append(charset.Text[kHalfBlock[mask]]);
          break;
        case CellSymbols::Ascii:
          out.push_back(AsciiSymbol(mask));
          break;
      }
    }
  }
  out.append("\x1b[39;49m");
  return out;
}
