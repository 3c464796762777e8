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

// What the evaluator does with one token, decided once while compiling.
enum class StepKind : std::uint8_t {
  Number,    // push the token's parsed value
  X,         // push x
  NegX,      // push -x
  Y,         // push y[Index]
  NegY,      // push -y[Index]
  Subtract,  // the five binary operators, in operator-number order
  Add,
  Multiply,
  Divide,
  Raise,
  Function,  // function number Index (1 sin ... 10 sqr)
};

struct EvalStep {
  double Number;         // Number: ParseOperandText of the token text
  StepKind Kind;
  std::uint8_t Index;    // Y, NegY: the y index 1..11; Function: 1..10
  std::uint8_t Position; // the token's source position
  // Operators: the slot on top holds the operand written first in the line,
  // so the two come off the stack the other way round.
  bool Swap;
};

struct CompiledEquation {
  std::uint8_t TokenCount = 0;
  CompiledToken Tokens[MaxTokens + 1];   // 1..TokenCount, evaluation order
  std::uint8_t Positions[MaxTokens + 1];  // source position of each token
  // The largest y index any operand uses (0 for none); checked against the
  // number of equations once all lines are read.
  std::uint8_t MaxYIndex = 0;
  // Steps[i] is Tokens[i] classified and resolved as far as the text allows.
  EvalStep Steps[MaxTokens + 1];
  // The operands the steps read: bit m set when some step pushes y[m] or
  // -y[m]; UsesX when one pushes x or -x.
  std::uint16_t YMask = 0;
  bool UsesX = false;
};

// Compiles `line` (CP866, at most 80 characters). A syntax error reports
// "Синтаксическая ошибка в файле .RHS!" and stops with status 13 or 14.
void CompileEquation(std::string_view line, CompiledEquation& out);

// The syntax-error report with its key wait; stops with `status` (13 or 14).
[[noreturn]] void ReportSyntaxError(int status);
