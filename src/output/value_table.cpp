#include "output/value_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "output/format_fixed.h"
#include "platform/cp866.h"
#include "platform/fault.h"
#include "platform/real48.h"
#include "report/stop.h"
#include "report/status.h"

namespace {

constexpr const char* kWritePlace = "writing the value table";
constexpr std::size_t kFlushAt = 32 * 1024;

// The open table file and the bytes not yet handed to it.
struct TableFile {
  int Fd = -1;
  std::string Pending;
};

// Writes all pending bytes; a failed write is the disk-full fault, with what
// reached the file left on the disk.
void Flush(TableFile& file) {
  const char* p = file.Pending.data();
  std::size_t left = file.Pending.size();
  while (left > 0) {
    ssize_t n = ::write(file.Fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(file.Fd);
      FatalFault(FaultDiskFull, kWritePlace);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  file.Pending.clear();
}

void EndLine(TableFile& file) {
  file.Pending.append("\r\n");
  if (file.Pending.size() >= kFlushAt) Flush(file);
}

void AppendNumber(std::string& out, unsigned value) { out.append(std::to_string(value)); }

}  // namespace

void WriteValueTable(const Problem& problem, std::string_view NameStem) {
  std::string name(NameStem.substr(0, 8));
  name.append(".txt");
  TableFile file;
  file.Fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file.Fd < 0) {
    StopWith(Exit::TableUncreatable);
  }

  const unsigned n = problem.EquationCount;
  const int width = problem.FieldWidth;
  const int decimals = problem.Cond.K;

  std::string title(CP866("Таблица значений функций Y1,...,Y"));
  AppendNumber(title, n);
  title.append(CP866(" в заданных точках."));
  const std::string rule(title.size(), '\xC4');

  std::string& out = file.Pending;
  out.reserve(kFlushAt + 1024);
  out.append("   ").append(title);
  EndLine(file);
  out.append("   ").append(rule);
  EndLine(file);
  EndLine(file);
  out.append("     X");
  const std::size_t gap = static_cast<std::size_t>(width < 21 ? width : 21);
  for (unsigned i = 1; i <= n; ++i) {
    out.append(gap, ' ').append("Y");
    AppendNumber(out, i);
  }
  EndLine(file);
  EndLine(file);

  for (unsigned j = 1; j <= problem.Cond.T; ++j) {
    AppendFixed(out, Widen(problem.XGrid->X[j]), width, decimals);
    out.append("  ");
    const SolutionRow& row = problem.Table->Rows[j];
    for (unsigned i = 1; i <= n; ++i) {
      AppendFixed(out, static_cast<long double>(row[i]), width, decimals);
      out.append("  ");
    }
    EndLine(file);
  }

  out.append("   ").append(rule);
  EndLine(file);
  EndLine(file);
  Flush(file);
  if (::close(file.Fd) != 0) FatalFault(FaultDiskFull, kWritePlace);
}
