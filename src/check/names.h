// File names as MIVO and MIPA take them: each argument cut to 12
// characters, the extension read from the first point.
#pragma once

#include <string>
#include <string_view>

struct NameVerdict {
  bool Accepted = false;  // the programs open exactly this name
  bool Cut = false;       // longer than the 12 characters they keep
  std::string Kept;       // the name they go on with (the first 12 characters)
  std::string Message;    // why not, and what the programs do instead (UTF-8)
};

// `name` as given to the programs from its own folder (`folder`, empty or
// ending in "/"); `equations` picks the .RHS (status 10) or the .IVP
// (status 2) rule.
NameVerdict ProgramNameVerdict(std::string_view name, bool equations, std::string_view folder = {});

// The file-name part of a path.
std::string_view BaseName(std::string_view path);
