/*
 * Runs the rhscheck command, from its arguments to its exit status. RunChecker sets up the output
 * streams and CheckAndReport does the work: help, version and --fix return early, otherwise the
 * equations file is read first, because the point, the conditions check and the dry run all use
 * its result. A single Printer goes through these steps and counts errors and warnings as it
 * prints them, and StatusFor turns the counts into the status. Findings therefore have to go
 * through that Printer to affect the outcome, and the summary with the counts comes last.
 */
#include "platform/precision.h"
#include "platform/extended_decimal.h"
#include "check/checker.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check/conditions_check.h"
#include "check/dry_run.h"
#include "check/expression.h"
#include "check/fix.h"
#include "check/line_check.h"
#include "check/names.h"
#include "check/point.h"
#include "check/report.h"
#include "check/rewrite.h"
#include "check/stops.h"
#include "check/text.h"

namespace {

// Printed to the report for --help and to the error stream after a bad argument. The statuses in
// its last line are those of CheckerExit, so the two must change together.
constexpr const char* kUsage =
    "usage: rhscheck EQUATIONS.rhs [CONDITIONS.ivp] [--at x=X,y1=Y1,...]\n"
    "       rhscheck --run EQUATIONS.rhs CONDITIONS.ivp\n"
    "       rhscheck --fix EQUATIONS.rhs NEW.rhs\n"
    "       rhscheck --version\n"
    "Shows how MIVO and MIPA read each formula, where they would stop, and what most likely\n"
    "does not mean what it looks like; write: lines give a form that reads as meant, --fix\n"
    "writes them into a new file, --run integrates as both programs do without writing\n"
    "anything. Exit status: 0 clean, 1 warnings, 2 errors.\n";

#ifndef ODESOLVERS_VERSION
// Has to be a string literal, since the --version output joins it to its neighbours at compile
// time.
#define ODESOLVERS_VERSION "unknown"
#endif

// Conditions is empty when one file is named, which means that there is no conditions file to
// check. With --fix it holds the name of the new file instead. At counts only when HasPoint is
// set.
struct Options {
  std::string Equations;
  std::string Conditions;
  bool HasPoint = false;
  Point At;
  bool Help = false;
  bool Run = false;
  bool Version = false;
  bool Fix = false;
};

// Files and options may come in any order, so the loop only collects them and the combinations are
// judged afterwards. On false, error holds the message and o may be partly filled.
bool ParseOptions(int argc, const char* const* argv, Options& o, std::string& error) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (a == "--run") {
      o.Run = true;
    } else if (a == "--version") {
      o.Version = true;
    } else if (a == "--fix") {
      o.Fix = true;
    } else if (a == "--at" || a.starts_with("--at=")) {
      std::string_view value;
      if (a == "--at") {
        if (i + 1 >= argc) {
          error = "--at needs a point, e.g. --at x=1.5,y1=2";
          return false;
        }
        // Takes the next argument whatever it looks like and steps over it, so it is not read
        // again as an option or a file.
        value = argv[++i];
      } else {
        // Skips the five characters of "--at=": "--at=x=1.5" leaves "x=1.5".
        value = a.substr(5);
      }
      if (o.HasPoint) {
        error = "--at is given twice";
        return false;
      }
      if (!ParsePoint(value, o.At, error)) return false;
      o.HasPoint = true;
    } else if (a.starts_with("-") && a.size() > 1) {
      // A lone "-" does not come here; it is taken as a file name.
      error = "unknown option " + std::string(a);
      return false;
    } else {
      files.emplace_back(a);
    }
  }
  // Help and version need no files, so they return before the file count is tested. An unknown
  // option in the same command has already failed in the loop.
  if (o.Help || o.Version) return true;
  if (files.empty() || files.size() > 2) {
    error = files.empty() ? "no equations file" : "more than two files";
    return false;
  }
  o.Equations = files[0];
  if (files.size() == 2) o.Conditions = files[1];
  if (o.Fix && (files.size() != 2 || o.Run || o.HasPoint)) {
    error = "--fix needs the equations file and the name of the new file, and nothing else";
    return false;
  }
  if (o.Run && files.size() != 2) {
    error = "--run needs the equations and the conditions file";
    return false;
  }
  return true;
}

