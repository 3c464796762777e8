#include "check/checker.h"

#include <unistd.h>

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
#include "check/text.h"

namespace {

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
#define ODESOLVERS_VERSION "unknown"
#endif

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
        value = argv[++i];
      } else {
        value = a.substr(5);
      }
      if (o.HasPoint) {
        error = "--at is given twice";
        return false;
      }
      if (!ParsePoint(value, o.At, error)) return false;
      o.HasPoint = true;
    } else if (a.starts_with("-") && a.size() > 1) {
      error = "unknown option " + std::string(a);
      return false;
    } else {
      files.emplace_back(a);
    }
  }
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

std::string Number(long double v) {
  if (!std::isfinite(v)) return "undefined";
  char text[64];
  std::snprintf(text, sizeof text, "%.15Lg", v);
  return text;
}

// The name part of a path, as MIVO and MIPA would be given it from the
// file's own folder. A cut name is an error: they never open that file.
Diagnostic NameCheck(const std::string& path, bool equations) {
  const std::string_view name = BaseName(path);
  const NameVerdict v =
      ProgramNameVerdict(name, equations, std::string_view(path).substr(0, path.size() - name.size()));
  Diagnostic d;
  d.Level = v.Cut ? Severity::Error : Severity::Warning;
  d.Message = v.Message;
  return d;
}

void PrintRewrite(FILE* out, const Rewrite& r) {
  if (r.Found) std::fprintf(out, "    write:    %s\n", r.Text.c_str());
  else std::fprintf(out, "    write:    none: %s\n", r.Why.c_str());
}

struct Counts {
  int Errors = 0, Warnings = 0;
  void Add(const Diagnostic& d) {
    if (d.Level == Severity::Error) ++Errors;
    if (d.Level == Severity::Warning) ++Warnings;
  }
};

std::string Plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

