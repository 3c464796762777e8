// Showing CP866 text of the problem files in the checker's UTF-8 messages.
#pragma once

#include <string>
#include <string_view>

// Each byte as the programs' terminal shows it; control codes, which would
// move the caret under a line, as their visible pictures (tab as U+2409).
std::string Shown(std::string_view cp866);

// Shown in backquotes: `2x`.
std::string Quoted(std::string_view cp866);

// "y3": the unknown with this number.
std::string UnknownName(int number);
