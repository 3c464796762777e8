#include "platform/file_names.h"

namespace {

constexpr std::size_t kStemHalf = 4;
constexpr std::size_t kStemChars = 8;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string FirstCharacters(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size(); ++i) {
    if (!IsContinuationByte(s[i]) && count++ == n) break;
  }
  return std::string(s.substr(0, i));
}

std::string NameStemOf(std::string_view equationsName, std::string_view conditionsName) {
  return FirstCharacters(equationsName, kStemHalf) + FirstCharacters(conditionsName, kStemHalf);
}

std::string OutputFileName(std::string_view NameStem, std::string_view extension) {
  std::string name = FirstCharacters(NameStem, kStemChars);
  name.append(extension);
  return name;
}
