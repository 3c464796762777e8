// What the checker has to say about a place in a file.
#pragma once

#include <string>
#include <vector>

enum class Severity : unsigned char { Note, Warning, Error };

struct Diagnostic {
  Severity Level = Severity::Note;
  int Line = 0;    // 1-based; 0 for the file as a whole
  int Column = 0;  // 1-based; 0 for the line as a whole
  std::string Message;               // UTF-8
  std::vector<std::string> Details;  // lines shown below the quoted line
  // The line to quote (CP866) when it is not one of the file's stored lines.
  std::string Source;
  bool HasSource = false;
};
