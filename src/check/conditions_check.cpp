/*
 * Replays how a conditions file is read and records what each stage yields, with a diagnostic for
 * what fails or gets altered. CheckConditionsFile runs the stages: seven tokens are read, cut to
 * their field widths, rounded to 6-byte reals and turned into one grid per program, then the
 * initial values follow from the same stream. A Scan carries the reader, the token places and the
 * first missing index from stage to stage, so their order matters. StopStatus holds the status of
 * a stop.
 */
#include "check/conditions_check.h"
#include "platform/extended_decimal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "check/point.h"
#include "check/stops.h"
#include "check/text.h"
#include "platform/precision.h"
#include "platform/real48.h"
#include "problem/conditions_reader.h"
#include "problem/derived.h"
#include "problem/problem_files.h"

namespace {

constexpr std::size_t kQuotedBytes = 1 << 20;
// The order is that of reading, and Fields and Locations share its indexes: 1 and 2 are the reals,
// 0 and 3 to 6 the integers.
const char* const kNames[7] = {"T", "NB", "NE", "K", "Y", "EX", "EY"};

std::string Number(Extended v) {
  return FormatExtendedGeneral(v, 15);
}

struct Located {
  std::uint64_t Offset = 0;
  int Line = 0, Column = 0;
};

Diagnostic At(Severity level, const Located& at, std::string message) {
  Diagnostic d;
  d.Level = level;
  d.Line = at.Line;
  d.Column = at.Column;
  d.Message = std::move(message);
  return d;
}

// One reading of a conditions file: the reader, where each of the seven
// values stood, and the first value the file ends before (-1: none).
struct Scan {
  ConditionsCheck& Check;
  TextReader Reader;
  Located Locations[7];
  int MissingFrom = -1;

