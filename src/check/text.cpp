#include "check/text.h"

#include "platform/cp866.h"

std::string Shown(std::string_view cp866) {
  std::string out;
  for (char ch : cp866) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < 32 || code == 127) {
      // The control pictures (U+2400..U+2421) keep the caret aligned.
      cp866::PutUtf8(out, code == 127 ? 0x2421 : 0x2400 + code);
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

std::string UnknownName(int number) {
  std::string name(1, 'y');
  name += std::to_string(number);
  return name;
}
