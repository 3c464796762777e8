/*
 * Turns a diagnostic into terminal text. StyleFor decides once per stream whether escape sequences
 * are used, and the printing functions follow that Style, so plain output carries none of their
 * colour codes. The message is assembled in one string and written with a single call.
 */
#include "check/report.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "check/text.h"

namespace {

constexpr const char* kReset = "\x1b[0m";

const char* SeverityColour(Severity s) {
  switch (s) {
    case Severity::Error: return "\x1b[1;31m";
    case Severity::Warning: return "\x1b[1;35m";
    default: return "\x1b[1;36m";
  }
}

const char* SeverityName(Severity s) {
  switch (s) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    default: return "note";
  }
}

}  // namespace

Style StyleFor(FILE* out) {
  Style style;
  const char* noColour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // Either variable may be unset, hence the null tests; a missing TERM does not switch colour off.
  style.Colour = ::isatty(::fileno(out)) && !(noColour && *noColour) && !(term && std::strcmp(term, "dumb") == 0);
  return style;
}

std::string Bold(const Style& style, std::string_view text) {
  if (!style.Colour) return std::string(text);
  return "\x1b[1m" + std::string(text) + kReset;
}

void PrintDiagnostic(FILE* out, const Style& style, const std::string& path, const Diagnostic& d,
                     std::string_view quotedLine, bool hasLine) {
  std::string place = path + ":";
  if (d.Line > 0) place += std::to_string(d.Line) + ":";
  if (d.Line > 0 && d.Column > 0) place += std::to_string(d.Column) + ":";
  std::string text = Bold(style, place) + " ";
  if (style.Colour) text += SeverityColour(d.Level);
  text += SeverityName(d.Level);
  text += ":";
  if (style.Colour) text += kReset;
  text += " " + d.Message + "\n";
  // A diagnostic that brings its own source text overrides the caller's line, even when the caller
  // had none.
  if (d.HasSource) {
    quotedLine = d.Source;
    hasLine = true;
  }
  if (hasLine && d.Line > 0) {
    text += "    " + Shown(quotedLine) + "\n";
    if (d.Column > 0) {
      // Columns count from 1: column 5 puts four spaces after the indent shared with the quoted
      // line.
      text += "    " + std::string(d.Column - 1, ' ');
      text += style.Colour ? std::string("\x1b[1;32m^") + kReset : std::string("^");
      text += "\n";
    }
  }
  for (const std::string& detail : d.Details) text += "    " + detail + "\n";
  std::fputs(text.c_str(), out);
}
