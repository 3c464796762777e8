/*
 * Looks for a short way to write an equation line so that the programs read it as it is usually
 * meant. FindRewrite repairs the spelling, parses the result by the usual rules into a tree, and
 * numbers the free choices in writing that tree as flags. Renderer turns one setting of the flags
 * into text, and Search flips flags step by step, starting from two base forms. A text counts only
 * if ReadsAsMeant finds that it compiles to the same tree and draws no diagnostics.
 */
#include "check/rewrite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "check/conventional.h"
#include "check/system_reading.h"
#include "formula/compile.h"
#include "formula/functions.h"

namespace {

// Candidates compiled per line at most; a formula of 80 characters has a few
// dozen choices, and the search goes outward from the most likely forms.
constexpr int kBudget = 6000;

// ---- The tree's key: equal keys, same operations on the same operands. ----

std::string NumberKey(double v) {
  char text[40];
  // 17 significant digits tell any two doubles apart. The sign is dropped here because Key writes
  // it as a subtraction from zero.
  std::snprintf(text, sizeof text, "%.17g", std::fabs(v));
  return std::string("n") + text;
}

// A negative number, a sign and an explicit "0-" share one key: -2 and 0-2 both give "(-n0,n2)".
// This lets the renderer choose freely between these spellings.
std::string Key(const Expression& e, int i) {
  const Node& n = e.Nodes[i];
  switch (n.Kind) {
    case NodeKind::Number:
      if (std::signbit(n.Value) && n.Value != 0) return "(-" + NumberKey(0) + "," + NumberKey(n.Value) + ")";
      return NumberKey(n.Value);
    case NodeKind::X: return "x";
    case NodeKind::Y: return "y" + std::to_string(n.Index);
    case NodeKind::Negate: return "(-" + NumberKey(0) + "," + Key(e, n.Left) + ")";
    case NodeKind::Function: return std::string(FunctionNameOf(n.Index)) + "(" + Key(e, n.Left) + ")";
    case NodeKind::Binary: {
      std::string l = Key(e, n.Left), r = Key(e, n.Right);
      // Sorting the two operands makes x+2 and 2+x both "(+n2,x)". Grouping still counts: (a+b)+c
      // and a+(b+c) keep different keys.
      if ((n.Op == '+' || n.Op == '*') && r < l) std::swap(l, r);
      return std::string("(") + n.Op + l + "," + r + ")";
    }
  }
  return "?";
}

// ---- Rendering one form of a tree, chosen by flags. ----

// Where a node's text stands: at the start of the line or right after "(",
// where a "-" is the sign of the operand after it.
enum class At : unsigned char { SignAllowed, Inside };

struct Choices {
  // Per node: the flag that swaps the operands of + and *, the flags that
  // put the left and right operand (or a sign's operand) in parentheses,
  // -1 where there is no choice.
  std::vector<int> Swap, ParenLeft, ParenRight;
  // The next free flag number, and in the end the length a flags vector must have.
  int Count = 0;
};

bool IsLeaf(const Node& n) { return n.Kind == NodeKind::Number || n.Kind == NodeKind::X || n.Kind == NodeKind::Y; }

// Numbers the choices from the root down. For x+y1*2 the sum gets flag 0 for its swap and flag 1
// for parentheses round the product, and the product's swap gets flag 2; leaves need no
// parentheses.
void AssignFlags(const Expression& e, int i, Choices& c) {
  const Node& n = e.Nodes[i];
  if (n.Kind == NodeKind::Binary) {
    if (n.Op == '+' || n.Op == '*') c.Swap[i] = c.Count++;
    if (!IsLeaf(e.Nodes[n.Left])) c.ParenLeft[i] = c.Count++;
    if (!IsLeaf(e.Nodes[n.Right])) c.ParenRight[i] = c.Count++;
    AssignFlags(e, n.Left, c);
    AssignFlags(e, n.Right, c);
  } else if (n.Kind == NodeKind::Negate) {
    // A sign on a leaf is written "-x" where a sign is allowed, "(-x)"
    // elsewhere, or "0-x"; on anything else "0-" before its operand.
    c.ParenLeft[i] = c.Count++;
    AssignFlags(e, n.Left, c);
  } else if (n.Kind == NodeKind::Function) {
    AssignFlags(e, n.Left, c);
  } else if (n.Kind == NodeKind::Number && std::signbit(n.Value) && n.Value != 0) {
    c.ParenLeft[i] = c.Count++;  // "-2" or "0-2"
  }
}

struct Renderer {
  const Expression& E;
  const Choices& C;
  const std::vector<char>& Flags;
  bool On(int flag) const { return flag >= 0 && Flags[flag]; }

