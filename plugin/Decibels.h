#pragma once
// Levels and gains in dB with -144 dB as the floor: the one definition the meters, the block
// processor and the parameter handling share.
#include <cmath>

namespace zv {

inline constexpr double kFloorDb = -144.0;
inline constexpr double kFloorAmplitude = 6.309e-8;         // the amplitude that reads -144 dB
inline constexpr double kDbPerNeper = 8.685889638065037;    // 20 / ln 10
inline constexpr double kNeperPerDb = 0.11512925464970228;  // ln 10 / 20

// The factor of a gain in dB; at or below the floor (and for NaN) 0.
inline double DbToFactor(double db) { return db > kFloorDb ? std::exp(db * kNeperPerDb) : 0.0; }

// The level of an amplitude (either sign); at or below the floor amplitude (and for NaN) -144.
inline double FactorToDb(double p) {
  const double a = std::fabs(p);
  return a > kFloorAmplitude ? std::log(a) * kDbPerNeper : kFloorDb;
}

// The level a meter with this calibration reads for a mean square.
inline double MeanSquareToDb(double meanSquare, double calibration) {
  return FactorToDb(std::sqrt(meanSquare) * calibration);
}

}  // namespace zv
