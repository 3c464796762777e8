#include "problem/problem_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <new>
#include <string>

#include "formula/compile.h"
#include "formula/evaluate.h"
#include "platform/fault.h"
#include "platform/out_of_memory.h"
#include "platform/precision.h"
#include "platform/real48.h"
#include "problem/conditions_reader.h"
#include "problem/derived.h"
#include "report/status.h"

namespace {

constexpr std::size_t kLineChars = 80;

constexpr const char* kReadingEquations = "reading the equations file";
constexpr const char* kReadingConditions = "reading the conditions file";
constexpr const char* kClosingConditions = "closing the conditions file";
constexpr const char* kReadingInitialValues = "reading the initial values";

[[noreturn]] void WriteInputErrorReport(Exit which) { StopWith(which); }

// An open descriptor that is closed when the load ends early (the test seam
// unwinds through here; a real stop leaves it to the process end).
struct OpenFile {
  int Fd = -1;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (Fd >= 0) ::close(Fd);
  }
};

// Opens a problem file for reading; false when it fails. Only a
// regular file (or a link to one) can be read to its end: a directory, a
// FIFO or a device counts as a file that cannot be opened. The open does not
// block (a FIFO without a writer would wait for ever), and the type is taken
// from the opened file itself.
bool OpenForReading(OpenFile& file, std::string_view path) {
  file.Fd = OpenProblemFile(path);
  return file.Fd >= 0;
}

int CheckedPeek(TextReader& reader, const char* place) {
  int c = PeekByte(reader);
  if (reader.Error != 0) FatalFault(reader.Error, place);
  return c;
}

// Reads every line of the equations file into EquationLines and compiles it
// at once.
void ReadEquations(Problem& problem, TextReader& reader) {
  problem.EquationCount = 0;
  EquationLine line;
  while (HasEquationLine(reader)) {
    if (problem.EquationCount == MaxEquations) WriteInputErrorReport(Exit::TooManyEquations);
    ++problem.EquationCount;
    ReadEquationLine(reader, line);
    const int k = problem.EquationCount;
    problem.EquationLines[k] = line.Text;
    CompileEquation(problem.EquationLines[k], problem.Equations[k]);
  }
  for (int k = 1; k <= problem.EquationCount; ++k)
    if (CompileError error = CheckYIndexCount(problem.Equations[k], problem.EquationCount))
      ReportSyntaxError(error.Status);
}

// The seven condition values. The first malformed token or failed read sets
// Failed; from then on a read takes nothing and yields 0.
struct ConditionTokens {
  TextReader& Reader;
  bool Failed = false;

  // The token's value, or 0 at the end of the file or once a read failed; a
  // malformed token or a failed read sets Failed.
  template <typename Value>
  Value Read(TokenRead (*read)(TextReader&, Value&)) {
    Value value = 0;
    if (Failed) return 0;
    TokenRead r = read(Reader, value);
    if (Reader.Error != 0 || r == TokenRead::Malformed) {
      Failed = true;
      return 0;
    }
    return r == TokenRead::Valid ? value : 0;
  }

  std::int32_t Integer() { return Read(ReadIntegerToken); }
  Real48 Real() { return ToReal48(Read(ReadRealToken), kReadingConditions); }
};

// False when a value was malformed or could not be read.
bool ReadConditions(Conditions& cond, TextReader& reader) {
  ConditionTokens tokens{reader};
  cond.T = static_cast<std::uint16_t>(tokens.Integer());
  cond.NB = tokens.Real();
  cond.NE = tokens.Real();
  cond.K = static_cast<std::uint8_t>(tokens.Integer());
  cond.Y = static_cast<std::int16_t>(tokens.Integer());
  cond.EX = static_cast<std::int16_t>(tokens.Integer());
  cond.EY = static_cast<std::int16_t>(tokens.Integer());
  return !tokens.Failed;
}

// Row 1 of the table: one real per equation, 0 once the file has ended.
void ReadInitialValues(Problem& problem, TextReader& reader) {
  for (int k = 1; k <= problem.EquationCount; ++k) {
    Extended value = 0.0;
    TokenRead r = ReadRealToken(reader, value);
    if (reader.Error != 0) FatalFault(reader.Error, kReadingInitialValues);
    if (r == TokenRead::Malformed) FatalFault(FaultBadInitialValue, kReadingInitialValues);
    if (r == TokenRead::End) value = 0.0;
    problem.Table->Rows[1][k] = StoreDouble(value, kReadingInitialValues);
  }
}

}  // namespace

int OpenProblemFile(std::string_view path) {
  std::string name(path);
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    ::close(fd);
    errno = EINVAL;
    fd = -1;
  }
  return fd;
}

bool HasEquationLine(TextReader& reader) { return CheckedPeek(reader, kReadingEquations) >= 0; }

void ReadEquationLine(TextReader& reader, EquationLine& line) {
  line.Text.clear();
  line.Length = 0;
  line.End = LineEnd::FileEnd;
  for (;;) {
    int c = CheckedPeek(reader, kReadingEquations);
    if (c < 0) return;
    SkipByte(reader);
    if (c == '\n') {
      line.End = LineEnd::LF;
      return;
    }
    if (c == '\r') {
      line.End = LineEnd::CR;
      if (CheckedPeek(reader, kReadingEquations) == '\n') {
        SkipByte(reader);
        line.End = LineEnd::CRLF;
      }
      return;
    }
    if (line.Text.size() < kLineChars) line.Text.push_back(static_cast<char>(c));
    ++line.Length;
  }
}

void ReportInputError(bool failed, Exit which) {
  if (failed) WriteInputErrorReport(which);
}

void LoadProblem(Problem& problem, std::string_view EquationsPath, std::string_view ConditionsPath,
                 unsigned LowerT) {
  AllocationPlace place("reading the problem files");

  {
    OpenFile equations;
    ReportInputError(!OpenForReading(equations, EquationsPath), Exit::EquationsUnopenable);
    TextReader reader;
    reader.Fd = equations.Fd;
    ReadEquations(problem, reader);
  }

  OpenFile conditionsFile;
  ReportInputError(!OpenForReading(conditionsFile, ConditionsPath), Exit::ConditionsUnopenable);
  TextReader reader;
  reader.Fd = conditionsFile.Fd;
  Conditions& cond = problem.Cond;
  ReportInputError(!ReadConditions(cond, reader), Exit::ConditionsUnreadable);

  cond.T = ClampedT(cond.T, LowerT);
  DeriveParameters(problem);
  BuildGrid(problem);
  AllocateTable(problem);

  ReadInitialValues(problem, reader);

  int fd = conditionsFile.Fd;
  conditionsFile.Fd = -1;
  if (::close(fd) != 0) FatalFault(errno != 0 ? errno : EIO, kClosingConditions);
}
