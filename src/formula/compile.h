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
  Function,  // the function numbered Index (formula/functions.h)
};

struct EvalStep {
  double Number;         // Number: ParseOperandText of the token text
  StepKind Kind;
  std::uint8_t Index;    // Y, NegY: the y index 1..11; Function: its number
  std::uint8_t Position; // the token's source position
  // Operators: the slot on top holds the operand written first in the line,
  // so the two come off the stack the other way round.
  bool Swap;
};

struct CompiledEquation {
  std::uint8_t TokenCount = 0;
  CompiledToken Tokens[MaxTokens + 1];   // 1..TokenCount, evaluation order
  std::uint8_t Positions[MaxTokens + 1];  // source position of each token
  // The largest y index any operand uses (0 for none) and the column of the
  // first operand that uses it; checked against the number of equations once
  // all lines are read.
  std::uint8_t LargestYUsed = 0;
  std::uint8_t MaxYColumn = 0;
  // Steps[i] is Tokens[i] classified and resolved as far as the text allows.
  EvalStep Steps[MaxTokens + 1];
  // The operands the steps read: bit m set when some step pushes y[m] or
  // -y[m]; UsesX when one pushes x or -x.
  std::uint16_t YMask = 0;
  bool UsesX = false;
};

// Why a line is refused. The column of a CompileError points at the
// character or token named here.
enum class CompileFault : std::uint8_t {
  None,
  UnknownCharacter,          // a character that starts no token
  CutFunctionName,           // the line ends inside a function name
  UnopenedParenthesis,       // a ")" that was never opened (status 14)
  NestingTooDeep,            // the "(" that opens a 43rd level
  EmptyLine,
  OnlyParentheses,           // "()", "(())": no token left
  OnlyOperator,              // the line is one operator or one function
  LoneSign,                  // a "-" operand with no number or variable
  BadYIndex,                 // "y", "y0", "y12", "y1.5": index not 1..11
  PowerBeforeFunction,       // "^" right before a function at its depth
  TwoOperators,              // the second of two operators in a row
  NoLeftOperand,             // an operator at the start
  NoRightOperand,            // an operator at the end
  OperandBeforeParenthesis,  // the "(" right after an operand
  OperandBeforeFunction,     // the function right after an operand
  TwoOperands,               // the second of two operands in a row
  NoArgument,                // a function with nothing after it
  FunctionAfterFunction,     // a function right after one at its depth ("sinsinx")
  NoEvaluationOrder,         // none of these, yet the tokens cannot be ordered
  YIndexAboveCount,          // a y index above the number of equations
};

// The compiler's verdict on a line: Status 0 when it compiled, otherwise the
// status the programs stop with (13 or 14).
struct CompileError {
  std::uint8_t Status = 0;
  std::uint8_t Column = 0;  // 1-based column in the line
  CompileFault Fault = CompileFault::None;
  explicit operator bool() const { return Status != 0; }
};

// The tokens of a line as the scan found them, parentheses included, for
// tools that explain a line. Written by TryCompileEquation when asked.
enum class TokenClass : std::uint8_t { Operand, Operator, Function, Open, Close };

struct TraceToken {
  CompiledToken Text;          // as kept: an operand is cut to 10 characters
  std::uint8_t Column;         // of its first character
  std::uint8_t SourceLength;   // characters it takes in the line
  TokenClass Class;
  EvalStep Step;               // operands and functions: what they stand for
};

struct CompileTrace {
  int Count = 0;
  TraceToken Tokens[MaxTokens + 1];  // 1..Count, in line order
  // Column of the token at each source position (the place in the list
  // without parentheses, as EvalStep::Position counts).
  std::uint8_t Columns[MaxTokens + 1];
};

// Compiles `line` (CP866; only its first 80 characters count) into `out`, or
// returns why the line is refused. `trace`, when given, receives the scanned
// tokens, also of a refused line as far as the scan got.
CompileError TryCompileEquation(std::string_view line, CompiledEquation& out,
                                CompileTrace* trace = nullptr);

// A y index above the number of equations names a value that never exists.
CompileError CheckYIndexCount(const CompiledEquation& eq, int EquationCount);

// TryCompileEquation for the programs: a refused line reports
// "Синтаксическая ошибка в файле .RHS!" and stops with status 13 or 14.
void CompileEquation(std::string_view line, CompiledEquation& out);

// The syntax-error report with its key wait; stops with `status` (13 or 14).
[[noreturn]] void ReportSyntaxError(int status);
