// fontgen: turns a Linux console font (PSF1 or PSF2, gzip-compressed, with a
// Unicode table) into the 8x8 glyph table of all 256 CP866 codes.
//
//   fontgen FONT.psf.gz OUT.cpp
//
// Every code takes the glyph of its Unicode character (cp866::kGlyphs). Codes
// 0 and 32 are blank; U+25BA and U+25C4 fall back to U+25B6 and U+25C0, which
// is how the Debian VGA fonts spell the two pointers; U+00A0 is blank when the
// font lacks it. Any other missing glyph is an error: a silently blank letter
// would go unnoticed on the plot.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../src/platform/cp866.h"

namespace {

struct Font {
  int Width = 0;
  int Height = 0;
  int BytesPerRow = 0;
  int BytesPerGlyph = 0;
  std::vector<unsigned char> Glyphs;       // all glyph bitmaps
  std::map<char32_t, int> GlyphOfUnicode;  // single characters only
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "fontgen: %s\n", message.c_str());
  std::exit(1);
}

std::vector<unsigned char> ReadGzip(const char* path) {
  gzFile f = gzopen(path, "rb");
  if (!f) Fail(std::string("cannot open the font file ") + path);
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  for (;;) {
    int n = gzread(f, buf, sizeof buf);
    if (n < 0) {
      int err = 0;
      std::string what = gzerror(f, &err);
      gzclose(f);
      Fail(std::string("cannot read ") + path + ": " + what);
    }
    if (n == 0) break;
    data.insert(data.end(), buf, buf + n);
  }
  gzclose(f);
  return data;
}

std::uint32_t Le32(const std::vector<unsigned char>& d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

// PSF1: 4-byte header; mode bit 0 = 512 glyphs, bits 1/2 = Unicode table of
// 16-bit entries, 0xFFFE starts a sequence, 0xFFFF ends a glyph's list.
void ParsePsf1(const std::vector<unsigned char>& d, Font& font) {
  int mode = d[2];
  int height = d[3];
  int count = (mode & 1) ? 512 : 256;
  font.Width = 8;
  font.Height = height;
  font.BytesPerRow = 1;
  font.BytesPerGlyph = height;
  std::size_t glyphEnd = 4 + static_cast<std::size_t>(count) * height;
  if (d.size() < glyphEnd) Fail("the PSF1 font is truncated");
  font.Glyphs.assign(d.begin() + 4, d.begin() + static_cast<long>(glyphEnd));
  if (!(mode & 6)) Fail("the PSF1 font has no Unicode table");
  std::size_t at = glyphEnd;
  for (int glyph = 0; glyph < count; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at + 2 > d.size()) Fail("the PSF1 Unicode table is truncated");
      unsigned u = d[at] | (d[at + 1] << 8);
      at += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) {
        inSequence = true;
        continue;
      }
      if (!inSequence) font.GlyphOfUnicode.emplace(static_cast<char32_t>(u), glyph);
    }
  }
}

// One UTF-8 character at d[at]; advances `at`.
char32_t NextUtf8(const std::vector<unsigned char>& d, std::size_t& at, std::size_t end) {
  unsigned char b = d[at++];
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t c = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : extra == 1 ? (b & 0x1F) : b;
  for (int k = 0; k < extra; ++k) {
    if (at >= end) Fail("the PSF2 Unicode table is truncated");
    c = (c << 6) | (d[at++] & 0x3F);
  }
  return c;
}

