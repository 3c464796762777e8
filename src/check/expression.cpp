#include "check/expression.h"

#include <cmath>
#include <cstdint>

#include "formula/functions.h"
#include "platform/elementary.h"

namespace {

bool Atomic(const Node& n) {
  return n.Kind == NodeKind::X || n.Kind == NodeKind::Y || n.Kind == NodeKind::Function ||
         (n.Kind == NodeKind::Number && !n.Text.starts_with('-'));
}

std::string RenderNode(const Expression& e, int i, bool outermost) {
  const Node& n = e.Nodes[i];
  std::string text;
  switch (n.Kind) {
    case NodeKind::Number: text = n.Text; break;
    case NodeKind::X: text = "x"; break;
    case NodeKind::Y: text = std::string("y") + std::to_string(n.Index); break;
    case NodeKind::Function:
      return std::string(FunctionNameOf(n.Index)) + "(" + RenderNode(e, n.Left, true) + ")";
    case NodeKind::Negate: {
      const Node& operand = e.Nodes[n.Left];
      text = std::string("-") + (Atomic(operand) ? RenderNode(e, n.Left, true) : std::string("(") + RenderNode(e, n.Left, true) + ")");
      break;
    }
    case NodeKind::Binary:
      text = RenderNode(e, n.Left, false) + n.Op + RenderNode(e, n.Right, false);
      break;
  }
  if (!outermost && !Atomic(n)) return "(" + text + ")";
  return text;
}

bool SameNode(const Expression& a, int i, const Expression& b, int j) {
  const Node& p = a.Nodes[i];
  const Node& q = b.Nodes[j];
  if (p.Kind != q.Kind) return false;
  switch (p.Kind) {
    case NodeKind::Number: return p.Value == q.Value && std::signbit(p.Value) == std::signbit(q.Value);
    case NodeKind::X: return true;
    case NodeKind::Y: return p.Index == q.Index;
    case NodeKind::Negate: return SameNode(a, p.Left, b, q.Left);
    case NodeKind::Function: return p.Index == q.Index && SameNode(a, p.Left, b, q.Left);
    case NodeKind::Binary:
      return p.Op == q.Op && SameNode(a, p.Left, b, q.Left) && SameNode(a, p.Right, b, q.Right);
  }
  return false;
}

// The elementary functions are the programs' own, correctly rounded ones, so
// the usual reading's value is the same on every machine. A value beyond the
// double range, or not a number, has no usual value.
long double OfDouble(long double a, long double (*f)(double)) {
  const double d = static_cast<double>(a);
  return std::isfinite(d) ? f(d) : NAN;
}

// A function's usual value: none where its kernel cannot read the argument
// as a double or where the argument is outside its domain, except that a
// division by zero gives its infinity.
long double FunctionOf(Function f, long double a) {
  if (EntryOf(f).ReadsDouble && !std::isfinite(static_cast<double>(a))) return NAN;
  if (!InDomain(f, a) && !DividesByZero(f)) return NAN;
  return FunctionValue(f, a);
}

// e^p of an extended p that may be not a number.
long double ExpOf(long double p) { return std::isnan(p) ? NAN : ExpCRExtended(p); }

// a^b as arithmetic defines it: e^(b ln a) for a > 0; for a < 0 only with an
// integral b, the sign from its parity; 0^b is 0, 1 or not a number.
long double UsualPower(long double a, long double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return NAN;
  if (a > 0) return ExpOf(b * OfDouble(a, LnCR));
  if (a == 0) return b > 0 ? 0.0L : (b == 0 ? 1.0L : NAN);
  if (b != truncl(b)) return NAN;
  const long double magnitude = ExpOf(b * OfDouble(-a, LnCR));
  return fmodl(b, 2) != 0 ? -magnitude : magnitude;
}

// The value of node i; `scale` collects the largest magnitude met on the way,
// against which a difference of rounding is measured.
long double Value(const Expression& e, int i, const long double* v, long double& scale) {
  const Node& n = e.Nodes[i];
  long double r = 0;
  switch (n.Kind) {
    case NodeKind::Number: r = n.Value; break;
    case NodeKind::X: r = v[0]; break;
    case NodeKind::Y: r = n.Index >= 1 && n.Index <= 11 ? v[n.Index] : NAN; break;
    case NodeKind::Negate: r = -Value(e, n.Left, v, scale); break;
    case NodeKind::Function: {
      const long double a = Value(e, n.Left, v, scale);
      r = FunctionOf(static_cast<Function>(n.Index), a);
      break;
    }
    case NodeKind::Binary: {
      const long double a = Value(e, n.Left, v, scale);
      const long double b = Value(e, n.Right, v, scale);
      switch (n.Op) {
        case '-': r = a - b; break;
        case '+': r = a + b; break;
        case '*': r = a * b; break;
        case '/': r = b != 0 ? a / b : NAN; break;
        default: r = UsualPower(a, b); break;
      }
      break;
    }
  }
  if (std::isfinite(r) && fabsl(r) > scale) scale = fabsl(r);
  return r;
}

// Sample points: x and y1..y11, half of them all positive (for logarithms
// and roots), half of either sign; from a fixed generator so that every
// check gives the same verdict.
constexpr int kSamples = 64;

struct Samples {
  long double Points[kSamples][12];
  Samples() {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (int s = 0; s < kSamples; ++s) {
      for (int m = 0; m < 12; ++m) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const long double u = static_cast<long double>(state >> 11) / 9007199254740992.0L;  // [0, 1)
        Points[s][m] = s % 2 == 0 ? 0.2L + 3.8L * u : -4 + 8 * u;
      }
    }
  }
};

}  // namespace

std::string_view FunctionNameOf(int number) {
  return IsFunctionNumber(number) ? FunctionName(static_cast<Function>(number)) : "?";
}

std::string Render(const Expression& e) { return e.Root < 0 ? std::string() : RenderNode(e, e.Root, true); }

bool SameTree(const Expression& a, const Expression& b) {
  return a.Root >= 0 && b.Root >= 0 && SameNode(a, a.Root, b, b.Root);
}

long double EvaluatePlainly(const Expression& e, const long double* values) {
  long double scale = 0;
  return Value(e, e.Root, values, scale);
}

bool SameMeaning(const Expression& a, const Expression& b) {
  if (SameTree(a, b)) return true;
  static const Samples samples;
  int compared = 0;
  for (const auto& point : samples.Points) {
    long double scale = 1;
    const long double p = Value(a, a.Root, point, scale);
    const long double q = Value(b, b.Root, point, scale);
    if (!std::isfinite(p) || !std::isfinite(q)) continue;
    ++compared;
    // Regrouping a sum or a product moves the last bits only; a different
    // reading moves the value.
    if (fabsl(p - q) > 1e-10L * scale) return false;
  }
  return compared > 0;
}
