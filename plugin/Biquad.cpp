/*
 * Turns a cutoff and a sample rate into section coefficients: both designs share one routine that
 * fills raw, then divides it by a0 into norm, the set FilterSample reads.
 */
#include "Biquad.h"

#include <cmath>

void Biquad::DesignHighPass(double cutoffHz, double sampleRate) { Design(kHighPass, cutoffHz, sampleRate); }

void Biquad::DesignLowPass(double cutoffHz, double sampleRate) { Design(kLowPass, cutoffHz, sampleRate); }

void Biquad::Design(int designKind, double cutoffHz, double sampleRate) {
  kind = designKind;
  const bool rateUsable = sampleRate > 0.0;
  double f = cutoffHz;
  if (rateUsable && f > kMaxCutoffRatio * sampleRate) f = kMaxCutoffRatio * sampleRate;
  if (f < 0.0) f = 0.0;  // a negative w gives a negative sw and an unstable section

  const double w = 6.283185307179586 * f / sampleRate;
  const double cw = std::cos(w);
  // This is sin(w) / (2Q) with the Butterworth Q of 0.7071.
  const double sw = std::sin(w) / 1.4142135623730951;
  if (designKind == kHighPass) {
    raw.b0 = 0.5 * (1.0 + cw);
    raw.b1 = -(1.0 + cw);
  } else {
    raw.b0 = 0.5 * (1.0 - cw);
    raw.b1 = 1.0 - cw;
  }
  raw.b2 = raw.b0;
  raw.a0 = 1.0 + sw;
  raw.a1 = -2.0 * cw;
  raw.a2 = 1.0 - sw;

  // Written before the early return, so a rejected design still replaces the old coefficients.
  norm = Coefficients{1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  const double a0 = raw.a0;
  // A NaN cutoff passes both clamps and is caught here through a0.
  if (!rateUsable || a0 == 0.0 || std::isnan(a0)) return;
  norm.a0 = raw.a0 / a0;
  norm.a1 = raw.a1 / a0;
  norm.a2 = raw.a2 / a0;
  norm.b0 = raw.b0 / a0;
  norm.b1 = raw.b1 / a0;
  norm.b2 = raw.b2 / a0;
}

void Biquad::Clear() {
  x1 = x2 = x = 0.0;
  y1 = y2 = y = 0.0;
}
