/*
 * Checks a two-pole filter section twice over: its designed coefficients against the closed-form
 * Butterworth response, and its running output sample by sample. Designed turns a Design row into
 * a Biquad, Magnitude evaluates the coefficients in norm, and ButterworthMagnitude gives the
 * reference from the frequencies alone, so the two share no filter code. The later tests cover
 * what survives a redesign or a Clear, the 1e-24 offset, and cutoffs or rates outside the usable
 * range. Tests build their own filters, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Biquad.h"
#include "dsp_test_util.h"

using dsptest::kPi;

namespace {

// Cutoff and rate are in Hz and are not validated here; the edge-case tests fill them with
// negative, zero and NaN values.
struct Design {
  int kind;
  double cutoff;
  double rate;
};

// Any kind other than kHighPass is designed as a low-pass.
Biquad Designed(const Design& d) {
  Biquad f;
  if (d.kind == Biquad::kHighPass) {
    f.DesignHighPass(d.cutoff, d.rate);
  } else {
    f.DesignLowPass(d.cutoff, d.rate);
  }
  return f;
}

// |H(e^jw)| of the normalised set.
double Magnitude(const Biquad& f, double freqHz, double rate) {
  const double w = 2.0 * kPi * freqHz / rate;
  const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
  // Evaluated at z^-1 = e^-jw, hence the minus signs on the sine terms. The denominator takes a0
  // as 1, so the result means nothing for a set that has not been normalised.
  const double nr = f.norm.b0 + f.norm.b1 * c1 + f.norm.b2 * c2;
  const double ni = -f.norm.b1 * s1 - f.norm.b2 * s2;
  const double dr = 1.0 + f.norm.a1 * c1 + f.norm.a2 * c2;
  const double di = -f.norm.a1 * s1 - f.norm.a2 * s2;
  return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

// Second-order digital Butterworth (bilinear, prewarped at the cutoff).
double ButterworthMagnitude(const Design& d, double freqHz) {
  // The tangents undo the bilinear frequency warping. At the cutoff r is 1, giving 1/sqrt(2) for
  // both kinds; the high-pass is the low-pass with the ratio inverted.
  const double r = std::tan(kPi * freqHz / d.rate) / std::tan(kPi * d.cutoff / d.rate);
  const double ratio = d.kind == Biquad::kLowPass ? r : 1.0 / r;
  return 1.0 / std::sqrt(1.0 + std::pow(ratio, 4));
}

// The stability triangle: both roots of z^2 + a1 z + a2 lie strictly inside the unit circle. A
// double pole at z = 1 (a1 = -2, a2 = 1) fails, and so do NaN coefficients.
bool Stable(const Biquad& f) { return std::fabs(f.norm.a2) < 1.0 && std::fabs(f.norm.a1) < 1.0 + f.norm.a2; }

const Design kDesigns[] = {
    {Biquad::kLowPass, 1000.0, 48000.0},  {Biquad::kHighPass, 1000.0, 48000.0},  {Biquad::kHighPass, 300.0, 44100.0},
    {Biquad::kLowPass, 3400.0, 44100.0},  {Biquad::kHighPass, 10.0, 96000.0},    {Biquad::kLowPass, 10.0, 96000.0},
    {Biquad::kLowPass, 22000.0, 44100.0}, {Biquad::kHighPass, 22000.0, 44100.0},
};

}  // namespace

TEST(Biquad, NeverDesignedOutputsOnlyTheOffset) {
  Biquad f;
  EXPECT_EQ(f.kind, Biquad::kUndesigned);
  EXPECT_EQ(f.norm.a0, 0.0);
  for (double in : {0.0, 1.0, -3.5, 1e300, -1e-300}) EXPECT_EQ(f.FilterSample(in), 1e-24) << in;
}

TEST(Biquad, DesignsAreNormalisedButterworthSections) {
  for (const Design& d : kDesigns) {
    SCOPED_TRACE(testing::Message() << "kind " << d.kind << " fc " << d.cutoff << " fs " << d.rate);
    const Biquad f = Designed(d);
    EXPECT_EQ(f.kind, d.kind);
    EXPECT_EQ(f.norm.a0, 1.0);
    EXPECT_TRUE(Stable(f));
    // Exact equality expects one division by raw.a0; multiplying by a reciprocal could differ in
    // the last bit.
    EXPECT_EQ(f.norm.a1, f.raw.a1 / f.raw.a0);
    EXPECT_EQ(f.norm.b2, f.norm.b0);
    const double dcNumerator = f.norm.b0 + f.norm.b1 + f.norm.b2;
    const double dcDenominator = 1.0 + f.norm.a1 + f.norm.a2;
    if (d.kind == Biquad::kHighPass) {
      EXPECT_EQ(f.norm.b1, -2.0 * f.norm.b0);
      // Doubling is exact in binary, so b0 - 2 b0 + b0 cancels to zero without a tolerance.
      EXPECT_EQ(dcNumerator, 0.0);
    } else {
      EXPECT_EQ(f.norm.b1, 2.0 * f.norm.b0);
      // For 10 Hz at 96 kHz the denominator is only about 4e-7, so rounding in a1 and a2 is
      // magnified and needs the tolerance.
      EXPECT_NEAR(dcNumerator / dcDenominator, 1.0, 1e-6);
    }
    EXPECT_NEAR(20.0 * std::log10(Magnitude(f, d.cutoff, d.rate)), -3.0103, 1e-4);
    for (double ratio : {0.1, 0.5, 0.9, 1.1, 2.0, 5.0}) {
      const double fHz = d.cutoff * ratio;
      // The reference holds only below Nyquist: 22000 * 1.1 = 24200 Hz is skipped at 44.1 kHz.
      if (fHz >= 0.5 * d.rate) continue;
      EXPECT_NEAR(Magnitude(f, fHz, d.rate), ButterworthMagnitude(d, fHz), 1e-9 + 1e-6 * ButterworthMagnitude(d, fHz))
          << "at " << fHz << " Hz";
    }
  }
}

// The running filter, not just its design: the steady-state gain of a sine
// measured by projection over whole cycles equals the analytic response.
TEST(Biquad, FilteredSineHasTheButterworthGain) {
  struct Case {
    Design d;
    double freq;
  };
  const Case cases[] = {
      {{Biquad::kLowPass, 1000.0, 48000.0}, 500.0},   {{Biquad::kLowPass, 1000.0, 48000.0}, 1000.0},
      {{Biquad::kLowPass, 1000.0, 48000.0}, 4000.0},  {{Biquad::kHighPass, 300.0, 44100.0}, 150.0},
      {{Biquad::kHighPass, 300.0, 44100.0}, 300.0},   {{Biquad::kHighPass, 300.0, 44100.0}, 1200.0},
      {{Biquad::kLowPass, 3400.0, 44100.0}, 10000.0}, {{Biquad::kHighPass, 1000.0, 48000.0}, 20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.d.kind << " fc " << c.d.cutoff << " f " << c.freq);
    Biquad f = Designed(c.d);
    const int settle = static_cast<int>(c.d.rate);  // 1 s
    const int tail = static_cast<int>(c.d.rate);    // whole number of cycles for integer Hz
    const std::vector<double> in = dsptest::Sine(c.freq, c.d.rate, 0.5, settle + tail);
    double sinSum = 0.0, cosSum = 0.0;
    for (int i = 0; i < settle + tail; ++i) {
      const double out = f.FilterSample(in[i]);
      // The start-up transient is left out, as it would leak into the projection.
      if (i < settle) continue;
      const double ph = 2.0 * kPi * c.freq * i / c.d.rate;
      sinSum += out * std::sin(ph);
      cosSum += out * std::cos(ph);
    }
    // Over whole cycles a sine of amplitude A projects to A * tail / 2, so 2 / tail recovers A.
    // The hypot makes the filter's phase shift irrelevant, and 0.5 is the input amplitude.
    const double gain = 2.0 / tail * std::hypot(sinSum, cosSum) / 0.5;
    EXPECT_NEAR(gain, ButterworthMagnitude(c.d, c.freq), 1e-6);
  }
}

TEST(Biquad, RedesignKeepsTheStateAndContinuesFromIt) {
  Biquad f;
  f.DesignLowPass(1000.0, 48000.0);
  for (double in : dsptest::Noise(1, 0.5, 64)) f.FilterSample(in);
  const Biquad before = f;
  f.DesignLowPass(2000.0, 48000.0);
  dsptest::ExpectStateEquals(f, before);

  // A fresh section at 2 kHz whose state is set to the old one gives the same output.
  Biquad fresh;
  fresh.DesignLowPass(2000.0, 48000.0);
  fresh.x1 = before.x1;
  fresh.x2 = before.x2;
  fresh.y1 = before.y1;
  fresh.y2 = before.y2;
  for (double in : dsptest::Noise(2, 0.5, 16)) EXPECT_EQ(f.FilterSample(in), fresh.FilterSample(in));
}

TEST(Biquad, FilterSampleAddsTheOffsetToInputAndOutput) {
  // b0 = 1 alone: y = (x + 1e-24) + 1e-24, and the fields track the last call.
  Biquad f;
  // The order is a0, a1, a2, b0, b1, b2.
  f.norm = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  EXPECT_EQ(f.FilterSample(0.0), 2e-24);
  EXPECT_EQ(f.x, 1e-24);
  // The history shifts at the end of a call, so x1 already holds the newest input.
  EXPECT_EQ(f.x1, 1e-24);
  EXPECT_EQ(f.y, 2e-24);
  // A pure one-sample delay and a pure feedback of 0.5.
  f = Biquad{};
  f.norm = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
  f.FilterSample(3.0);
  EXPECT_EQ(f.FilterSample(0.0), (3.0 + 1e-24) + 1e-24);
  f = Biquad{};
  f.norm = {1.0, -0.5, 0.0, 1.0, 0.0, 0.0};
  f.FilterSample(1.0);
  // Feedback terms are subtracted, so a1 = -0.5 adds half the previous output: -1 + 0.5 * 1 =
  // -0.5. Next to values of this size 1e-24 is lost in rounding.
  EXPECT_EQ(f.FilterSample(-1.0), ((-1.0 + 1e-24) + 0.5 * (1.0 + 2e-24)) + 1e-24);
  EXPECT_EQ(f.x2, 1.0 + 1e-24);
  EXPECT_EQ(f.y2, 1.0 + 2e-24);
}

TEST(Biquad, SilenceStaysAboveTheDenormalRange) {
  for (const Design& d : kDesigns) {
    Biquad f = Designed(d);
    f.FilterSample(1.0);
    double out = 0.0;
    // Without the offset, a 1 kHz section at 48 kHz would decay below the smallest normal double
    // in roughly 8000 samples.
    for (int i = 0; i < 200000; ++i) out = f.FilterSample(0.0);
    // isnormal is false for zero, so zero is admitted separately.
    EXPECT_TRUE(std::isnormal(out) || out == 0.0);
    EXPECT_NE(std::fpclassify(f.y1), FP_SUBNORMAL);
    EXPECT_NE(std::fpclassify(f.y2), FP_SUBNORMAL);
  }
}

TEST(Biquad, ClearZeroesTheStateAndKeepsTheDesign) {
  Biquad f;
  f.DesignHighPass(300.0, 44100.0);
  // Copied before filtering, so a change by either FilterSample or Clear would show.
  const Biquad::Coefficients norm = f.norm;
  for (double in : dsptest::Noise(4, 0.5, 32)) f.FilterSample(in);
  f.Clear();
  dsptest::ExpectStateZero(f);
  EXPECT_EQ(f.norm.b0, norm.b0);
  EXPECT_EQ(f.norm.a1, norm.a1);
  EXPECT_EQ(f.kind, Biquad::kHighPass);
}

// Cutoffs at or beyond Nyquist (or negative) would give poles on or outside
// the unit circle; they are pulled into range and the section stays stable.
TEST(Biquad, OutOfRangeCutoffsGiveStableSections) {
  const Design cases[] = {
      {Biquad::kLowPass, 30000.0, 44100.0}, {Biquad::kHighPass, 30000.0, 44100.0},
      {Biquad::kLowPass, 22050.0, 44100.0}, {Biquad::kHighPass, 40000.0, 48000.0},
      {Biquad::kLowPass, 1e12, 48000.0},
  };
  const std::vector<double> noise = dsptest::Noise(5, 1.0, 48000);
  for (const Design& d : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << d.kind << " fc " << d.cutoff);
    Biquad f = Designed(d);
    EXPECT_TRUE(Stable(f));
    double peak = 0.0;
    for (double in : noise) peak = std::max(peak, std::fabs(f.FilterSample(in)));
    // An unstable section grows exponentially and would pass this bound well within 48000 samples.
    EXPECT_LT(peak, 10.0);
  }
  Biquad lp = Designed({Biquad::kLowPass, 30000.0, 44100.0});
  EXPECT_NEAR(Magnitude(lp, 1000.0, 44100.0), 1.0, 1e-6);
  // Pins the upper limit: 30000 Hz must design exactly like 0.4999 * 44100 = 22045.59 Hz.
  const Design nearNyquist{Biquad::kLowPass, 0.4999 * 44100.0, 44100.0};
  EXPECT_EQ(lp.norm.b0, Designed(nearNyquist).norm.b0);
}

// A negative cutoff is taken as 0 Hz: the high-pass passes everything, the
// low-pass nothing, and neither runs away (a negative one would be unstable).
TEST(Biquad, NegativeCutoffIsTakenAsZero) {
  const std::vector<double> noise = dsptest::Noise(6, 1.0, 48000);
  for (int kind : {Biquad::kHighPass, Biquad::kLowPass}) {
    SCOPED_TRACE(kind);
    Biquad negative = Designed({kind, -100.0, 48000.0});
    const Biquad zero = Designed({kind, 0.0, 48000.0});
    EXPECT_EQ(negative.norm.a1, zero.norm.a1);
    EXPECT_EQ(negative.norm.a2, zero.norm.a2);
    EXPECT_EQ(negative.norm.b0, zero.norm.b0);
    EXPECT_EQ(negative.norm.b1, zero.norm.b1);
    double worst = 0.0;
    for (double in : noise) {
      // As the cutoff approaches 0 Hz the high-pass poles meet its double zero at z = 1 and
      // cancel, leaving the input. Rounding can still build up there, so the worst error is
      // bounded instead of compared exactly.
      const double expected = kind == Biquad::kHighPass ? in : 0.0;
      worst = std::max(worst, std::fabs(negative.FilterSample(in) - expected));
    }
    EXPECT_LT(worst, 1e-9);
  }
}

TEST(Biquad, UnusableRateOrCutoffLeavesTheIdentitySet) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Design cases[] = {
      {Biquad::kLowPass, 1000.0, 0.0},
      {Biquad::kHighPass, 1000.0, -48000.0},
      {Biquad::kLowPass, 1000.0, nan},
      {Biquad::kHighPass, nan, 48000.0},
  };
  for (const Design& d : cases) {
    Biquad f = Designed(d);
    // The requested kind is recorded even when no response can be computed.
    EXPECT_EQ(f.kind, d.kind);
    EXPECT_EQ(f.norm.a0, 1.0);
    EXPECT_EQ(f.norm.a1, 0.0);
    EXPECT_EQ(f.norm.a2, 0.0);
    EXPECT_EQ(f.norm.b0, 0.0);
    EXPECT_EQ(f.norm.b1, 0.0);
    EXPECT_EQ(f.norm.b2, 0.0);
    // With every b at zero the 0.7 is dropped: this set mutes the signal, it does not pass it
    // through.
    EXPECT_EQ(f.FilterSample(0.7), 1e-24);
  }
}
