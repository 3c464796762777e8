/*
 * Converts between CP866 and UTF-8 one character at a time: outward through the kGlyphs table and
 * PutUtf8, back by decoding each sequence and asking FromUnicode for its byte.
 */
#include "platform/cp866.h"

namespace cp866 {

void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+0416 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf8(std::string& out, unsigned char code) {
  // Control codes and DEL stay single bytes, so line breaks survive instead of being looked up as
  // glyphs.
  if (code < 32 || code == 127) {
    out.push_back(static_cast<char>(code));
    return;
  }
  PutUtf8(out, kGlyphs[code]);
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) AppendUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

std::string FromUtf8(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = b;
    int extra = 0;
    if (b >= 0xF0) {
      c = b & 0x07; extra = 3;
    } else if (b >= 0xE0) {
      c = b & 0x0F; extra = 2;
    } else if (b >= 0xC0) {
      c = b & 0x1F; extra = 1;
    }
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    int code = FromUnicode(c);
    // A negative code means no CP866 byte, so each decoded sequence still yields one character.
    out.push_back(code < 0 ? '?' : static_cast<char>(code));
  }
  return out;
}

}  // namespace cp866
