#include "platform/elementary_core.h"

#include <atomic>
#if defined(__x86_64__)
#include <cpuid.h>
#endif
#include <cstdio>
#include <cstdlib>

#include "platform/elementary.h"

// One cpuid leaf and the register-state word: the compiler's feature
// detection reads a dozen leaves at start-up, and under a hypervisor each
// cpuid is a trap costing microseconds.
bool ProcessorHasFma() {
#if ELEMENTARY_FMA_AT_RUN_TIME
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  if ((ecx & bit_FMA) == 0 || (ecx & bit_AVX) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  return (xcr0 & 6) == 6;  // SSE and AVX state saved by the system
#else
  return true;
#endif
}

// Constant-initialized (no FMA) until the dynamic initializer below has run:
// a call from another static initializer before that takes the path without
// FMA, which gives the same results.
std::atomic<bool> elementary_detail::fmaInUse{false};

namespace {
const bool initialized = [] {
  elementary_detail::fmaInUse.store(ProcessorHasFma(), std::memory_order_relaxed);
  return true;
}();
}  // namespace

bool ForceElementaryFma(bool wanted) {
  static_cast<void>(initialized);
  const bool possible = !wanted || ProcessorHasFma();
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
