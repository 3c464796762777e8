// Writing diagnostics the way compilers do: place, severity, message, the
// line with a caret under the column.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "check/diagnostic.h"

struct Style {
  bool Colour = false;
};

// Colour only on a terminal, and not when NO_COLOR is set (to anything but
// the empty string) or TERM is "dumb".
Style StyleFor(FILE* out);

std::string Bold(const Style& style, std::string_view text);

// "eq.rhs:3:5: error: MESSAGE", the quoted line (CP866) with the caret when
// there is one, then the details.
void PrintDiagnostic(FILE* out, const Style& style, const std::string& path, const Diagnostic& d,
                     std::string_view quotedLine, bool hasLine);