std::string Number(Extended v) {
  if (!IsFinite(v)) return "undefined";
  return FormatExtendedGeneral(v, 15);
}

// The name part of a path, as MIVO and MIPA would be given it from the
// file's own folder. A cut name is an error: they never open that file.
Diagnostic NameCheck(const std::string& path, bool equations) {
  const std::string_view name = BaseName(path);
  // The third argument is what precedes the name: for "runs/eq.rhs" with the name "eq.rhs", 11 - 6
  // characters leave "runs/".
  const NameVerdict v =
      ProgramNameVerdict(name, equations, std::string_view(path).substr(0, path.size() - name.size()));
  Diagnostic d;
  d.Level = v.Cut ? Severity::Error : Severity::Warning;
  // An empty message means no finding; callers test it, and the level set above then has no
  // meaning.
  d.Message = v.Message;
  return d;
}

void PrintRewrite(FILE* out, const Rewrite& r) {
  if (r.Found) std::fprintf(out, "    write:    %s\n", r.Text.c_str());
  else std::fprintf(out, "    write:    none: %s\n", r.Why.c_str());
}

// Prints findings and counts them by severity.
struct Printer {
  FILE* Out;
  Style Look;
  int Errors = 0, Warnings = 0;
  void Print(const std::string& file, const Diagnostic& d, std::string_view line, bool hasLine) {
    PrintDiagnostic(Out, Look, Argument(file), d, line, hasLine);
    // Findings of any other severity are printed but not counted, so they leave the exit status
    // alone.
    if (d.Level == Severity::Error) ++Errors;
    if (d.Level == Severity::Warning) ++Warnings;
  }
  // For findings about the file as a whole, which have no source line to show.
  void Print(const std::string& file, const Diagnostic& d) { Print(file, d, {}, false); }
};

std::string Plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

Diagnostic FileError(std::string message) {
  Diagnostic d;
  d.Level = Severity::Error;
  d.Message = std::move(message);
  return d;
}

// The name check and the reading of the equations file.
void CheckEquations(const std::string& path, Printer& p, EquationsCheck& eq) {
  // Comes before the file is opened, so a finding about the name appears even when opening fails.
  if (Diagnostic d = NameCheck(path, true); !d.Message.empty()) p.Print(path, d);
  CheckEquationsFile(path, eq);
  // Only reported here, not returned: the caller goes on to the conditions file, and the counted
  // error settles the exit status.
  if (!eq.Opened)
    p.Print(path, FileError("cannot open the equations file: " + eq.OpenError + " " +
                            StatusTag(Exit::EquationsUnopenable)));
}

// "at x = 1.5, y1 = 2; not given, so 0: y2": the point as it is used.
void PrintPoint(FILE* out, const Point& at, int equations) {
  std::string line = "at x = " + Number(Widen(at.X));
  // The programs compute with x as a Real48, so a value that changes in that conversion is shown
  // in both forms; 1.5 fits exactly and gets no note.
  if (at.Given[0] && Widen(at.X) != at.XAsGiven)
    line += " (the 6-byte real nearest to " + Number(at.XAsGiven) + ")";
  std::string missing;
  for (int m = 1; m <= 11; ++m) {
    // An unknown beyond the last equation is not listed as missing, since no equation defines it.
    if (at.Given[m]) line += ", y" + std::to_string(m) + " = " + Number(at.Y[m]);
    else if (m <= equations) missing += (missing.empty() ? "y" : ", y") + std::to_string(m);
  }
  // Given[0] stands for x. With two equations and only y1 = 2 given, missing goes from "y2" to "x,
  // y2".
  if (!at.Given[0]) missing = missing.empty() ? "x" : "x, " + missing;
  if (!missing.empty()) line += "; not given, so 0: " + missing;
  std::fprintf(out, "%s\n", line.c_str());
}

