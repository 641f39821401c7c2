// Red and blue of 24-bit pixels exchanged, a row at a time: the widest form the processor
// has (a byte permutation over 64 bytes, a 16-byte shuffle, or a plain loop), chosen once.
// Shared by the converters' row conversions and the benchmarks' picture driver.
#pragma once

#include <windows.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace imgio {

// Red and blue of 24-bit pixels exchanged, src to dst (separate rows).
inline void SwapRedBlueScalar(const BYTE* src, BYTE* dst, int w) {
  for (int x = 0; x < w; ++x, src += 3, dst += 3) {
    const BYTE r = src[0], g = src[1], b = src[2];
    dst[0] = b;
    dst[1] = g;
    dst[2] = r;
  }
}

#if defined(__x86_64__)
// Five pixels a step: sixteen bytes are loaded and stored, the sixteenth being the first
// byte of the next step's pixels, stored again by that step.
__attribute__((target("ssse3"))) inline void SwapRedBlueShuffle(const BYTE* src, BYTE* dst, int w) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  int x = 0;
  for (; x + 6 <= w; x += 5, src += 15, dst += 15) {  // 16 bytes lie within the row
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(v, order));
  }
  SwapRedBlueScalar(src, dst, w - x);
}

// Twenty-one pixels a step with a byte permutation over 64 bytes; masked loads and stores
// touch the 63 bytes of those pixels only, and the last step the bytes left.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void SwapRedBluePermute(const BYTE* src, BYTE* dst, int w) {
  alignas(64) BYTE index[64];
  for (int i = 0; i < 63; ++i) index[i] = BYTE(i / 3 * 3 + 2 - i % 3);
  index[63] = 63;
  const __m512i order = _mm512_load_si512(index);
  const __mmask64 step = ~0ULL >> 1;
  int x = 0;
  for (; x + 21 <= w; x += 21, src += 63, dst += 63)
    _mm512_mask_storeu_epi8(dst, step, _mm512_maskz_permutexvar_epi8(step, order, _mm512_maskz_loadu_epi8(step, src)));
  if (x < w) {
    const __mmask64 rest = ~0ULL >> (64 - 3 * (w - x));
    _mm512_mask_storeu_epi8(dst, rest, _mm512_maskz_permutexvar_epi8(rest, order, _mm512_maskz_loadu_epi8(rest, src)));
  }
}
#endif

inline void SwapRedBlue(const BYTE* src, BYTE* dst, int w) {
#if defined(__x86_64__)
  static const int kind = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw") ? 2
                          : __builtin_cpu_supports("ssse3")                                          ? 1
                                                                                                     : 0;
  if (kind == 2) return SwapRedBluePermute(src, dst, w);
  if (kind == 1) return SwapRedBlueShuffle(src, dst, w);
#endif
  SwapRedBlueScalar(src, dst, w);
}

}  // namespace imgio
