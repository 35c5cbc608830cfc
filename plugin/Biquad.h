#pragma once

// Second-order filter section (Butterworth high-pass or low-pass, direct form I).
// A plain value type: every field is zero at construction, nothing allocates,
// FilterSample is safe on the audio thread.
struct Biquad {
  struct Coefficients {
    double a0 = 0.0, a1 = 0.0, a2 = 0.0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
  };

  static constexpr int kUndesigned = 0;
  static constexpr int kHighPass = 1;
  static constexpr int kLowPass = 2;

  // Keeps the recursion far above the denormal range during silence.
  static constexpr double kAntiDenormal = 1e-24;

  // Highest usable cutoff as a fraction of the sample rate; at and beyond
  // Nyquist the design would put its poles on or outside the unit circle.
  static constexpr double kMaxCutoffRatio = 0.4999;

  double x1 = 0.0, x2 = 0.0, x = 0.0;  // previous two inputs; input of the last call
  double y1 = 0.0, y2 = 0.0, y = 0.0;  // previous two outputs; output of the last call
  Coefficients raw;                    // the design before normalisation
  Coefficients norm;                   // the set the filter runs on (a0 == 1 once designed)
  int kind = kUndesigned;              // labels the section only

  // Redesigning keeps x1 .. y, so a filter changed while audio runs continues
  // from its old state. A cutoff above kMaxCutoffRatio * sampleRate is pulled
  // down to it and a negative one up to 0; a sample rate that is not positive
  // leaves the normalised set at {1, 0, 0, 0, 0, 0} (the section outputs 1e-24).
  void DesignHighPass(double cutoffHz, double sampleRate);
  void DesignLowPass(double cutoffHz, double sampleRate);

  double FilterSample(double in) {
    in = in + kAntiDenormal;
    const double out = norm.b0 * in + norm.b1 * x1 + norm.b2 * x2 - norm.a1 * y1 - norm.a2 * y2 + kAntiDenormal;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = out;
    x = in;
    y = out;
    return out;
  }

  // Zeroes the state x1 .. y; the design stays.
  void Clear();

private:
  void Design(int designKind, double cutoffHz, double sampleRate);
};
