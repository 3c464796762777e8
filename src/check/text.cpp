#include "check/text.h"

#include "platform/cp866.h"

std::string Shown(std::string_view cp866) {
  std::string out;
  for (char ch : cp866) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < 32 || code == 127) {
      const char32_t picture = code == 127 ? 0x2421 : 0x2400 + code;
      out.push_back(static_cast<char>(0xE0 | (picture >> 12)));
      out.push_back(static_cast<char>(0x80 | ((picture >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (picture & 0x3F)));
    } else {
      cp866::AppendUtf8(out, code);
    }
  }
  return out;
}

std::string Quoted(std::string_view cp866) {
  std::string quoted(1, '`');
  quoted += Shown(cp866);
  quoted += '`';
  return quoted;
}
