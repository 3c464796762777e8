#include "platform/elementary_core.h"

#include <atomic>

namespace {

bool ProcessorHasFma() {
#if ELEMENTARY_FMA_AT_RUN_TIME
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma");
#else
  return true;
#endif
}

}  // namespace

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