int RunChecker(int argc, const char* const* argv, FILE* out, FILE* err) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(err, "rhscheck: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.Help) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (options.Fix) return RunFix(options.Equations, options.Conditions, out);
  if (options.Version) {
    std::fputs("rhscheck (odesolvers) " ODESOLVERS_VERSION "\n", out);
    return 0;
  }
  const Style style = StyleFor(out);
  Counts counts;
  const std::string& path = options.Equations;
  auto print = [&](const std::string& file, const Diagnostic& d, std::string_view line, bool hasLine) {
    PrintDiagnostic(out, style, file, d, line, hasLine);
    counts.Add(d);
  };

  if (Diagnostic d = NameCheck(path, true); !d.Message.empty()) print(path, d, {}, false);
  EquationsCheck eq;
  CheckEquationsFile(path, eq);
  if (!eq.Opened) {
    Diagnostic d;
    d.Level = Severity::Error;
    d.Message = "cannot open the equations file: " + eq.OpenError + " [status 11]";
    print(path, d, {}, false);
  }

  const int equations = static_cast<int>(eq.Lines.size());
  if (options.HasPoint) {
    std::string at = "at x = " + Number(Widen(options.At.X));
    if (options.At.Given[0] && Widen(options.At.X) != options.At.XAsGiven)
      at += " (the 6-byte real nearest to " + Number(options.At.XAsGiven) + ")";
    std::string missing;
    for (int m = 1; m <= 11; ++m) {
      if (options.At.Given[m]) at += ", y" + std::to_string(m) + " = " + Number(options.At.Y[m]);
      else if (m <= equations) missing += (missing.empty() ? "y" : ", y") + std::to_string(m);
    }
    if (!options.At.Given[0]) missing = missing.empty() ? "x" : "x, " + missing;
    if (!missing.empty()) at += "; not given, so 0: " + missing;
    std::fprintf(out, "%s\n", at.c_str());
  }

  // Lines in file order, each with its reading, its value and its findings;
  // the file's own findings where their line comes.
  std::size_t fileNext = 0;
  auto fileUpTo = [&](int line) {
    while (fileNext < eq.FileDiagnostics.size() && eq.FileDiagnostics[fileNext].Line <= line) {
      const Diagnostic& d = eq.FileDiagnostics[fileNext++];
      const bool inFile = d.Line >= 1 && d.Line <= equations;
      print(path, d, inFile ? std::string_view(eq.Lines[d.Line - 1].Text) : std::string_view(), inFile);
    }
  };
  for (LineCheck& l : eq.Lines) {
    fileUpTo(l.Number - 1);
    const Rewrite rewrite = FindRewrite(l, equations);
    const std::string place = path + ":" + std::to_string(l.Number) + ":";
    if (!l.Error) {
      std::fprintf(out, "%s y%d' = %s\n", Bold(style, place).c_str(), l.Number, Render(l.System).c_str());
      if (options.HasPoint) {
        const PointValue v = EvaluateAtPoint(l.Equation, options.At);
        if (v.Stopped) {
          Diagnostic d;
          d.Level = Severity::Error;
          d.Line = l.Number;
          d.Message = v.Reason + " at this point: MIVO and MIPA would stop here [" +
                      (v.Status == 16 ? "status 16" : "fault " + std::to_string(v.Status)) + "]";
          l.Diagnostics.insert(l.Diagnostics.begin(), d);
        } else {
          std::fprintf(out, "    value:          %s\n", Number(v.Value).c_str());
        }
        if (l.UsualDiffers) {
          long double values[12];
          values[0] = Widen(options.At.X);
          for (int m = 1; m <= 11; ++m) values[m] = options.At.Y[m];
          std::fprintf(out, "    usually read:   %s\n", Number(EvaluatePlainly(l.Usual.Tree, values)).c_str());
        }
      }
    }
    for (const Diagnostic& d : l.Diagnostics) print(path, d, l.Text, true);
    if (rewrite.Wanted) PrintRewrite(out, rewrite);
  }
  fileUpTo(1 << 30);

  std::string summary = path + ": " + Plural(equations, "equation");
  if (eq.StopStatus != 0 && eq.Opened) {
    summary += eq.StopLine > 0 ? "; MIVO and MIPA stop at line " + std::to_string(eq.StopLine) : "; MIVO and MIPA stop";
    summary += " with status " + std::to_string(eq.StopStatus);
  } else if (eq.Opened) {
    summary += ", all accepted by MIVO and MIPA";
  }

  if (!options.Conditions.empty()) {
    const std::string& cpath = options.Conditions;
    if (Diagnostic d = NameCheck(cpath, false); !d.Message.empty()) print(cpath, d, {}, false);
    ConditionsCheck cd;
    CheckConditionsFile(cpath, equations, cd);
    if (!cd.Opened) {
      Diagnostic d;
      d.Level = Severity::Error;
      d.Message = "cannot open the conditions file: " + cd.OpenError + " [status 3]";
      print(cpath, d, {}, false);
    } else {
      std::fprintf(out, "%s conditions as read = as used\n", Bold(style, cpath + ":").c_str());
      for (int k = 0; k < 7; ++k) {
        const ConditionToken& f = cd.Fields[k];
        std::string line = "    " + f.Name + std::string(4 - f.Name.size(), ' ');
        const std::string token = f.Found ? Shown(f.Token) : (f.Read ? "(missing)" : "(not read)");
        line += token + std::string(token.size() < 12 ? 12 - token.size() : 1, ' ');
        if (cd.Complete) {
          const Conditions& c = cd.Cond;
          switch (k) {
            case 0: {
              const ProgramGrid& a = cd.Grids[0];
              const ProgramGrid& b = cd.Grids[1];
              line += "= " + std::to_string(c.T) + ": " + std::to_string(a.T) + " grid points in MIVO, " +
                      std::to_string(b.T) + " in MIPA";
              break;
            }
            case 1: line += "= " + Number(Widen(c.NB)); break;
            case 2: line += "= " + Number(Widen(c.NE)); break;
            case 3:
              line += "= " + std::to_string(c.K) + " decimals in the table, field width " +
                      std::to_string(cd.FieldWidth) + "; MIPA's tolerance " + Number(Widen(cd.Tolerance));
              break;
            case 4: line += "= " + std::to_string(c.Y) + ", the value drawn on the horizontal axis"; break;
            case 5: line += "= " + std::to_string(c.EX) + " (pixels per unit of x)"; break;
            default: line += "= " + std::to_string(c.EY) + " (pixels per unit of y)"; break;
          }
        }
        std::fprintf(out, "%s\n", line.c_str());
      }
      if (cd.Complete) {
        const ProgramGrid& a = cd.Grids[0];
        const ProgramGrid& b = cd.Grids[1];
        auto both = [&](auto text) {
          const std::string p = text(a), q = text(b);
          return p == q ? p + " in both programs" : p + " in MIVO, " + q + " in MIPA";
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
      for (const Diagnostic& d : cd.Diagnostics) print(cpath, d, LineOf(cd.Content, d.Line), d.Line > 0);
      if (options.Run)
        ReportDryRun(path, cpath, eq, cd, out == stdout && ::isatty(STDOUT_FILENO), print,
                     [&](const std::string& line) { std::fprintf(out, "%s\n", line.c_str()); });
      if (cd.StopStatus != 0)
        summary += std::string("; ") + cpath + ": MIVO and MIPA stop with " +
                   (cd.StopStatus >= 100 ? "fault " : "status ") + std::to_string(cd.StopStatus);
    }
  }
  std::fprintf(out, "%s\n%s, %s\n", summary.c_str(), Plural(counts.Errors, "error").c_str(),
               Plural(counts.Warnings, "warning").c_str());
  return counts.Errors > 0 ? 2 : counts.Warnings > 0 ? 1 : 0;
}