// A compiled line's value at the point with the programs' arithmetic, and
// its usual reading's where that differs; a stop there becomes the line's
// first finding.
void PrintValueAt(FILE* out, LineCheck& l, const Point& at) {
  const PointValue v = EvaluateAtPoint(l.Equation, at);
  if (v.Stopped) {
    Diagnostic d;
    d.Level = Severity::Error;
    d.Line = l.Number;
    d.Message = v.Reason + " at this point: MIVO and MIPA would stop here [" + StopName(v.Status) + "]";
    // PrintLines prints the line's findings after this call, so the stop is shown and counted
    // there; printing it here as well would count it twice.
    l.Diagnostics.insert(l.Diagnostics.begin(), d);
  } else {
    std::fprintf(out, "    value:          %s\n", Number(v.Value).c_str());
  }
  if (l.UsualDiffers) {
    // Slot 0 carries x and slot m carries ym. The usual reading is evaluated even if the programs'
    // own stopped.
    Extended values[12];
    values[0] = Widen(at.X);
    for (int m = 1; m <= 11; ++m) values[m] = at.Y[m];
    std::fprintf(out, "    usually read:   %s\n", Number(EvaluatePlainly(l.Usual.Tree, values)).c_str());
  }
}

// Lines in file order, each with its reading, its value and its findings;
// the file's own findings where their line comes.
void PrintLines(const Options& options, EquationsCheck& eq, Printer& p) {
  const std::string& path = options.Equations;
  const int equations = static_cast<int>(eq.Lines.size());
  std::size_t fileNext = 0;
  auto fileUpTo = [&](int line) {
    while (fileNext < eq.FileDiagnostics.size() && eq.FileDiagnostics[fileNext].Line <= line) {
      const Diagnostic& d = eq.FileDiagnostics[fileNext++];
      const bool inFile = d.Line >= 1 && d.Line <= equations;
      p.Print(path, d, inFile ? std::string_view(eq.Lines[d.Line - 1].Text) : std::string_view(), inFile);
    }
  };
  for (LineCheck& l : eq.Lines) {
    fileUpTo(l.Number - 1);
    // Found before PrintValueAt can add a stop to the line's findings, so it does not depend on
    // the chosen point.
    const Rewrite rewrite = FindRewrite(l, equations);
    const std::string place = Argument(path) + ":" + std::to_string(l.Number) + ":";
    // A line in error has no reading to render and no value; only its findings follow.
    if (!l.Error) {
      std::fprintf(p.Out, "%s y%d' = %s\n", Bold(p.Look, place).c_str(), l.Number, Render(l.System).c_str());
      if (options.HasPoint) PrintValueAt(p.Out, l, options.At);
    }
    for (const Diagnostic& d : l.Diagnostics) p.Print(path, d, l.Text, true);
    if (rewrite.Wanted) PrintRewrite(p.Out, rewrite);
  }
  // A bound above any real line number releases what is left, including findings on the last
  // equation or after it.
  fileUpTo(1 << 30);
}

// "eq.rhs: 2 equations, all accepted by MIVO and MIPA" or where they stop.
std::string EquationsSummary(const std::string& path, const EquationsCheck& eq) {
  std::string summary = Argument(path) + ": " + Plural(static_cast<int>(eq.Lines.size()), "equation");
  // A StopLine of 0 means the stop belongs to no single line. An unopened file gets neither
  // ending, as its error is already printed.
  if (eq.StopStatus != 0 && eq.Opened) {
    summary += eq.StopLine > 0 ? "; MIVO and MIPA stop at line " + std::to_string(eq.StopLine) : "; MIVO and MIPA stop";
    summary += " with status " + std::to_string(eq.StopStatus);
  } else if (eq.Opened) {
    summary += ", all accepted by MIVO and MIPA";
  }
  return summary;
}

