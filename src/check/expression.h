// Expression trees of a formula line: the reading the evaluator runs and the
// usual reading of the same text, written out and compared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class NodeKind : unsigned char { Number, X, Y, Negate, Binary, Function };

struct Node {
  NodeKind Kind = NodeKind::Number;
  char Op = 0;          // Binary: one of - + * / ^
  int Index = 0;        // Y: the unknown's number; Function: its number (formula/functions.h)
  double Value = 0;     // Number
  std::string Text;     // Number: as shown
  int Left = -1;        // Binary: left operand; Negate, Function: the operand
  int Right = -1;       // Binary: right operand
  int Column = 0;       // the token's column in the line (0: none)
};

struct Expression {
  std::vector<Node> Nodes;
  int Root = -1;
  int Add(Node n) {
    Nodes.push_back(std::move(n));
    return static_cast<int>(Nodes.size()) - 1;
  }
};

// The name of the function with this number, "?" for a number that is none.
std::string_view FunctionNameOf(int number);

// A conventional, fully parenthesised text: every operation inside another
// one in parentheses, the outermost without ("((2*x)*2)-(x^2)"); a function's
// argument in its own parentheses ("sin(x+1)").
std::string Render(const Expression& e);

// Both trees have the same shape, operands and operations.
bool SameTree(const Expression& a, const Expression& b);

// The value in plain extended arithmetic (no operand rounding): x is
// values[0], y_m is values[m]. Not finite where the arithmetic is undefined.
long double EvaluatePlainly(const Expression& e, const long double* values);

// The two trees compute the same function: the same tree, or values that
// agree at every one of a fixed set of sample points where both are
// defined (different trees with no such point count as different).
bool SameMeaning(const Expression& a, const Expression& b);
