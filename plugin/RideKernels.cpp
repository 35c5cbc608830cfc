/*
 * Runs the rider's inner loops over blocks of samples: paired biquad cascades, replacement of
 * non-finite input, the gate decision and two ways of applying gain. The public functions at the
 * end choose on each call between a plain loop and an AVX loop with identical results. The
 * element-wise AVX loops take four samples at a time and hand the remainder to their plain twin.
 * The cascade instead puts four filter sections into the lanes of one vector. Only the caller's
 * Biquad objects carry state between calls, so the blocks of one signal must be filtered in stream
 * order.
 */
#include "RideKernels.h"

#include <cmath>
#include <limits>

#include "LoudnessMeter.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include "AvxLanes.h"
// Defined only for x86 builds by compilers with GNU extensions, since the kernels need target
// attributes and AVX intrinsics; elsewhere the plain loops are the only ones built.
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
// Bounds the stack buffer in CascadeAvx: 2 * 256 doubles are 4096 bytes per set, 8192 for two.
// FilterCascadePairs cuts longer blocks to this size.
constexpr int kMaxBlock = 256;

// One cascade pair's sections {first L, first R, second L, second R} (local copies) and buffers.
struct Cascade {
  Biquad* sections[4];
  const double* inL;
  const double* inR;
  double* outL;
  double* outR;
};

// kSets independent cascades in one loop, their recursions overlapping; kLag <= n <= kMaxBlock.
template <int kSets>
__attribute__((target("avx"))) void CascadeAvx(const Cascade (&sets)[kSets], int n) {
  // First-section outputs, interleaved left/right, awaiting their second section.
  alignas(16) double mid[kSets][2 * kMaxBlock];
  __m256d b0[kSets], b1[kSets], b2[kSets], a1[kSets], a2[kSets], x1[kSets], x2[kSets], y1[kSets], y2[kSets];
  for (int k = 0; k < kSets; ++k) {
    Biquad &fl = *sets[k].sections[0], &fr = *sets[k].sections[1];
    Biquad &sl = *sets[k].sections[2], &sr = *sets[k].sections[3];
    // Gives the first sections their head start: the vector loop begins at j = kLag and at once
    // reads mid[0]. This reads kLag inputs unconditionally, hence the lower bound on n.
    for (int j = 0; j < kLag; ++j) {
      mid[k][2 * j] = fl.FilterSample(sets[k].inL[j]);
      mid[k][2 * j + 1] = fr.FilterSample(sets[k].inR[j]);
    }
    b0[k] = Lanes(fl.norm.b0, fr.norm.b0, sl.norm.b0, sr.norm.b0);
    b1[k] = Lanes(fl.norm.b1, fr.norm.b1, sl.norm.b1, sr.norm.b1);
    b2[k] = Lanes(fl.norm.b2, fr.norm.b2, sl.norm.b2, sr.norm.b2);
    a1[k] = Lanes(fl.norm.a1, fr.norm.a1, sl.norm.a1, sr.norm.a1);
    a2[k] = Lanes(fl.norm.a2, fr.norm.a2, sl.norm.a2, sr.norm.a2);
    // Loaded only after the head start, so the first-section lanes resume at sample kLag while the
    // second-section lanes still hold their state from before sample 0.
    x1[k] = Lanes(fl.x1, fr.x1, sl.x1, sr.x1);
    x2[k] = Lanes(fl.x2, fr.x2, sl.x2, sr.x2);
    y1[k] = Lanes(fl.y1, fr.y1, sl.y1, sr.y1);
    y2[k] = Lanes(fl.y2, fr.y2, sl.y2, sr.y2);
  }
  const __m256d c = _mm256_set1_pd(Biquad::kAntiDenormal);
  // The sets unrolled, so that their states stay in registers: through memory, each recursion step
  // would wait on a store and a load.
  for (int j = kLag; j < n; ++j)
#pragma GCC unroll 2
    for (int k = 0; k < kSets; ++k) {
      const __m128d in = _mm_unpacklo_pd(_mm_load_sd(sets[k].inL + j), _mm_load_sd(sets[k].inR + j));
      // The first sections' output from kLag iterations ago, one left/right pair of 16 bytes, so
      // the aligned load holds for every j. It fills the upper two lanes, while the new input
      // fills the lower two.
      const __m128d lagged = _mm_load_pd(mid[k] + 2 * (j - kLag));
      const __m256d x = _mm256_add_pd(_mm256_insertf128_pd(_mm256_castpd128_pd256(in), lagged, 1), c);
      // Products and sums stay separate and in this order. A fused multiply-add or a regrouped sum
      // would round differently and break the bit identity with the plain kernel.
      __m256d y = _mm256_add_pd(_mm256_mul_pd(b0[k], x), _mm256_mul_pd(b1[k], x1[k]));
      y = _mm256_add_pd(y, _mm256_mul_pd(b2[k], x2[k]));
      y = _mm256_sub_pd(y, _mm256_mul_pd(a1[k], y1[k]));
      y = _mm256_sub_pd(y, _mm256_mul_pd(a2[k], y2[k]));
      y = _mm256_add_pd(y, c);
      x2[k] = x1[k];
      x1[k] = x;
      y2[k] = y1[k];
      y1[k] = y;
      _mm_store_pd(mid[k] + 2 * j, _mm256_castpd256_pd128(y));
      const __m128d second = _mm256_extractf128_pd(y, 1);
      // Output j - kLag is written after input j has been read, so filtering in place never
      // overwrites input that is still needed.
      _mm_store_sd(sets[k].outL + (j - kLag), second);
      _mm_storeh_pd(sets[k].outR + (j - kLag), second);
    }
  for (int k = 0; k < kSets; ++k) {
    avxlanes::StoreStates(sets[k].sections, x1[k], x2[k], y1[k], y2[k]);
    // The last kLag samples still owe their second sections.
    Biquad &sl = *sets[k].sections[2], &sr = *sets[k].sections[3];
    // With n = 10 the vector loop runs j = 4 to 9 and writes outputs 0 to 5; outputs 6 to 9 come
    // from here. The states must already be back in the sections, because FilterSample continues
    // from them.
    for (int i = n - kLag; i < n; ++i) {
      sets[k].outL[i] = sl.FilterSample(mid[k][2 * i]);
      sets[k].outR[i] = sr.FilterSample(mid[k][2 * i + 1]);
    }
  }
}

