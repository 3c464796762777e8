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

// The pixel bounds of the dot columns and rows: dot i covers xs[i] up to
// xs[i + 1] (at least one pixel).
struct DotBounds {
  std::vector<int> Xs;
  std::vector<int> Ys;
};

DotBounds BoundsOf(int W, int H, Geometry g, DotsPerCell dots) {
  DotBounds b{std::vector<int>(g.Columns * dots.X + 1), std::vector<int>(g.Rows * dots.Y + 1)};
  const int dotsW = g.Columns * dots.X;
  const int dotsH = g.Rows * dots.Y;
  for (int i = 0; i <= dotsW; ++i) b.Xs[i] = static_cast<int>(static_cast<long long>(i) * W / dotsW);
  for (int j = 0; j <= dotsH; ++j) b.Ys[j] = static_cast<int>(static_cast<long long>(j) * H / dotsH);
  return b;
}

// The text cells of the screen: the picture's, and beside it as far as the
// window reaches, where a legend may stand.
struct TextCells {
  int Columns = 0;
  int Rows = 0;
  std::vector<int> Colour;  // -1: no text
  std::vector<unsigned char> Code;

  TextCells(int columns, int rows)
      : Columns(columns),
        Rows(rows),
        Colour(static_cast<std::size_t>(columns) * rows, -1),
        Code(static_cast<std::size_t>(columns) * rows, ' ') {}
  std::size_t At(int row, int column) const { return static_cast<std::size_t>(row) * Columns + column; }
  bool Free(int row, int column, int n) const {
    if (row < 0 || row >= Rows || column < 0 || column + n > Columns) return false;
    for (int i = 0; i < n; ++i)
      if (Colour[At(row, column + i)] >= 0) return false;
    return true;
  }
  void Put(int row, int column, int colour, std::string_view cp866) {
    for (std::size_t i = 0; i < cp866.size() && column + static_cast<int>(i) < Columns; ++i) {
      Colour[At(row, column + static_cast<int>(i))] = colour;
      Code[At(row, column + static_cast<int>(i))] = static_cast<unsigned char>(cp866[i]);
    }
  }
  // One past the last column of `row` that holds text (0 when none).
  int End(int row) const {
    for (int c = Columns; c > 0; --c)
      if (Colour[At(row, c - 1)] >= 0) return c;
    return 0;
  }
};

// One text as it shows on the screen: its characters whose middle is on the
// picture, blanks at either end left out, and where it belongs.
struct TextLine {
  int X = 0;  // the call's corner, to find lines of one block
  int Y = 0;
  int Colour = 0;
  std::string Text;  // CP866
  int HomeColumn = 0;
  int HomeRow = 0;
  std::vector<std::size_t> GlyphPixels;  // its pixels that still show its colour
};

// The part of `t` that shows, or false when none does (off the picture,
// blank, or drawn over by later drawing).
bool VisibleLine(const IndexedImage& image, const TextItem& t, Geometry g, TextLine& line) {
  const int W = image.Width;
  const int H = image.Height;
  const long long cy = static_cast<long long>(t.Y) + FontCellHeight / 2;
  if (cy < 0 || cy >= H) return false;
  const long long count = static_cast<long long>(t.Text.size());
  auto onScreen = [&](long long k) {
    long long cx = t.X + FontCellWidth * k + FontCellWidth / 2;
    return cx >= 0 && cx < W;
  };
  auto blank = [&](long long k) { return t.Text[static_cast<std::size_t>(k)] == ' ' || t.Text[static_cast<std::size_t>(k)] == 0; };
  long long first = 0;
  long long last = count - 1;
  while (first <= last && (!onScreen(first) || blank(first))) ++first;
  while (last >= first && (!onScreen(last) || blank(last))) --last;
  if (first > last) return false;

  line = TextLine{t.X, t.Y, t.Colour, {}, 0, 0, {}};
  for (long long k = 0; k < count; ++k) {
    const unsigned char* glyph = Font8x8[static_cast<unsigned char>(t.Text[static_cast<std::size_t>(k)])];
    for (int row = 0; row < FontCellHeight; ++row)
      for (int col = 0; col < FontCellWidth; ++col) {
        long long x = t.X + FontCellWidth * k + col;
        long long y = static_cast<long long>(t.Y) + row;
        if (!(glyph[row] & (0x80u >> col)) || x < 0 || y < 0 || x >= W || y >= H) continue;
        std::size_t p = static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x);
        if ((image.Pixels[p] & 15) == t.Colour) line.GlyphPixels.push_back(p);
      }
  }
  if (line.GlyphPixels.empty()) return false;
  int n = static_cast<int>(std::min<long long>(last - first + 1, g.Columns));
  line.Text = t.Text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(n));
  long long left = t.X + FontCellWidth * first;
  long long column = (std::max<long long>(left, 0) * g.Columns * 2 + W) / (2LL * W);
  line.HomeColumn = static_cast<int>(std::min<long long>(column, g.Columns - n));
  line.HomeRow = static_cast<int>(cy * g.Rows / H);
  return true;
}

