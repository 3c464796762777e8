#include "check/conditions_check.h"
#include "platform/extended_decimal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "check/point.h"
#include "check/text.h"
#include "platform/precision.h"
#include "platform/real48.h"
#include "problem/conditions_reader.h"
#include "problem/derived.h"
#include "problem/problem_files.h"

namespace {

constexpr std::size_t kQuotedBytes = 1 << 20;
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

// Rounding to Real48 or to a double, a value beyond the format coming back
// as fault 205.
struct Rounding {
  Extended In;
  Real48 Real{};
  double Double = 0;
};

int ToReal48Caught(Rounding& r) {
  return WithFaultsCaught([](void* c) {
    auto* r = static_cast<Rounding*>(c);
    r->Real = ToReal48(r->In, "reading the conditions file");
  }, &r);
}

int ToDoubleCaught(Rounding& r) {
  return WithFaultsCaught([](void* c) {
    auto* r = static_cast<Rounding*>(c);
    r->Double = StoreDouble(r->In, "reading the initial values");
  }, &r);
}

struct GridWork {
  Conditions Cond;
  ProgramGrid* Grid;
  GridTable Table;
};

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
    check.StopStatus = 3;
    return;
  }
  check.Opened = true;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The bytes for quoting, read on their own descriptor.
  if (int quote = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); quote >= 0) {
    char buffer[65536];
    ssize_t n;
    while (check.Content.size() < kQuotedBytes && (n = ::read(quote, buffer, sizeof buffer)) > 0)
      check.Content.append(buffer, static_cast<std::size_t>(n));
    ::close(quote);
  }

  TextReader reader;
  reader.Fd = fd;
  auto next = [&](ConditionToken& field, Located& at) {
    field.Found = ReadToken(reader, field.Token);
    at.Offset = ReaderOffset(reader) - field.Token.size();
    if (!field.Found) at.Offset = ReaderOffset(reader);
    LineAndColumn(check.Content, at.Offset, at.Line, at.Column);
    field.Read = true;
  };

  // The seven values: the first malformed one ends the reading (status 10).
  int missingFrom = -1;
  Located locations[7];
  bool malformed = false;
  for (int k = 0; k < 7 && !malformed; ++k) {
    ConditionToken& field = check.Fields[k];
    field.Name = kNames[k];
    Located& at = locations[k];
    next(field, at);
    if (reader.Error != 0) {
      check.Diagnostics.push_back(At(Severity::Error, at, std::string("the file cannot be read: ") +
                                                              std::strerror(reader.Error) + " [status 10]"));
      check.StopStatus = 10;
      return;
    }
    if (!field.Found) {
      if (missingFrom < 0) missingFrom = k;
      continue;
    }
    const bool integer = k == 0 || k >= 3;
    bool ok;
    if (integer) {
      std::int32_t v = 0;
      ok = ParseIntegerToken(field.Token, v);
      field.Value = v;
    } else {
      ok = ParseRealToken(field.Token, field.Value);
    }
    if (!ok) {
      malformed = true;
      check.Diagnostics.push_back(
          At(Severity::Error, at,
             "malformed " + field.Name + " " + Quoted(field.Token) + ": " +
                 (integer ? "an integer (decimal, or $ and hexadecimal digits)"
                          : "a real (digits with at most one point, optionally E and an exponent)") +
                 " is expected; the values after it are not read [status 10]"));
      check.StopStatus = 10;
      for (int j = k + 1; j < 7; ++j) check.Fields[j].Name = kNames[j];
      break;
    }
  }
  for (int k = 0; k < 7; ++k) check.Fields[k].Name = kNames[k];
  if (malformed) return;

  Conditions& cond = check.Cond;
  const Extended* v[7];
  for (int k = 0; k < 7; ++k) v[k] = &check.Fields[k].Value;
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
      check.Diagnostics.push_back(At(Severity::Warning, locations[k],
                                     check.Fields[k].Name + " = " + Number(*v[k]) + " keeps only its low " +
                                         (k == 3 ? "8" : "16") + " bits: " + Number(kept[k])));
  }
  for (int k : {1, 2}) {
    Rounding r{*v[k]};
    if (ToReal48Caught(r) != 0) {
      check.Diagnostics.push_back(At(Severity::Error, locations[k],
                                     check.Fields[k].Name + " = " + Quoted(check.Fields[k].Token) +
                                         " lies beyond the 6-byte real (about 1.7e38) [fault 205]"));
      check.StopStatus = 205;
      return;
    }
    (k == 1 ? cond.NB : cond.NE) = r.Real;
  }
  check.Complete = true;

  // What each program makes of them.
  check.Tolerance = ToleranceFor(cond.K);
  check.FieldWidth = FieldWidthFor(cond.K);
  for (ProgramGrid& g : check.Grids) {
    g.T = ClampedT(cond.T, g.LowerT);
    static GridWork work;
    work.Cond = cond;
    work.Cond.T = g.T;
    work.Grid = &g;
    g.Fault = WithFaultsCaught([](void* c) {
      auto* w = static_cast<GridWork*>(c);
      w->Grid->Step = StepFor(w->Cond);
      BuildGrid(w->Table, w->Cond, w->Grid->Step);
      w->Grid->First = Widen(w->Table.X[1]);
      w->Grid->Last = Widen(w->Table.X[w->Cond.T]);
    }, &work);
    if (g.Fault != 0 && check.StopStatus == 0) check.StopStatus = g.Fault;
  }
  const ProgramGrid& mivo = check.Grids[0];
  const ProgramGrid& mipa = check.Grids[1];
  if (mivo.T != cond.T || mipa.T != cond.T) {
    std::string message = "T = " + std::to_string(cond.T) + " is ";
    if (mivo.T == mipa.T)
      message += std::string(mivo.T > cond.T ? "raised" : "lowered") + " to " + std::to_string(mivo.T) + " in both programs";
    else if (mivo.T == cond.T)
      message += "raised to " + std::to_string(mipa.T) + " in MIPA (at least 58 points); MIVO keeps it";
    else
      message += "raised to " + std::to_string(mivo.T) + " in MIVO and to " + std::to_string(mipa.T) + " in MIPA";
    check.Diagnostics.push_back(At(Severity::Warning, locations[0], message));
  }
  for (const ProgramGrid& g : check.Grids)
    if (g.Fault != 0)
      check.Diagnostics.push_back(At(Severity::Error, locations[2],
                                     std::string("the grid of ") + g.Name + " runs beyond the 6-byte real [fault " +
                                         std::to_string(g.Fault) + "]"));
  const Extended nb = Widen(cond.NB), ne = Widen(cond.NE);
  if (check.Fields[2].Found || check.Fields[1].Found) {
    if (ne < nb && mivo.Fault == 0)
      check.Diagnostics.push_back(At(Severity::Warning, locations[2],
                                     "NE is below NB: the grid still ascends from NB by abs(NE-NB)/(T-1), up to x = " +
                                         Number(mivo.Last) + (mivo.Last != mipa.Last ? " (" + Number(mipa.Last) + " in MIPA)" : "")));
    else if (ne == nb)
      check.Diagnostics.push_back(At(Severity::Warning, locations[2], "NB = NE: the step is 0 and every grid point is NB"));
  }
  if (cond.K > 18)
    check.Diagnostics.push_back(At(Severity::Warning, locations[3],
                                   "K = " + std::to_string(cond.K) + ": the table shows at most 18 decimals, padded to the "
                                   "field width " + std::to_string(check.FieldWidth)));
  if (cond.K >= 39)
    check.Diagnostics.push_back(At(Severity::Warning, locations[3],
                                   "K = " + std::to_string(cond.K) + ": MIPA's tolerance 10^-K lies below the smallest "
                                   "6-byte real and is 0; its corrector must reach exact equality (or stop with status 9)"));
  if (cond.K >= 251)
    check.Diagnostics.push_back(At(Severity::Warning, locations[3],
                                   "K = " + std::to_string(cond.K) + ": the field width K+5 wraps around to " +
                                       std::to_string(check.FieldWidth)));

  // The initial values, one per equation.
  for (int k = 1; k <= equations; ++k) {
    ConditionToken field;
    field.Name = std::string("y") + std::to_string(k);
    Located at;
    next(field, at);
    if (reader.Error != 0) {
      check.Diagnostics.push_back(At(Severity::Error, at, std::string("the file cannot be read: ") +
                                                              std::strerror(reader.Error)));
      check.StopStatus = reader.Error;
      break;
    }
    if (field.Found) {
      if (!ParseRealToken(field.Token, field.Value)) {
        check.Diagnostics.push_back(At(Severity::Error, at,
                                       "malformed initial value of " + field.Name + " " + Quoted(field.Token) +
                                           ": a real is expected [fault 106]"));
        if (check.StopStatus == 0) check.StopStatus = 106;
        check.Initial.push_back(field);
        break;
      }
      Rounding r{field.Value};
      if (ToDoubleCaught(r) != 0) {
        check.Diagnostics.push_back(At(Severity::Error, at,
                                       "the initial value of " + field.Name + " lies beyond the range of a double [fault 205]"));
        if (check.StopStatus == 0) check.StopStatus = 205;
      }
      field.Value = r.Double;
    } else if (missingFrom < 0) {
      missingFrom = 7 + k - 1;
    }
    check.Initial.push_back(field);
  }
  if (missingFrom >= 0) {
    std::string names;
    for (int k = missingFrom; k < 7 + equations; ++k) {
      if (!names.empty()) names += ", ";
      names += k < 7 ? std::string(kNames[k]) : "y" + std::to_string(k - 6);
    }
    Located end;
    end.Offset = check.Content.size();
    LineAndColumn(check.Content, end.Offset, end.Line, end.Column);
    Diagnostic d;
    d.Level = Severity::Warning;
    d.Message = "the file ends before " + std::string(missingFrom < 7 ? kNames[missingFrom] : "the initial values") +
                ": " + names + (missingFrom + 1 == 7 + equations ? " is" : " are") + " taken as 0";
    check.Diagnostics.push_back(d);
  } else if (check.StopStatus == 0) {
    int count = 0;
    Located first;
    for (; count < 1000; ++count) {
      ConditionToken more;
      Located at;
      next(more, at);
      if (!more.Found) break;
      if (count == 0) first = at;
    }
    if (count > 0)
      check.Diagnostics.push_back(At(Severity::Warning, first,
                                     std::to_string(count) + (count == 1 ? " value follows" : " values follow") +
                                         " the " + std::to_string(equations) + " initial values and " +
                                         (count == 1 ? "is" : "are") + " not read"));
  }
}