// What field k of the conditions means once read.
std::string FieldUse(const ConditionsCheck& cd, int k) {
  const Conditions& c = cd.Cond;
  switch (k) {
    case 0: {
      std::string use = "= " + std::to_string(c.T) + ": ";
      // Comparing addresses picks out the first grid, so "grid points" is written once: grids of
      // 101 and 100 give "101 grid points in" the first program, then ", 100 in" the second.
      for (const ProgramGrid& g : cd.Grids)
        use += (&g == cd.Grids ? std::to_string(g.T) + " grid points" : ", " + std::to_string(g.T)) + " in " +
               std::string(g.Program.Name);
      return use;
    }
    case 1: return "= " + Number(Widen(c.NB));
    case 2: return "= " + Number(Widen(c.NE));
    case 3:
      return "= " + std::to_string(c.K) + " decimals in the table, field width " + std::to_string(cd.FieldWidth) +
             "; MIPA's tolerance " + Number(Widen(cd.Tolerance));
    case 4: return "= " + std::to_string(c.Y) + ", the value drawn on the horizontal axis";
    case 5: return "= " + std::to_string(c.EX) + " (pixels per unit of x)";
    default: return "= " + std::to_string(c.EY) + " (pixels per unit of y)";
  }
}

// The seven values as read and, once all are read, as used.
void PrintFields(FILE* out, const ConditionsCheck& cd) {
  for (int k = 0; k < 7; ++k) {
    const ConditionToken& f = cd.Fields[k];
    // Pads the name to four columns; the subtraction is unsigned, so names must not exceed four
    // characters.
    std::string line = "    " + f.Name + std::string(4 - f.Name.size(), ' ');
    // "(missing)" means the field was looked for and not found, "(not read)" that reading did not
    // get as far.
    const std::string token = f.Found ? Shown(f.Token) : (f.Read ? "(missing)" : "(not read)");
    line += token + std::string(token.size() < 12 ? 12 - token.size() : 1, ' ');
    // What a field means can depend on others, as the grids under T do, so the uses wait until all
    // seven are read.
    if (cd.Complete) line += FieldUse(cd, k);
    std::fprintf(out, "%s\n", line.c_str());
  }
}

// The step and the grid of each program, then the initial values.
void PrintDerived(FILE* out, const ConditionsCheck& cd) {
  // One text when the programs agree, otherwise each program's.
  auto both = [&](auto text) {
    bool same = true;
    // Compares the printed texts, not the values: steps that agree in the digits shown count as
    // the same.
    for (const ProgramGrid& g : cd.Grids) same = same && text(g) == text(cd.Grids[0]);
    if (same) return text(cd.Grids[0]) + " in both programs";
    std::string each;
    for (const ProgramGrid& g : cd.Grids) each += (each.empty() ? "" : ", ") + text(g) + " in " + std::string(g.Program.Name);
    return each;
  };
  std::fprintf(out, "    step            = %s\n",
               both([](const ProgramGrid& g) { return g.Fault ? std::string("(fault)") : Number(Widen(g.Step)); })
                   .c_str());
  std::fprintf(out, "    grid            = %s\n",
               both([](const ProgramGrid& g) {
                 return g.Fault ? std::string("(fault)") : "x from " + Number(g.First) + " to " + Number(g.Last);
               }).c_str());
  for (const ConditionToken& f : cd.Initial) {
    std::string line = "    " + f.Name + "(NB)" + std::string(f.Name.size() < 4 ? 4 - f.Name.size() : 0, ' ');
    const std::string token = f.Found ? Shown(f.Token) : "(missing)";
    line += token + std::string(token.size() < 8 ? 8 - token.size() : 1, ' ') + "= " + Number(f.Value);
    std::fprintf(out, "%s\n", line.c_str());
  }
}

// The conditions file: its values, what the programs make of them and the
// findings. Returns what the summary line adds for it.
std::string CheckConditions(const std::string& path, int equations, Printer& p, ConditionsCheck& cd) {
  if (Diagnostic d = NameCheck(path, false); !d.Message.empty()) p.Print(path, d);
  CheckConditionsFile(path, equations, cd);
  if (!cd.Opened) {
    // The empty return adds nothing to the summary, because the error has been printed and counted
    // here.
    p.Print(path, FileError("cannot open the conditions file: " + cd.OpenError + " " +
                            StatusTag(Exit::ConditionsUnopenable)));
    return {};
  }
  std::fprintf(p.Out, "%s conditions as read = as used\n", Bold(p.Look, Argument(path) + ":").c_str());
  PrintFields(p.Out, cd);
  if (cd.Complete) PrintDerived(p.Out, cd);
  for (const Diagnostic& d : cd.Diagnostics) p.Print(path, d, LineOf(cd.Content, d.Line), d.Line > 0);
  if (cd.StopStatus == 0) return {};
  // Starts with "; " because the caller appends it to the equations summary.
  return "; " + Argument(path) + ": MIVO and MIPA stop with " + StopName(cd.StopStatus);
}

