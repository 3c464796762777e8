/*
 * Evaluates a compiled equation by walking its steps in order over a stack of doubles, computing
 * in extended precision and narrowing results back to double. Operands are rounded as they are
 * pushed and intermediate results as they are put back, so moving a rounding can change the last
 * bits. A function replaces the top slot, and an operator folds the top two slots into one. Powers
 * go through the public power routine, which can also be called alone.
 */
#include "support/reference_evaluator.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "formula/evaluate.h"
#include "formula/operand_text.h"
#include "platform/elementary.h"
#include "platform/precision.h"

namespace reference {
namespace {

constexpr const char* kEvaluating = "evaluating an equation";
constexpr const char* kRaisingText = "raising to a power";
constexpr std::string_view kRaising = "raising to a power";
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000ULL;
constexpr Extended kMaxProducts = 65535;

[[noreturn, gnu::noinline, gnu::cold]] void StoreFault(double stored) {
  // StoreDouble must not return for an infinity or NaN, because control reaching the next line
  // would be undefined behaviour.
  StoreDouble(stored, kEvaluating);
  __builtin_unreachable();
}

inline double Store(Extended value) {
  const double stored = static_cast<double>(value);
  // An exponent field of all ones means infinity or NaN, so one mask test catches both, including
  // a finite extended value too large for double.
  if ((std::bit_cast<std::uint64_t>(stored) & kInfinityBits) == kInfinityBits) StoreFault(stored);
  return stored;
}

// a^N for a <= 0 and 1 <= N <= 65535: N - 1 products, each rounded to double.
double Multiply(Extended a, long n) {
  double r = static_cast<double>(a);
  for (long k = 1; k < n; ++k) r = StoreDouble(r * a, kRaisingText);
  return r;
}

bool IsIntegral(Extended v) { return v == truncl(v); }

// Uses a^b = e^(b ln a), so base must be above zero; PowerOfWidened negates a negative base first.
Extended PowerOfPositive(Extended base, Extended exponent) {
  return ExpCRExtended(exponent * LnCR(static_cast<double>(base)));
}

double Raise(const double* l, const double* r) {
  return PowerOfWidened(RoundToReal48(*l, kRaising), RoundToReal48(*r, kRaising));
}

Extended Widened(const double* slot) { return static_cast<Extended>(*slot); }

double ApplyFunction(int number, const double* slot) {
  const double d = *slot;
  switch (number) {
    case 1: return Store(SinCR(d));
    case 2: return Store(CosCR(d));
    case 3: return Store(SinCR(d) / CosCR(d));
    case 4:
      if (d == 0) StopDivisionByZero();
      return Store(CosCR(d) / SinCR(d));
    case 5: return Store(AtanCR(d));
    case 6: return Store(fabsl(Widened(slot)));
    case 7: return Store(ExpCR(d));
    case 8:
      if (d <= 0) StopInvalidOperation();
      return Store(LnCR(d));
    case 9: {
      const Extended a = Widened(slot);
      if (a < 0) StopInvalidOperation();
      return Store(sqrtl(a));
    }
    default: {
      const Extended a = Widened(slot);
      return Store(a * a);
    }
  }
}

double ApplyOperator(StepKind kind, const double* l, const double* r) {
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

double ResolveDirectly(const EvalStep& s, double x, const double* y) {
  switch (s.Kind) {
    case StepKind::X: return x;
    case StepKind::NegX: return -x;
    case StepKind::Y: return y[s.Index];
    case StepKind::NegY: return -y[s.Index];
    default: return s.Number;
  }
}

double Run(const CompiledEquation& eq, double x, const double* y) {
  const int count = eq.TokenCount;
  // A lone operand must leave here: the loop sets res only for functions and operators. This path
  // also skips RoundOperand.
  if (count == 1) return ResolveDirectly(eq.Steps[1], x, y);
  double stack[MaxTokens + 1];
  int top = 0;
  double res = 0;
  for (int i = 1; i <= count; ++i) {
    const EvalStep& s = eq.Steps[i];
    switch (s.Kind) {
      case StepKind::Number: stack[++top] = s.Number; continue;
      case StepKind::X: stack[++top] = RoundOperand(x); continue;
      case StepKind::NegX: stack[++top] = -RoundOperand(x); continue;
      case StepKind::Y: stack[++top] = RoundOperand(y[s.Index]); continue;
      case StepKind::NegY: stack[++top] = -RoundOperand(y[s.Index]); continue;
      case StepKind::Function:
        res = ApplyFunction(s.Index, &stack[top]);
        break;
      default: {
        const double* pair = &stack[top - 1];
        // Without Swap the lower slot is the left operand: for slots 2 and 5, Subtract gives 2 - 5
        // = -3, and with Swap 5 - 2 = 3.
        const int first = s.Swap ? 1 : 0;
        res = ApplyOperator(s.Kind, pair + first, pair + (1 - first));
        --top;
        break;
      }
    }
    // The last result is returned as stored; only intermediate ones are rounded for reuse.
    if (i < count) stack[top] = RoundOperand(res);
  }
  return res;
}

}  // namespace

double EvaluateEquation(const CompiledEquation& eq, Real48 x, const double* y) {
  return Run(eq, static_cast<double>(Widen(x)), y);
}

double PowerOfWidened(long double base, long double exponent) {
  if (base > 0) return StoreDouble(PowerOfPositive(base, exponent), kRaisingText);
  if (!IsIntegral(exponent)) StopInvalidOperation();
  const Extended magnitude = fabsl(exponent);
  // Tested before the base, so 0^0 gives 1.
  if (magnitude == 0) return 1;
  if (magnitude <= kMaxProducts) {
    const long n = static_cast<long>(magnitude);
    if (exponent > 0) return Multiply(base, n);
    if (base == 0) StopDivisionByZero();
    // (-2)^-3 multiplies to -8 and returns 1 / -8 = -0.125.
    const double r = Multiply(base, n);
    // The base is nonzero here, so a zero product has underflowed and its reciprocal is reported
    // as overflow.
    if (r == 0) FatalFault(FaultOverflow, kRaisingText);
    return StoreDouble(1 / static_cast<Extended>(r), kRaisingText);
  }
  if (base == 0) {
    if (exponent < 0) StopDivisionByZero();
    return 0;
  }
  // The logarithm takes only the magnitude of the base, so parity restores the sign: (-1)^65537
  // gives -1.
  const bool odd = fmodl(magnitude, 2) != 0;
  const Extended value = PowerOfPositive(-base, exponent);
  return StoreDouble(odd ? -value : value, kRaisingText);
}

}  // namespace reference
