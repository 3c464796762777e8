#include "formula/compile.h"

#include <algorithm>
#include <cstring>

#include "formula/operand_text.h"
#include "platform/cp866.h"
#include "report/stop.h"

namespace {

// The language's tables. Membership and numbering are found by substring
// search: the 1-based place of the first occurrence, 0 when absent.
constexpr std::string_view OperandChars = "-.0123456789xy";
constexpr std::string_view OperatorChars = "-+*/^()";
constexpr std::int16_t OperatorPriority[8] = {0, 2, 2, 3, 3, 5, 6, -6};  // by operator number
constexpr std::string_view FunctionNames = "sincostanctnarcabsexplgnsqtsqr";

constexpr std::int16_t OperandPriority = 1;
constexpr std::int16_t FunctionPriority = 5;
constexpr int DepthStep = 6;
// The depth was an 8-bit counter: 42 levels of 6 is the most it holds.
constexpr int MaxDepth = 42 * DepthStep;
constexpr int MaxYIndex = 11;

int Place(std::string_view table, std::string_view text) {
  std::size_t at = table.find(text);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

enum class Kind : std::uint8_t { Operand, Operator, Function };

struct Token {
  char text[MaxOperandChars];
  std::uint8_t length;
  Kind kind;
  std::int16_t priority;
  std::string_view Text() const { return {text, length}; }
};

// Working storage of one compilation.
struct Work {
  Token list[MaxTokens + 2];  // 1-based; one spare entry past the end
  int count = 0;
  bool used[MaxTokens + 2] = {};
  int output[MaxTokens + 1];  // list indices in evaluation order
  int outputCount = 0;
};

Token MakeToken(std::string_view text, Kind kind, std::int16_t priority) {
  Token t{};
  t.length = static_cast<std::uint8_t>(text.size());
  std::memcpy(t.text, text.data(), text.size());
  t.kind = kind;
  t.priority = priority;
  return t;
}

// Pass 1: characters into operand, operator and function tokens.
void Scan(std::string_view line, Work& w) {
  bool operandExpected = true;
  std::size_t i = 0;
  while (i < line.size()) {
    char ch = line[i];
    std::string_view one(&ch, 1);
    bool operandChar = Place(OperandChars, one) != 0;
    int operatorNumber = Place(OperatorChars, one);
    std::string_view group = line.substr(i, 3);
    bool nameGroup = Place(FunctionNames, group) != 0;
    if (!operandChar && operatorNumber == 0 && !nameGroup) ReportSyntaxError(13);

    if (ch == '-' && (i == 0 || line[i - 1] == '(')) {
      // A sign at the start or after "(" belongs to the operand after it.
      w.list[++w.count] = MakeToken(one, Kind::Operand, OperandPriority);
      operandExpected = false;
    } else if (operandChar && ch != '-' && operandExpected) {
      w.list[++w.count] = MakeToken(one, Kind::Operand, OperandPriority);
      operandExpected = false;
    } else if (operandChar && ch != '-') {
      Token& last = w.list[w.count];
      if (last.length < MaxOperandChars) last.text[last.length++] = ch;  // longer runs are cut
    } else if (operatorNumber != 0) {
      w.list[++w.count] = MakeToken(one, Kind::Operator, OperatorPriority[operatorNumber]);
      operandExpected = true;
    } else {
      if (group.size() < 3) ReportSyntaxError(13);  // a name cut off by the line's end
      w.list[++w.count] = MakeToken(group, Kind::Function, FunctionPriority);
      operandExpected = true;
      i += 3;
      continue;
    }
    ++i;
  }
}

// Pass 2: priorities grow by 6 per open parenthesis; parentheses are marked
// (priority 0) for removal.
void Nest(Work& w) {
  int depth = 0;
  for (int i = 1; i <= w.count; ++i) {
    Token& t = w.list[i];
    if (t.kind == Kind::Operator && t.length == 1 && (t.text[0] == '(' || t.text[0] == ')')) {
      depth += t.text[0] == '(' ? DepthStep : -DepthStep;
      t.priority = 0;
    }
    if (t.priority > 1) t.priority = static_cast<std::int16_t>(t.priority + depth);
    if (depth < 0) ReportSyntaxError(14);
    if (depth > MaxDepth) ReportSyntaxError(13);
  }
}

// Pass 3: drop the parentheses, keeping the order of the rest.
void RemoveParentheses(Work& w) {
  int kept = 0;
  for (int i = 1; i <= w.count; ++i)
    if (w.list[i].priority != 0) w.list[++kept] = w.list[i];
  w.count = kept;
}

// The y index of an operand text: the integer after the first "y", 0 when
// the rest is no integer. -1 when the text holds no "y".
int YIndex(std::string_view text) {
  std::size_t at = text.find('y');
  if (at == std::string_view::npos) return -1;
  std::string_view rest = text.substr(at + 1);
  if (rest.empty()) return 0;
  int m = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return 0;
    m = m * 10 + (c - '0');  // at most 9 digits
  }
  return m;
}

// Lines whose tokens pass 4 or the evaluator could not run soundly are
// rejected before ordering.
void CheckTokens(const Work& w, CompiledEquation& out) {
  if (w.count == 0) ReportSyntaxError(13);  // nothing but parentheses
  out.MaxYIndex = 0;
  for (int i = 1; i <= w.count; ++i) {
    const Token& t = w.list[i];
    if (t.kind == Kind::Operand) {
      // A lone sign would be read back as the subtraction operator.
      if (t.Text() == "-") ReportSyntaxError(13);
      int m = YIndex(t.Text());
      if (m == -1) continue;
      if (m < 1 || m > MaxYIndex) ReportSyntaxError(13);
      out.MaxYIndex = std::max(out.MaxYIndex, static_cast<std::uint8_t>(m));
    } else if (t.kind == Kind::Operator && t.text[0] == '^' && i < w.count) {
      // "^" before a function at the same depth would go out with one operand.
      const Token& next = w.list[i + 1];
      if (next.kind == Kind::Function && next.priority == t.priority) ReportSyntaxError(13);
    }
  }
}

bool IsOperand(const Work& w, int i) {
  return i >= 1 && i <= w.count && w.list[i].kind == Kind::Operand;
}
bool IsUsed(const Work& w, int i) { return i >= 1 && i <= w.count && w.used[i]; }

void Emit(Work& w, int i) {
  if (w.outputCount >= w.count) ReportSyntaxError(13);  // a token would go out twice
  w.output[++w.outputCount] = i;
  w.used[i] = true;
}

// Pass 4: repeatedly select one operator and emit it with its unused raw
// neighbours. Returns false when the line is a single operand.
bool Order(Work& w) {
  const int n = w.count;
  while (true) {
    int i = 1;
    while (i <= n - 1 && (IsOperand(w, i) || w.used[i])) ++i;
    if (i > n - 1) {
      // No starting operator: the first token is the whole equation, which
      // is sound only for a single operand.
      if (n != 1) ReportSyntaxError(13);
      return false;
    }
    int m = i;
    for (int j = i + 1;; ++j) {
      while (j <= n - 1 && (IsOperand(w, j) || w.used[j])) ++j;
      std::int16_t pj = w.list[j].priority, pm = w.list[m].priority;
      if (pj > pm) {
        m = j;
      } else if (pj == pm) {
        if (IsUsed(w, j + 1)) m = j;
        break;
      }
      if (j >= n) break;
    }
    // The selected token itself may only be used already when it is the last
    // one; it would then go out twice.
    if (w.used[m]) ReportSyntaxError(13);
    if (w.list[m].kind == Kind::Operator && IsOperand(w, m - 1) && !w.used[m - 1]) Emit(w, m - 1);
    if (IsOperand(w, m + 1) && !w.used[m + 1]) Emit(w, m + 1);
    Emit(w, m);
    if (w.outputCount == n) return true;
  }
}

// Runs the output list on a stack of slot counts: every operator needs two
// slots, every function one, and exactly one slot must remain.
void CheckStack(const Work& w) {
  int slots = 0;
  for (int k = 1; k <= w.outputCount; ++k) {
    const Token& t = w.list[w.output[k]];
    if (t.kind == Kind::Operand) {
      ++slots;
    } else if (t.kind == Kind::Operator) {
      if (slots < 2) ReportSyntaxError(13);
      --slots;
    } else if (slots < 1) {
      ReportSyntaxError(13);
    }
  }
  if (slots != 1) ReportSyntaxError(13);
}

// A single-token equation is resolved as an operand whatever its text.
EvalStep Classify(const Token& t, std::uint8_t position, bool single) {
  EvalStep s{};
  s.Position = position;
  std::string_view text = t.Text();
  switch (single ? Kind::Operand : t.kind) {
    case Kind::Operator:
      s.Kind = static_cast<StepKind>(static_cast<int>(StepKind::Subtract) + Place(OperatorChars, text) - 1);
      break;
    case Kind::Function:
      s.Kind = StepKind::Function;
      s.Index = static_cast<std::uint8_t>(Place(FunctionNames, text) / 3 + 1);
      break;
    case Kind::Operand:
      if (text == "x") {
        s.Kind = StepKind::X;
      } else if (text == "-x") {
        s.Kind = StepKind::NegX;
      } else if (int m = YIndex(text); m >= 0) {
        s.Kind = text[0] == '-' ? StepKind::NegY : StepKind::Y;
        s.Index = static_cast<std::uint8_t>(m);
      } else {
        s.Kind = StepKind::Number;
        s.Number = ParseOperandText(text);
      }
      break;
  }
  return s;
}

void Store(const Work& w, int count, const int* order, CompiledEquation& out) {
  const bool single = count == 1;
  for (int k = 1; k <= count; ++k) {
    int i = order[k];
    const Token& t = w.list[i];
    out.Tokens[k].Length = t.length;
    std::memcpy(out.Tokens[k].Text, t.text, MaxOperandChars);
    out.Positions[k] = static_cast<std::uint8_t>(i);
    out.Steps[k] = Classify(t, static_cast<std::uint8_t>(i), single);
  }
  // Where each stack slot's token stands in the line: an operation's result
  // takes the slot below, with the smaller position of its two operands.
  out.YMask = 0;
  out.UsesX = false;
  std::uint8_t slot[MaxTokens + 1];
  int top = 0;
  for (int k = 1; k <= count; ++k) {
    EvalStep& s = out.Steps[k];
    switch (s.Kind) {
      case StepKind::X:
      case StepKind::NegX: out.UsesX = true; break;
      case StepKind::Y:
      case StepKind::NegY: out.YMask = static_cast<std::uint16_t>(out.YMask | (1u << s.Index)); break;
      default: break;
    }
    if (single) continue;
    if (s.Kind <= StepKind::NegY) {
      slot[++top] = s.Position;
    } else if (s.Kind != StepKind::Function) {
      s.Swap = slot[top] < slot[top - 1];
      slot[top - 1] = std::min(slot[top - 1], slot[top]);
      --top;
    }
  }
}

}  // namespace

void ReportSyntaxError(int status) {
  ErrorReport report;
  report.Message = CP866("Синтаксическая ошибка в файле .RHS!");
  ReportAndStop(report, status);
}

void CompileEquation(std::string_view line, CompiledEquation& out) {
  if (line.size() > static_cast<std::size_t>(MaxTokens)) line = line.substr(0, MaxTokens);
  Work w;
  Scan(line, w);
  Nest(w);
  RemoveParentheses(w);
  CheckTokens(w, out);
  if (!Order(w)) {
    const int identity[2] = {0, 1};
    Store(w, 1, identity, out);
    out.TokenCount = 1;
    return;
  }
  CheckStack(w);
  Store(w, w.outputCount, w.output, out);
  out.TokenCount = static_cast<std::uint8_t>(w.outputCount);
}
