#pragma once
// Level and time conversions of the gain rider, with -144 dB as the floor.
#include <cmath>

#include "Zarvolint2.h"

namespace zv2 {

inline constexpr double kFloorDb = -144.0;
inline constexpr double kFloorAmplitude = 6.309e-8;  // -144 dB
inline constexpr double kDbPerNeper = 8.685889638065037;
inline constexpr double kNeperPerDb = 0.11512925464970228;

inline double DbToFactor(double db) { return db > kFloorDb ? std::exp(db * kNeperPerDb) : 0.0; }

inline double FactorToDb(double p) {
  const double a = std::fabs(p);
  return a > kFloorAmplitude ? std::log(a) * kDbPerNeper : kFloorDb;
}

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
