// Random right-hand sides over the whole formula language, and random points
// that reach its edges: zeros of both signs, tiny and huge magnitudes, values
// that make divisions, logarithms, roots and powers stop, exact small
// integers. For holding the evaluation engine to the reference evaluator.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "formula/compile.h"

namespace random_formulas {

inline const char* Pick(std::mt19937_64& rng, std::initializer_list<const char*> from) {
  return from.begin()[rng() % from.size()];
}

// An operand; `signedOk` where a leading minus belongs to it (line start or
// after "(").
inline std::string Operand(std::mt19937_64& rng, int n, bool signedOk) {
  std::string s(signedOk && rng() % 4 == 0 ? "-" : "");
  switch (rng() % 10) {
    case 0:
    case 1: s.append("x"); break;
    case 2:
    case 3:
    case 4:
    case 5: s.append("y").append(std::to_string(1 + rng() % n)); break;
    case 6: s.append(Pick(rng, {"2", "3", "0", "1", "0.5", ".5", "10", "0.3", "0.05", "1.5", "0.1", "100"})); break;
    case 7: s.append(Pick(rng, {"3.14159265358979", "1.2.3", "5.", "0.0", "65536", "1000", "2.5"})); break;
    case 8: s.append(std::to_string(rng() % 7)); break;
    default: s.append(Pick(rng, {"2", "3", "0.5", "4"})); break;
  }
  return s;
}

inline std::string Expression(std::mt19937_64& rng, int n, int depth, bool signedOk);

inline std::string Term(std::mt19937_64& rng, int n, int depth, bool signedOk) {
  const unsigned pick = depth > 3 ? 0 : rng() % 8;
  switch (pick) {
    case 0:
    case 1:
    case 2:
    case 3: return Operand(rng, n, signedOk);
    case 4:
    case 5: {
      // A function, mostly with parentheses; straddling names count too.
      const char* f = Pick(rng, {"sin", "cos", "tan", "ctn", "arc", "abs", "exp", "lgn", "sqt",
                                       "sqr", "sqr", "exp", "nco", "inc", "bse"});
      if (rng() % 3 == 0) return std::string(f).append(Operand(rng, n, false));
      return std::string(f).append("(").append(Expression(rng, n, depth + 1, true)).append(")");
    }
    default: return std::string("(").append(Expression(rng, n, depth + 1, true)).append(")");
  }
}

inline std::string Expression(std::mt19937_64& rng, int n, int depth, bool signedOk) {
  std::string s = Term(rng, n, depth, signedOk);
  for (int terms = static_cast<int>(rng() % (depth > 2 ? 2 : 5)); terms > 0; --terms) {
    s += Pick(rng, {"+", "-", "*", "/", "^", "*", "-", "^"});
    s += Term(rng, n, depth, false);
  }
  return s;
}

// A line that compiles for a system of n equations, into `eq`.
inline std::string Line(std::mt19937_64& rng, int n, CompiledEquation& eq) {
  for (;;) {
    std::string line = Expression(rng, n, 0, true);
    if (line.size() > 80) continue;
    if (TryCompileEquation(line, eq)) continue;
    if (CheckYIndexCount(eq, n)) continue;
    return line;
  }
}

// A value that exercises the edges of the arithmetic now and then.
inline double Value(std::mt19937_64& rng) {
  switch (rng() % 16) {
    case 0: return 0.0;
    case 1: return -0.0;
    case 2: return static_cast<double>(static_cast<int>(rng() % 9) - 4);
    case 3: return std::ldexp(1.0, static_cast<int>(rng() % 2100) - 1075);
    case 4: return -std::ldexp(1.0 + (rng() % 1000) / 1000.0, static_cast<int>(rng() % 2046) - 1022);
    case 5: return std::ldexp(1.0 + (rng() % 1000) / 1000.0, static_cast<int>(rng() % 300) - 150);
    case 6: return 1e300;
    case 7: return std::numeric_limits<double>::denorm_min();
    case 8: return 1e155 * ((rng() % 2) ? 1 : -1);
    case 9: return 0.5;
    default: {
      std::uniform_real_distribution<double> u(-10, 10);
      return u(rng);
    }
  }
}

// An abscissa: a value a Real48 holds (below 2^127 in magnitude).
inline long double Abscissa(std::mt19937_64& rng) {
  switch (rng() % 8) {
    case 0: return 0;
    case 1: return static_cast<int>(rng() % 9) - 4;
    case 2: return std::ldexp(1.0L, static_cast<int>(rng() % 250) - 125);
    case 3: return -std::ldexp(1.0L + (rng() % 1000) / 1000.0L, static_cast<int>(rng() % 250) - 128);
    default: {
      std::uniform_real_distribution<double> u(-10, 10);
      return u(rng);
    }
  }
}

}  // namespace random_formulas
