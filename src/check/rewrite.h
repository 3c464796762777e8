// Rewrites that read as meant: for a line whose reading is not the usual
// one, or that the programs refuse though its intent is plain, a formula the
// programs' own compiler reads as the usual reading (the same tree up to the
// order of the operands of + and *), that draws no finding itself and fits
// the 80 characters. Found by a search over equivalent forms, each one
// compiled and checked.
#pragma once

#include <string>
#include <string_view>

#include "check/expression.h"
#include "check/line_check.h"

struct Rewrite {
  bool Wanted = false;  // the line has a finding a rewrite would cure
  bool Found = false;
  std::string Text;     // the rewrite (ASCII)
  std::string Why;      // no rewrite: why (UTF-8)
};

Rewrite FindRewrite(const LineCheck& line, int equationCount);

// The obvious repairs of what the programs refuse: blanks and tabs dropped,
// "**" as "^", "sqrt" as "sqt", a number with an exponent written out.
std::string RepairedText(std::string_view line);

// Both trees compute the same operations on the same operands, up to the
// order of the operands of + and *; a sign is a subtraction from 0.
bool SameUpToOrder(const Expression& a, const Expression& b);

// `text` compiles, reads as `intended` (SameUpToOrder) and draws no finding
// of the checker, with `equationCount` equations in the file.
bool ReadsAsMeant(std::string_view text, const Expression& intended, int equationCount);
