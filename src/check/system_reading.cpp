/*
 * Turns the compiler's output into two views of one line. SystemTree replays the compiled steps on
 * a stack of node indices and gives the tree as evaluated; SystemTokens gives the scanned tokens
 * as a flat list, with no precedence applied. Both take a number's text from OperandShown, so an
 * operand that is no plain number appears as its value in either.
 */
#include "check/system_reading.h"

#include <cstdio>

#include "formula/operand_text.h"

namespace {

std::string ValueText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

}  // namespace

bool IsPlainNumber(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  int points = 0, digits = 0;
  for (char c : text) {
    if (c == '.') ++points;
    else if (c >= '0' && c <= '9') ++digits;
    else return false;
  }
  // So "5." and ".5" pass, while "-", "." and "1e5" do not.
  return points <= 1 && digits >= 1;
}

std::string OperandShown(std::string_view text) {
  if (IsPlainNumber(text)) return std::string(text);
  return ValueText(ParseOperandText(text));
}

Expression SystemTree(const CompiledEquation& eq, const CompileTrace& trace) {
  Expression e;
  std::vector<int> stack;
  for (int i = 1; i <= eq.TokenCount; ++i) {
    const EvalStep& s = eq.Steps[i];
    // A position outside 1..MaxTokens gives column 0 instead of an index past the table.
    const int column = s.Position >= 1 && s.Position <= MaxTokens ? trace.Columns[s.Position] : 0;
    Node n;
    n.Column = column;
    switch (s.Kind) {
      case StepKind::Number:
        n.Kind = NodeKind::Number;
        n.Value = s.Number;
        n.Text = OperandShown(std::string_view(eq.Tokens[i].Text, eq.Tokens[i].Length));
        stack.push_back(e.Add(n));
        break;
      case StepKind::X:
      case StepKind::Y: {
        n.Kind = s.Kind == StepKind::X ? NodeKind::X : NodeKind::Y;
        n.Index = s.Index;
        stack.push_back(e.Add(n));
        break;
      }
      case StepKind::NegX:
      case StepKind::NegY: {
        // One step makes two nodes: the operand is added first because the negation needs its
        // index, and only the negation goes on the stack.
        Node operand;
        operand.Kind = s.Kind == StepKind::NegX ? NodeKind::X : NodeKind::Y;
        operand.Index = s.Index;
        operand.Column = column;
        n.Kind = NodeKind::Negate;
        n.Left = e.Add(operand);
        stack.push_back(e.Add(n));
        break;
      }
      case StepKind::Function:
        n.Kind = NodeKind::Function;
        n.Index = s.Index;
        n.Left = stack.back();
        stack.back() = e.Add(n);
        break;
      default: {
        n.Kind = NodeKind::Binary;
        // This needs the five operator kinds to be consecutive from Subtract, in the order of this
        // string; the kind after Subtract gives '+'.
        n.Op = "-+*/^"[static_cast<int>(s.Kind) - static_cast<int>(StepKind::Subtract)];
        const int top = stack.back();
        stack.pop_back();
        const int below = stack.back();
        // With a pushed before b, `below` is a and `top` is b: a subtraction reads a - b, or b - a
        // when Swap is set.
        n.Left = s.Swap ? top : below;
        n.Right = s.Swap ? below : top;
        stack.back() = e.Add(n);
        break;
      }
    }
  }
  // With no tokens the stack is empty and the root is -1.
  e.Root = stack.empty() ? -1 : stack.back();
  return e;
}

std::vector<UsualToken> SystemTokens(const CompileTrace& trace) {
  std::vector<UsualToken> tokens;
  for (int i = 1; i <= trace.Count; ++i) {
    const TraceToken& t = trace.Tokens[i];
    const std::string_view text(t.Text.Text, t.Text.Length);
    UsualToken u;
    u.Column = t.Column;
    switch (t.Class) {
      case TokenClass::Open: u.Kind = UsualTokenKind::Open; break;
      case TokenClass::Close: u.Kind = UsualTokenKind::Close; break;
      case TokenClass::Operator:
        u.Kind = UsualTokenKind::Operator;
        u.Op = text[0];
        break;
      case TokenClass::Function:
        u.Kind = UsualTokenKind::Function;
        u.Index = t.Step.Index;
        break;
      case TokenClass::Operand: {
        // A scanned operand "-2" followed by ^ and 2 comes out as -, 2, ^, 2, so the minus no
        // longer binds to the first 2.
        const bool signed_ = text.starts_with('-');
        if (signed_) {
          UsualToken sign;
          sign.Kind = UsualTokenKind::Operator;
          sign.Op = '-';
          sign.Column = t.Column;
          tokens.push_back(sign);
        }
        switch (t.Step.Kind) {
          case StepKind::X:
          case StepKind::NegX: u.Kind = UsualTokenKind::X; break;
          case StepKind::Y:
          case StepKind::NegY:
            u.Kind = UsualTokenKind::Y;
            u.Index = t.Step.Index;
            break;
          default:
            u.Kind = UsualTokenKind::Number;
            // The step's number includes the sign already given as its own token: -2 is negated
            // back to 2.
            u.Value = signed_ ? -t.Step.Number : t.Step.Number;
            u.Text = OperandShown(signed_ ? text.substr(1) : text);
            break;
        }
        break;
      }
    }
    tokens.push_back(std::move(u));
  }
  return tokens;
}
