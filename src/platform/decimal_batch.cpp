// RoundTo15Digits on arrays: four values at a time in the vector registers
// where the processor has AVX2 and FMA, one at a time otherwise.
//
// The vector path covers |v| in [1e-8, 1e14) or so, where the scale 10^k
// (k = 14 - e, e the decimal exponent) is an exact double with k <= 22;
// zeros, denormals, values not finite or outside that range, and values too
// near a rounding boundary go through RoundTo15Digits one by one. For the
// others, with a = |v| and S = 10^k:
//   X = a S lies in [10^14, 10^15), p = RN(X), err = X - p exactly (a fused
//   multiply-subtract), |err| <= ulp(p)/2 <= 2^-4 since p < 2^50.
//   Y = floor(p) and t = p - Y are exact (t is a multiple of ulp(p) below 1),
//   so X = Y + phi with phi = t + err in (-2^-4, 1 + 2^-4), and the rounded
//   sum differs from phi by at most 2^-52.
//   The 15 digits are floor(X) plus one when X's fraction is at least 0.4995
//   (see RoundTo15Digits): for phi < 0, floor(X) = Y - 1 with a fraction
//   above 0.9; for phi >= 1, floor(X) = Y + 1 with a fraction below 2^-4;
//   in between floor(X) = Y. In every case the digits are Y + [phi >= 0.4995],
//   decided by the rounded phi unless it lies within 2^-30 of 0.4995.
//   The result is digits / S correctly rounded with the value's sign: the
//   quotient the one-at-a-time path divides.
// The decimal exponent comes from the binade, e0 = floor(E log10 2), and the
// product with S0 = 10^(14-e0): X0 >= 10^15 means e = e0 + 1 (S1 = S0 / 10).
// p0 may round up to 10^15 from just below; the digits of X0 / 10 are then
// 10^14 (phi < 0) and those of X0 are 10^15: the same value either way.
#include "platform/decimal.h"
#include "platform/processor.h"

#include <atomic>
#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)


// 10^0 .. 10^22 and 10^22 again (an index of 23 is never used unmasked).
alignas(32) constexpr double kScale[24] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e22};

// in[0..4) into out[0..4); false, with nothing written, when a value needs
// the one-at-a-time path.
[[gnu::target("avx2,fma")]] bool RoundFour(const double* in, double* out) {
  const __m256d v = _mm256_loadu_pd(in);
  const __m256i bits = _mm256_castpd_si256(v);
  const __m256d signs = _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MIN)));
  const __m256d a = _mm256_andnot_pd(signs, v);
  // E in the low half of each lane, e0 = (E * 78913) >> 18, k0 = 14 - e0.
  const __m256i biased = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7FF));
  const __m256i E = _mm256_sub_epi32(biased, _mm256_set1_epi64x(1023));
  const __m256i e0 = _mm256_srai_epi32(_mm256_mullo_epi32(E, _mm256_set1_epi64x(78913)), 18);
  const __m256i k0 = _mm256_sub_epi32(_mm256_set1_epi64x(14), e0);
  // Every lane normal with 1 <= k0 <= 22 (the low halves; E's high halves
  // do not matter: the comparison is on the whole lane, and the lanes are
  // 64-bit values 1..22 only when the high half is zero).
  const __m256i k0Lane = _mm256_and_si256(k0, _mm256_set1_epi64x(0xFFFFFFFF));
  const __m256i inRange = _mm256_and_si256(_mm256_cmpgt_epi64(k0Lane, _mm256_setzero_si256()),
                                           _mm256_cmpgt_epi64(_mm256_set1_epi64x(23), k0Lane));
  const __m256i normal = _mm256_and_si256(_mm256_cmpgt_epi64(biased, _mm256_setzero_si256()),
                                          _mm256_cmpgt_epi64(_mm256_set1_epi64x(0x7FF), biased));
  if (_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(inRange, normal))) != 0xF) return false;
  const __m256d s0 = _mm256_i64gather_pd(kScale, k0Lane, 8);
  const __m256d s1 = _mm256_i64gather_pd(kScale, _mm256_sub_epi64(k0Lane, _mm256_set1_epi64x(1)), 8);
  const __m256d p0 = _mm256_mul_pd(a, s0);
  const __m256d upper = _mm256_cmp_pd(p0, _mm256_set1_pd(1e15), _CMP_GE_OQ);
  const __m256d s = _mm256_blendv_pd(s0, s1, upper);
  const __m256d p = _mm256_blendv_pd(p0, _mm256_mul_pd(a, s1), upper);
  const __m256d err = _mm256_fmsub_pd(a, s, p);
  const __m256d y = _mm256_round_pd(p, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m256d phi = _mm256_add_pd(_mm256_sub_pd(p, y), err);
  const __m256d threshold = _mm256_set1_pd(0.4995);
  const __m256d distance = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(phi, threshold));
  const __m256d near = _mm256_cmp_pd(distance, _mm256_set1_pd(0x1p-30), _CMP_LE_OQ);
  // Y outside [10^14, 10^15] would mean a wrong decimal exponent: never
  // expected, checked all the same.
  const __m256d outside = _mm256_or_pd(_mm256_cmp_pd(y, _mm256_set1_pd(1e14), _CMP_LT_OQ),
                                       _mm256_cmp_pd(y, _mm256_set1_pd(1e15), _CMP_GT_OQ));
  if (_mm256_movemask_pd(_mm256_or_pd(near, outside)) != 0) return false;
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(phi, threshold, _CMP_GE_OQ), _mm256_set1_pd(1.0));
  const __m256d digits = _mm256_add_pd(y, up);
  _mm256_storeu_pd(out, _mm256_or_pd(_mm256_div_pd(digits, s), signs));
  return true;
}

#endif

std::atomic<bool> g_vectorRounding{VectorRoundingSupported()};

std::uint64_t g_declinedBlocks = 0;

}  // namespace

void RoundTo15DigitsBatch(const double* in, double* out, int count) {
  int i = 0;
#if defined(__x86_64__)
  if (g_vectorRounding.load(std::memory_order_relaxed)) {
    for (; i + 4 <= count; i += 4)
      if (!RoundFour(in + i, out + i)) {
        ++g_declinedBlocks;
        for (int j = i; j < i + 4; ++j) out[j] = RoundTo15Digits(in[j]);
      }
    // One to three left over: the last four again, overlapping the block
    // before (the same values give the same results), when the input is
    // still there to read.
    if (i < count && count >= 4 && in != out) {
      if (RoundFour(in + count - 4, out + count - 4)) return;
      ++g_declinedBlocks;
    }
  }
#endif
  for (; i < count; ++i) out[i] = RoundTo15Digits(in[i]);
}

bool VectorRoundingSupported() {
#if defined(__x86_64__)
  return Processor().Fma && Processor().Avx2;
#else
  return false;
#endif
}

bool UseVectorRoundingForTesting(bool on) {
  const bool use = on && VectorRoundingSupported();
  g_vectorRounding.store(use, std::memory_order_relaxed);
  return use;
}

std::uint64_t VectorRoundingDeclinedCount() { return g_declinedBlocks; }
