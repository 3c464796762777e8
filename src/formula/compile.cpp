#include "formula/compile.h"

#include <algorithm>
#include <cstring>

#include "formula/functions.h"
#include "formula/operand_text.h"
#include "report/status.h"
#include "report/stop.h"

namespace {

// The statuses of a refused line (the status table holds them with their
// report): a parenthesis closed that was never opened, and everything else.
constexpr std::uint8_t kSyntaxErrorStatus = 13;
constexpr std::uint8_t kUnopenedStatus = 14;

// The language's tables. Membership and numbering are found by substring
// search: the 1-based place of the first occurrence, 0 when absent.
constexpr std::string_view OperandChars = "-.0123456789xy";
constexpr std::string_view OperatorChars = "-+*/^()";
constexpr std::int16_t OperatorPriority[8] = {0, 2, 2, 3, 3, 5, 6, -6};  // by operator number

constexpr std::int16_t OperandPriority = 1;
constexpr std::int16_t FunctionPriority = 5;
constexpr int DepthStep = 6;
// The depth was an 8-bit counter: 42 levels of 6 is the most it holds.
constexpr int MaxDepth = 42 * DepthStep;
constexpr int HighestYIndex = 11;  // y1 .. y11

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
  std::uint8_t column;        // of the first character in the line
  std::uint8_t sourceLength;  // characters taken in the line, cut ones too
  std::uint8_t openColumn;    // the "(" right before it in the line, 0 for none
  std::string_view Text() const { return {text, length}; }
  bool Is(char c) const { return length == 1 && text[0] == c; }
};

// Working storage of one compilation.
struct Work {
  Token list[MaxTokens + 2];  // 1-based; one spare entry past the end
  int count = 0;
  bool used[MaxTokens + 2] = {};
  int output[MaxTokens + 1];  // list indices in evaluation order
  int outputCount = 0;
};

constexpr CompileError Fine{};

CompileError Refuse(CompileFault fault, int column, std::uint8_t status = kSyntaxErrorStatus) {
  return {status, static_cast<std::uint8_t>(column), fault};
}

Token MakeToken(std::string_view text, Kind kind, std::int16_t priority, std::size_t at) {
  Token t{};
  t.length = static_cast<std::uint8_t>(text.size());
  std::memcpy(t.text, text.data(), text.size());
  t.kind = kind;
  t.priority = priority;
  t.column = static_cast<std::uint8_t>(at + 1);
  t.sourceLength = t.length;
  return t;
}

// Pass 1: characters into operand, operator and function tokens.
CompileError Scan(std::string_view line, Work& w) {
  bool operandExpected = true;
  std::size_t i = 0;
  while (i < line.size()) {
    char ch = line[i];
    std::string_view one(&ch, 1);
    bool operandChar = Place(OperandChars, one) != 0;
    int operatorNumber = Place(OperatorChars, one);
    std::string_view group = line.substr(i, 3);
    // A group cut by the end of the line counts when the name table holds it.
    bool nameGroup = Place(FunctionNameTable, group) != 0;
    if (!operandChar && operatorNumber == 0 && !nameGroup) return Refuse(CompileFault::UnknownCharacter, i + 1);

    if (ch == '-' && (i == 0 || line[i - 1] == '(')) {
      // A sign at the start or after "(" belongs to the operand after it.
      w.list[++w.count] = MakeToken(one, Kind::Operand, OperandPriority, i);
      operandExpected = false;
    } else if (operandChar && ch != '-' && operandExpected) {
      w.list[++w.count] = MakeToken(one, Kind::Operand, OperandPriority, i);
      operandExpected = false;
    } else if (operandChar && ch != '-') {
      Token& last = w.list[w.count];
      if (last.length < MaxOperandChars) last.text[last.length++] = ch;  // longer runs are cut
      ++last.sourceLength;
    } else if (operatorNumber != 0) {
      w.list[++w.count] = MakeToken(one, Kind::Operator, OperatorPriority[operatorNumber], i);
      operandExpected = true;
    } else {
      if (group.size() < 3) return Refuse(CompileFault::CutFunctionName, i + 1);
      w.list[++w.count] = MakeToken(group, Kind::Function, FunctionPriority, i);
      operandExpected = true;
      i += 3;
      continue;
    }
    ++i;
  }
  return Fine;
}