// A text on its own row, else the nearest free one below, else above.
void PlaceLine(const TextLine& line, TextCells& cells, Geometry g) {
  const int n = static_cast<int>(line.Text.size());
  int row = line.HomeRow;
  bool found = false;
  for (int r = line.HomeRow; r < g.Rows && !found; ++r)
    if (cells.Free(r, line.HomeColumn, n)) row = r, found = true;
  for (int r = line.HomeRow - 1; r >= 0 && !found; --r)
    if (cells.Free(r, line.HomeColumn, n)) row = r, found = true;
  cells.Put(row, line.HomeColumn, line.Colour, line.Text);
}

// Lines written one below the other at one corner, closer than a text cell
// row of the screen holds: a block (the legend), in drawing order.
std::vector<std::vector<TextLine>> Blocks(std::vector<TextLine> lines) {
  std::vector<std::vector<TextLine>> blocks;
  for (TextLine& line : lines) {
    bool joined = false;
    for (auto& b : blocks) {
      const TextLine& last = b.back();
      if (last.X == line.X && line.Y > last.Y && line.Y - last.Y <= FontCellHeight + 1) {
        b.push_back(std::move(line));
        joined = true;
        break;
      }
    }
    if (!joined) blocks.push_back({std::move(line)});
  }
  return blocks;
}

// How many cells of the rectangle show a pixel of the block's colours: the
// curves it would hide.
int CoveredCells(const IndexedImage& image, const std::vector<bool>& hidden, const DotBounds& b,
                 DotsPerCell dots, std::uint16_t colours, int row, int column, int rows, int columns) {
  int covered = 0;
  for (int r = row; r < row + rows; ++r)
    for (int c = column; c < column + columns; ++c) {
      bool any = false;
      for (int y = b.Ys[r * dots.Y]; y < std::max(b.Ys[(r + 1) * dots.Y], b.Ys[r * dots.Y] + 1) && !any; ++y)
        for (int x = b.Xs[c * dots.X]; x < std::max(b.Xs[(c + 1) * dots.X], b.Xs[c * dots.X] + 1) && !any; ++x) {
          std::size_t p = static_cast<std::size_t>(y) * image.Width + x;
          any = !hidden[p] && (colours & (1u << (image.Pixels[p] & 15)));
        }
      covered += any;
    }
  return covered;
}

// A block at the picture's right (the legend): beside the picture, one line
// a row from the first line's row, when the window has room there; otherwise
// packed in a few rows of entries at the picture's right edge, in the rows
// where it hides the fewest points of its curves (the topmost among equals).
void PlaceBlock(const std::vector<TextLine>& block, TextCells& cells, Geometry g, const IndexedImage& image,
                const std::vector<bool>& hidden, const DotBounds& bounds, DotsPerCell dots) {
  const int count = static_cast<int>(block.size());
  int width = 0;
  std::uint16_t colours = 0;
  for (const TextLine& line : block) {
    width = std::max(width, static_cast<int>(line.Text.size()));
    colours |= static_cast<std::uint16_t>(1u << (line.Colour & 15));
  }
  if (cells.Columns - g.Columns - 1 >= width && count <= g.Rows) {
    const int top = std::min(block.front().HomeRow, g.Rows - count);
    for (int i = 0; i < count; ++i) cells.Put(top + i, g.Columns + 1, block[i].Colour, block[i].Text);
    return;
  }
  const int perRow = std::clamp((g.Columns / 2 + 1) / (width + 1), 1, count);
  const int rows = (count + perRow - 1) / perRow;
  const int blockWidth = std::min(g.Columns, perRow * (width + 1) - 1);
  const int left = g.Columns - blockWidth;
  int best = -1;
  int bestCovered = 0;
  for (int top = 0; top + rows <= g.Rows; ++top) {
    bool free = true;
    for (int r = top; r < top + rows && free; ++r) free = cells.Free(r, left, blockWidth);
    if (!free) continue;
    int covered = CoveredCells(image, hidden, bounds, dots, colours, top, left, rows, blockWidth);
    if (best < 0 || covered < bestCovered) best = top, bestCovered = covered;
  }
  if (best < 0) {
    for (const TextLine& line : block) PlaceLine(line, cells, g);
    return;
  }
  for (int i = 0; i < count; ++i)
    cells.Put(best + i / perRow, left + (i % perRow) * (width + 1), block[i].Colour, block[i].Text);
}

