#pragma once
// Time conversions of the gain rider; its levels are those of Decibels.h.
#include <cmath>

#include "Decibels.h"
#include "Zarvolint2.h"

namespace zv2 {

using zv::DbToFactor;
using zv::FactorToDb;
using zv::kDbPerNeper;
using zv::kFloorAmplitude;
using zv::kFloorDb;

// (int)(ms × 0.001 × fs), kept within 0 .. cap so no conversion overflows.
inline int SamplesFor(double ms, double fs, int cap) {
  const double n = ms * 0.001 * fs;
  if (!(n > 0.0)) return 0;
  return n >= cap ? cap : static_cast<int>(n);
}

// The longest delay line: three seconds at the highest rate the lines grow for.
inline constexpr int kMaxDelaySamples = static_cast<int>(3.0 * Zarvolint2::kMaxDelayRateHz);

inline int DelaySamples(double ms, double fs) { return SamplesFor(ms, fs, kMaxDelaySamples); }

// A tick period is at least one sample, whatever the rate.
inline int TickPeriod(double ms, double fs) {
  const int n = SamplesFor(ms, fs, 1 << 30);
  return n > 0 ? n : 1;
}

}  // namespace zv2
