// Showing CP866 text of the problem files in the checker's UTF-8 messages.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Each byte as the programs' terminal shows it; control codes, which would
// move the caret under a line, as their visible pictures (tab as U+2409).
std::string Shown(std::string_view cp866);

// Shown in backquotes: `2x`.
std::string Quoted(std::string_view cp866);

// "y3": the unknown with this number.
std::string UnknownName(int number);

// Text from the command line or the file system (a file name, an argument),
// in the locale's character set, as the report shows it: in UTF-8, with
// every control character as its control picture and a C1 control or a
// byte that is no character as \xNN, so that no name can reach the terminal
// as an escape sequence.
std::string Argument(std::string_view text);

// Where the locale's character set is one the programs write in (KOI8-R,
// CP1251, ...), a stream that takes the report's UTF-8 and writes it to
// `to` in that set ('?' for what it cannot show); otherwise `to` itself.
// Close what it returns with EndLocaleStream.
FILE* LocaleStream(FILE* to);
// Flushes and, if it is a converting stream, closes it; false when a write
// failed.
bool EndLocaleStream(FILE* stream, FILE* to);
