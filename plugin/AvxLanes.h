#pragma once
// Four second-order sections as the lanes of AVX vectors: their state in, and back out after a
// block, for the block kernels of the loudness meter and of the rider's filter cascades.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

namespace zv2::avxlanes {

__attribute__((target("avx"))) inline __m256d Lanes(double a, double b, double c, double d) {
  return _mm256_setr_pd(a, b, c, d);
}

// Stores the recursion state of each lane in its section as a sample-by-sample run leaves it:
// x1 and x the last input, y1 and y (and out, for a section that keeps it) the last output.
template <class Section>
__attribute__((target("avx"))) inline void StoreStates(Section* const (&sections)[4], __m256d x1, __m256d x2,
                                                       __m256d y1, __m256d y2) {
  alignas(32) double v[4][4];
  _mm256_store_pd(v[0], x1);
  _mm256_store_pd(v[1], x2);
  _mm256_store_pd(v[2], y1);
  _mm256_store_pd(v[3], y2);
  for (int k = 0; k < 4; ++k) {
    Section& s = *sections[k];
    s.x1 = s.x = v[0][k];
    s.x2 = v[1][k];
    s.y1 = s.y = v[2][k];
    if constexpr (requires { s.out; }) s.out = v[2][k];
    s.y2 = v[3][k];
  }
}

}  // namespace zv2::avxlanes
#endif