int StatusFor(const Printer& p) {
  // Errors outrank warnings: one error and five warnings give Errors.
  const CheckerExit e = p.Errors > 0 ? CheckerExit::Errors : p.Warnings > 0 ? CheckerExit::Warnings : CheckerExit::Clean;
  return static_cast<int>(e);
}

int CheckAndReport(int argc, const char* const* argv, FILE* out, FILE* err, Style look) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(err, "rhscheck: %s\n%s", Argument(error).c_str(), kUsage);
    return static_cast<int>(CheckerExit::Errors);
  }
  if (options.Help) {
    std::fputs(kUsage, out);
    return static_cast<int>(CheckerExit::Clean);
  }
  if (options.Version) {
    std::fputs("rhscheck (odesolvers) " ODESOLVERS_VERSION "\n", out);
    return static_cast<int>(CheckerExit::Clean);
  }
  // Options stores the second file name in Conditions, so here that is the file to be written.
  if (options.Fix) return RunFix(options.Equations, options.Conditions, out);
  Printer p{out, look};
  EquationsCheck eq;
  CheckEquations(options.Equations, p, eq);
  const int equations = static_cast<int>(eq.Lines.size());
  // Without an opened file the number of equations says nothing about which unknowns exist, so the
  // test is left out.
  if (options.HasPoint && eq.Opened) {
    // With two equations, a given y3 ends the run here, before any line is printed.
    for (int m = equations + 1; m <= 11; ++m) {
      if (!options.At.Given[m]) continue;
      std::fprintf(err, "rhscheck: --at gives y%d, but %s has %d equation%s\n", m, Argument(options.Equations).c_str(),
                   equations, equations == 1 ? "" : "s");
      return static_cast<int>(CheckerExit::Errors);
    }
  }
  if (options.HasPoint) PrintPoint(out, options.At, equations);
  PrintLines(options, eq, p);
  std::string summary = EquationsSummary(options.Equations, eq);
  if (!options.Conditions.empty()) {
    ConditionsCheck cd;
    summary += CheckConditions(options.Conditions, equations, p, cd);
    // Runs after both checks because it uses their results. Its findings pass through the same
    // Printer and so count in the totals below.
    if (options.Run)
      ReportDryRun(options.Equations, options.Conditions, eq, cd, out == stdout && ::isatty(STDOUT_FILENO),
                   [&](const std::string& file, const Diagnostic& d, std::string_view line, bool hasLine) {
                     p.Print(file, d, line, hasLine);
                   },
                   [&](const std::string& line) { std::fprintf(out, "%s\n", line.c_str()); });
  }
  std::fprintf(out, "%s\n%s, %s\n", summary.c_str(), Plural(p.Errors, "error").c_str(),
               Plural(p.Warnings, "warning").c_str());
  return StatusFor(p);
}

}  // namespace

// The report in the locale's character set, as the programs write theirs; a
// report that did not reach its reader (a full disk, a closed pipe) is an
// error of its own.
int RunChecker(int argc, const char* const* argv, FILE* out, FILE* err) {
  // Taken from the caller's stream, before LocaleStream may put another in its place.
  const Style look = StyleFor(out);
  FILE* report = LocaleStream(out);
  FILE* errors = LocaleStream(err);
  const int status = CheckAndReport(argc, argv, report, errors, look);
  const bool written = EndLocaleStream(report, out);
  // Saved at once, since ending the error stream may change errno.
  const int why = errno;
  EndLocaleStream(errors, err);
  if (written) return status;
  // Written to err itself because the locale stream over it has ended. The status becomes Errors
  // even if the check found nothing.
  std::fprintf(err, "rhscheck: the report could not be written: %s\n", std::strerror(why));
  return static_cast<int>(CheckerExit::Errors);
}
