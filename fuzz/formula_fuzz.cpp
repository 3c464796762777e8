// Random lines through the compiler and the evaluator. A stop (syntax error,
// arithmetic guard, fault) is expected and caught; a crash, a hang, a
// sanitizer report, a status no evaluation can end with, or a result that
// changes when the same point is evaluated again after another point (state
// left behind between calls) is a finding; so is an evaluation engine that
// answers where the sequential evaluator stops, or with other bits.
//
// Input: 6 bytes of x as a Real48, 8 bytes for each of y1 and y2, then the
// line (at most 80 bytes are used).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "formula/compile.h"
#include "formula/engine.h"
#include "formula/evaluate.h"
#include "platform/console.h"
#include "platform/fault.h"

namespace {

struct Stopped {
  int status;
};

void ThrowStopped(int status) { throw Stopped{status}; }

struct Outcome {
  double value = 0;
  int status = -1;
  bool Same(const Outcome& other) const {
    return status == other.status &&
           (status != -1 || std::memcmp(&value, &other.value, sizeof value) == 0);
  }
};

template <typename F>
Outcome Run(F&& evaluate) {
  Outcome out;
  try {
    out.value = evaluate();
  } catch (const Stopped& s) {
    out.status = s.status;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string console;
  static bool started = [] {
    SetExitHook(ThrowStopped);
    ConsoleCaptureForTest(&console, true);
    return true;
  }();
  (void)started;

  constexpr std::size_t kHeader = 6 + 2 * 8;
  if (size < kHeader) return 0;
  Real48 x;
  std::memcpy(x.bytes, data, 6);
  double y[12] = {};
  std::memcpy(&y[1], data + 6, 8);
  std::memcpy(&y[2], data + 14, 8);
  for (int m = 3; m <= 11; ++m) y[m] = m * 0.25 - 1;
  std::string_view line(reinterpret_cast<const char*>(data + kHeader),
                        std::min<std::size_t>(size - kHeader, 80));

  CompiledEquation eq;
  console.clear();
  Outcome compiled = Run([&] {
    CompileEquation(line, eq);
    return 0.0;
  });
  if (compiled.status != -1) {
    if (compiled.status != 13 && compiled.status != 14) std::abort();
    return 0;
  }
  if (eq.LargestYUsed > 11) std::abort();

  Outcome vector = Run([&] { return EvaluateEquation(eq, x, y); });
  double elsewhere[12];
  for (int m = 0; m < 12; ++m) elsewhere[m] = y[m] * 0.5 + 1;
  Run([&] { return EvaluateEquation(eq, x, elsewhere); });
  if (!vector.Same(Run([&] { return EvaluateEquation(eq, x, y); }))) std::abort();
  if (vector.status != -1 && vector.status != 16 && vector.status != 205 && vector.status != 207)
    std::abort();

  // The engine, at the same point after another one and again at it.
  static Engine engine;
  static CompiledEquation system[2];
  system[1] = eq;
  BuildEngine(engine, system, 1);
  const double wide = static_cast<double>(Widen(x));
  for (const double* at : {static_cast<const double*>(elsewhere), static_cast<const double*>(y)}) {
    double out[2];
    const bool done = TryEvaluate(engine, wide, at, out);
    if (at == y) {
      if (done && vector.status != -1) std::abort();
      if (done && std::memcmp(&out[1], &vector.value, sizeof(double)) != 0) std::abort();
    }
  }
  // The one-equation engine, coming to the point from one where y1 alone
  // differs: it then runs only the operations that depend on y1.
  static EquationEngine single;
  BuildEngine(single, system, 1);
  double nearby[12];
  std::memcpy(nearby, y, sizeof nearby);
  nearby[1] = elsewhere[1];
  for (const double* at : {static_cast<const double*>(elsewhere), static_cast<const double*>(nearby),
                           static_cast<const double*>(y)}) {
    double out[2];
    const bool done = TryEvaluate(single, wide, at, out);
    if (at == y) {
      if (done && vector.status != -1) std::abort();
      if (done && std::memcmp(&out[1], &vector.value, sizeof(double)) != 0) std::abort();
    }
  }
  console.clear();
  return 0;
}