#endif  // ZV_RIDE_AVX

// The plain loops; the vector kernels leave them the last samples, fewer than four.
void AudiblePairPlain(const double* inA, const double* inB, double* outA, double* outB, int n) {
  for (int i = 0; i < n; ++i) {
    outA[i] = std::isfinite(inA[i]) ? inA[i] : 0.0;
    outB[i] = std::isfinite(inB[i]) ? inB[i] : 0.0;
  }
}

bool GateOpenBlockPlain(const double* ms, double openAt, double shutBelow, double* open, int n) {
  bool any = false;
  for (int i = 0; i < n; ++i) {
    const bool isOpen = ms[i] >= openAt && ms[i] <= std::numeric_limits<double>::max();
    open[i] = isOpen ? 1.0 : 0.0;
    // Flags samples between the two bounds. With shutBelow 1.0 and openAt 1.2, 1.3 is open, 0.5 is
    // shut and 1.1 is undecided. The negated comparison also catches NaN, and infinity counts as
    // undecided too. Undecided samples have 0.0 in open, so a true result means the caller still
    // has to settle them.
    any |= !isOpen && !(ms[i] < shutBelow);
  }
  return any;
}

void ApplyGainPairPlain(const double* a, const double* b, const double* factor, double volume, double* outL,
                        double* outR, int n) {
  // The left output is stored before b[i] is read, so outL must not be the same buffer as b, or
  // the right channel would be computed from the left result.
  for (int i = 0; i < n; ++i) {
    outL[i] = (a[i] * factor[i]) * volume;
    outR[i] = (b[i] * factor[i]) * volume;
  }
}

void ScaleByGainPairPlain(const double* inA, const double* inB, const double* factor, double volume, double* outA,
                          double* outB, int n) {
  for (int i = 0; i < n; ++i) {
    // Factor and volume are multiplied first, unlike in ApplyGainPairPlain, where the sample meets
    // the factor first. The two groupings can differ in the last bit, so the functions are not
    // interchangeable where exact results matter.
    const double k = factor[i] * volume;
    outA[i] = inA[i] * k;
    outB[i] = k * inB[i];
  }
}