  std::string Leaf(const Node& n) const {
    switch (n.Kind) {
      case NodeKind::Number: return n.Text;
      case NodeKind::X: return "x";
      default: return "y" + std::to_string(n.Index);
    }
  }

  // A sign written on a leaf: "-x" where allowed, else in parentheses.
  static std::string Signed(const std::string& leaf, At at) { return at == At::SignAllowed ? "-" + leaf : "(-" + leaf + ")"; }

  // Inside new parentheses a sign may stand first again, whatever held outside.
  std::string Child(int i, bool paren, At at) const {
    if (paren) return "(" + Node(i, At::SignAllowed) + ")";
    return Node(i, at);
  }

  std::string Node(int i, At at) const {
    // The member function Node hides the struct of that name here, hence the "::".
    const ::Node& n = E.Nodes[i];
    switch (n.Kind) {
      case NodeKind::Number:
        if (std::signbit(n.Value) && n.Value != 0) {
          // The stored text may already carry its minus; it is taken off so that the sign is not
          // written twice.
          const std::string digits = n.Text.starts_with('-') ? n.Text.substr(1) : n.Text;
          return On(C.ParenLeft[i]) ? "0-" + digits : Signed(digits, at);
        }
        return n.Text;
      case NodeKind::X:
      case NodeKind::Y: return Leaf(n);
      case NodeKind::Function:
        return std::string(FunctionNameOf(n.Index)) + "(" + Node(n.Left, At::SignAllowed) + ")";
      case NodeKind::Negate: {
        const ::Node& operand = E.Nodes[n.Left];
        if (IsLeaf(operand) && !On(C.ParenLeft[i])) return Signed(Leaf(operand), at);
        if (IsLeaf(operand)) return "0-" + Leaf(operand);
        return "0-" + Child(n.Left, On(C.ParenLeft[i]), At::Inside);
      }
      case NodeKind::Binary: {
        int l = n.Left, r = n.Right;
        bool pl = On(C.ParenLeft[i]), pr = On(C.ParenRight[i]);
        // The parentheses flags travel with their operands. Whichever operand is written first
        // inherits `at`, so x plus -2 reads "x+(-2)" unswapped but "-2+x" swapped at the start of
        // a line.
        if (On(C.Swap[i])) {
          std::swap(l, r);
          std::swap(pl, pr);
        }
        return Child(l, pl, at) + n.Op + Child(r, pr, At::Inside);
      }
    }
    return {};
  }
};

// The usual precedence: where school arithmetic needs parentheses.
int Precedence(const Expression& e, int i) {
  const Node& n = e.Nodes[i];
  switch (n.Kind) {
    case NodeKind::Binary: return n.Op == '+' || n.Op == '-' ? 1 : n.Op == '^' ? 4 : 2;
    case NodeKind::Negate: return 1;  // written "0-..." unless on a leaf
    case NodeKind::Number: return std::signbit(n.Value) && n.Value != 0 ? 1 : 5;
    default: return 5;
  }
}

// Sets the parentheses that school arithmetic needs and leaves the swap flags alone, so the
// operands keep their order. Expects `flags` to be zeroed and sized to c.Count.
void MinimalFlags(const Expression& e, int i, const Choices& c, std::vector<char>& flags) {
  const Node& n = e.Nodes[i];
  if (n.Kind == NodeKind::Binary) {
    const int p = Precedence(e, i), pl = Precedence(e, n.Left), pr = Precedence(e, n.Right);
    const bool power = n.Op == '^';
    // Equal precedence needs parentheses on the left of "^" but on the right of the other
    // operators: x-(y1-2) compares 1 <= 1 and keeps them, x^(y1^2) compares 4 < 4 and goes
    // without.
    if (c.ParenLeft[i] >= 0) flags[c.ParenLeft[i]] = power ? pl <= p : pl < p;
    if (c.ParenRight[i] >= 0) flags[c.ParenRight[i]] = power ? pr < p : pr <= p;
    MinimalFlags(e, n.Left, c, flags);
    MinimalFlags(e, n.Right, c, flags);
  } else if (n.Kind == NodeKind::Negate) {
    const Node& operand = e.Nodes[n.Left];
    // For a sign on a leaf the same flag means "0-x" rather than parentheses, so it is left at 0
    // here.
    if (!IsLeaf(operand)) flags[c.ParenLeft[i]] = Precedence(e, n.Left) <= 1;
    MinimalFlags(e, n.Left, c, flags);
  } else if (n.Kind == NodeKind::Function) {
    MinimalFlags(e, n.Left, c, flags);
  }
}

// Parentheses round every operand that is not a leaf. The flags that choose between "-x" and "0-x"
// stay 0, as they add no parentheses.
std::vector<char> FullFlags(const Expression& e, const Choices& c) {
  std::vector<char> flags(c.Count, 0);
  for (std::size_t i = 0; i < e.Nodes.size(); ++i) {
    if (c.ParenLeft[i] >= 0 && e.Nodes[i].Kind == NodeKind::Binary) flags[c.ParenLeft[i]] = 1;
    if (c.ParenRight[i] >= 0) flags[c.ParenRight[i]] = 1;
    if (c.ParenLeft[i] >= 0 && e.Nodes[i].Kind == NodeKind::Negate && !IsLeaf(e.Nodes[e.Nodes[i].Left]))
      flags[c.ParenLeft[i]] = 1;
  }
  return flags;
}

// ---- The search. ----

struct Search {
  const Expression& Intended;
  std::string IntendedKey;
  Choices C;
  int EquationCount;
  int Tried = 0;
  std::vector<std::string> Seen;
  std::string Best;

