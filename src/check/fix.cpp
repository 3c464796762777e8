/*
 * Copies an equations file into a newly created one, swapping in a rewrite for each line that has
 * one. The input is read twice: once through the checker, which says what each line means, and
 * once as raw bytes, from which everything outside the rewritten lines is copied. Line spans tie
 * the two together, line number N to span N - 1. The finished copy goes through the same checker,
 * and the exit status comes from the diagnostics of that new file.
 */
#include "check/fix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "check/line_check.h"
#include "check/names.h"
#include "check/report.h"
#include "check/rewrite.h"
#include "check/stops.h"
#include "check/text.h"
#include "problem/problem_files.h"

namespace {

constexpr char kFileEnd = 26;

// The bytes of a file opened as the programs open it; false with errno.
bool ReadWhole(const std::string& path, std::string& bytes) {
  const int fd = OpenProblemFile(path);
  if (fd < 0) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the read's error is put aside and restored for the caller's
      // message.
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Where the text of each line stands in the file: CR, CR LF or LF end a
// line, character 26 ends the file, as the programs read it.
struct Span {
  std::size_t Begin, End;
};
// Spans are half open and leave out the line end. "x\r\ny1" gives {0,1} and {3,5}. A line end that
// closes the file adds no span, while an empty line before another line end gives one of length
// zero.
std::vector<Span> LineSpans(const std::string& bytes) {
  std::vector<Span> spans;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != kFileEnd) {
    const std::size_t begin = i;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != kFileEnd) ++i;
    spans.push_back({begin, i});
    if (i < bytes.size() && bytes[i] == '\r') {
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    } else if (i < bytes.size() && bytes[i] == '\n') {
      ++i;
    }
  }
  return spans;
}

// write may take only part of the bytes, so the loop goes on from what is done. Empty bytes
// succeed without a call.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int RunFix(const std::string& input, const std::string& output, FILE* out) {
  const NameVerdict name = ProgramNameVerdict(BaseName(output), true);
  if (!name.Accepted) {
    std::fprintf(out, "%s: error: not written: %s\n", output.c_str(), name.Message.c_str());
    return static_cast<int>(CheckerExit::Errors);
  }
  EquationsCheck check;
  CheckEquationsFile(input, check);
  std::string bytes;
  if (!check.Opened || !ReadWhole(input, bytes)) {
    std::fprintf(out, "%s: error: cannot open the equations file: %s\n", input.c_str(),
                 check.Opened ? std::strerror(errno) : check.OpenError.c_str());
    return static_cast<int>(CheckerExit::Errors);
  }
  const std::vector<Span> spans = LineSpans(bytes);
  const int equations = static_cast<int>(check.Lines.size());
  std::string fixed;
  std::size_t copied = 0;
  // Held back until the output is written and closed, so that a failed run does not list rewrites
  // that are in no file.
  std::vector<std::string> report;
  int rewritten = 0;
  for (const LineCheck& l : check.Lines) {
    const Rewrite r = FindRewrite(l, equations);
    const std::string place = input + ":" + std::to_string(l.Number) + ": ";
    if (!r.Wanted) continue;
    // The spans come from a second reading of the input, so a line number is checked against them
    // before it is used as an index.
    if (!r.Found || static_cast<std::size_t>(l.Number) > spans.size()) {
      report.push_back(place + "left as it is (" + r.Why + "): " + Quoted(l.Text));
      continue;
    }
    const Span s = spans[l.Number - 1];
    // Copies from the end of the last rewritten line up to this one, which takes in the lines
    // between them and all their line ends unchanged. This needs the lines in file order.
    fixed.append(bytes, copied, s.Begin - copied);
    fixed += r.Text;
    copied = s.End;
    ++rewritten;
    report.push_back(place + Quoted(l.Text) + " -> `" + r.Text + "`");
  }
  // The rest of the input, with the last line end, a character 26 and whatever follows it.
  fixed.append(bytes, copied, std::string::npos);

  // Only a new file: an existing one, or a link in its place, is never
  // written through.
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    std::fprintf(out, "%s: error: not written: %s\n", output.c_str(),
                 errno == EEXIST ? "the file exists; rhscheck --fix never overwrites a file" : std::strerror(errno));
    return static_cast<int>(CheckerExit::Errors);
  }
  const bool written = WriteAll(fd, fixed);
  // Some file systems report a failed write only at close, so its result counts as much as that of
  // the writes.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const int error = errno;
    ::unlink(output.c_str());  // our own half-written file
    std::fprintf(out, "%s: error: not written: %s\n", output.c_str(), std::strerror(error));
    return static_cast<int>(CheckerExit::Errors);
  }
  for (const std::string& line : report) std::fprintf(out, "%s\n", line.c_str());

  // The new file as the programs read it.
  EquationsCheck after;
  CheckEquationsFile(output, after);
  int errors = 0, warnings = 0;
  const Style style = StyleFor(out);
  auto print = [&](const Diagnostic& d, std::string_view line, bool hasLine) {
    PrintDiagnostic(out, style, output, d, line, hasLine);
    errors += d.Level == Severity::Error;
    warnings += d.Level == Severity::Warning;
  };
  for (const Diagnostic& d : after.FileDiagnostics) {
    const bool inFile = d.Line >= 1 && d.Line <= static_cast<int>(after.Lines.size());
    print(d, inFile ? std::string_view(after.Lines[d.Line - 1].Text) : std::string_view(), inFile);
  }
  for (const LineCheck& l : after.Lines)
    for (const Diagnostic& d : l.Diagnostics) print(d, l.Text, true);
  std::fprintf(out, "%s: written, %d of %d %s rewritten; checked: %d %s, %d %s\n", output.c_str(), rewritten,
               equations, equations == 1 ? "line" : "lines", errors, errors == 1 ? "error" : "errors", warnings,
               warnings == 1 ? "warning" : "warnings");
  return errors > 0 ? 2 : warnings > 0 ? 1 : 0;
}