#ifdef ZV_RIDE_AVX

__attribute__((target("avx"))) void AudiblePairAvx(const double* inA, const double* inB, double* outA, double* outB,
                                                   int n) {
  // Clears the sign bit for the comparison only, so negative infinity is rejected like positive
  // infinity, while finite negative samples pass with their sign kept.
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
  const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d a = _mm256_loadu_pd(inA + i), b = _mm256_loadu_pd(inB + i);
    // Finite: the magnitude is at most the largest double (false for NaN); else all bits clear, +0.0.
    _mm256_storeu_pd(outA + i, _mm256_and_pd(a, _mm256_cmp_pd(_mm256_and_pd(a, absMask), largest, _CMP_LE_OQ)));
    _mm256_storeu_pd(outB + i, _mm256_and_pd(b, _mm256_cmp_pd(_mm256_and_pd(b, absMask), largest, _CMP_LE_OQ)));
  }
  // Handles the remainder: with n = 10 two vectors cover samples 0 to 7 and this call does the
  // last two. For n below 4 it does all the work.
  AudiblePairPlain(inA + i, inB + i, outA + i, outB + i, n - i);
}

__attribute__((target("avx"))) bool GateOpenBlockAvx(const double* ms, double openAt, double shutBelow, double* open,
                                                     int n) {
  const __m256d openV = _mm256_set1_pd(openAt), shutV = _mm256_set1_pd(shutBelow);
  const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max()), one = _mm256_set1_pd(1.0);
  __m256d undecided = _mm256_setzero_pd();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = _mm256_loadu_pd(ms + i);
    const __m256d isOpen = _mm256_and_pd(_mm256_cmp_pd(x, openV, _CMP_GE_OQ), _mm256_cmp_pd(x, largest, _CMP_LE_OQ));
    _mm256_storeu_pd(open + i, _mm256_and_pd(isOpen, one));
    // Not open and not below the shut bound (NaN is not below it).
    undecided = _mm256_or_pd(undecided, _mm256_andnot_pd(isOpen, _mm256_cmp_pd(x, shutV, _CMP_NLT_UQ)));
  }
  // Called before the || below rather than inside it: short-circuiting would skip the call once a
  // vector lane was undecided and leave the last values of open unwritten.
  const bool tail = GateOpenBlockPlain(ms + i, openAt, shutBelow, open + i, n - i);
  return _mm256_movemask_pd(undecided) != 0 || tail;
}

__attribute__((target("avx"))) void ApplyGainPairAvx(const double* a, const double* b, const double* factor,
                                                     double volume, double* outL, double* outR, int n) {
  const __m256d v = _mm256_set1_pd(volume);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d f = _mm256_loadu_pd(factor + i);
    const __m256d l = _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(a + i), f), v);
    const __m256d r = _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(b + i), f), v);
    _mm256_storeu_pd(outL + i, l);
    _mm256_storeu_pd(outR + i, r);  // after the left: where the two are one buffer, the right stays
  }
  ApplyGainPairPlain(a + i, b + i, factor + i, volume, outL + i, outR + i, n - i);
}

__attribute__((target("avx"))) void ScaleByGainPairAvx(const double* inA, const double* inB, const double* factor,
                                                       double volume, double* outA, double* outB, int n) {
  const __m256d v = _mm256_set1_pd(volume);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d k = _mm256_mul_pd(_mm256_loadu_pd(factor + i), v);
    const __m256d a = _mm256_mul_pd(_mm256_loadu_pd(inA + i), k);
    const __m256d b = _mm256_mul_pd(k, _mm256_loadu_pd(inB + i));
    _mm256_storeu_pd(outA + i, a);
    _mm256_storeu_pd(outB + i, b);
  }
  ScaleByGainPairPlain(inA + i, inB + i, factor + i, volume, outA + i, outB + i, n - i);
}

// Asks the loudness meter on each call, so one setting governs both the meter and these loops, and
// a change takes effect from the next call.
bool VectorKernel() { return LoudnessMeter::ActiveKernel() == LoudnessMeter::Kernel::Vector; }

#endif  // ZV_RIDE_AVX

}  // namespace

