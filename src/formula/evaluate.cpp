#include "formula/evaluate.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "formula/functions.h"
#include "formula/operand_text.h"
#include "platform/elementary.h"
#include "platform/precision.h"
#include "report/stop.h"
#include "report/status.h"

namespace {

constexpr const char* kEvaluating = "evaluating an equation";
constexpr std::string_view kRaising = "raising to a power";
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000ULL;

// A stored result that is not finite: the fault StoreDouble gives for it.
[[noreturn, gnu::noinline, gnu::cold]] void StoreFault(double stored) {
  StoreDouble(stored, kEvaluating);
  __builtin_unreachable();
}

// StoreDouble for the evaluator, with the range check on the stored bits,
// which the operand rounding reads next.
[[gnu::always_inline]] inline double Store(Extended value) {
  const double stored = static_cast<double>(value);
  if (__builtin_expect((std::bit_cast<std::uint64_t>(stored) & kInfinityBits) == kInfinityBits, 0))
    StoreFault(stored);
  return stored;
}

[[gnu::noinline]] double Raise(const double* l, const double* r) {
  return PowerOfWidened(RoundToReal48(*l, kRaising), RoundToReal48(*r, kRaising));
}

// A slot's value widened exactly, loaded from the slot itself into the x87
// stack (the compiler would pass it through an SSE register and memory
// again).
[[gnu::always_inline]] inline Extended Widened(const double* slot) {
#if EXTENDED_IS_X87
  Extended v;
  __asm__("fldl %1" : "=t"(v) : "m"(*slot));
  return v;
#else
  return *slot;
#endif
}

// The function's guard first, then its value (formula/functions.h), stored.
[[gnu::always_inline]] inline double ApplyFunction(Function f, const double* slot) {
  const double d = *slot;
  if (__builtin_expect(!InDomain(f, d), 0)) {
    if (DividesByZero(f)) StopDivisionByZero();
    StopInvalidOperation();
  }
  return Store(FunctionValue(f, d));
}

[[gnu::always_inline]] inline double ApplyOperator(StepKind kind, const double* l, const double* r) {
  switch (kind) {
    case StepKind::Subtract: return Store(Widened(l) - Widened(r));
    case StepKind::Add: return Store(Widened(l) + Widened(r));
    case StepKind::Multiply: return Store(Widened(l) * Widened(r));
    case StepKind::Divide: {
      const Extended b = Widened(r);
      if (b == 0) StopDivisionByZero();
      return Store(Widened(l) / b);
    }
    default: return Raise(l, r);
  }
}

// A single operand is taken as it stands: x exactly, y exactly, or the
// parsed number; no operand text is involved.
double ResolveDirectly(const EvalStep& s, double x, const double* y) {
  switch (s.Kind) {
    case StepKind::X: return x;
    case StepKind::NegX: return -x;
    case StepKind::Y: return y[s.Index];
    case StepKind::NegY: return -y[s.Index];
    default: return s.Number;
  }
}

// The programs' evaluation records nothing per operation.
struct NoTrace {
  [[gnu::always_inline]] void Before(int, const double*, const double*) {}
};

// The replay of a stopped evaluation notes each operation and its operands
// before running it, so a stop leaves the one that stopped.
struct Tracing {
  OperationTrace& Out;
  [[gnu::always_inline]] void Before(int step, const double* l, const double* r) {
    Out.Step = step;
    Out.Left = *l;
    Out.Right = r ? *r : 0;
  }
};

// The compiler has checked that every operator finds two slots, every
// function one, and that the last token is an operation.
template <class Trace>
double Run(const CompiledEquation& eq, double x, const double* y, Trace trace) {
  const int count = eq.TokenCount;
  if (count == 1) return ResolveDirectly(eq.Steps[1], x, y);
  // The operand text of x or of y[m] is the same at every push; a sign only
  // changes the text's first character. Each is rounded once, up front.
  double roundedY[16];
  for (unsigned mask = eq.YMask; mask != 0; mask &= mask - 1) {
    const int m = std::countr_zero(mask);
    roundedY[m] = RoundOperand(y[m]);
  }
  const double roundedX = eq.UsesX ? RoundOperand(x) : 0;
  // Every slot holds the value its operand text stands for, already rounded
  // through that text.
  double stack[MaxTokens + 1];
  int top = 0;
  double res = 0;
  for (int i = 1; i <= count; ++i) {
    const EvalStep& s = eq.Steps[i];
    switch (s.Kind) {
      case StepKind::Number: stack[++top] = s.Number; continue;
      case StepKind::X: stack[++top] = roundedX; continue;
      case StepKind::NegX: stack[++top] = -roundedX; continue;
      case StepKind::Y: stack[++top] = roundedY[s.Index]; continue;
      case StepKind::NegY: stack[++top] = -roundedY[s.Index]; continue;
      case StepKind::Function:
        trace.Before(i, &stack[top], nullptr);
        res = ApplyFunction(static_cast<Function>(s.Index), &stack[top]);
        break;
      default: {
        // The two operands in line order.
        const double* pair = &stack[top - 1];
        const int first = s.Swap ? 1 : 0;
        trace.Before(i, pair + first, pair + (1 - first));
        res = ApplyOperator(s.Kind, pair + first, pair + (1 - first));
        --top;
        break;
      }
    }
    // The result's operand text is read only by a later operation.
    if (i < count) stack[top] = RoundOperand(res);
  }
  return res;
}

}  // namespace

EvaluationCall g_lastEvaluation;

double EvaluateEquation(const CompiledEquation& eq, Real48 x, const double* y) {
  const double wide = static_cast<double>(Widen(x));
  g_lastEvaluation = {&eq, wide, y};
  return Run(eq, wide, y, NoTrace{});
}

double EvaluateTraced(const CompiledEquation& eq, double x, const double* y, OperationTrace& trace) {
  trace = OperationTrace{};
  return Run(eq, x, y, Tracing{trace});
}

namespace {

ArithmeticStopHook g_stopHook = nullptr;

[[noreturn]] void StopArithmetic(ArithmeticStop stop, Exit which) {
  if (g_stopHook) {
    g_stopHook(stop);
    std::abort();  // a hook must not return
  }
  StopWith(which);
}

}  // namespace

void SetArithmeticStopHook(ArithmeticStopHook hook) { g_stopHook = hook; }

void StopDivisionByZero() { StopArithmetic(ArithmeticStop::DivisionByZero, Exit::DivisionByZero); }

void StopInvalidOperation() { StopArithmetic(ArithmeticStop::InvalidOperation, Exit::InvalidOperation); }