// Pass 2: priorities grow by 6 per open parenthesis; parentheses are marked
// (priority 0) for removal.
CompileError Nest(Work& w) {
  int depth = 0;
  for (int i = 1; i <= w.count; ++i) {
    Token& t = w.list[i];
    if (t.kind == Kind::Operator && (t.Is('(') || t.Is(')'))) {
      depth += t.Is('(') ? DepthStep : -DepthStep;
      t.priority = 0;
    }
    if (t.priority > 1) t.priority = static_cast<std::int16_t>(t.priority + depth);
    if (depth < 0) return Refuse(CompileFault::UnopenedParenthesis, t.column, kUnopenedStatus);
    if (depth > MaxDepth) return Refuse(CompileFault::NestingTooDeep, t.column);
  }
  return Fine;
}

// Pass 3: drop the parentheses, keeping the order of the rest. Each token
// remembers the "(" that stood right before it.
void RemoveParentheses(Work& w) {
  int kept = 0;
  std::uint8_t open = 0;
  for (int i = 1; i <= w.count; ++i) {
    if (w.list[i].priority != 0) {
      w.list[++kept] = w.list[i];
      w.list[kept].openColumn = open;
      open = 0;
    } else {
      open = w.list[i].Is('(') ? w.list[i].column : 0;
    }
  }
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
CompileError CheckTokens(const Work& w, std::string_view line, CompiledEquation& out) {
  if (w.count == 0) return Refuse(line.empty() ? CompileFault::EmptyLine : CompileFault::OnlyParentheses, 1);
  // A single operator or function would be taken as an operand.
  if (w.count == 1 && w.list[1].kind != Kind::Operand)
    return Refuse(CompileFault::OnlyOperator, w.list[1].column);
  out.LargestYUsed = 0;
  out.MaxYColumn = 0;
  for (int i = 1; i <= w.count; ++i) {
    const Token& t = w.list[i];
    if (t.kind == Kind::Operand) {
      // A lone sign would be read back as the subtraction operator.
      if (t.Text() == "-") return Refuse(CompileFault::LoneSign, t.column);
      int m = YIndex(t.Text());
      if (m == -1) continue;
      if (m < 1 || m > HighestYIndex) return Refuse(CompileFault::BadYIndex, t.column);
      if (m > out.LargestYUsed) {
        out.LargestYUsed = static_cast<std::uint8_t>(m);
        out.MaxYColumn = t.column;
      }
    } else if (t.kind == Kind::Operator && t.Is('^') && i < w.count) {
      // "^" before a function at the same depth would go out with one operand.
      const Token& next = w.list[i + 1];
      if (next.kind == Kind::Function && next.priority == t.priority)
        return Refuse(CompileFault::PowerBeforeFunction, t.column);
    }
  }
  return Fine;
}

bool IsOperand(const Work& w, int i) {
  return i >= 1 && i <= w.count && w.list[i].kind == Kind::Operand;
}
bool IsUsed(const Work& w, int i) { return i >= 1 && i <= w.count && w.used[i]; }

// False when the token would go out twice.
bool Emit(Work& w, int i) {
  if (w.outputCount >= w.count) return false;
  w.output[++w.outputCount] = i;
  w.used[i] = true;
  return true;
}

// Pass 4, the evaluation order:
//   order  := { select; emit } until every token is out
//   select := the first unused operator or function, then rightwards over the unused ones: a higher
//             priority takes over; the first tie ends the walk, taking over only if the token after it is out
//   emit   := the unused operand on its left (operators only), the unused operand on its right, itself
// Returns false when the line is a single operand, or, with `refused` set,
// when the tokens cannot be put in an order the evaluator runs soundly.
bool Order(Work& w, bool& refused) {
  const int n = w.count;
  refused = false;
  while (true) {
    int i = 1;
    while (i <= n - 1 && (IsOperand(w, i) || w.used[i])) ++i;
    if (i > n - 1) {
      // No starting operator: the first token is the whole equation, which
      // is sound only for a single operand.
      refused = n != 1;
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
    if (w.used[m]) {
      refused = true;
      return false;
    }
    if (w.list[m].kind == Kind::Operator && IsOperand(w, m - 1) && !w.used[m - 1] && !Emit(w, m - 1)) {
      refused = true;
      return false;
    }
    if (IsOperand(w, m + 1) && !w.used[m + 1] && !Emit(w, m + 1)) {
      refused = true;
      return false;
    }
    if (!Emit(w, m)) {
      refused = true;
      return false;
    }
    if (w.outputCount == n) return true;
  }
}

// Runs the output list on a stack of slot counts: every operator needs two
// slots, every function one, and exactly one slot must remain.
bool StackIsSound(const Work& w) {
  int slots = 0;
  for (int k = 1; k <= w.outputCount; ++k) {
    const Token& t = w.list[w.output[k]];
    if (t.kind == Kind::Operand) {
      ++slots;
    } else if (t.kind == Kind::Operator) {
      if (slots < 2) return false;
      --slots;
    } else if (slots < 1) {
      return false;
    }
  }
  return slots == 1;
}

// Why pass 4 or the stack refused a line: the first place, in line order,
// where the tokens break the shape of an expression.
CompileError Diagnose(const Work& w) {
  for (int i = 1; i <= w.count; ++i) {
    const Token& t = w.list[i];
    const Token* prev = i > 1 ? &w.list[i - 1] : nullptr;
    switch (t.kind) {
      case Kind::Operator:
        if (!prev) return Refuse(CompileFault::NoLeftOperand, t.column);
        if (prev->kind == Kind::Operator) return Refuse(CompileFault::TwoOperators, t.column);
        if (prev->kind == Kind::Function) return Refuse(CompileFault::NoArgument, prev->column);
        if (i == w.count) return Refuse(CompileFault::NoRightOperand, t.column);
        break;
      case Kind::Operand:
        if (prev && prev->kind == Kind::Operand)
          return t.openColumn ? Refuse(CompileFault::OperandBeforeParenthesis, t.openColumn)
                              : Refuse(CompileFault::TwoOperands, t.column);
        break;
      case Kind::Function:
        if (prev && prev->kind == Kind::Operand) return Refuse(CompileFault::OperandBeforeFunction, t.column);
        // Two functions at one depth tie, and the first goes out with nothing.
        if (prev && prev->kind == Kind::Function && prev->priority == t.priority)
          return Refuse(CompileFault::FunctionAfterFunction, t.column);
        if (i == w.count) return Refuse(CompileFault::NoArgument, t.column);
        break;
    }
  }
  return Refuse(CompileFault::NoEvaluationOrder, w.count > 0 ? w.list[1].column : 1);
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
      s.Index = static_cast<std::uint8_t>(FunctionOfGroup(text));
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

// The scanned tokens for the trace, before pass 2 changes their priorities.
void RecordScan(const Work& w, CompileTrace& trace) {
  trace.Count = w.count;
  for (int i = 1; i <= w.count; ++i) {
    const Token& t = w.list[i];
    TraceToken& r = trace.Tokens[i];
    r = TraceToken{};
    std::memcpy(r.Text.Text, t.text, MaxOperandChars);
    r.Text.Length = t.length;
    r.Column = t.column;
    r.SourceLength = t.sourceLength;
    if (t.kind == Kind::Operand) {
      r.Class = TokenClass::Operand;
    } else if (t.kind == Kind::Function) {
      r.Class = TokenClass::Function;
    } else {
      r.Class = t.Is('(') ? TokenClass::Open : t.Is(')') ? TokenClass::Close : TokenClass::Operator;
    }
    if (r.Class == TokenClass::Operand || r.Class == TokenClass::Function) r.Step = Classify(t, 0, false);
  }
}

}  // namespace

void ReportSyntaxError(int status) {
  StopWith(status == StatusOf(Exit::UnopenedParenthesis) ? Exit::UnopenedParenthesis : Exit::SyntaxError);
}

CompileError TryCompileEquation(std::string_view line, CompiledEquation& out, CompileTrace* trace) {
  if (line.size() > static_cast<std::size_t>(MaxTokens)) line = line.substr(0, MaxTokens);
  Work w;
  CompileError error = Scan(line, w);
  if (trace) RecordScan(w, *trace);
  if (error) return error;
  if ((error = Nest(w))) return error;
  RemoveParentheses(w);
  if (trace)
    for (int i = 1; i <= w.count; ++i) trace->Columns[i] = w.list[i].column;
  if ((error = CheckTokens(w, line, out))) return error;
  bool refused = false;
  if (!Order(w, refused)) {
    if (refused) return Diagnose(w);
    const int identity[2] = {0, 1};
    Store(w, 1, identity, out);
    out.TokenCount = 1;
    return Fine;
  }
  if (!StackIsSound(w)) return Diagnose(w);
  Store(w, w.outputCount, w.output, out);
  out.TokenCount = static_cast<std::uint8_t>(w.outputCount);
  return Fine;
}

CompileError CheckYIndexCount(const CompiledEquation& eq, int EquationCount) {
  if (eq.LargestYUsed > EquationCount) return Refuse(CompileFault::YIndexAboveCount, eq.MaxYColumn);
  return Fine;
}

void CompileEquation(std::string_view line, CompiledEquation& out) {
  if (CompileError error = TryCompileEquation(line, out)) ReportSyntaxError(error.Status);
}
