/*
 * Cuts file names and paths to fixed lengths for output names and file arguments. Every cut goes
 * through FirstCharacters, which keeps UTF-8 sequences whole.
 */
#include "platform/file_names.h"

namespace {

constexpr std::size_t kStemHalf = 4;
constexpr std::size_t kStemChars = 8;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string FirstCharacters(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size(); ++i) {
    // Stops at the lead byte of character n + 1, so trailing bytes stay with their character: "éa"
    // with n = 1 gives both bytes of "é".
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

PathParts SplitPath(std::string_view path) {
  // The directory ends at the last separator: "\" and ":" as on the PC, and
  // "/" as on Linux, so no directory text can reach the name part.
  std::size_t cut = path.find_last_of("\\:/");
  std::size_t rest = cut == std::string_view::npos ? 0 : cut + 1;
  PathParts parts;
  parts.Directory = FirstCharacters(path.substr(0, rest), 67);
  std::string_view tail = path.substr(rest);
  std::size_t point = tail.find('.');
  parts.Name = FirstCharacters(tail.substr(0, point), 8);
  // The first point decides: "a.tar.gz" gives "a" and ".tar". Without a point the whole tail is
  // the name and the extension stays empty.
  if (point != std::string_view::npos) parts.Extension = FirstCharacters(tail.substr(point), 4);
  return parts;
}
