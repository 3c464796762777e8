/*
 * Reads an equations file the way the programs do and gathers what they would refuse, and what
 * they would accept but read in an unusual way. CheckEquationsFile first collects the lines, then
 * compiles each by itself; a refused line gets one explained error, an accepted one gets its
 * expression tree and is compared with the usual reading of arithmetic. Only then are the stop
 * line and status settled, and last the y indices, which need the number of lines. The steps share
 * the EquationsCheck and rely on this order.
 */
#include "check/line_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "check/point.h"
#include "check/stops.h"
#include "check/system_reading.h"
#include "check/text.h"
#include "formula/functions.h"
#include "problem/conditions_reader.h"
#include "problem/problem_files.h"

namespace {

// The function names for a message: "sin cos ... sqr".
std::string FunctionNameList() {
  std::string names;
  for (const FunctionEntry& e : FunctionTable) {
    if (!names.empty()) names += ' ';
    names += e.Name;
  }
  return names;
}

constexpr const char* kEmptyLastLine =
    "the file ends with an empty line: delete the extra line end after the last formula";

Diagnostic At(Severity level, int line, int column, std::string message) {
  Diagnostic d;
  d.Level = level;
  d.Line = line;
  d.Column = column;
  d.Message = std::move(message);
  return d;
}

// The text of the scanned token that starts at `column`, as the line holds
// it (a cut operand in full); one character where no token starts.
std::string_view SourceAt(const LineCheck& l, int column) {
  // Trace tokens are numbered from 1, as columns are. SourceLength covers the characters the
  // operand had in the line, which can be more than the token kept.
  const std::string_view text = l.Text;
  if (column < 1 || static_cast<std::size_t>(column) > text.size()) return {};
  for (int i = 1; i <= l.Trace.Count; ++i)
    if (l.Trace.Tokens[i].Column == column) return text.substr(column - 1, l.Trace.Tokens[i].SourceLength);
  return text.substr(column - 1, 1);
}

// The length of a well-formed UTF-8 sequence of two to four bytes at `at`,
// 0 for none.
int Utf8Length(std::string_view s, std::size_t at) {
  // The first byte decides the length: D1 85 gives 2, since D1 lies in C2..DF and 85 has the top
  // bits 10 of a continuation byte. C0 and C1 are left out, as they could only write characters
  // that fit in one byte. A sequence running past the end of the text gives 0.
  const auto b = static_cast<unsigned char>(s[at]);
  int n = b >= 0xC2 && b <= 0xDF ? 2 : (b & 0xF0) == 0xE0 ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0 || at + n > s.size()) return 0;
  for (int k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[at + k]) & 0xC0) != 0x80) return 0;
  return n;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char b[4];
  for (char c : bytes) {
    // Without the cast a byte above 7F could be a negative char and print as eight digits. The
    // buffer holds exactly a blank, two digits and the terminating zero.
    std::snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", static_cast<unsigned char>(c));
    out += b;
  }
  return out;
}

