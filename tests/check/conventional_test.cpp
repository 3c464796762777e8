// The usual reading on its own: precedence, associativity, signs, functions.
#include "check/conventional.h"

#include <gtest/gtest.h>

namespace {

std::string Usual(const char* line) {
  UsualReading r = ReadUsually(line);
  if (!r.Ok) return "error " + std::to_string(r.ErrorColumn) + ": " + r.Error;
  return Render(r.Tree);
}

TEST(UsualReading, PrecedenceAndAssociativity) {
  const std::pair<const char*, const char*> cases[] = {
      {"2*x-x^2*2", "(2*x)-((x^2)*2)"},
      {"x-y1-y2", "(x-y1)-y2"},          // "-" left to right
      {"x/y1/y2", "(x/y1)/y2"},          // "/" left to right
      {"x^2^3", "x^(2^3)"},              // "^" right to left
      {"x+y1*y2", "x+(y1*y2)"},
      {"x*y1+y2", "(x*y1)+y2"},
      {"x^2*y1-y2^2", "((x^2)*y1)-(y2^2)"},
      {"(x+y1)*(x-y1)", "(x+y1)*(x-y1)"},
      {"(x+1", "x+1"},                   // closed at the end
      // signs
      {"-x^2", "-(x^2)"},
      {"-y1*x", "(-y1)*x"},
      {"-2.5", "-2.5"},
      {"x*(-1)", "x*(-1)"},
      {"x*-1", "x*(-1)"},
      {"x^-2", "x^(-2)"},
      {"-(x+1)", "-(x+1)"},
      // functions with and without parentheses
      {"sin(x)^2", "sin(x)^2"},
      {"sinx^2", "sin(x^2)"},
      {"sinx*2", "sin(x)*2"},
      {"sin(cos(x))", "sin(cos(x))"},
      {"sinsinx", "sin(sin(x))"},
      {"exp(2-2/x)/exp(cos(x))", "exp(2-(2/x))/exp(cos(x))"},
      // implicit products
      {"2x", "2*x"},
      {"3y1+1", "(3*y1)+1"},
      {"2(x+1)", "2*(x+1)"},
      {"2sin(x)", "2*sin(x)"},
      {"x2", "x*2"},
      {"(x)(y1)", "x*y1"},
  };
  for (auto [line, reading] : cases) EXPECT_EQ(Usual(line), reading) << line;
}

TEST(UsualReading, WhatIsNoFormula) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "error 1: no formula"},
      {"x+", "error 3: an operand is missing at the end"},
      {"()", "error 1: empty parentheses"},
      {"x)", "error 2: \")\" closes no parenthesis"},
      {"1.2.3", "error 1: a number with two points"},
      {"nco(x)", "error 1: no function has this name"},
      {"y", "error 1: \"y\" without its number"},
      {"x*/2", "error 3: an operand is missing before \"/\""},
  };
  for (auto [line, reading] : cases) EXPECT_EQ(Usual(line), reading) << line;
}

// Readings that differ only in how a sum is grouped mean the same; those
// that differ in what is multiplied do not.
TEST(UsualReading, SameMeaning) {
  auto tree = [](const char* line) { return ReadUsually(line).Tree; };
  EXPECT_TRUE(SameMeaning(tree("(x+y1)-y2*2"), tree("x+(y1-y2*2)")));
  EXPECT_TRUE(SameMeaning(tree("x*y1*y2"), tree("x*(y1*y2)")));
  EXPECT_FALSE(SameMeaning(tree("(2*x*2)-x^2"), tree("2*x-x^2*2")));
  EXPECT_FALSE(SameMeaning(tree("(-x)^2"), tree("-x^2")));
  EXPECT_FALSE(SameMeaning(tree("3.14159265*x"), tree("3.14159265358979*x")));
  // Where neither is ever defined only the same tree counts.
  EXPECT_FALSE(SameMeaning(tree("lgn(0-sqr(x)-1)+1"), tree("1+lgn(0-sqr(x)-1)")));
}

}  // namespace