// PSF2: 32-byte header; Unicode table in UTF-8, 0xFE starts a sequence,
// 0xFF ends a glyph's list.
void ParsePsf2(const std::vector<unsigned char>& d, Font& font) {
  if (d.size() < 32) Fail("the PSF2 header is truncated");
  std::uint32_t headerSize = Le32(d, 8);
  std::uint32_t flags = Le32(d, 12);
  std::uint32_t count = Le32(d, 16);
  std::uint32_t bytesPerGlyph = Le32(d, 20);
  std::uint32_t height = Le32(d, 24);
  std::uint32_t width = Le32(d, 28);
  if (count > 65536 || bytesPerGlyph > 4096) Fail("the PSF2 header is implausible");
  font.Width = static_cast<int>(width);
  font.Height = static_cast<int>(height);
  font.BytesPerRow = static_cast<int>((width + 7) / 8);
  font.BytesPerGlyph = static_cast<int>(bytesPerGlyph);
  std::size_t glyphEnd = headerSize + static_cast<std::size_t>(count) * bytesPerGlyph;
  if (d.size() < glyphEnd) Fail("the PSF2 font is truncated");
  font.Glyphs.assign(d.begin() + headerSize, d.begin() + static_cast<long>(glyphEnd));
  if (!(flags & 1)) Fail("the PSF2 font has no Unicode table");
  std::size_t at = glyphEnd;
  for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
    bool inSequence = false;
    for (;;) {
      if (at >= d.size()) Fail("the PSF2 Unicode table is truncated");
      unsigned char b = d[at];
      if (b == 0xFF) {
        ++at;
        break;
      }
      if (b == 0xFE) {
        ++at;
        inSequence = true;
        continue;
      }
      char32_t c = NextUtf8(d, at, d.size());
      if (!inSequence) font.GlyphOfUnicode.emplace(c, static_cast<int>(glyph));
    }
  }
}

Font LoadFont(const char* path) {
  std::vector<unsigned char> d = ReadGzip(path);
  Font font;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    ParsePsf1(d, font);
  } else if (d.size() >= 4 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) {
    ParsePsf2(d, font);
  } else {
    Fail(std::string(path) + " is not a PSF font");
  }
  if (font.Width != 8 || font.Height != 8)
    Fail("the font is " + std::to_string(font.Width) + "x" + std::to_string(font.Height) +
         ", an 8x8 font is needed");
  return font;
}

int FindGlyph(const Font& font, char32_t c) {
  auto it = font.GlyphOfUnicode.find(c);
  return it == font.GlyphOfUnicode.end() ? -1 : it->second;
}

std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen FONT.psf.gz OUT.cpp\n");
    return 2;
  }
  Font font = LoadFont(argv[1]);

  unsigned char table[256][8] = {};
  for (int code = 0; code < 256; ++code) {
    char32_t u = cp866::kGlyphs[code];
    if (code == 0 || code == 32) continue;  // blank cells
    int glyph = FindGlyph(font, u);
    if (glyph < 0 && u == 0x25BA) glyph = FindGlyph(font, 0x25B6);
    if (glyph < 0 && u == 0x25C4) glyph = FindGlyph(font, 0x25C0);
    if (glyph < 0 && u == 0x00A0) continue;
    if (glyph < 0)
      Fail("the font has no glyph for " + Hex(static_cast<unsigned>(u)) + " (CP866 code " +
           std::to_string(code) + ")");
    const unsigned char* bits = &font.Glyphs[static_cast<std::size_t>(glyph) * font.BytesPerGlyph];
    for (int row = 0; row < 8; ++row) table[code][row] = bits[row * font.BytesPerRow];
  }

  std::string out;
  out += "// Generated by fontgen from ";
  out += argv[1];
  out += "; do not edit.\n#include \"display/font.h\"\n\n";
  out += "const unsigned char Font8x8[256][8] = {\n";
  for (int code = 0; code < 256; ++code) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "    {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X},  // %d\n",
                  table[code][0], table[code][1], table[code][2], table[code][3], table[code][4],
                  table[code][5], table[code][6], table[code][7], code);
    out += line;
  }
  out += "};\n";

  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) Fail(std::string("cannot create ") + argv[2]);
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(argv[2]);
    Fail(std::string("cannot write ") + argv[2]);
  }
  return 0;
}