// The tests go from special to general, and the first match gives the message: the byte-order mark
// is itself a UTF-8 character, and `e` after a digit or the `t` of `sqrt` would otherwise be
// reported as plain lower-case letters. Error.Column must point into the text, because the
// character there is read without a check.
std::string DescribeUnknownCharacter(const LineCheck& l) {
  const std::string_view text = l.Text;
  const std::size_t at = l.Error.Column - 1;
  const auto c = static_cast<unsigned char>(text[at]);
  const bool trailing = text.find_first_not_of(" \t", at) == std::string_view::npos;
  if (l.Number == 1 && at == 0 && text.starts_with("\xEF\xBB\xBF"))
    return "a UTF-8 byte-order mark (bytes EF BB BF) starts the file; MIVO and MIPA read it as the characters " +
           Quoted(text.substr(0, 3)) + " and refuse them: save the file without a byte-order mark";
  if (c == ' ' || c == '\t') {
    const std::string name = c == ' ' ? "blank (code 32)" : "tab (code 9)";
    if (trailing) {
      // A trailing run holds blanks and tabs only, so at least one of the two is found.
      const bool blanks = text.find(' ', at) != std::string_view::npos;
      const bool tabs = text.find('\t', at) != std::string_view::npos;
      std::string what = blanks && tabs ? "blanks and tabs" : blanks ? "blanks" : "tabs";
      if (at == 0) return "a line of " + what + " only: the first " + name + " is refused; remove the line";
      return "a trailing " + name + " is refused: the " + what +
             " after the formula must go (editors add them unseen)";
    }
    return "a " + name + " is refused: a formula is written without blanks or tabs";
  }
  if (int n = Utf8Length(text, at)) {
    const std::string_view sequence = text.substr(at, n);
    return "the UTF-8 character `" + std::string(sequence) + "` (bytes " + Hex(sequence) +
           ") is refused; MIVO and MIPA read code page 866, where these bytes are " + Quoted(sequence);
  }
  if (c < 32 || c == 127) return "the control character with code " + std::to_string(c) + " is refused";
  if (c >= 'A' && c <= 'Z')
    return "upper-case " + Quoted(text.substr(at, 1)) + " is refused: the language is lower case (x, y1, sin ...)";
  if (c == 'e' && at > 0 && (std::isdigit(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '.'))
    return "`e` after a number is refused: there is no exponent notation; write the number out or use `^` (10^5)";
  const std::string square(FunctionName(Function::Sqr));
  // Testing for three characters first keeps at - 3 from wrapping around, as the index is
  // unsigned.
  if (c == 't' && at >= 3 && text.substr(at - 3, 3) == square)
    return "`t` after `" + square + "` is refused: `" + square +
           "` is the square and the `t` starts nothing; the square root is `" +
           std::string(FunctionName(Function::Sqt)) + "`";
  if (c >= 'a' && c <= 'z')
    return Quoted(text.substr(at, 1)) + " starts no function name (" + FunctionNameList() + ") and is no operand";
  return Quoted(text.substr(at, 1)) + " (code " + std::to_string(c) + ") is not part of the formula language";
}

// "2x" as a product: the runs of digits and of x joined by "*".
std::string AsProduct(std::string_view text) {
  // A `*` goes in wherever a letter touches anything else, except between `y` and its number.
  // "2.5x3" becomes "2.5*x*3" and "xy1" becomes "x*y1", while the digits and the point of a number
  // stay together.
  std::string out;
  char previous = 0;
  for (char c : text) {
    const bool letter = c == 'x' || c == 'y';
    const bool previousLetter = previous == 'x' || previous == 'y';
    if (previous != 0 && (letter || previousLetter) && !(previous == 'y' && !letter)) out += '*';
    out += c;
    previous = c;
  }
  return out;
}

// Warnings on the operands and functions as the scan took them.
void CheckTokens(LineCheck& l) {
  // Runs only on a line that compiled, so that the tokens carry the step they were turned into.
  // Its warnings must be in place before CheckOrder, which looks at whether there are any and may
  // add details to the last one.
  const std::string_view line = l.Text;
  const CompileTrace& trace = l.Trace;
  for (int i = 1; i <= trace.Count; ++i) {
    const TraceToken& t = trace.Tokens[i];
    const std::string_view kept(t.Text.Text, t.Text.Length);
    const std::string_view source = line.substr(t.Column - 1, t.SourceLength);
    if (t.Class == TokenClass::Operand) {
      // The token kept fewer characters than it had in the line. The warning points just past the
      // kept part: an operand at column 3 is marked at column 13.
      if (t.SourceLength > t.Text.Length) {
        Diagnostic d = At(Severity::Warning, l.Number, t.Column + MaxOperandChars,
                          Quoted(source) + " is cut to its first 10 characters: " + Quoted(kept) +
                              (IsPlainNumber(kept) ? " (cut, not rounded)" : ""));
        l.Diagnostics.push_back(std::move(d));
      }
      // The sign is taken off for the search and put back in the suggestion. "-2y1" has the body
      // "2y1" with `y` at position 1, so the prefix is "2" and the advice reads "-2*y1".
      const bool negative = kept.starts_with('-');
      const std::string_view body = negative ? kept.substr(1) : kept;
      const std::string sign = negative ? "-" : "";
      if (t.Step.Kind == StepKind::Y || t.Step.Kind == StepKind::NegY) {
        const std::size_t y = body.find('y');
        if (y > 0) {
          const std::string_view prefix = body.substr(0, y);
          const std::string unknown = UnknownName(t.Step.Index);
          l.Diagnostics.push_back(At(Severity::Warning, l.Number, t.Column,
                                     "implicit product: " + Quoted(kept) + " is one operand, read as " + sign + unknown +
                                         " (what stands before `y` is ignored); for the product write " +
                                         Quoted(sign + AsProduct(prefix) + "*" + unknown)));
        }
      } else if (t.Step.Kind == StepKind::Number && !IsPlainNumber(kept)) {
        // An `x` inside a number token means a product was probably intended; without one there is
        // nothing to multiply, and only the value taken is shown.
        const bool withX = body.find('x') != std::string_view::npos;
        std::string message;
        if (withX)
          message = "implicit product: " + Quoted(kept) + " is one operand and no number, read as " +
                    OperandShown(kept) + "; for the product write " + Quoted(sign + AsProduct(body));
        else
          message = "malformed number: " + Quoted(kept) + " is read as " + OperandShown(kept);
        l.Diagnostics.push_back(At(Severity::Warning, l.Number, t.Column, message));
      }
    } else if (t.Class == TokenClass::Function) {
      if (!IsFunctionName(kept)) {
        l.Diagnostics.push_back(At(Severity::Warning, l.Number, t.Column,
                                   Quoted(kept) + " is no function name, but its letters stand in the name table `" +
                                       std::string(FunctionNameTable) + "` across two names: it is read as " +
                                       std::string(FunctionNameOf(t.Step.Index))));
      }
    } else if (t.Class == TokenClass::Open && i < trace.Count && trace.Tokens[i + 1].Class == TokenClass::Close) {
      l.Diagnostics.push_back(At(Severity::Warning, l.Number, t.Column, "empty parentheses `()` are ignored"));
    }
  }
  // A "(" never closed is taken as closed at the end of the line.
  int open[MaxTokens + 1];
  int depth = 0;
  // The columns of open parentheses form a stack, and a `)` frees the top entry. What is left at
  // the end was never closed, and open[0] is the outermost: for "(x)+(y1" the first entry is
  // overwritten with column 5. The depth cannot fall below zero, as a `)` without its `(` is
  // refused before this runs.
  for (int i = 1; i <= trace.Count; ++i) {
    if (trace.Tokens[i].Class == TokenClass::Open) open[depth++] = trace.Tokens[i].Column;
    if (trace.Tokens[i].Class == TokenClass::Close) --depth;
  }
  if (depth > 0)
    l.Diagnostics.push_back(At(Severity::Warning, l.Number, open[0],
                               depth == 1 ? "this `(` is never closed: it is read as closed at the end of the line"
                                          : "this `(` and " + std::to_string(depth - 1) +
                                                " more are never closed: they are read as closed at the end of the line"));
}

using ColumnSet = std::bitset<MaxTokens + 2>;

// For every node, keyed by its column and kind, the columns of its subtree.
ColumnSet Spans(const Expression& e, int i, std::map<int, ColumnSet>& out) {
  // Token columns identify the operands here because the two trees may number their nodes
  // differently, while both keep the columns of the same line. Column 0 stands for no token and is
  // left out of the set.
  const Node& n = e.Nodes[i];
  ColumnSet s;
  if (n.Column > 0 && n.Column <= MaxTokens) s.set(n.Column);
  if (n.Left >= 0) s |= Spans(e, n.Left, out);
  if (n.Right >= 0) s |= Spans(e, n.Right, out);
  // There are six node kinds, so a factor of 8 keeps column and kind apart: a Binary node, kind 4,
  // at column 3 has the key 28. Keys therefore sort by column first, which gives FirstDifference
  // its line order.
  out[n.Column * 8 + static_cast<int>(n.Kind)] = s;
  return s;
}

// The first node, in line order, whose operands differ between the two
// readings; its index in `a` (or -1).
int FirstDifference(const Expression& a, const Expression& b) {
  // Suppose "2+3*x" is grouped as (2+3)*x in one tree and as 2+(3*x) in the other. The `+` at
  // column 2 then covers columns 1 to 3 in the first and 1 to 5 in the second, so it is found
  // before the `*`. A node missing from `b` counts as a difference too.
  std::map<int, ColumnSet> sa, sb;
  Spans(a, a.Root, sa);
  Spans(b, b.Root, sb);
  int key = -1;
  for (const auto& [k, span] : sa) {
    auto other = sb.find(k);
    if (other == sb.end() || other->second != span) {
      key = k;
      break;
    }
  }
  // Equal column sets throughout leave no node to point at; CheckOrder then puts its warning at
  // column 1.
  if (key < 0) return -1;
  for (int i = 0; i < static_cast<int>(a.Nodes.size()); ++i)
    if (a.Nodes[i].Column * 8 + static_cast<int>(a.Nodes[i].Kind) == key) return i;
  return -1;
}

// The subtree of node i alone, for showing what one operator computes.
std::string RenderFrom(const Expression& e, int i) {
  // Moving the root of a copy is enough, as child indices stay valid and Render walks only what
  // the root reaches.
  Expression part = e;
  part.Root = i;
  return Render(part);
}

// Finds the counterpart of a node from the other tree, whose index would mean nothing here.
int NodeAt(const Expression& e, int column, NodeKind kind) {
  for (int i = 0; i < static_cast<int>(e.Nodes.size()); ++i)
    if (e.Nodes[i].Column == column && e.Nodes[i].Kind == kind) return i;
  return -1;
}

void CheckOrder(LineCheck& l) {
  // Two comparisons are made with what the evaluator runs. The first parses the same tokens with
  // the usual precedence and so isolates a different order of evaluation; the second, further
  // down, starts from the characters and also catches operands that were cut or joined.
  const UsualReading sameTokens = ParseUsually(SystemTokens(l.Trace));
  // Remembered so that the second comparison can tell whether the first one added a warning.
  const std::size_t before = l.Diagnostics.size();
  // Trees are compared by meaning, so a mere regrouping such as (x+1)+2 against x+(1+2) gives no
  // warning.
  if (sameTokens.Ok && !SameMeaning(l.System, sameTokens.Tree)) {
    const int i = FirstDifference(l.System, sameTokens.Tree);
    const Node* n = i >= 0 ? &l.System.Nodes[i] : nullptr;
    Diagnostic d = At(Severity::Warning, l.Number, n ? n->Column : 1,
                      "evaluated in an order other than the usual precedence of arithmetic");
    if (n && (n->Kind == NodeKind::Binary || n->Kind == NodeKind::Negate || n->Kind == NodeKind::Function)) {
      const int j = NodeAt(sameTokens.Tree, n->Column, n->Kind);
      const std::string what = n->Kind == NodeKind::Binary ? std::string(1, n->Op)
                               : n->Kind == NodeKind::Negate ? "-"
                                                             : std::string(FunctionNameOf(n->Index));
      std::string detail = "this `" + what + "` computes " + RenderFrom(l.System, i);
      if (j >= 0) detail += ", usually " + RenderFrom(sameTokens.Tree, j);
      d.Details.push_back(detail);
    }
    d.Details.push_back("read as:  " + Render(l.System));
    d.Details.push_back("usually:  " + Render(sameTokens.Tree));
    // A line that cannot be parsed in the usual way is reported here only if no token warning has
    // already pointed at something odd in it.
    l.Diagnostics.push_back(std::move(d));
  } else if (!sameTokens.Ok && l.Diagnostics.empty()) {
    l.Diagnostics.push_back(At(Severity::Warning, l.Number, sameTokens.ErrorColumn,
                               "not a formula in the usual sense (" + sameTokens.Error + "); it is read as " +
                                   Render(l.System)));
  }
  // The characters as usually meant: implicit products, whole numbers.
  l.Usual = ReadUsually(l.Text);
  l.UsualDiffers = l.Usual.Ok && !SameMeaning(l.System, l.Usual.Tree);
  // UsualDiffers is set in either case, but the two readings are attached only if the first
  // comparison was silent; otherwise its warning already shows such a pair.
  if (l.UsualDiffers && l.Diagnostics.size() == before) {
    // The operand warnings explain the difference; the last of them shows it.
    if (l.Diagnostics.empty())
      l.Diagnostics.push_back(At(Severity::Warning, l.Number, 1, "the line means something else than it usually would"));
    Diagnostic& d = l.Diagnostics.back();
    d.Details.push_back("read as:  " + Render(l.System));
    d.Details.push_back("usually:  " + Render(l.Usual.Tree));
  }
}

}  // namespace

