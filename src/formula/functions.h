// The functions of the formula language, in one table. A function's number
// is its place in the table (1 sin ... 10 sqr); its three-letter names,
// concatenated in that order, are the name table whose three-letter groups
// select a function, the groups that straddle two names included ("nco" is
// cos, "inc" sin). The compiler, the evaluator, the checker and every
// message that lists the functions derive from here.
//
// Adding a function: a name in Function and a line in FunctionTable (same
// order), its case in FunctionValue, and the elementary function behind it.
// Every switch over Function has no default, so the build stops at a
// missing case (-Werror=switch).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/elementary.h"
#include "platform/precision.h"

enum class Function : std::uint8_t { Sin = 1, Cos, Tan, Ctn, Arc, Abs, Exp, Lgn, Sqt, Sqr, Last = Sqr };

// Where a function is defined. Outside, the evaluator stops before applying
// it: with a division by zero for NonZero, an invalid operation otherwise.
enum class Domain : std::uint8_t { Everywhere, NonZero, Positive, NotNegative };

struct FunctionEntry {
  std::string_view Name;
  Domain Defined;
  // The kernel takes its argument as a double (the correctly rounded
  // functions and their quotients); the others take the working value.
  bool ReadsDouble;
};

// ORDER Function
inline constexpr FunctionEntry FunctionTable[] = {
    {"sin", Domain::Everywhere, true},  {"cos", Domain::Everywhere, true}, {"tan", Domain::Everywhere, true},
    {"ctn", Domain::NonZero, true},     {"arc", Domain::Everywhere, true}, {"abs", Domain::Everywhere, false},
    {"exp", Domain::Everywhere, true},  {"lgn", Domain::Positive, true},   {"sqt", Domain::NotNegative, false},
    {"sqr", Domain::Everywhere, false},
};

inline constexpr int FunctionCount = static_cast<int>(std::size(FunctionTable));
static_assert(FunctionCount == static_cast<int>(Function::Last), "one table entry per function, in order");

constexpr const FunctionEntry& EntryOf(Function f) { return FunctionTable[static_cast<int>(f) - 1]; }
constexpr std::string_view FunctionName(Function f) { return EntryOf(f).Name; }
constexpr bool IsFunctionNumber(int number) { return number >= 1 && number <= FunctionCount; }

namespace function_table {
constexpr std::array<char, 3 * FunctionCount> Concatenated() {
  std::array<char, 3 * FunctionCount> names{};
  for (int k = 0; k < FunctionCount; ++k)
    for (int j = 0; j < 3; ++j) names[3 * k + j] = FunctionTable[k].Name[j];
  return names;
}
constexpr bool NamesHaveThreeLetters() {
  for (const FunctionEntry& e : FunctionTable)
    if (e.Name.size() != 3) return false;
  return true;
}
inline constexpr std::array<char, 3 * FunctionCount> Storage = Concatenated();
}  // namespace function_table

static_assert(function_table::NamesHaveThreeLetters());

// The names one after the other: "sincostan...sqr".
inline constexpr std::string_view FunctionNameTable{function_table::Storage.data(), function_table::Storage.size()};

// Where a three-letter group first stands in the name table (0-based), -1
// when it does not. (A loop of its own: the sanitizer build cannot evaluate
// string_view::find on this table at compile time.)
constexpr int PlaceOfGroup(std::string_view group) {
  if (group.size() != 3) return -1;
  const auto& names = function_table::Storage;
  for (std::size_t at = 0; at + 3 <= names.size(); ++at)
    if (names[at] == group[0] && names[at + 1] == group[1] && names[at + 2] == group[2])
      return static_cast<int>(at);
  return -1;
}

// The function a three-letter group selects: the first place of the group in
// the name table, 1-based, divided by 3, plus one; 0 when the name table does
// not hold the group.
constexpr int FunctionOfGroup(std::string_view group) {
  const int at = PlaceOfGroup(group);
  return at < 0 ? 0 : (at + 1) / 3 + 1;
}

// True when the group is a name, not a straddling group.
constexpr bool IsFunctionName(std::string_view group) {
  const int at = PlaceOfGroup(group);
  return at >= 0 && at % 3 == 0;
}

static_assert(FunctionOfGroup("nco") == static_cast<int>(Function::Cos));
static_assert(FunctionOfGroup("inc") == static_cast<int>(Function::Sin));

constexpr bool InDomain(Function f, Extended v) {
  switch (EntryOf(f).Defined) {
    case Domain::Everywhere: return true;
    case Domain::NonZero: return v != 0;
    case Domain::Positive: return v > 0;
    case Domain::NotNegative: return v >= 0;
  }
  return true;
}

// Outside its domain a function stops the run with a division by zero (true)
// or an invalid operation (false).
constexpr bool DividesByZero(Function f) { return EntryOf(f).Defined == Domain::NonZero; }

// The function's value at v in the working precision, before it is stored;
// v is in its domain. v is a double in the programs and a working value in
// the checker's usual reading; the kernels that take a double read it
// rounded (a double converts exactly). tan and ctn are the quotients of the
// correctly rounded sine and cosine.
template <class T>
[[gnu::always_inline]] inline Extended FunctionValue(Function f, T v) {
  const Extended a = v;
  const double d = static_cast<double>(v);
  switch (f) {
    case Function::Sin: return SinCR(d);
    case Function::Cos: return CosCR(d);
    case Function::Tan: return SinCR(d) / CosCR(d);
    case Function::Ctn: return CosCR(d) / SinCR(d);
    case Function::Arc: return AtanCR(d);
    case Function::Abs: return Fabs(a);
    case Function::Exp: return ExpCR(d);
    case Function::Lgn: return LnCR(d);
    case Function::Sqt: return Sqrt(a);
    case Function::Sqr: return a * a;
  }
  __builtin_unreachable();
}
