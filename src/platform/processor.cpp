/*
 * Finds out which vector instructions may be used, once, on the first call; later calls return the
 * same stored result.
 */
#include "platform/processor.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

ProcessorFeatures Read() {
  ProcessorFeatures f;
#if defined(__x86_64__)
  const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf < 1) return f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  // OSXSAVE has to be checked before xgetbv, which is an invalid instruction when the system has
  // not enabled it.
  if ((ecx & bit_AVX) == 0 || (ecx & bit_OSXSAVE) == 0) return f;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  if ((xcr0 & 6) != 6) return f;  // SSE and AVX state saved by the system
  f.Fma = (ecx & bit_FMA) != 0;
  if (maxLeaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    f.Avx2 = (ebx & bit_AVX2) != 0;
  }
#else
  f.Fma = true;
#endif
  return f;
}

}  // namespace

const ProcessorFeatures& Processor() {
  static const ProcessorFeatures features = Read();
  return features;
}
