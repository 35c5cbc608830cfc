#pragma once
// The rider's conversions between dB and linear values (and mean squares) over blocks of samples, and its gain
// computer between them, bit-identical to the scalar definitions in Decibels.h and GainRide::Step applied one by
// one. Two kernels: a plain one (those scalar calls) and, where the CPU has AVX2 and FMA, a vectorised one (the
// default there). SetKernel chooses for the whole process; call it while no block is being converted (tests run
// every kernel through the same cases).
#include <algorithm>

namespace zv {

// The gain computer and its smoothing, one sample at a time.
struct GainRide {
  double targetLevel = 0.0;                   // dB: the open gate brings the main level here
  double rangeMin = 0.0, rangeMax = 0.0;      // dB: the gain stays inside
  double idleGain = 0.0;                      // dB: the gain while the gate is shut, unless held
  double smoothingCoef = 0.0;                 // one-pole coefficient of the smoothing
  bool hold = false;                          // a shut gate holds the last gain instead
  bool sideLevel = false;                     // the open gate brings the main level to the side level instead
  double smoothedDb = 0.0, lastGainDb = 0.0;  // state, carried from sample to sample

  // The smoothed gain after one sample; the levels are read only while riding (riding != 0).
  double Step(double riding, double mainDb, double sideDb) {
    double gain;
    if (riding == 0.0) {
      gain = hold ? lastGainDb : idleGain;
    } else {
      gain = sideLevel ? sideDb - mainDb : targetLevel - mainDb;
      gain = std::min(std::max(gain, rangeMin), rangeMax);
      // What a shut gate holds is the gain as it was applied, inside the range.
      lastGainDb = gain;
    }
    smoothedDb = (smoothedDb - gain) * smoothingCoef + gain;
    return smoothedDb;
  }
};

struct GainMath {
  enum class Kernel { Plain, Vector };
  // Whether this CPU can run the kernel; Plain always.
  static bool KernelAvailable(Kernel k);
  // Answers false, and changes nothing, for a kernel the CPU cannot run.
  static bool SetKernel(Kernel k);
  static Kernel ActiveKernel();

  // factor[i] = DbToFactor(db[i]); factor may be db.
  static void DbToFactorBlock(const double* db, double* factor, int n);
  // db[i] = MeanSquareToDb(ms[i], calibration); db may be ms. With `where`, only where
  // where[i] != 0 (NaN counts as wanted): the other db[i] may or may not be written.
  static void MeanSquareToDbBlock(const double* ms, double calibration, double* db, int n,
                                  const double* where = nullptr);
  // Per sample: ride.Step(riding[i], MeanSquareToDb(mainMs[i], mainCalibration), the same of sideMs with
  // sideCalibration), then factor[i] = DbToFactor of the smoothed gain. The mean squares are read only where
  // riding[i] != 0 (NaN counts as riding), sideMs only with ride.sideLevel. Without factor the gains advance and
  // nothing is converted. Under the vector kernel the three run side by side, four samples at a time, so that the
  // smoothing's recursion overlaps the conversions.
  static void RideGainBlock(GainRide& ride, const double* mainMs, double mainCalibration, const double* sideMs,
                            double sideCalibration, const double* riding, double* factor, int n);
  // y[i] = std::exp(x[i]) and std::log(x[i]), bit for bit, for every double; y may be x.
  static void ExpBlock(const double* x, double* y, int n);
  static void LogBlock(const double* x, double* y, int n);
};

}  // namespace zv