std::string DescribeRefusal(const LineCheck& l) {
  const CompileError& e = l.Error;
  const std::string token = Quoted(SourceAt(l, e.Column));
  switch (e.Fault) {
    case CompileFault::UnknownCharacter: return DescribeUnknownCharacter(l);
    case CompileFault::CutFunctionName:
      return "the line ends inside a function name: " + Quoted(std::string_view(l.Text).substr(e.Column - 1)) +
             " (" + FunctionNameList() + ")";
    case CompileFault::UnopenedParenthesis: return "this `)` closes a parenthesis that was never opened";
    case CompileFault::NestingTooDeep: return "this `(` opens a 43rd level: at most 42 parentheses may be nested";
    case CompileFault::EmptyLine: return "an empty line: every line of the equations file is an equation";
    case CompileFault::OnlyParentheses: return "nothing but parentheses: the line holds no formula";
    case CompileFault::OnlyOperator:
      return "the line is only " + token + ": an operator or a function needs something to work on";
    case CompileFault::LoneSign:
      return "a `-` at the start or after `(` is the sign of the number or variable after it, and none follows: "
             "write `0-` instead, e.g. `0-sin(x)`";
    case CompileFault::BadYIndex:
      return token + " names no unknown: they are y1 ... y11, a `y` followed by its number and nothing else";
    case CompileFault::PowerBeforeFunction:
      return "`^` right before a function at the same depth would go out with one operand: put the exponent in "
             "parentheses, e.g. `x^(sin(x))`";
    // The column is that of the second operator, and the quote starts one character earlier to
    // show both. "x*-1" faults at column 3: the quote is "*-", and as the character there is `-`,
    // the hint about signs is added.
    case CompileFault::TwoOperators: {
      std::string message = "two operators in a row: " + Quoted(std::string_view(l.Text).substr(e.Column - 2, 2));
      if (l.Text[e.Column - 1] == '-') message += "; a sign is taken only at the start or after `(`, e.g. `x*(-1)`";
      return message;
    }
    case CompileFault::NoLeftOperand: return token + " has no left operand";
    case CompileFault::NoRightOperand: return token + " has no right operand";
    case CompileFault::OperandBeforeParenthesis:
      return "an operand right before `(`: there is no implicit multiplication, write `*` between them";
    case CompileFault::OperandBeforeFunction:
      return "an operand right before the function " + token +
             ": there is no implicit multiplication, write `*` between them";
    case CompileFault::TwoOperands: return "two operands with no operator between them";
    case CompileFault::NoArgument: return token + " has no argument";
    case CompileFault::FunctionAfterFunction:
      return "a function right after a function: the first would go out with no argument; put the inner one in "
             "parentheses, e.g. `sin(cos(x))`";
    case CompileFault::NoEvaluationOrder: return "the tokens cannot be put in an order the evaluator runs soundly";
    case CompileFault::YIndexAboveCount: return token + " names an unknown the file has no equation for";
    case CompileFault::None: break;
  }
  // Reached only for a fault that has no sentence of its own, such as None.
  return "refused";
}

