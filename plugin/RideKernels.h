#pragma once
// Block loops of the rider over the DSP value types, bit-identical to calling Biquad::FilterSample
// and SampleDelayLine::Push sample by sample.
#include <algorithm>
#include <cstring>

#include "Biquad.h"
#include "SampleDelayLine.h"

namespace zv2 {

// Left through first then second, right through its own two; out may be in. The four sections
// run on local copies, side by side, so that their recursions overlap. The plain kernel; the
// one below chooses between it and a vectorised one, bit-identical to it.
inline void FilterCascadePairPlain(Biquad& firstL, Biquad& firstR, Biquad& secondL, Biquad& secondR, const double* inL,
                                   const double* inR, double* outL, double* outR, int n) {
  Biquad fl = firstL, fr = firstR, sl = secondL, sr = secondR;
  for (int i = 0; i < n; ++i) {
    const double l = inL[i], r = inR[i];
    outL[i] = sl.FilterSample(fl.FilterSample(l));
    outR[i] = sr.FilterSample(fr.FilterSample(r));
  }
  firstL = fl, firstR = fr, secondL = sl, secondR = sr;
}

// As FilterCascadePairPlain, under the loudness meter's kernel choice (LoudnessMeter::SetKernel):
// its vector kernel runs all four sections as the lanes of one AVX vector.
void FilterCascadePair(Biquad& firstL, Biquad& firstR, Biquad& secondL, Biquad& secondR, const double* inL,
                       const double* inR, double* outL, double* outR, int n);

// Element-wise loops of the rider, under the loudness meter's kernel choice; each lane does the
// same IEEE operations as the scalar loop, so both kernels give the same bits.

// outA[i] = inA[i] and outB[i] = inB[i] where finite, else 0.0.
void AudiblePair(const double* inA, const double* inB, double* outA, double* outB, int n);
// open[i] = 1.0 where ms[i] >= openAt and ms[i] is finite, else 0.0; answers whether some sample
// that is not open is not below shutBelow either (NaN included).
bool GateOpenBlock(const double* ms, double openAt, double shutBelow, double* open, int n);
// outL[i] = (a[i] * factor[i]) * volume, then outR[i] = (b[i] * factor[i]) * volume; outL may be
// outR (the right value stays).
void ApplyGainPair(const double* a, const double* b, const double* factor, double volume, double* outL, double* outR,
                   int n);
// With k = factor[i] * volume: outA[i] = inA[i] * k, outB[i] = k * inB[i]; out may be in.
void ScaleByGainPair(const double* inA, const double* inB, const double* factor, double volume, double* outA,
                     double* outB, int n);

// Cascade pair a ({first L, first R, second L, second R}) and, when b is given, the independent
// pair *b, as two FilterCascadePair calls; under the vector kernel both run in one loop.
void FilterCascadePairs(Biquad* const (&a)[4], const double* inLA, const double* inRA, double* outLA, double* outRA,
                        Biquad* const (*b)[4], const double* inLB, const double* inRB, double* outLB, double* outRB,
                        int n);

// n pushes through the line: out[i] receives what was pushed `length` pushes before in[i] (the
// restart value while the line fills); out may be in. Runs over contiguous stretches of the buffer
// between wraps.
inline void PushBlock(SampleDelayLine& line, const double* in, double* out, int n) {
  if (line.length == 0) {
    // A line of length 0 passes its input and stores nothing.
    if (out != in) std::memmove(out, in, sizeof(double) * static_cast<size_t>(n > 0 ? n : 0));
    return;
  }
  int done = 0;
  // While the line fills, until its position first wraps.
  while (done < n && line.filling) {
    const int k = std::min(n - done, line.length - line.position);
    double* slot = line.buffer + line.position;
    const double fill = line.restartValue;
    for (int j = 0; j < k; ++j) {
      slot[j] = in[done + j];
      out[done + j] = fill;
    }
    done += k;
    line.position += k;
    if (line.position == line.length) {
      line.position = 0;
      line.filling = false;
    }
  }
  while (done < n) {
    const int k = std::min(n - done, line.length - line.position);
    double* slot = line.buffer + line.position;
    for (int j = 0; j < k; ++j) {
      const double x = in[done + j];
      out[done + j] = slot[j];
      slot[j] = x;
    }
    done += k;
    line.position = line.position + k < line.length ? line.position + k : 0;
  }
}

// n pushes through the line when only the last output is wanted: the buffer is written, the
// one slot that the last push reads is the only one read. n must be at least 1: with no push
// there is no last output, and 0.0 is answered with nothing pushed.
inline double PushBlockKeepLast(SampleDelayLine& line, const double* in, int n) {
  if (n <= 0) return 0.0;
  if (line.length == 0) return in[n - 1];
  const int length = line.length;
  // Push i reads the restart value while the line fills (position + i < length), else what was
  // pushed length pushes before.
  const bool lastFills = line.filling && static_cast<long long>(line.position) + n - 1 < length;
  const double last = lastFills    ? line.restartValue
                      : n > length ? in[n - 1 - length]
                                   : line.buffer[(line.position + n - 1) % length];
  if (line.filling && static_cast<long long>(line.position) + n >= length) line.filling = false;
  for (int done = 0; done < n;) {
    const int k = std::min(n - done, length - line.position);
    std::memcpy(line.buffer + line.position, in + done, sizeof(double) * static_cast<size_t>(k));
    done += k;
    line.position = line.position + k < length ? line.position + k : 0;
  }
  return last;
}

}  // namespace zv2
