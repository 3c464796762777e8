/*
 * Reads a formula line by the usual rules of precedence and builds its node tree, or gives the
 * first error with its column. LexUsually cuts the line into tokens and puts a product sign
 * between operands that touch. ParseUsually runs a recursive descent over them, from Expr through
 * Term, Signed, Power and Apply to Primary, with Parenthesised starting over at Expr. The methods
 * pass on node indexes into one shared tree, or -1 after a failure.
 */
#include "check/conventional.h"

#include <cstring>

#include "formula/functions.h"
#include "formula/operand_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A product is implied between a token that passes this test and a next one that passes
// StartsOperand. A function name starts an operand but does not end one, so none is implied before
// its argument.
bool EndsOperand(const UsualToken& t) {
  return t.Kind == UsualTokenKind::Number || t.Kind == UsualTokenKind::X || t.Kind == UsualTokenKind::Y ||
         t.Kind == UsualTokenKind::Close;
}
bool StartsOperand(const UsualToken& t) {
  return t.Kind == UsualTokenKind::Number || t.Kind == UsualTokenKind::X || t.Kind == UsualTokenKind::Y ||
         t.Kind == UsualTokenKind::Open || t.Kind == UsualTokenKind::Function;
}

struct Parser {
  const std::vector<UsualToken>& tokens;
  std::size_t at = 0;
  UsualReading result;
  bool failed = false;

  const UsualToken* Peek() const { return at < tokens.size() ? &tokens[at] : nullptr; }
  bool PeekOp(char op) const {
    const UsualToken* t = Peek();
    return t && t->Kind == UsualTokenKind::Operator && t->Op == op;
  }
  // The first error stands; later calls while the recursion unwinds change nothing.
  int Fail(int column, std::string reason) {
    if (!failed) {
      failed = true;
      result.ErrorColumn = column;
      result.Error = std::move(reason);
    }
    return -1;
  }
  int EndColumn() const { return tokens.empty() ? 1 : tokens.back().Column + 1; }

  int Binary(char op, int left, int right, int column) {
    Node n;
    n.Kind = NodeKind::Binary;
    n.Op = op;
    n.Left = left;
    n.Right = right;
    n.Column = column;
    return result.Tree.Add(n);
  }

  // The loop folds to the left, so 8-3-2 is (8-3)-2 = 3.
  int Expr() {
    int left = Term();
    while (!failed && (PeekOp('+') || PeekOp('-'))) {
      const UsualToken& op = tokens[at++];
      int right = Term();
      if (failed) return -1;
      left = Binary(op.Op, left, right, op.Column);
    }
    return left;
  }

  // An implied product ranks with the written signs: 1/2x is (1/2)*x.
  int Term() {
    int left = Signed();
    while (!failed && (PeekOp('*') || PeekOp('/'))) {
      const UsualToken& op = tokens[at++];
      int right = Signed();
      if (failed) return -1;
      left = Binary(op.Op, left, right, op.Column);
    }
    return left;
  }

  // A minus takes in the whole power behind it, so -x^2 is -(x^2). There is no unary plus.
  int Signed() {
    if (failed) return -1;
    if (PeekOp('-')) {
      const std::size_t signAt = at++;
      const int column = tokens[signAt].Column;
      int operand = Signed();
      if (failed) return -1;
      // A sign written right before a number is part of it.
      Node& inner = result.Tree.Nodes[operand];
      // Exactly one token after the sign was used and it is a number: -2 becomes the number -2,
      // whereas -2^2 stays the negation of 2^2.
      if (at == signAt + 2 && tokens[signAt + 1].Kind == UsualTokenKind::Number && !inner.Text.starts_with('-')) {
        inner.Value = -inner.Value;
        inner.Text = "-" + inner.Text;
        inner.Column = column;
        return operand;
      }
      Node n;
      n.Kind = NodeKind::Negate;
      n.Left = operand;
      n.Column = column;
      return result.Tree.Add(n);
    }
    return Power();
  }

  // The exponent goes back through Signed, which makes powers group to the right, 2^3^2 = 2^9 =
  // 512, and allows 2^-1.
  int Power() {
    int base = Apply();
    if (!failed && PeekOp('^')) {
      const int column = tokens[at++].Column;
      int exponent = Signed();
      if (failed) return -1;
      return Binary('^', base, exponent, column);
    }
    return base;
  }

  int Apply() {
    const UsualToken* t = Peek();
    if (t && t->Kind == UsualTokenKind::Function) {
      ++at;
      const UsualToken* next = Peek();
      // An argument in parentheses ends with them, so for a function f, f(x)^2 squares the result.
      // A bare one takes a sign and powers but no product: fx^2 is f(x^2), and f2x is f(2)*x.
      int argument = next && next->Kind == UsualTokenKind::Open ? Parenthesised() : Signed();
      if (failed) return -1;
      Node n;
      n.Kind = NodeKind::Function;
      n.Index = t->Index;
      n.Left = argument;
      n.Column = t->Column;
      return result.Tree.Add(n);
    }
    return Primary();
  }

