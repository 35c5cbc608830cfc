#include "RideKernels.h"

#include "LoudnessMeter.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include "AvxLanes.h"
#define ZV_RIDE_AVX 1
#endif

namespace zv2 {
namespace {

#ifdef ZV_RIDE_AVX

// The four sections as the lanes {first L, first R, second L, second R} of one vector, each lane
// the same IEEE operations in the same order as Biquad::FilterSample; the second sections run
// kLag samples behind the first, so that their input was computed several iterations earlier and
// the hand-over stays off the recursions' critical path (as in the loudness meter's kernel).
using avxlanes::Lanes;
constexpr int kLag = 4;
constexpr int kMaxBlock = 256;

__attribute__((target("avx"))) void CascadeAvx(Biquad& fl, Biquad& fr, Biquad& sl, Biquad& sr, const double* inL,
                                               const double* inR, double* outL, double* outR, int n) {
  // First-section outputs, interleaved left/right, awaiting their second section.
  alignas(16) double mid[2 * kMaxBlock];
  for (int j = 0; j < kLag; ++j) {
    mid[2 * j] = fl.FilterSample(inL[j]);
    mid[2 * j + 1] = fr.FilterSample(inR[j]);
  }
  const __m256d c = _mm256_set1_pd(Biquad::kAntiDenormal);
  const __m256d b0 = Lanes(fl.norm.b0, fr.norm.b0, sl.norm.b0, sr.norm.b0);
  const __m256d b1 = Lanes(fl.norm.b1, fr.norm.b1, sl.norm.b1, sr.norm.b1);
  const __m256d b2 = Lanes(fl.norm.b2, fr.norm.b2, sl.norm.b2, sr.norm.b2);
  const __m256d a1 = Lanes(fl.norm.a1, fr.norm.a1, sl.norm.a1, sr.norm.a1);
  const __m256d a2 = Lanes(fl.norm.a2, fr.norm.a2, sl.norm.a2, sr.norm.a2);
  __m256d x1 = Lanes(fl.x1, fr.x1, sl.x1, sr.x1), x2 = Lanes(fl.x2, fr.x2, sl.x2, sr.x2);
  __m256d y1 = Lanes(fl.y1, fr.y1, sl.y1, sr.y1), y2 = Lanes(fl.y2, fr.y2, sl.y2, sr.y2);
  for (int j = kLag; j < n; ++j) {
    const __m128d in = _mm_unpacklo_pd(_mm_load_sd(inL + j), _mm_load_sd(inR + j));
    const __m128d lagged = _mm_load_pd(mid + 2 * (j - kLag));
    const __m256d x = _mm256_add_pd(_mm256_insertf128_pd(_mm256_castpd128_pd256(in), lagged, 1), c);
    __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, x), _mm256_mul_pd(b1, x1));
    y = _mm256_add_pd(y, _mm256_mul_pd(b2, x2));
    y = _mm256_sub_pd(y, _mm256_mul_pd(a1, y1));
    y = _mm256_sub_pd(y, _mm256_mul_pd(a2, y2));
    y = _mm256_add_pd(y, c);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    _mm_store_pd(mid + 2 * j, _mm256_castpd256_pd128(y));
    const __m128d second = _mm256_extractf128_pd(y, 1);
    _mm_store_sd(outL + (j - kLag), second);
    _mm_storeh_pd(outR + (j - kLag), second);
  }
  Biquad* const lanes[4] = {&fl, &fr, &sl, &sr};
  avxlanes::StoreStates(lanes, x1, x2, y1, y2);
  // The last kLag samples still owe their second sections.
  for (int k = n - kLag; k < n; ++k) {
    outL[k] = sl.FilterSample(mid[2 * k]);
    outR[k] = sr.FilterSample(mid[2 * k + 1]);
  }
}

#endif  // ZV_RIDE_AVX

}  // namespace

void FilterCascadePair(Biquad& firstL, Biquad& firstR, Biquad& secondL, Biquad& secondR, const double* inL,
                       const double* inR, double* outL, double* outR, int n) {
#ifdef ZV_RIDE_AVX
  if (LoudnessMeter::ActiveKernel() == LoudnessMeter::Kernel::Vector) {
    for (int done = 0; done < n;) {
      const int k = n - done < kMaxBlock ? n - done : kMaxBlock;
      if (k < 2 * kLag) {
        FilterCascadePairPlain(firstL, firstR, secondL, secondR, inL + done, inR + done, outL + done, outR + done, k);
      } else {
        Biquad fl = firstL, fr = firstR, sl = secondL, sr = secondR;
        CascadeAvx(fl, fr, sl, sr, inL + done, inR + done, outL + done, outR + done, k);
        firstL = fl, firstR = fr, secondL = sl, secondR = sr;
      }
      done += k;
    }
    return;
  }
#endif
  FilterCascadePairPlain(firstL, firstR, secondL, secondR, inL, inR, outL, outR, n);
}

}  // namespace zv2