void FilterCascadePair(Biquad& firstL, Biquad& firstR, Biquad& secondL, Biquad& secondR, const double* inL,
                       const double* inR, double* outL, double* outR, int n) {
  Biquad* const sections[4] = {&firstL, &firstR, &secondL, &secondR};
  FilterCascadePairs(sections, inL, inR, outL, outR, nullptr, nullptr, nullptr, nullptr, nullptr, n);
}

void FilterCascadePairs(Biquad* const (&a)[4], const double* inLA, const double* inRA, double* outLA, double* outRA,
                        Biquad* const (*b)[4], const double* inLB, const double* inRB, double* outLB, double* outRB,
                        int n) {
  const auto plain = [](Biquad* const(&s)[4], const double* inL, const double* inR, double* outL, double* outR, int k) {
    FilterCascadePairPlain(*s[0], *s[1], *s[2], *s[3], inL, inR, outL, outR, k);
  };
#ifdef ZV_RIDE_AVX
  if (LoudnessMeter::ActiveKernel() == LoudnessMeter::Kernel::Vector) {
    for (int done = 0; done < n;) {
      // A block of 600 is cut into 256, 256 and 88. Each chunk carries on from the states that the
      // previous one wrote back.
      const int k = n - done < kMaxBlock ? n - done : kMaxBlock;
      // Below kLag samples CascadeAvx would read past the chunk, and just above that its vector
      // loop would run only a few times, so chunks of up to seven samples take the plain loop.
      if (k < 2 * kLag) {
        plain(a, inLA + done, inRA + done, outLA + done, outRA + done, k);
        if (b) plain(*b, inLB + done, inRB + done, outLB + done, outRB + done, k);
      } else {
        // On local copies, so that the state stays in registers.
        Biquad la[4] = {*a[0], *a[1], *a[2], *a[3]}, lb[4];
        const Cascade first{{&la[0], &la[1], &la[2], &la[3]}, inLA + done, inRA + done, outLA + done, outRA + done};
        if (b) {
          for (int s = 0; s < 4; ++s) lb[s] = *(*b)[s];
          // Both sets advance together, so b must not take its input from a's output: at step j, b
          // reads sample j while a has written only up to j - kLag. The plain path finishes a's
          // chunk first.
          const Cascade sets[2] = {
              first, {{&lb[0], &lb[1], &lb[2], &lb[3]}, inLB + done, inRB + done, outLB + done, outRB + done}};
          CascadeAvx<2>(sets, k);
          for (int s = 0; s < 4; ++s) *(*b)[s] = lb[s];
        } else {
          const Cascade sets[1] = {first};
          CascadeAvx<1>(sets, k);
        }
        // Without this write-back the caller's sections would keep their old states, and the next
        // chunk would start with a jump in the signal.
        for (int s = 0; s < 4; ++s) *a[s] = la[s];
      }
      done += k;
    }
    return;
  }
#endif
  plain(a, inLA, inRA, outLA, outRA, n);
  if (b) plain(*b, inLB, inRB, outLB, outRB, n);
}

void AudiblePair(const double* inA, const double* inB, double* outA, double* outB, int n) {
#ifdef ZV_RIDE_AVX
  if (VectorKernel()) return AudiblePairAvx(inA, inB, outA, outB, n);
#endif
  AudiblePairPlain(inA, inB, outA, outB, n);
}

bool GateOpenBlock(const double* ms, double openAt, double shutBelow, double* open, int n) {
#ifdef ZV_RIDE_AVX
  if (VectorKernel()) return GateOpenBlockAvx(ms, openAt, shutBelow, open, n);
#endif
  return GateOpenBlockPlain(ms, openAt, shutBelow, open, n);
}

void ApplyGainPair(const double* a, const double* b, const double* factor, double volume, double* outL, double* outR,
                   int n) {
#ifdef ZV_RIDE_AVX
  if (VectorKernel()) return ApplyGainPairAvx(a, b, factor, volume, outL, outR, n);
#endif
  ApplyGainPairPlain(a, b, factor, volume, outL, outR, n);
}

void ScaleByGainPair(const double* inA, const double* inB, const double* factor, double volume, double* outA,
                     double* outB, int n) {
#ifdef ZV_RIDE_AVX
  if (VectorKernel()) return ScaleByGainPairAvx(inA, inB, factor, volume, outA, outB, n);
#endif
  ScaleByGainPairPlain(inA, inB, factor, volume, outA, outB, n);
}

}  // namespace zv2
