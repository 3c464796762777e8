// The usual reading of a formula: the precedence of school arithmetic over
// the tokens of the formula language.
//
//   expr    := term { ("+" | "-") term }           left to right
//   term    := signed { ("*" | "/") signed }       left to right; an implicit product is a "*"
//   signed  := "-" signed | power                  -x^2 is -(x^2)
//   power   := apply [ "^" signed ]                right to left: x^2^3 is x^(2^3)
//   apply   := FUNCTION "(" expr ")" | FUNCTION signed | primary
//                                                  sin(x)^2 is (sin x)^2, sinx^2 is sin(x^2)
//   primary := NUMBER | "x" | "y" DIGITS | "(" expr [")"]
//                                                  a "(" still open at the end is closed there
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/expression.h"

enum class UsualTokenKind : unsigned char { Number, X, Y, Operator, Open, Close, Function };

struct UsualToken {
  UsualTokenKind Kind = UsualTokenKind::Number;
  char Op = 0;         // Operator
  int Index = 0;       // Y: the unknown's number; Function: its number
  double Value = 0;    // Number
  std::string Text;    // Number: as shown
  int Column = 0;
  bool Implicit = false;  // a "*" the reader put between two juxtaposed operands
};

struct UsualReading {
  bool Ok = false;
  Expression Tree;
  int ErrorColumn = 0;     // when not Ok
  std::string Error;
  bool Unclosed = false;   // a "(" was closed by the end of the line
};

// The characters of a line as usually meant: numbers of digits with one
// point, x, y followed by its number, the ten function names, the operators
// and parentheses; two operands side by side ("2x", "3y1", "2(x+1)", "x2")
// are a product. False, with the column and the reason, for anything else.
bool LexUsually(std::string_view line, std::vector<UsualToken>& tokens, int& errorColumn, std::string& error);

UsualReading ParseUsually(const std::vector<UsualToken>& tokens);

// LexUsually, then ParseUsually.
UsualReading ReadUsually(std::string_view line);
