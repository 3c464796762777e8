// The reading the evaluator runs, taken from the compiler's own output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/conventional.h"
#include "check/expression.h"
#include "formula/compile.h"

// An operand text as the reading shows it: a number as written when it is
// one ("0.5", "-2"), otherwise the value the evaluator gives it ("2x" is 0).
std::string OperandShown(std::string_view text);

// True for a text of digits with at most one point and at least one digit,
// with or without a leading "-".
bool IsPlainNumber(std::string_view text);

// The tree of the compiled steps: each operator takes the two topmost slots
// in the order the evaluator uses them, each function the top slot.
// `trace` (of the same line) gives the tokens their columns.
Expression SystemTree(const CompiledEquation& eq, const CompileTrace& trace);

// The scanned tokens with every operand and function as the evaluator reads
// it, for the usual precedence to be applied to the very same tokens. A sign
// the scan joined to an operand becomes a "-" of its own.
std::vector<UsualToken> SystemTokens(const CompileTrace& trace);
