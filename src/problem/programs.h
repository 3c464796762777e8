// The programs of the system in one table: what sets them apart besides
// their usage lines. The programs pick their entry by method; the checker
// loops over the table. Each method is bound to its integrator in
// integrators/integrator.h.
#pragma once

#include <cstdint>
#include <string_view>

enum class Method : std::uint8_t { RungeKutta, EulerCauchy };

struct ProgramEntry {
  std::string_view Name;
  Method Integration;
  unsigned LowerT;  // the fewest grid points; T is clamped to LowerT..MaxPoints
};

inline constexpr ProgramEntry Programs[] = {
    {"MIVO", Method::RungeKutta, 4},
    {"MIPA", Method::EulerCauchy, 58},
};
inline constexpr int ProgramCount = static_cast<int>(std::size(Programs));

constexpr const ProgramEntry& ProgramOf(Method m) {
  for (const ProgramEntry& p : Programs)
    if (p.Integration == m) return p;
  return Programs[0];  // every method has its entry (checked below)
}

constexpr bool EveryMethodHasOneEntry() {
  for (Method m : {Method::RungeKutta, Method::EulerCauchy}) {
    int entries = 0;
    for (const ProgramEntry& p : Programs) entries += p.Integration == m;
    if (entries != 1) return false;
  }
  return true;
}
static_assert(EveryMethodHasOneEntry());