  // A candidate that compiles to the intended tree; the full check only for
  // those.
  void Try(const std::vector<char>& flags) {
    // Counted before the filters, so the budget also covers forms that are too long or already
    // seen.
    ++Tried;
    const Renderer r{Intended, C, flags};
    std::string text = r.Node(Intended.Root, At::SignAllowed);
    if (text.size() > 80) return;
    // Only a strictly shorter text can replace Best, so the first of equal length stays. These
    // cheap tests come before ReadsAsMeant, which compiles the text.
    if (!Best.empty() && text.size() >= Best.size()) return;
    if (std::find(Seen.begin(), Seen.end(), text) != Seen.end()) return;
    // The same text can come up again because the two base forms may coincide or reach each other
    // by flips.
    Seen.push_back(text);
    if (ReadsAsMeant(text, Intended, EquationCount)) Best = text;
  }

  // Every form that differs from `base` in exactly `left` more flags, from
  // flag `from` on.
  void Around(std::vector<char>& flags, int from, int left) {
    if (Tried >= kBudget) return;
    if (left == 0) {
      Try(flags);
      return;
    }
    // Continuing from f + 1 visits each set of flags once: with 3 flags and left = 2 the sets are
    // {0,1}, {0,2} and {1,2}. The second flip restores `flags`, so the caller's base form comes
    // back unchanged.
    for (int f = from; f < C.Count && Tried < kBudget; ++f) {
      flags[f] ^= 1;
      Around(flags, f + 1, left - 1);
      flags[f] ^= 1;
    }
  }
};

bool NumbersFit(const Expression& e, std::string& why) {
  for (const Node& n : e.Nodes) {
    if (n.Kind == NodeKind::Number) {
      // The sign does not count towards the operand's length: "-1234567890" has ten digits and
      // fits.
      const std::string digits = n.Text.starts_with('-') ? n.Text.substr(1) : n.Text;
      if (digits.size() > MaxOperandChars) {
        why = "the number `" + n.Text + "` is longer than the 10 characters an operand keeps";
        return false;
      }
    }
  }
  return true;
}

bool IndicesValid(const Expression& e, int equationCount, std::string& why) {
  for (const Node& n : e.Nodes) {
    if (n.Kind == NodeKind::Y && (n.Index < 1 || n.Index > equationCount)) {
      why = "`y" + std::to_string(n.Index) + "` names no unknown of this file";
      return false;
    }
  }
  return true;
}

// "1.5e-3" written out as "0.0015"; empty when the text is no such number.
std::string WrittenOut(std::string_view mantissa, std::string_view exponent) {
  // Collects the digits without the point and moves the point instead: "1.5" with "-3" gives
  // digits "15" and point 1 - 3 = -2, then three zeros in front make "00015" with point 1, hence
  // "0.0015". The caller has made sure of at most one point and at least one exponent digit.
  std::string digits;
  int point = -1;
  for (char c : mantissa) {
    if (c == '.') point = static_cast<int>(digits.size());
    else digits += c;
  }
  if (point < 0) point = static_cast<int>(digits.size());
  int shift = 0;
  bool negative = false;
  std::size_t k = 0;
  if (k < exponent.size() && (exponent[k] == '+' || exponent[k] == '-')) negative = exponent[k++] == '-';
  for (; k < exponent.size(); ++k) {
    shift = shift * 10 + (exponent[k] - '0');
    // Bounds the zeros to be written and keeps `shift` from overflowing; the caller then leaves
    // the number as it stands.
    if (shift > 100) return {};
  }
  point += negative ? -shift : shift;
  while (point > static_cast<int>(digits.size())) digits += '0';
  while (point < 1) {
    digits.insert(digits.begin(), '0');
    ++point;
  }
  std::string out = digits.substr(0, point);
  std::string fraction = digits.substr(point);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  while (out.size() > 1 && out[0] == '0') out.erase(out.begin());
  return fraction.empty() ? out : out + "." + fraction;
}

}  // namespace

