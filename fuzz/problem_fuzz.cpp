// Random bytes as an equations file and a conditions file: loading them must
// end in a report, a fault or a consistent problem, never in a crash or hang.
//
// Input layout: byte 0 picks the program (bit 0: the lower bound of T), bytes
// 1..2 (little endian) the length of the equations part; the rest is split
// there into the equations file and the conditions file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/fault.h"
#include "platform/real48.h"
#include "problem/problem.h"
#include "problem/problem_files.h"

namespace {

struct Stopped {
  int status;
};

void ThrowStopped(int status) { throw Stopped{status}; }

std::string g_dir;

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
  if (std::fclose(f) != 0) abort();
}

bool IsExpectedStop(int status) {
  switch (status) {
    case 3: case 10: case 11: case 12: case 13: case 14:  // reports
    case 106: case 205:                                   // faults
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/problem_fuzz_XXXXXX";
  if (!::mkdtemp(tmpl)) abort();
  g_dir = tmpl;
  SetExitHook(ThrowStopped);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned lowerT = (data[0] & 1) ? 58 : 4;
  std::size_t split = data[1] | (std::size_t{data[2]} << 8);
  data += 3;
  size -= 3;
  if (split > size) split = size;

  const std::string eq = g_dir + "/eq.rhs";
  const std::string cd = g_dir + "/cd.ivp";
  WriteFile(eq, data, split);
  WriteFile(cd, data + split, size - split);

  std::string sink;
  ConsoleCaptureForTest(&sink, true);
  Problem problem;
  try {
    LoadProblem(problem, eq, cd, lowerT);
  } catch (const Stopped& s) {
    ConsoleCaptureForTest(nullptr, true);
    if (!IsExpectedStop(s.status)) {
      std::fprintf(stderr, "unexpected stop %d\n", s.status);
      abort();
    }
    return 0;
  }
  ConsoleCaptureForTest(nullptr, true);

  // A loaded problem is consistent.
  const Conditions& c = problem.Cond;
  if (problem.EquationCount > MaxEquations) abort();
  if (c.T < lowerT || c.T > MaxPoints) abort();
  if (!problem.XGrid || !problem.Table) abort();
  if (problem.FieldWidth != static_cast<std::uint8_t>(c.K + 5)) abort();
  if (Widen(problem.Step) < 0) abort();
  if (Widen(problem.XGrid->X[1]) != Widen(c.NB)) abort();
  for (int i = 2; i <= c.T; ++i)
    if (Widen(problem.XGrid->X[i]) < Widen(problem.XGrid->X[i - 1])) abort();
  for (int k = 1; k <= problem.EquationCount; ++k) {
    if (problem.EquationLines[k].size() > 80) abort();
    if (problem.Equations[k].LargestYUsed > problem.EquationCount) abort();
  }
  return 0;
}
