// Where an integration stands, for a tool that explains a stop: the grid
// point, the Runge-Kutta stage or the Euler-Cauchy pass and iteration, and
// for a value that did not fit its store, which store. The integrators write
// the place a few times per stage or iteration and the store only on the way
// to a stop; nothing in the programs reads it.
#pragma once

#include <cstdint>

enum class IntegrationPass : std::uint8_t { None, RungeKutta, Prediction, Correction };

// A store outside the formulas whose value did not fit its format.
enum class StoreSite : std::uint8_t {
  None,
  StageIncrement,  // K[k][s] := step * f (Runge-Kutta)
  StageVector,     // v[k] for the next stage (Runge-Kutta)
  MidX,            // the middle abscissa, a 6-byte real (Runge-Kutta)
  TableRow,        // y[j+1][k]: the Runge-Kutta update, the prediction or the correction
};

struct IntegrationPlace {
  IntegrationPass Pass = IntegrationPass::None;
  // Runge-Kutta: the step from grid point Point to Point + 1, in stage 1..4
  // (5: the update of row Point + 1). Euler-Cauchy: the row Point + 1 being
  // predicted from row Point, or corrected.
  int Point = 0;
  int Stage = 0;
  int Iteration = 0;  // Euler-Cauchy correction: the iteration under way, 1...
  int Equation = 0;   // the correction's component; a failed store's equation
  // The Euler-Cauchy correction's largest iteration count of one component
  // and where it came first (row MostAtPoint + 1, component MostAtEquation).
  int MostIterations = 0;
  int MostAtPoint = 0;
  int MostAtEquation = 0;
  // Set only on a stop: the store that failed and the value it was given.
  StoreSite Store = StoreSite::None;
  long double StoredValue = 0;
};

extern IntegrationPlace g_integrationPlace;

// The integrators' stores of a working value as a double: StoreDouble, with
// the failed store noted in g_integrationPlace first (a cold path).
[[noreturn, gnu::cold, gnu::noinline]] void StoreFailed(long double value, StoreSite site, int equation,
                                                        const char* place);
[[gnu::always_inline]] inline double StoreAt(long double value, StoreSite site, int equation,
                                             const char* place) {
  const double stored = static_cast<double>(value);
  if (__builtin_expect(!__builtin_isfinite(stored), 0)) StoreFailed(value, site, equation, place);
  return stored;
}