// A negative Root means there is no tree, and such an expression equals nothing, not even another
// one without a tree.
bool SameUpToOrder(const Expression& a, const Expression& b) {
  return a.Root >= 0 && b.Root >= 0 && Key(a, a.Root) == Key(b, b.Root);
}

// Changes spelling only, before any parsing: blanks go, "**" becomes "^", "sqrt" becomes "sqt",
// and exponents are written out. Both replacement loops end because each step shortens the text.
std::string RepairedText(std::string_view line) {
  std::string s;
  for (char c : line)
    if (c != ' ' && c != '\t') s += c;
  for (std::size_t at; (at = s.find("**")) != std::string::npos;) s.replace(at, 2, "^");
  for (std::size_t at; (at = s.find("sqrt")) != std::string::npos;) s.replace(at, 4, "sqt");
  // Numbers with an exponent: digits, at most one point, "e", a signed whole.
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto digit = [&](std::size_t k) { return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])); };
    // A digit after a letter, digit or point does not start a number, so the 1 of "y1" stays part
    // of the name and "y1e3" is not expanded.
    const bool starts = (digit(i) || (s[i] == '.' && digit(i + 1))) &&
                        (i == 0 || !(std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '.'));
    if (starts) {
      std::size_t j = i;
      while (digit(j) || s[j] == '.') ++j;
      std::size_t e = j;
      if (e < s.size() && (s[e] == 'e' || s[e] == 'E')) {
        std::size_t k = e + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        const std::size_t first = k;
        while (digit(k)) ++k;
        // Without a digit after the "e", or with two points before it, the mantissa is copied as
        // it is and the rest follows in later rounds.
        if (k > first && std::count(s.begin() + i, s.begin() + j, '.') <= 1) {
          const std::string number = WrittenOut(std::string_view(s).substr(i, j - i),
                                                std::string_view(s).substr(e + 1, k - e - 1));
          if (!number.empty()) {
            out += number;
            i = k;
            continue;
          }
        }
      }
      out.append(s, i, j - i);
      i = j;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// The tree is compared before CheckEquationLine runs, so the full check is spent on texts that
// already mean the right thing. A warning rejects the text just as an error does.
bool ReadsAsMeant(std::string_view text, const Expression& intended, int equationCount) {
  if (text.size() > 80) return false;
  LineCheck l;
  l.Number = 1;
  l.Text = std::string(text);
  l.Length = text.size();
  CompiledEquation eq;
  CompileTrace trace;
  if (TryCompileEquation(text, eq, &trace)) return false;
  if (CheckYIndexCount(eq, equationCount)) return false;
  if (!SameUpToOrder(SystemTree(eq, trace), intended)) return false;
  CheckEquationLine(l, false);
  return !l.Error && l.Diagnostics.empty();
}

// Wanted stays false when there is nothing to rewrite. Otherwise the result holds either Found
// with Text, or the reason in Why.
Rewrite FindRewrite(const LineCheck& line, int equationCount) {
  Rewrite r;
  if (line.Diagnostics.empty()) return r;
  if (line.Error && line.Error.Fault == CompileFault::EmptyLine) return r;
  r.Wanted = true;
  // The characters past the cut are not in Text, so a rewrite would silently lose part of the
  // formula.
  if (line.Length > line.Text.size()) {
    r.Why = "the line is longer than the 80 characters the programs read: shorten it by hand";
    return r;
  }
  const std::string repaired = RepairedText(line.Text);
  if (repaired.find("()") != std::string::npos) {
    r.Why = "the intent of `()` is not clear";
    return r;
  }
  const UsualReading usual = ReadUsually(repaired);
  if (!usual.Ok) {
    r.Why = "the intent is not clear: " + usual.Error;
    return r;
  }
  // Operands the programs cut, or unknowns that do not exist, leave the
  // intent open.
  for (int i = 1; i <= line.Trace.Count; ++i) {
    // Trace tokens count from 1. This looks at the line as the programs compiled it, while the
    // next checks look at the usual reading.
    const TraceToken& t = line.Trace.Tokens[i];
    if (t.Class == TokenClass::Operand && t.SourceLength > t.Text.Length) {
      r.Why = "an operand longer than 10 characters is cut: the intent is not clear";
      return r;
    }
  }
  if (!NumbersFit(usual.Tree, r.Why) || !IndicesValid(usual.Tree, equationCount, r.Why)) return r;

  // Search keeps a reference to usual.Tree, which must outlive it.
  Search s{usual.Tree, Key(usual.Tree, usual.Tree.Root), {}, equationCount, 0, {}, {}};
  const std::size_t nodes = usual.Tree.Nodes.size();
  s.C.Swap.assign(nodes, -1);
  s.C.ParenLeft.assign(nodes, -1);
  s.C.ParenRight.assign(nodes, -1);
  // Has to run before the flag vectors are made, since it sets the Count that sizes them.
  AssignFlags(usual.Tree, usual.Tree.Root, s.C);
  std::vector<char> minimal(s.C.Count, 0);
  MinimalFlags(usual.Tree, usual.Tree.Root, s.C, minimal);
  std::vector<char> full = FullFlags(usual.Tree, s.C);
  // Outward from the school form and from the fully parenthesised one: the
  // shortest rewrite at the nearest distance that has one.
  for (int distance = 0; distance <= s.C.Count && s.Best.empty() && s.Tried < kBudget; ++distance) {
    s.Around(minimal, 0, distance);
    s.Around(full, 0, distance);
  }
  if (s.Best.empty()) {
    r.Why = "no form with the usual reading found among " + std::to_string(s.Tried) + " tried";
    return r;
  }
  r.Found = true;
  r.Text = s.Best;
  return r;
}
