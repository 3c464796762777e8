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
