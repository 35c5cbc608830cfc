#pragma once

#include <array>
#include <cmath>

#include "Decibels.h"

// Stereo loudness detector after ITU-R BS.1770: optional K-weighting of each
// channel, the sum of the two channels' squares, a one-pole mean square and a
// calibration. A plain value type; ProcessSample and LevelDb are safe on the
// audio thread (no allocation, no locks, no calls but sqrt and log).
//
// Kinds: 0 unweighted, time from Configure, power l^2 + r^2, calibration 1;
//        1 as 0 with the power halved;
//        2 K-weighted, 0.4 s (momentary), calibrated by -0.691 dB;
//        3 as 2 with 3 s (short-term);
//        4 as 2 with the time from Configure;
//        5 as 4 with the power halved.
// Any other kind behaves as kind 0.
//
// The weighted kinds run one of two kernels, bit-identical to each other: a plain one and, where the
// CPU has AVX, a vectorised one (the default there). SetKernel chooses for the whole process; call
// it while no meter is processing (tests run every kernel through the same cases).
struct LoudnessMeter {
  enum Kind : int {
    kUnweighted = 0,
    kUnweightedHalfPower = 1,
    kMomentary = 2,
    kShortTerm = 3,
    kWeighted = 4,
    kWeightedHalfPower = 5
  };

  enum class Kernel { Plain, Vector };
  // Whether this CPU can run the kernel; Plain always.
  static bool KernelAvailable(Kernel k);
  // Answers false, and changes nothing, for a kernel the CPU cannot run.
  static bool SetKernel(Kernel k);
  static Kernel ActiveKernel();

  // One K-weighting biquad with its analogue-prototype design values.
  struct Stage {
    double x1 = 0.0, x2 = 0.0, x = 0.0;
    double y1 = 0.0, y2 = 0.0, y = 0.0;
    double sampleRate = 0.0, f0 = 0.0, Vb = 0.0, Vl = 0.0, Vh = 0.0, Q = 0.0;
    double K = 0.0, K2 = 0.0, a0 = 0.0;
    // The design is normalised, so the divisor is the constant 1.0; dividing by
    // it is exact and costs nothing.
    static constexpr double divisor = 1.0;
    double a1 = 0.0, a2 = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;
    double out = 0.0;

    double Process(double in) {
      in = in + kAntiDenormal;
      const double o = (b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / divisor + kAntiDenormal;
      x2 = x1;
      x1 = in;
      y2 = y1;
      y1 = o;
      x = in;
      y = o;
      out = o;
      return o;
    }
  };

  enum StageIndex { kLeftPre = 0, kLeftRlb = 1, kRightPre = 2, kRightRlb = 3 };

  static constexpr double kAntiDenormal = 1e-25;
  // 10^(-0.691 / 20): the BS.1770 offset as a factor on the root mean square.
  static constexpr double kCalibrationBs1770 = 0.9235278572249818;

  double ms = 0.0;                // running mean square
  double coef = 0.0;              // one-pole coefficient of the mean square
  std::array<Stage, 4> stages{};  // indexed by StageIndex
  int kind = kUnweighted;
  int unusedPadding = 0;     // named, so that the whole object is its fields (see SameState)
  double calibration = 0.0;  // an unconfigured meter reads the floor

  // Bit for bit the same configuration and state: two such meters fed the same samples stay so.
  bool SameState(const LoudnessMeter& other) const;

  // Sets kind, calibration, time constant and the K-weighting design for
  // sampleRate, and clears the state. Kinds 2 and 3 ignore `seconds`. A time
  // that is not positive gives coef 0 (the mean square follows the power
  // without averaging) rather than a growing average.
  void Configure(double seconds, double sampleRate, int meterKind);

  // Zeroes the mean square and the x1 .. y state of the four stages.
  void Clear();

  bool Weighted() const { return kind >= kMomentary && kind <= kWeightedHalfPower; }
  bool HalvesPower() const { return kind == kUnweightedHalfPower || kind == kWeightedHalfPower; }

  void ProcessSample(double left, double right) {
    if (Weighted()) {
      left = stages[kLeftRlb].Process(stages[kLeftPre].Process(left));
      right = stages[kRightRlb].Process(stages[kRightPre].Process(right));
    }
    double p = left * left + right * right;
    if (HalvesPower()) p = p / 2.0;
    ms = (ms - p) * coef + p;
  }

  // ProcessSample over a block, bit-identical to n single calls and several
  // times faster. When meanSquares is given, it receives `ms` after each sample
  // (for a caller that needs the level sample by sample, see LevelDbAt).
  void ProcessBlock(const double* left, const double* right, int n, double* meanSquares = nullptr);

  // Whether this meter and other, fed the same samples, compute the same weighted powers: both
  // weighted, halving alike, their stages bit for bit the same (meters configured alike at the
  // same rate and fed alike since).
  bool SharesWeighting(const LoudnessMeter& other) const;

  // a.ProcessBlock then b.ProcessBlock over the same samples, bit for bit; when the two share
  // their weighting, it runs once and only b's mean square runs on its own.
  static void ProcessBlockPair(LoudnessMeter& a, LoudnessMeter& b, const double* left, const double* right, int n,
                               double* meanSquaresA = nullptr, double* meanSquaresB = nullptr);

  double LevelDb() const { return LevelDbAt(ms); }

  // The level this meter reads when its mean square is meanSquare.
  double LevelDbAt(double meanSquare) const { return zv::MeanSquareToDb(meanSquare, calibration); }
};