// Can be called again on the same line, since the old diagnostics are cleared and the compile
// results set anew. System is built only for an accepted line, so Error must be looked at before
// System is used.
void CheckEquationLine(LineCheck& l, bool lastLine) {
  l.Diagnostics.clear();
  l.Error = TryCompileEquation(l.Text, l.Equation, &l.Trace);
  // Length counts the whole line, Text holds what was kept. With 95 characters the warning stands
  // at column 81 and names 15 skipped ones. It comes before the error test, so a refused line gets
  // it as well.
  if (l.Length > l.Text.size()) {
    l.Diagnostics.push_back(At(Severity::Warning, l.Number, static_cast<int>(l.Text.size()) + 1,
                               "the line has " + std::to_string(l.Length) + " characters: only the first 80 are read, "
                               "the other " + std::to_string(l.Length - l.Text.size()) + " are skipped"));
  }
  if (l.Error) {
    Diagnostic d = At(Severity::Error, l.Number, l.Error.Column,
                      DescribeRefusal(l) + " [status " + std::to_string(l.Error.Status) + "]");
    if (l.Error.Fault == CompileFault::EmptyLine && lastLine)
      d.Details.push_back(kEmptyLastLine);
    // Both faults mean a missing `*`. If the usual reading can make sense of the line, it is shown
    // as a suggestion: for "2(x+1)" taken as a product that is "2*(x+1)".
    if (l.Error.Fault == CompileFault::OperandBeforeParenthesis || l.Error.Fault == CompileFault::OperandBeforeFunction) {
      const UsualReading usual = ReadUsually(l.Text);
      if (usual.Ok) d.Details.push_back("perhaps:  " + Render(usual.Tree));
    }
    l.Diagnostics.push_back(std::move(d));
    return;
  }
  l.System = SystemTree(l.Equation, l.Trace);
  CheckTokens(l);
  CheckOrder(l);
}

