#pragma once

#include <array>
#include <cmath>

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
struct LoudnessMeter {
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
  static constexpr double kFloorDb = -144.0;
  static constexpr double kFloorAmplitude = 6.309e-8;  // -144 dB
  static constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10

  double ms = 0.0;    // running mean square
  double coef = 0.0;  // one-pole coefficient of the mean square
  std::array<Stage, 4> stages{};  // indexed by StageIndex
  int kind = 0;
  double calibration = 0.0;  // an unconfigured meter reads the floor

  // Sets kind, calibration, time constant and the K-weighting design for
  // sampleRate, and clears the state. Kinds 2 and 3 ignore `seconds`. A time
  // that is not positive gives coef 0 (the mean square follows the power
  // without averaging) rather than a growing average.
  void Configure(double seconds, double sampleRate, int meterKind);

  // Zeroes the mean square and the x1 .. y state of the four stages.
  void Clear();

  bool Weighted() const { return kind >= 2 && kind <= 5; }
  bool HalvesPower() const { return kind == 1 || kind == 5; }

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

  double LevelDb() const { return LevelDbAt(ms); }

  // The level this meter reads when its mean square is meanSquare.
  double LevelDbAt(double meanSquare) const {
    const double v = std::fabs(std::sqrt(meanSquare) * calibration);
    return v > kFloorAmplitude ? std::log(v) * kDbPerNeper : kFloorDb;
  }
};