// Places the texts in cells and marks their glyph pixels in `hidden`: the
// characters stand for them.
TextCells PlaceTexts(const IndexedImage& image, const std::vector<TextItem>& texts, Geometry g, int windowColumns,
                     DotsPerCell dots, std::vector<bool>& hidden) {
  TextCells cells(std::max(g.Columns, windowColumns), g.Rows);
  std::vector<TextLine> lines;
  for (const TextItem& t : texts) {
    TextLine line;
    if (!VisibleLine(image, t, g, line)) continue;
    for (std::size_t p : line.GlyphPixels) hidden[p] = true;
    lines.push_back(std::move(line));
  }
  const DotBounds bounds = BoundsOf(image.Width, image.Height, g, dots);
  for (const auto& block : Blocks(std::move(lines))) {
    if (block.front().X * 2 >= image.Width)
      PlaceBlock(block, cells, g, image, hidden, bounds, dots);
    else
      for (const TextLine& line : block) PlaceLine(line, cells, g);
  }
  return cells;
}

// The xterm 256-colour index (16..255: the 6x6x6 cube and the grey ramp,
// the same in every terminal that has them) nearest to a palette colour.
int Nearest256(const std::uint8_t rgb6[3]) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  auto distance = [&](int r, int g, int b) {
    int dr = r - rgb6[0] * 4, dg = g - rgb6[1] * 4, db = b - rgb6[2] * 4;
    return dr * dr + dg * dg + db * db;
  };
  int best = 16;
  int bestDistance = distance(0, 0, 0);
  for (int i = 16; i < 256; ++i) {
    int r, g, b;
    if (i < 232) {
      r = kLevels[(i - 16) / 36];
      g = kLevels[(i - 16) / 6 % 6];
      b = kLevels[(i - 16) % 6];
    } else {
      r = g = b = 8 + 10 * (i - 232);
    }
    int d = distance(r, g, b);
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// Foreground SGRs of the 16 colour numbers: the terminal's text colours in
// ANSI order, or with a palette the 256-colour shades nearest to it, which
// tell every colour number from every other (the text colours need not:
// brown and yellow are often alike).
struct ForegroundSgrs {
  std::string Sgr[16];
};

ForegroundSgrs ForegroundsOf(const std::uint8_t (*palette)[3]) {
  ForegroundSgrs f;
  for (int pc = 0; pc < 16; ++pc) {
    if (palette) {
      f.Sgr[pc] = "\x1b[38;5;" + std::to_string(Nearest256(palette[pc])) + "m";
    } else {
      int ansi = AnsiColourOf(pc);
      f.Sgr[pc] = "\x1b[" + std::to_string(ansi < 8 ? 30 + ansi : 90 + ansi - 8) + "m";
    }
  }
  return f;
}

// The grid drawn with half blocks is bars as thick as the curves: its cells
// take thin line characters where the character set has them. 2x2 dots: bits
// 0 and 1 the top row, 2 and 3 the bottom.
unsigned char ThinLine(unsigned mask) {
  const bool top = mask & 3u, bottom = mask & 12u, left = mask & 5u, right = mask & 10u;
  if ((top && !bottom) || (bottom && !top)) return left && right ? 0xC4 : 0xFA;  // ─ or ·
  if ((left && !right) || (right && !left)) return 0xB3;                         // │
  return 0xC5;                                                                   // ┼
}

// The colour a cell shows (0: none) and the dots it has in that colour.
struct CellMark {
  int Colour = 0;
  unsigned Mask = 0;
};

CellMark MarkOf(const IndexedImage& image, const std::vector<bool>& hidden, const DotBounds& b, DotsPerCell dots,
                int row, int column, const long long count[16]) {
  std::uint16_t present[8];  // colours in each dot of the cell
  std::uint16_t all = 0;
  for (int dy = 0; dy < dots.Y; ++dy)
    for (int dx = 0; dx < dots.X; ++dx) {
      int gx = column * dots.X + dx;
      int gy = row * dots.Y + dy;
      std::uint16_t colours = 0;
      for (int y = b.Ys[gy]; y < std::max(b.Ys[gy + 1], b.Ys[gy] + 1); ++y)
        for (int x = b.Xs[gx]; x < std::max(b.Xs[gx + 1], b.Xs[gx] + 1); ++x) {
          std::size_t p = static_cast<std::size_t>(y) * image.Width + x;
          if (!hidden[p]) colours |= static_cast<std::uint16_t>(1u << (image.Pixels[p] & 15));
        }
      colours &= static_cast<std::uint16_t>(~1u);  // black is the background
      present[dy * dots.X + dx] = colours;
      all |= colours;
    }
  CellMark mark;
  if (all == 0) return mark;
  // The rarer colour first, then the higher number.
  int best = -1;
  for (int c = 1; c < 16; ++c)
    if ((all & (1u << c)) && (best < 0 || count[c] < count[best] || (count[c] == count[best] && c > best))) best = c;
  mark.Colour = best;
  for (int d = 0; d < dots.X * dots.Y; ++d)
    if (present[d] & (1u << best)) mark.Mask |= 1u << d;
  return mark;
}

// The symbol of a mark in the character set; `thin` for the grid's colour.
void AppendSymbol(std::string& out, const BlockCharset& charset, unsigned mask, bool thin) {
  switch (charset.Symbols) {
    case CellSymbols::Braille: {
      unsigned bits = 0;
      for (int d = 0; d < 8; ++d)
        if (mask & (1u << d)) bits |= BrailleBit(d % 2, d / 2);
      cp866::PutUtf8(out, 0x2800 + bits);
      break;
    }
    case CellSymbols::HalfBlocks:
      if (thin && !charset.Text[ThinLine(mask)].empty())
        out.append(charset.Text[ThinLine(mask)]);
      else
        out.append(charset.Text[kHalfBlock[mask]]);
      break;
    case CellSymbols::Ascii:
      out.push_back(AsciiSymbol(mask));
      break;
  }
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
  // The locale's character set, as the console reads it.
  static const BlockCharset cs = BlockCharsetFor(LocaleCharacterSet(), std::getenv("TERM"));
  return cs;
}

const BlockCharset& Utf8BlockCharset() {
  static const BlockCharset cs = BlockCharsetFor("UTF-8");
  return cs;
}

std::string EncodeBlocks(const IndexedImage& image, const TerminalWindow& w, const std::vector<TextItem>& texts,
                         const BlockCharset& charset, const std::uint8_t (*palette)[3]) {
  std::string out;
  const int W = image.Width;
  const int H = image.Height;
  if (W <= 0 || H <= 0 || image.Pixels.size() != static_cast<std::size_t>(W) * static_cast<std::size_t>(H))
    return out;
  const DotsPerCell dots = DotsOf(charset.Symbols);
  const Geometry g = CellGeometry(W, H, w, dots);
  std::vector<bool> hidden(image.Pixels.size(), false);
  const TextCells text = PlaceTexts(image, texts, g, w.Columns > 0 ? w.Columns : 80, dots, hidden);
  const DotBounds bounds = BoundsOf(W, H, g, dots);

  long long count[16] = {};
  for (std::size_t i = 0; i < image.Pixels.size(); ++i)
    if (!hidden[i]) ++count[image.Pixels[i] & 15];
  int commonest = 1;
  for (int c = 2; c < 16; ++c)
    if (count[c] > count[commonest]) commonest = c;
  const ForegroundSgrs sgr = ForegroundsOf(palette);

  out.reserve(static_cast<std::size_t>(g.Columns) * g.Rows * 4);
  out.append("\x1b[40m");  // black, as the graphics screen is, on any terminal
  int foreground = -1;
  auto setForeground = [&](int pc) {
    if (pc != foreground) out.append(sgr.Sgr[pc & 15]);
    foreground = pc;
  };
  for (int row = 0; row < g.Rows; ++row) {
    if (row > 0) out.append("\r\n");
    const int end = std::max(g.Columns, text.End(row));
    for (int column = 0; column < end; ++column) {
      std::size_t at = text.At(row, column);
      if (text.Colour[at] >= 0) {
        setForeground(text.Colour[at]);
        const std::string& bytes = charset.Text[text.Code[at]];
        if (bytes.empty()) out.push_back(AsciiLookAlike(text.Code[at]));
        else out.append(bytes);
        continue;
      }
      CellMark mark = column < g.Columns ? MarkOf(image, hidden, bounds, dots, row, column, count) : CellMark{};
      if (mark.Colour == 0) {
        out.push_back(' ');
        continue;
      }
      setForeground(mark.Colour);
      AppendSymbol(out, charset, mark.Mask, mark.Colour == commonest);
    }
  }
  out.append("\x1b[39;49m");
  return out;
}
