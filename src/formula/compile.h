// Compiling one right-hand-side line into its tokens in evaluation order.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int MaxTokens = 80;
inline constexpr int MaxOperandChars = 10;

struct CompiledToken {
  char Text[MaxOperandChars];
  std::uint8_t Length;
};

struct CompiledEquation {
  std::uint8_t TokenCount = 0;
  CompiledToken Tokens[MaxTokens + 1];   // 1..TokenCount, evaluation order
  std::uint8_t Positions[MaxTokens + 1];  // source position of each token
  // The largest y index any operand uses (0 for none); checked against the
  // number of equations once all lines are read.
  std::uint8_t MaxYIndex = 0;
};

// Compiles `line` (CP866, at most 80 characters). A syntax error reports
// "Синтаксическая ошибка в файле .RHS!" and stops with status 13 or 14.
void CompileEquation(std::string_view line, CompiledEquation& out);

// The syntax-error report with its key wait; stops with `status` (13 or 14).
[[noreturn]] void ReportSyntaxError(int status);
