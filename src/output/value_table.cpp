#include "platform/precision.h"
#include "output/value_table.h"

#include <string>

#include "output/format_fixed.h"
#include "platform/cp866.h"
#include "platform/fault.h"
#include "platform/file_names.h"
#include "platform/out_of_memory.h"
#include "platform/output_file.h"
#include "platform/real48.h"
#include "report/stop.h"
#include "report/status.h"

namespace {

constexpr const char* kWritePlace = "writing the value table";
constexpr std::size_t kFlushAt = 32 * 1024;

// The table file being written and the bytes not yet handed to it.
struct TableFile {
  OutputFile Out;
  std::string Pending;
};

// Writes all pending bytes; a failed write is the disk-full fault. The table
// is dropped: a previous file of the name stays as it was.
void Flush(TableFile& file) {
  if (!WriteOutputFile(file.Out, file.Pending.data(), file.Pending.size())) {
    DiscardOutputFile(file.Out);
    FatalFault(FaultDiskFull, kWritePlace);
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
  AllocationPlace place(kWritePlace);
  TableFile file;
  if (!CreateOutputFile(file.Out, OutputFileName(NameStem, ".txt")))
    StopWith(Exit::TableUncreatable);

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

  // Data lines are written in place at the end of the pending bytes: room
  // for a whole line is made once, and what is left over is cut off.
  const std::size_t lineRoom = (n + 1) * static_cast<std::size_t>(FixedRoom(width) + 2) + 2;
  for (unsigned j = 1; j <= problem.Cond.T; ++j) {
    const std::size_t at = out.size();
    out.resize(at + lineRoom);
    // A Real48 value is a double exactly.
    char* p = WriteFixedDouble(out.data() + at, static_cast<double>(Widen(problem.XGrid->X[j])), width,
                               decimals);
    *p++ = ' ';
    *p++ = ' ';
    const SolutionRow& row = problem.Table->Rows[j];
    for (unsigned i = 1; i <= n; ++i) {
      p = WriteFixedDouble(p, row[i], width, decimals);
      *p++ = ' ';
      *p++ = ' ';
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
    EndLine(file);
  }

  out.append("   ").append(rule);
  EndLine(file);
  EndLine(file);
  Flush(file);
  switch (CommitOutputFile(file.Out)) {
    case OutputCommit::Done: return;
    case OutputCommit::WriteFailed: FatalFault(FaultDiskFull, kWritePlace);
    case OutputCommit::NameRefused: StopWith(Exit::TableUncreatable);
  }
}