namespace {

// The lines as the programs read them, up to a twelfth (status 12). A read
// failure is a fatal fault in the programs; here it ends the reading with
// what was read.
void ReadLines(TextReader& reader, EquationsCheck& check) {
  // The reading runs inside WithFaultsCaught, so a fault comes back as a number instead of ending
  // the checker, and lines stored before it stay in `check`. The return for a twelfth line leaves
  // only the lambda, with no fault to report.
  EquationLine line;
  const int fault = WithFaultsCaught([&] {
    while (HasEquationLine(reader)) {
      // The twelfth line is read for its text but not added to Lines, which therefore holds at
      // most eleven. Its diagnostic carries its own source text for that reason.
      if (check.Lines.size() == MaxEquations) {
        ReadEquationLine(reader, line);
        Diagnostic d = At(Severity::Error, MaxEquations + 1, 1,
                          "a twelfth line: at most 11 equations " + StatusTag(Exit::TooManyEquations));
        d.Source = line.Text;
        d.HasSource = true;
        if (line.Text.empty() && !HasEquationLine(reader))
          d.Details.push_back(kEmptyLastLine);
        check.FileDiagnostics.push_back(std::move(d));
        check.StopLine = MaxEquations + 1;
        check.StopStatus = StatusOf(Exit::TooManyEquations);
        return;
      }
      ReadEquationLine(reader, line);
      LineCheck l;
      // Lines are numbered without gaps, so line N is always at Lines[N - 1]; other code indexes
      // by that.
      l.Number = static_cast<int>(check.Lines.size()) + 1;
      l.Text = line.Text;
      l.Length = line.Length;
      l.End = line.End;
      check.Lines.push_back(std::move(l));
    }
  });
  if (fault != 0) {
    Diagnostic d = At(Severity::Error, 0, 0, std::string("the file cannot be read: ") + std::strerror(fault));
    check.FileDiagnostics.push_back(std::move(d));
    if (check.StopStatus == 0) check.StopStatus = fault;
  }
}

// Character 26 ends the file; what follows it is never read.
void WarnAfterFileEnd(TextReader& reader, EquationsCheck& check) {
  // Only a reading that stopped at character 26 goes further: at the physical end nothing follows,
  // and after an error or a twelfth line the reader does not stand at that character.
  if (reader.PhysicalEnd || reader.Error != 0 || check.StopStatus == StatusOf(Exit::TooManyEquations)) return;
  // Taken before the byte is skipped, so that the message names the place of the Ctrl-Z itself.
  const std::uint64_t at = ReaderOffset(reader);
  std::uint64_t after = 0;
  SkipByte(reader);
  // Looks at no more than 1048576 bytes, so that a huge tail cannot hold up the check. A negative
  // byte alone does not end the loop, only one that comes with the physical end or an error.
  for (int guard = 0; guard < (1 << 20); ++guard) {
    int c = PeekByte(reader);
    if (c < 0 && (reader.PhysicalEnd || reader.Error != 0)) break;
    // Blanks, line ends and other codes up to 32 count as padding, and a tail of nothing else
    // gives no warning.
    if (c > ' ') ++after;
    SkipByte(reader);
  }
  if (after == 0) return;
  int lineNumber = static_cast<int>(check.Lines.size());
  int column = 1;
  // A Ctrl-Z right behind text belongs to that line: after five characters it is at column 6.
  // Otherwise it starts a line of its own, one past the last. Length is used, not the size of
  // Text, because a long line keeps only part of its characters.
  if (!check.Lines.empty() && check.Lines.back().End == LineEnd::FileEnd)
    column = static_cast<int>(check.Lines.back().Length) + 1;
  else
    ++lineNumber;
  check.FileDiagnostics.push_back(At(Severity::Warning, lineNumber, column,
                                     "a Ctrl-Z (code 26, at byte " + std::to_string(at) +
                                         ") ends the file here: the rest of it is not read"));
}

// Each line on its own; a line followed only by empty ones may be the
// editor's extra line end.
void CheckLines(EquationsCheck& check) {
  // With the lines "x", "" and "" the flag is true for all three. It matters only for an empty
  // line, which then gets the hint about the extra line end.
  const int count = static_cast<int>(check.Lines.size());
  for (int k = 0; k < count; ++k) {
    bool onlyEmptyAfter = true;
    for (int j = k + 1; j < count; ++j) onlyEmptyAfter = onlyEmptyAfter && check.Lines[j].Text.empty();
    CheckEquationLine(check.Lines[k], onlyEmptyAfter);
  }
}

// The stop of the programs: the first refused line, as they read in order.
void FindStop(EquationsCheck& check) {
  // A refused line replaces a stop that ReadLines may have set for a twelfth line or a read
  // failure, because the programs meet the refused line first.
  for (LineCheck& l : check.Lines) {
    if (l.Error) {
      check.StopLine = l.Number;
      check.StopStatus = l.Error.Status;
      return;
    }
  }
}

// A y index above the number of equations, found once all lines are read
// (a twelfth line only once all eleven compiled).
void CheckYIndices(EquationsCheck& check) {
  // Goes on only if no line was refused and no read failed, since the programs would have stopped
  // before comparing indices. In a file of two lines, each line that names y3 gets an error, but
  // the stop is the first of them.
  if (check.StopStatus != 0 && check.StopStatus != StatusOf(Exit::TooManyEquations)) return;
  const int equations = std::min(static_cast<int>(check.Lines.size()), static_cast<int>(MaxEquations));
  for (LineCheck& l : check.Lines) {
    if (l.Error) continue;
    if (CompileError e = CheckYIndexCount(l.Equation, equations)) {
      l.Error = e;
      Diagnostic d = At(Severity::Error, l.Number, e.Column,
                        DescribeRefusal(l) + ": the file has " + std::to_string(equations) +
                            (equations == 1 ? " equation " : " equations ") + StatusTag(Exit::SyntaxError));
      // Put in front, so that the reason for the refusal comes before the warnings the line
      // already has.
      l.Diagnostics.insert(l.Diagnostics.begin(), std::move(d));
      // With a twelfth line the stop stays there, though the index errors are still listed.
      if (check.StopStatus == 0) {
        check.StopLine = l.Number;
        check.StopStatus = StatusOf(Exit::SyntaxError);
      }
    }
  }
}

}  // namespace

void CheckEquationsFile(const std::string& path, EquationsCheck& check) {
  // Clears whatever an earlier check left, so the same object can be used again.
  check = EquationsCheck{};
  // Opened as the programs open it: what they refuse, the checker refuses.
  const int fd = OpenProblemFile(path);
  if (fd < 0) {
    // EINVAL is taken to mean that the path is no regular file, which tells the user more than the
    // system's text.
    check.OpenError = errno == EINVAL ? "not a regular file" : std::strerror(errno);
    check.StopStatus = StatusOf(Exit::EquationsUnopenable);
    return;
  }
  check.Opened = true;
  TextReader reader;
  reader.Fd = fd;
  ReadLines(reader, check);
  WarnAfterFileEnd(reader, check);
  ::close(fd);
  // FindStop needs the errors that CheckLines records, and CheckYIndices needs the status that
  // FindStop leaves, so these three cannot change places. The file itself is no longer used.
  CheckLines(check);
  FindStop(check);
  CheckYIndices(check);
  if (check.Lines.empty() && check.StopStatus == 0)
    check.FileDiagnostics.push_back(
        At(Severity::Warning, 0, 0, "the file holds no equation: MIVO and MIPA run a system of none"));
}
