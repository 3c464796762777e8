// What the processor offers the kernels that choose a path at run time.
#pragma once

struct ProcessorFeatures {
  bool Fma = false;   // fused multiply-add, with the AVX registers kept by the system
  bool Avx2 = false;  // 256-bit integer vectors (with Fma: the four-at-a-time paths)
};

// Read once, from two cpuid leaves and the register-state word: under a
// hypervisor each cpuid is a trap of microseconds, and the compiler's own
// detection reads a dozen leaves. On processors without the choice (aarch64)
// FMA is always there.
const ProcessorFeatures& Processor();
