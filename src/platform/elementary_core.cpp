/*
 * Holds the run-time switch between the FMA and plain kernels, set from the processor at start-up
 * and changeable by tests, and the floating-point mode check that aborts the program on a wrong
 * mode.
 */
#include "platform/elementary_core.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/elementary.h"
#include "platform/processor.h"


// Constant-initialized (no FMA) until the dynamic initializer below has run:
// a call from another static initializer before that takes the path without
// FMA, which gives the same results.
std::atomic<bool> elementary_detail::fmaInUse{false};

namespace {
const bool initialized = [] {
  elementary_detail::fmaInUse.store(Processor().Fma, std::memory_order_relaxed);
  return true;
}();
}  // namespace

bool ForceElementaryFma(bool wanted) {
  static_cast<void>(initialized);
  // Switching FMA off works everywhere; a request for it on a processor without it returns false
  // and leaves the flag as it was.
  const bool possible = !wanted || Processor().Fma;
  if (possible) elementary_detail::fmaInUse.store(wanted, std::memory_order_relaxed);
  return possible;
}

namespace {
std::atomic<bool> checkModes{true};
}  // namespace

void ElementaryCheckModesForTest(bool on) { checkModes.store(on, std::memory_order_relaxed); }

void elementary_detail::CheckModesSlowly() {
#if defined(__x86_64__) || defined(__i386__)
  if (!checkModes.load(std::memory_order_relaxed)) return;
  unsigned short control = 0;
  unsigned mxcsr = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  // The usual start-up values pass: control word 0x037F gives 3 in bits 8-9 and 0 in bits 10-11,
  // and MXCSR 0x1F80 gives 0 in bits 13-14.
  const bool precision64 = ((control >> 8) & 3) == 3;
  const bool x87Nearest = ((control >> 10) & 3) == 0;
  const bool sseNearest = ((mxcsr >> 13) & 3) == 0;
  if (precision64 && x87Nearest && sseNearest) return;
  std::fprintf(stderr,
               "elementary functions: need x87 precision 64 bits and rounding to nearest on x87 and SSE "
               "(x87 control word %#06x, MXCSR %#010x)\n",
               control, mxcsr);
  std::abort();
#endif
}