  // The next number token into `field`, with its place in the file.
  void Next(ConditionToken& field, Located& at) {
    // A token is shown by its start: a file of one 1 GB token costs no more
    // memory than the programs spend on it.
    constexpr std::size_t kShownBytes = 64;
    ShownToken t;
    field.Found = ReadShownToken(Reader, t, kShownBytes);
    field.Token = t.Length > t.Text.size() ? t.Text + "..." : t.Text;
    field.IntegerValid = t.IntegerValid;
    field.Integer = t.Integer;
    field.RealValid = t.RealValid;
    field.Real = t.Real;
    // The reader stands just behind the token, so the full length, not that of the shown text,
    // leads back to its start: 100 bytes ending at offset 300 began at 200.
    at.Offset = ReaderOffset(Reader) - t.Length;
    if (!field.Found) at.Offset = ReaderOffset(Reader);
    // Lines are counted in Content, which must therefore be filled before the first token is read.
    LineAndColumn(Check.Content, at.Offset, at.Line, at.Column);
    field.Read = true;
  }
  void Add(Severity level, const Located& at, std::string message) {
    Check.Diagnostics.push_back(At(level, at, std::move(message)));
  }
};

// The file's first bytes for quoting, read on their own descriptor.
void ReadContent(const std::string& path, ConditionsCheck& check) {
  // A second open has its own file position, so quoting takes no bytes away from the reader.
  const int quote = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (quote < 0) return;
  char buffer[65536];
  ssize_t n;
  while (check.Content.size() < kQuotedBytes && (n = ::read(quote, buffer, sizeof buffer)) > 0)
    check.Content.append(buffer, static_cast<std::size_t>(n));
  ::close(quote);
}

// The seven values: the first malformed one ends the reading (status 10),
// as does a read failure. False when the reading ended there.
bool ReadSevenValues(Scan& s) {
  ConditionsCheck& check = s.Check;
  for (int k = 0; k < 7; ++k) {
    ConditionToken& field = check.Fields[k];
    field.Name = kNames[k];
    Located& at = s.Locations[k];
    s.Next(field, at);
    // Tested before Found, because a failed read could otherwise pass for the end of the file.
    if (s.Reader.Error != 0) {
      s.Add(Severity::Error, at, std::string("the file cannot be read: ") + std::strerror(s.Reader.Error) + " " +
                                     StatusTag(Exit::ConditionsUnreadable));
      check.StopStatus = StatusOf(Exit::ConditionsUnreadable);
      return false;
    }
    if (!field.Found) {
      // Running out of values is no error. The loop goes on, so the remaining fields get their
      // names and Read, and keep the value 0.
      if (s.MissingFrom < 0) s.MissingFrom = k;
      continue;
    }
    const bool integer = k == 0 || k >= 3;
    bool ok;
    if (integer) {
      ok = field.IntegerValid;
      field.Value = field.Integer;
    } else {
      ok = field.RealValid;
      field.Value = field.Real;
    }
    if (!ok) {
      s.Add(Severity::Error, at,
            "malformed " + field.Name + " " + Quoted(field.Token) + ": " +
                (integer ? "an integer (decimal, or $ and hexadecimal digits)"
                         : "a real (digits with at most one point, optionally E and an exponent)") +
                " is expected; the values after it are not read " + StatusTag(Exit::ConditionsUnreadable));
      check.StopStatus = StatusOf(Exit::ConditionsUnreadable);
      // The fields not reached still get names. Their Read stays false, which tells them from
      // values the file lacks.
      for (int j = k + 1; j < 7; ++j) check.Fields[j].Name = kNames[j];
      return false;
    }
  }
  return true;
}

// The integer fields keep their low bits, as the programs store them.
void KeepFieldBits(Scan& s) {
  ConditionsCheck& check = s.Check;
  Conditions& cond = check.Cond;
  const Extended* v[7];
  for (int k = 0; k < 7; ++k) v[k] = &check.Fields[k].Value;
  // Each value came from a 32-bit integer or is 0, so the first cast is exact and the second drops
  // the high bits: T = 65537 becomes 1, K = 260 becomes 4, Y = 40000 becomes -25536.
  cond.T = static_cast<std::uint16_t>(static_cast<std::int32_t>(*v[0]));
  cond.K = static_cast<std::uint8_t>(static_cast<std::int32_t>(*v[3]));
  cond.Y = static_cast<std::int16_t>(static_cast<std::int32_t>(*v[4]));
  cond.EX = static_cast<std::int16_t>(static_cast<std::int32_t>(*v[5]));
  cond.EY = static_cast<std::int16_t>(static_cast<std::int32_t>(*v[6]));
  const Extended kept[7] = {static_cast<Extended>(cond.T), 0, 0, static_cast<Extended>(cond.K),
                               static_cast<Extended>(cond.Y), static_cast<Extended>(cond.EX),
                               static_cast<Extended>(cond.EY)};
  for (int k : {0, 3, 4, 5, 6}) {
    if (check.Fields[k].Found && kept[k] != *v[k])
      s.Add(Severity::Warning, s.Locations[k],
            check.Fields[k].Name + " = " + Number(*v[k]) + " keeps only its low " + (k == 3 ? "8" : "16") +
                " bits: " + Number(kept[k]));
  }
}

// NB and NE as 6-byte reals. False when one lies beyond them (fault 205).
bool RoundBounds(Scan& s) {
  ConditionsCheck& check = s.Check;
  for (int k : {1, 2}) {
    Real48 rounded{};
    const Extended value = check.Fields[k].Value;
    if (WithFaultsCaught([&] { rounded = ToReal48(value, "reading the conditions file"); }) != 0) {
      s.Add(Severity::Error, s.Locations[k],
            check.Fields[k].Name + " = " + Quoted(check.Fields[k].Token) + " lies beyond the 6-byte real (about 1.7e38) " +
                FaultTag(FaultOverflow));
      check.StopStatus = FaultOverflow;
      return false;
    }
    (k == 1 ? check.Cond.NB : check.Cond.NE) = rounded;
  }
  return true;
}

// Each program's T after its clamp, its step and its grid.
void BuildProgramGrids(ConditionsCheck& check) {
  check.Tolerance = ToleranceFor(check.Cond.K);
  check.FieldWidth = FieldWidthFor(check.Cond.K);
  auto table = std::make_unique<GridTable>();
  for (ProgramGrid& g : check.Grids) {
    g.T = ClampedT(check.Cond.T, g.Program.LowerT);
    // The copy takes the clamped T, while check.Cond keeps the unclamped one for the messages.
    Conditions cond = check.Cond;
    cond.T = g.T;
    g.Fault = WithFaultsCaught([&] {
      g.Step = StepFor(cond);
      BuildGrid(*table, cond, g.Step);
      g.First = Widen(table->X[1]);
      g.Last = Widen(table->X[cond.T]);
    });
    // The first fault sets the status and a later one leaves it. The check still goes on to the
    // initial values.
    if (g.Fault != 0 && check.StopStatus == 0) check.StopStatus = g.Fault;
  }
}

// "T = 2 is raised to 4 in both programs", or each program that changes it
// with its bound, and those that keep it.
std::string ClampMessage(const ConditionsCheck& check) {
  // At least one program must have changed T. If the results agree, both have changed it, and
  // comparing one of them with T gives the direction.
  const unsigned T = check.Cond.T;
  std::string changed, kept;
  bool sameEverywhere = true;
  int keeping = 0;
  for (const ProgramGrid& g : check.Grids) {
    sameEverywhere = sameEverywhere && g.T == check.Grids[0].T;
    if (g.T == T) {
      kept += (kept.empty() ? "" : " and ") + std::string(g.Program.Name);
      ++keeping;
    }
  }
  std::string message = "T = " + std::to_string(T) + " is ";
  if (sameEverywhere)
    return message + (check.Grids[0].T > T ? "raised" : "lowered") + " to " + std::to_string(check.Grids[0].T) +
           " in both programs";
  // The clamps differ just in LowerT, so differing results are worded as raised. With bounds of,
  // say, 2 and 4, T = 1 is raised to 2 and to 4, while T = 3 is raised to 4 in one program and
  // kept by the other.
  for (const ProgramGrid& g : check.Grids) {
    if (g.T == T) continue;
    const std::string in = std::to_string(g.T) + " in " + std::string(g.Program.Name);
    if (keeping > 0)
      changed += (changed.empty() ? "raised to " : "; raised to ") + in + " (at least " +
                 std::to_string(g.Program.LowerT) + " points)";
    else
      changed += (changed.empty() ? "raised to " : " and to ") + in;
  }
  return message + changed + (keeping > 0 ? "; " + kept + (keeping == 1 ? " keeps it" : " keep it") : "");
}

// A clamped T, a grid beyond the 6-byte real, NE below or at NB.
void WarnOnGrid(Scan& s) {
  const ConditionsCheck& check = s.Check;
  const Conditions& cond = check.Cond;
  for (const ProgramGrid& g : check.Grids) {
    if (g.T == cond.T) continue;
    s.Add(Severity::Warning, s.Locations[0], ClampMessage(check));
    break;
  }
  for (const ProgramGrid& g : check.Grids)
    if (g.Fault != 0)
      s.Add(Severity::Error, s.Locations[2],
            "the grid of " + std::string(g.Program.Name) + " runs beyond the 6-byte real [fault " +
                std::to_string(g.Fault) + "]");
  // The bounds are compared after rounding, so two that differ in the file but share a 6-byte real
  // count as equal.
  const Extended nb = Widen(cond.NB), ne = Widen(cond.NE);
  // With both absent they are 0 and equal, which the warning on missing values covers. If NE alone
  // is absent, it is compared as 0.
  if (!check.Fields[2].Found && !check.Fields[1].Found) return;
  const ProgramGrid& first = check.Grids[0];
  // The step uses the absolute difference: NB = 5, NE = 1 and T = 5 give 4/4 = 1 and the points 5
  // to 9. The message quotes Last, so this grid must have been built without a fault.
  if (ne < nb && first.Fault == 0) {
    std::string message = "NE is below NB: the grid still ascends from NB by abs(NE-NB)/(T-1), up to x = " +
                          Number(first.Last);
    for (const ProgramGrid& g : check.Grids)
      if (g.Last != first.Last) message += " (" + Number(g.Last) + " in " + std::string(g.Program.Name) + ")";
    s.Add(Severity::Warning, s.Locations[2], message);
  } else if (ne == nb) {
    s.Add(Severity::Warning, s.Locations[2], "NB = NE: the step is 0 and every grid point is NB");
  }
}

// A K the table cannot show, a tolerance of 0, a field width that wraps.
void WarnOnK(Scan& s) {
  const ConditionsCheck& check = s.Check;
  const int k = check.Cond.K;
  const Located& at = s.Locations[3];
  if (k > 18)
    s.Add(Severity::Warning, at,
          "K = " + std::to_string(k) + ": the table shows at most 18 decimals, padded to the field width " +
              std::to_string(check.FieldWidth));
  // The smallest 6-byte real is about 2.9e-39: 10^-38 still fits, 10^-39 does not.
  if (k >= 39)
    s.Add(Severity::Warning, at,
          "K = " + std::to_string(k) + ": MIPA's tolerance 10^-K lies below the smallest 6-byte real and is 0; "
          "its corrector must reach exact equality (or stop with status " + std::to_string(StatusOf(Exit::NoConvergence)) + ")");
  // The width is held in 8 bits: 251 + 5 = 256 becomes 0. The three tests are not exclusive, so K
  // = 255 draws all the warnings.
  if (k >= 251)
    s.Add(Severity::Warning, at,
          "K = " + std::to_string(k) + ": the field width K+5 wraps around to " + std::to_string(check.FieldWidth));
}

// The initial values, one per equation.
void ReadInitialValues(Scan& s, int equations) {
  ConditionsCheck& check = s.Check;
  for (int k = 1; k <= equations; ++k) {
    ConditionToken field;
    field.Name = UnknownName(k);
    Located at;
    s.Next(field, at);
    if (s.Reader.Error != 0) {
      s.Add(Severity::Error, at, std::string("the file cannot be read: ") + std::strerror(s.Reader.Error));
      check.StopStatus = s.Reader.Error;
      return;
    }
    if (field.Found) {
      field.Value = field.Real;
      if (!field.RealValid) {
        s.Add(Severity::Error, at,
              "malformed initial value of " + field.Name + " " + Quoted(field.Token) + ": a real is expected " +
                  FaultTag(FaultBadInitialValue));
        // A status left by a grid fault stands. The malformed token becomes the last entry of
        // Initial.
        if (check.StopStatus == 0) check.StopStatus = FaultBadInitialValue;
        check.Initial.push_back(field);
        return;
      }
      double stored = 0;
      const Extended value = field.Value;
      // An overflow leaves stored at 0 but, unlike a malformed token, does not end the reading.
      if (WithFaultsCaught([&] { stored = StoreDouble(value, "reading the initial values"); }) != 0) {
        s.Add(Severity::Error, at,
              "the initial value of " + field.Name + " lies beyond the range of a double " + FaultTag(FaultOverflow));
        if (check.StopStatus == 0) check.StopStatus = FaultOverflow;
      }
      field.Value = stored;
    } else if (s.MissingFrom < 0) {
      // Unknowns are numbered on from the seven fields: y1 is 7, y2 is 8.
      s.MissingFrom = 7 + k - 1;
    }
    check.Initial.push_back(field);
  }
}

// Values missing at the end, taken as 0.
void WarnMissing(Scan& s, int equations) {
  ConditionsCheck& check = s.Check;
  const int from = s.MissingFrom;
  std::string names;
  for (int k = from; k < 7 + equations; ++k) {
    if (!names.empty()) names += ", ";
    // Turns the index back into a name: with two equations and from = 5 the list is EX, EY, y1,
    // y2; with from = 8 it is y2 alone.
    names += k < 7 ? std::string(kNames[k]) : UnknownName(k - 6);
  }
  Diagnostic d;
  d.Level = Severity::Warning;
  d.Message = "the file ends before " + std::string(from < 7 ? kNames[from] : "the initial values") + ": " + names +
              (from + 1 == 7 + equations ? " is" : " are") + " taken as 0";
  check.Diagnostics.push_back(d);
}

// Values after the initial values, which are never read.
void WarnExtra(Scan& s, int equations) {
  int count = 0;
  Located first;
  // The cap bounds the work on a file with a long tail; 1000 is the highest count reported.
  for (; count < 1000; ++count) {
    ConditionToken more;
    Located at;
    s.Next(more, at);
    if (!more.Found) break;
    if (count == 0) first = at;
  }
  if (count > 0)
    s.Add(Severity::Warning, first,
          std::to_string(count) + (count == 1 ? " value follows" : " values follow") + " the " +
              std::to_string(equations) + " initial values and " + (count == 1 ? "is" : "are") + " not read");
}

}  // namespace

