// Names of the output files. Names from the shell are UTF-8, so every cut
// counts characters (code points), never bytes: a cut never splits one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The first n characters of s.
std::string FirstCharacters(std::string_view s, std::size_t n);

// The name stem of a run: up to 4 characters of the equations file's name,
// then up to 4 of the conditions file's name.
std::string NameStemOf(std::string_view equationsName, std::string_view conditionsName);

// An output file's name: the stem cut to 8 characters, then the extension
// (".txt", ".pcx").
std::string OutputFileName(std::string_view NameStem, std::string_view extension);

// The programs keep this many characters of each file argument.
inline constexpr std::size_t kPathCharacters = 12;

struct PathParts {
  std::string Directory;  // at most 67 characters
  std::string Name;       // at most 8
  std::string Extension;  // at most 4, the point included
};

// The parts of a file argument: the directory up to the last separator, the
// name up to the first point after it, the extension from that point.
PathParts SplitPath(std::string_view path);