  int Primary() {
    const UsualToken* t = Peek();
    if (!t) return Fail(EndColumn(), "an operand is missing at the end");
    Node n;
    n.Column = t->Column;
    switch (t->Kind) {
      case UsualTokenKind::Number:
        n.Kind = NodeKind::Number;
        n.Value = t->Value;
        n.Text = t->Text;
        break;
      case UsualTokenKind::X: n.Kind = NodeKind::X; break;
      case UsualTokenKind::Y:
        n.Kind = NodeKind::Y;
        n.Index = t->Index;
        break;
      case UsualTokenKind::Open: return Parenthesised();
      case UsualTokenKind::Close: return Fail(t->Column, "an operand is missing before \")\"");
      // An operator is what gets here, as Apply has taken the function names, so Op is set.
      default: return Fail(t->Column, std::string("an operand is missing before \"") + t->Op + "\"");
    }
    ++at;
    return result.Tree.Add(n);
  }

  int Parenthesised() {
    const int column = tokens[at++].Column;  // the "("
    const UsualToken* t = Peek();
    if (t && t->Kind == UsualTokenKind::Close) return Fail(column, "empty parentheses");
    int inner = Expr();
    if (failed) return -1;
    t = Peek();
    if (!t) {
      // A parenthesis still open at the end is accepted and flagged: (x+1 reads as x+1.
      result.Unclosed = true;
    } else if (t->Kind == UsualTokenKind::Close) {
      ++at;
    } else {
      return Fail(t->Column, "\")\" expected");
    }
    return inner;
  }
};

}  // namespace

bool LexUsually(std::string_view line, std::vector<UsualToken>& tokens, int& errorColumn, std::string& error) {
  tokens.clear();
  std::size_t i = 0;
  auto fail = [&](std::size_t at, std::string reason) {
    errorColumn = static_cast<int>(at) + 1;
    error = std::move(reason);
    return false;
  };
  while (i < line.size()) {
    const char c = line[i];
    UsualToken t;
    t.Column = static_cast<int>(i) + 1;
    if (IsDigit(c) || c == '.') {
      std::size_t end = i, points = 0, digits = 0;
      while (end < line.size() && (IsDigit(line[end]) || line[end] == '.')) {
        if (line[end] == '.') ++points; else ++digits;
        ++end;
      }
      // The whole run of digits and points is taken first, so 1.2.3 is refused as one number; 5.
      // and .5 pass.
      if (points > 1) return fail(i, "a number with two points");
      if (digits == 0) return fail(i, "a point with no digits");
      t.Kind = UsualTokenKind::Number;
      t.Text = std::string(line.substr(i, end - i));
      t.Value = ParseOperandText(t.Text);
      i = end;
    } else if (c == 'x') {
      t.Kind = UsualTokenKind::X;
      ++i;
    } else if (c == 'y') {
      std::size_t end = i + 1;
      int m = 0;
      while (end < line.size() && IsDigit(line[end])) {
        // Stops growing once it reaches 1000, which prevents overflow while the remaining digits
        // are still consumed: y12345 gets 1234.
        if (m < 1000) m = m * 10 + (line[end] - '0');
        ++end;
      }
      if (end == i + 1) return fail(i, "\"y\" without its number");
      t.Kind = UsualTokenKind::Y;
      t.Index = m;
      i = end;
    } else if (std::strchr("-+*/^", c) && c != 0) {
      // strchr also finds the closing zero of its string, hence the test for c != 0.
      t.Kind = UsualTokenKind::Operator;
      t.Op = c;
      ++i;
    } else if (c == '(' || c == ')') {
      t.Kind = c == '(' ? UsualTokenKind::Open : UsualTokenKind::Close;
      ++i;
    } else {
      const std::string_view group = line.substr(i, 3);
      const int number = IsFunctionName(group) ? FunctionOfGroup(group) : 0;
      if (number == 0) return fail(i, "no function has this name");
      t.Kind = UsualTokenKind::Function;
      t.Index = number;
      i += 3;
    }
    // The implied sign has no character of its own and takes the column of the operand after it.
    if (!tokens.empty() && EndsOperand(tokens.back()) && StartsOperand(t)) {
      UsualToken product;
      product.Kind = UsualTokenKind::Operator;
      product.Op = '*';
      product.Column = t.Column;
      product.Implicit = true;
      tokens.push_back(product);
    }
    tokens.push_back(std::move(t));
  }
  return true;
}

UsualReading ParseUsually(const std::vector<UsualToken>& tokens) {
  Parser p{tokens, 0, {}, false};
  if (tokens.empty()) {
    p.Fail(1, "no formula");
    return p.result;
  }
  int root = p.Expr();
  if (!p.failed && p.at < tokens.size()) {
    const UsualToken& t = tokens[p.at];
    p.Fail(t.Column, t.Kind == UsualTokenKind::Close ? "\")\" closes no parenthesis" : "an operator is missing here");
  }
  // Ok and Root are set on success alone; after a failure the tree may hold nodes of the part
  // already read.
  if (!p.failed) {
    p.result.Ok = true;
    p.result.Tree.Root = root;
  }
  return p.result;
}

UsualReading ReadUsually(std::string_view line) {
  std::vector<UsualToken> tokens;
  UsualReading r;
  if (!LexUsually(line, tokens, r.ErrorColumn, r.Error)) return r;
  return ParseUsually(tokens);
}