void LineAndColumn(const std::string& content, std::uint64_t offset, int& line, int& column) {
  line = 1;
  column = 1;
  for (std::uint64_t i = 0; i < offset && i < content.size(); ++i) {
    if (content[i] == '\n' || (content[i] == '\r' && (i + 1 >= content.size() || content[i + 1] != '\n'))) {
      ++line;
      column = 1;
    } else if (content[i] != '\r') {
      ++column;
    }
  }
}

std::string LineOf(const std::string& content, int number) {
  int line = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= content.size(); ++i) {
    const bool end = i == content.size() || content[i] == '\n' || content[i] == '\r';
    if (!end) continue;
    if (line == number) return content.substr(start, i - start);
    // Skips the LF of a pair, which keeps the line numbers in step with LineAndColumn.
    if (i < content.size() && content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    ++line;
    start = i + 1;
  }
  return {};
}

void CheckConditionsFile(const std::string& path, int equations, ConditionsCheck& check) {
  check = ConditionsCheck{};
  // Opened as the programs open it: what they refuse, the checker refuses.
  const int fd = OpenProblemFile(path);
  if (fd < 0) {
    check.OpenError = errno == EINVAL ? "not a regular file" : std::strerror(errno);
    check.StopStatus = StatusOf(Exit::ConditionsUnopenable);
    return;
  }
  check.Opened = true;
  for (int i = 0; i < ProgramCount; ++i) check.Grids[i].Program = Programs[i];
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  ReadContent(path, check);
  Scan s{check, {}, {}, -1};
  s.Reader.Fd = fd;
  if (!ReadSevenValues(s)) return;
  KeepFieldBits(s);
  if (!RoundBounds(s)) return;
  // A file that ends early gets here too, with 0 for what it lacks. A malformed token, a read
  // failure or a bound beyond the 6-byte real does not.
  check.Complete = true;
  BuildProgramGrids(check);
  WarnOnGrid(s);
  WarnOnK(s);
  ReadInitialValues(s, equations);
  // A missing value means the file has ended, so extra values are looked for when none is missing
  // and no stop was recorded.
  if (s.MissingFrom >= 0)
    WarnMissing(s, equations);
  else if (check.StopStatus == 0)
    WarnExtra(s, equations);
}
