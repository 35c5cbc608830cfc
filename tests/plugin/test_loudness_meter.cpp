/*
 * Checks a stereo loudness meter in two ways: its readings against libebur128, the BS.1770 filter
 * table and closed formulas, and its block path against its per-sample path. The accuracy tests
 * configure a meter, feed it samples and compare its level or mean square within a tolerance. The
 * block tests run ordinary, near-silent and non-finite signals through both paths from equal
 * starting states and demand equal bits, once per kernel. The kernel in use is shared by the
 * meters, so a test that changes it has to put it back.
 */
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "LoudnessMeter.h"
#include "MeterKernels.h"
#include "dsp_test_util.h"

using dsptest::kPi;

namespace {

// One second-order filter section with its leading denominator coefficient scaled to 1: H = (b0 +
// b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). The feedback terms therefore carry the signs of
// the denominator.
struct Coeffs {
  double b0, b1, b2, a1, a2;
};

// ITU-R BS.1770 K-weighting coefficients at 48 kHz.
constexpr Coeffs kBs1770Pre{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
// The numerator 1, -2, 1 is (1 - z^-1)^2: two zeros at DC, so a constant input dies away.
// QuadraticRamp below builds on this.
constexpr Coeffs kBs1770Rlb{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};

// Evaluates the transfer function on the unit circle at z^-1 = e^(-j 2 pi f / rate). std::norm
// gives the squared magnitude, so the result is a gain in power and not in amplitude, and the
// gains of chained filters multiply.
double PowerGain(const Coeffs& c, double freqHz, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * freqHz / rate);
  const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
  return std::norm(h);
}

LoudnessMeter Configured(double seconds, double rate, int kind) {
  LoudnessMeter m;
  m.Configure(seconds, rate, kind);
  return m;
}

// Holds both channels at a constant value for n samples; with 1.0 and 1.0 the unweighted power is
// 1 + 1 = 2.
void Feed(LoudnessMeter& m, double left, double right, int n) {
  for (int i = 0; i < n; ++i) m.ProcessSample(left, right);
}

using EbuState = std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>;

// Opens a two-channel state for the momentary reading. ebur128_destroy takes a pointer to the
// pointer, hence the lambda, which hands it the address of its own copy.
EbuState MakeEbu(double rate) {
  return EbuState(ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_M),
                  [](ebur128_state* s) { ebur128_destroy(&s); });
}

// The means are taken over power and not over dB, since averaging dB values would weigh quiet
// moments too heavily. Both carry the loudness offset of their readings, so they compare directly.
struct Reading {
  double meterPowerMean;  // mean of 10^(L/10) over every sample of the stretch
  double ebuPowerMean;    // mean of 10^(M/10) over the 100 ms hops
  double maxHopDifferenceDb;
};

// Runs a kind-2 meter and libebur128 side by side over the same stereo signal
// and reads libebur128 every 100 ms, our meter every sample, once
// `settleSeconds` have passed.
Reading CompareWithEbu(const std::vector<double>& left, const std::vector<double>& right, double rate,
                       double settleSeconds) {
  // The time argument of 0.0 is not meant to matter here: MeanSquareFallsToATenthInTheTimeConstant
  // expects kind 2 to use 0.4 s whether it is given 5.0 or 0.01.
  LoudnessMeter meter = Configured(0.0, rate, 2);
  EbuState ebu = MakeEbu(rate);
  // 100 ms: 4800 samples at 48 kHz, 4410 at 44.1 kHz.
  const int hop = static_cast<int>(rate / 10);
  const int settle = static_cast<int>(settleSeconds * rate);
  std::vector<double> interleaved(2 * static_cast<size_t>(hop));
  Reading r{0.0, 0.0, 0.0};
  int hops = 0;
  // Runs over whole hops; a shorter remainder at the end of the signal is left out.
  for (int start = 0; start + hop <= static_cast<int>(left.size()); start += hop) {
    // Decided by where the hop starts. With 4 s at 48 kHz and 2 s of settling, hops 0 to 19 are
    // skipped and the 20 from sample 96000 on are counted.
    const bool settled = start >= settle;
    for (int i = 0; i < hop; ++i) {
      meter.ProcessSample(left[start + i], right[start + i]);
      if (settled) r.meterPowerMean += std::pow(10.0, meter.LevelDb() / 10.0);
      // libebur128 reads frames with the channels interleaved, and its count below is in frames,
      // so the buffer holds 2 * hop values for a count of hop.
      interleaved[2 * i] = left[start + i];
      interleaved[2 * i + 1] = right[start + i];
    }
    EXPECT_EQ(ebur128_add_frames_double(ebu.get(), interleaved.data(), hop), EBUR128_SUCCESS);
    // Skips the reading but not the feeding, so that both meters have the same history when the
    // first hop is counted.
    if (!settled) continue;
    double ebuDb = 0.0;
    EXPECT_EQ(ebur128_loudness_momentary(ebu.get(), &ebuDb), EBUR128_SUCCESS);
    r.ebuPowerMean += std::pow(10.0, ebuDb / 10.0);
    // Both readings are taken right after the last sample of the hop, so they refer to the same
    // moment.
    r.maxHopDifferenceDb = std::max(r.maxHopDifferenceDb, std::fabs(meter.LevelDb() - ebuDb));
    ++hops;
  }
  // The meter was summed once per sample and libebur128 once per hop, hence the different
  // divisors. The signal must last at least one whole hop past the settling time, or both
  // divisions are 0 / 0.
  r.meterPowerMean /= static_cast<double>(hops) * hop;
  r.ebuPowerMean /= hops;
  return r;
}

}  // namespace

TEST(LoudnessMeter, KWeightingAt48kMatchesTheBs1770Table) {
  const LoudnessMeter m = Configured(0.4, 48000.0, 2);
  struct Expect {
    LoudnessMeter::StageIndex stage;
    const Coeffs& c;
  };
  // Left and right are held to the same table, so a coefficient set for one channel and not the
  // other shows up.
  const Expect expects[] = {{LoudnessMeter::kLeftPre, kBs1770Pre},
                            {LoudnessMeter::kRightPre, kBs1770Pre},
                            {LoudnessMeter::kLeftRlb, kBs1770Rlb},
                            {LoudnessMeter::kRightRlb, kBs1770Rlb}};
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.stage);
    const LoudnessMeter::Stage& s = m.stages[e.stage];
    EXPECT_NEAR(s.b0, e.c.b0, 1e-12);
    EXPECT_NEAR(s.b1, e.c.b1, 1e-12);
    EXPECT_NEAR(s.b2, e.c.b2, 1e-12);
    EXPECT_NEAR(s.a1, e.c.a1, 1e-12);
    EXPECT_NEAR(s.a2, e.c.a2, 1e-12);
    EXPECT_EQ(s.divisor, 1.0);
    EXPECT_EQ(s.sampleRate, 48000.0);
    EXPECT_EQ(s.K2, s.K * s.K);
    // K is the prewarped frequency of the bilinear transform, which bends the filter's corner back
    // to f0 at this sample rate.
    EXPECT_NEAR(s.K, std::tan(kPi * s.f0 / 48000.0), 1e-15);
  }
}

TEST(LoudnessMeter, Kind2ReadsWhatLibebur128ReadsOnStationarySines) {
  // The one-pole average ripples at twice the tone's frequency where the
  // rectangular window does not; below 100 Hz that ripple exceeds 0.05 dB, so
  // there only the average over the stretch is held to 0.05 dB.
  struct Case {
    double freq, rate, leftDb, rightDb, hopToleranceDb;
  };
  // The last two rows have unequal channels: -12 with -30 dB, and -18 with a channel at -200 dB
  // that adds practically nothing. The 25 Hz row gets 0.1 dB because the averaging leaves a ripple
  // of about 0.08 dB there, against about 0.02 dB at 100 Hz.
  const Case cases[] = {
      {1000.0, 48000.0, -23.0, -23.0, 0.05}, {997.0, 44100.0, -20.0, -20.0, 0.05},
      {100.0, 48000.0, -20.0, -20.0, 0.05},  {10000.0, 48000.0, -20.0, -20.0, 0.05},
      {25.0, 44100.0, -6.0, -6.0, 0.1},      {5000.0, 96000.0, -12.0, -30.0, 0.05},
      {440.0, 48000.0, -18.0, -200.0, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freq << " Hz at " << c.rate);
    const int n = static_cast<int>(4.0 * c.rate);
    const auto left = dsptest::Sine(c.freq, c.rate, dsptest::DbToAmplitude(c.leftDb), n);
    const auto right = dsptest::Sine(c.freq, c.rate, dsptest::DbToAmplitude(c.rightDb), n);
    // Two seconds are five time constants of 0.4 s, and the mean square closes in by a factor of
    // ten in each, so the start from silence leaves an error of about 1e-5 of the power.
    const Reading r = CompareWithEbu(left, right, c.rate, 2.0);
    EXPECT_LT(r.maxHopDifferenceDb, c.hopToleranceDb);
    EXPECT_NEAR(dsptest::PowerToDb(r.meterPowerMean), dsptest::PowerToDb(r.ebuPowerMean), 0.05);
  }
}

TEST(LoudnessMeter, Kind2ReadsMinus23OnTheReferenceSine) {
  const auto s = dsptest::Sine(1000.0, 48000.0, dsptest::DbToAmplitude(-23.0), 3 * 48000);
  LoudnessMeter m = Configured(0.4, 48000.0, 2);
  for (double v : s) m.ProcessSample(v, v);
  EXPECT_NEAR(m.LevelDb(), -23.0, 0.05);
}

TEST(LoudnessMeter, Kind2AveragesLikeLibebur128OnStationaryNoise) {
  struct Case {
    double rate, amplitude;
    unsigned seed;
  };
  const Case cases[] = {{48000.0, 0.25, 11}, {44100.0, 0.05, 12}, {96000.0, 0.5, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const int n = static_cast<int>(10.0 * c.rate);
    const auto left = dsptest::Noise(c.seed, c.amplitude, n);
    // Another seed gives the right channel a noise of its own. Noise makes single readings wander,
    // as the two meters use differently shaped windows, so the comparison is between the means
    // over 9 s.
    const auto right = dsptest::Noise(c.seed + 100, c.amplitude, n);
    const Reading r = CompareWithEbu(left, right, c.rate, 1.0);
    EXPECT_NEAR(dsptest::PowerToDb(r.meterPowerMean), dsptest::PowerToDb(r.ebuPowerMean), 0.05);
  }
}

TEST(LoudnessMeter, UnweightedKindsApproachTheirPower) {
  // ms after n samples of constant power p from silence: p (1 - coef^n).
  struct Case {
    int kind;
    double power, db;
  };
  // Kind 1 halves the summed power, 1 + 1 = 2 to 1, which is 0 dB. Kinds 0, 7 and -1 leave it at
  // 2, or 10 log10 2 = 3.0103 dB, so kinds outside the known range act like kind 0.
  const Case cases[] = {{0, 2.0, 3.0103}, {1, 1.0, 0.0}, {7, 2.0, 3.0103}, {-1, 2.0, 3.0103}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    LoudnessMeter m = Configured(0.1, 48000.0, c.kind);
    EXPECT_EQ(m.calibration, 1.0);
    EXPECT_EQ(m.coef, std::pow(10.0, -1.0 / 4800.0));
    const int n = 3 * 48000;
    Feed(m, 1.0, 1.0, n);
    // With 0.1 s at 48 kHz there are 4800 samples per factor of ten, so after 144000 samples the
    // part still missing is 10^-30.
    EXPECT_NEAR(m.ms, c.power * (1.0 - std::pow(m.coef, n)), 1e-12);
    EXPECT_NEAR(m.LevelDb(), c.db, 1e-4);
  }
}

TEST(LoudnessMeter, Kind5HalvesTheWeightedPower) {
  // Weighted power of a sine from the BS.1770 table: A^2 |H|^2 / 2 per channel;
  // kind 5 averages the two channels, kind 4 sums them.
  const double rate = 48000.0, amp = 0.3;
  for (double freq : {100.0, 1000.0, 3000.0}) {
    SCOPED_TRACE(freq);
    // The two filters run in series, so their power gains multiply.
    const double gain = PowerGain(kBs1770Pre, freq, rate) * PowerGain(kBs1770Rlb, freq, rate);
    const double channelPower = amp * amp * gain / 2.0;
    const auto s = dsptest::Sine(freq, rate, amp, 4 * 48000);
    LoudnessMeter halved = Configured(1.0, rate, 5);
    LoudnessMeter summed = Configured(1.0, rate, 4);
    for (double v : s) {
      // The channels have opposite signs on purpose. Squaring comes before adding, so the sign has
      // no effect; a meter that added the channels first would read silence.
      halved.ProcessSample(v, -v);
      summed.ProcessSample(v, -v);
    }
    EXPECT_NEAR(halved.LevelDb(), dsptest::PowerToDb(channelPower) - 0.691, 0.02);
    EXPECT_NEAR(summed.LevelDb(), dsptest::PowerToDb(2.0 * channelPower) - 0.691, 0.02);
  }
}

TEST(LoudnessMeter, MeanSquareFallsToATenthInTheTimeConstant) {
  struct Case {
    int kind;
    double seconds, expectedT;
  };
  // Kinds 0, 4 and 5 take the time they are given. Kind 2 is held to 0.4 s and kind 3 to 3 s
  // whatever is passed.
  const Case cases[] = {{0, 0.25, 0.25}, {4, 1.5, 1.5}, {2, 5.0, 0.4}, {2, 0.01, 0.4}, {3, 0.1, 3.0}, {5, 0.05, 0.05}};
  const double rate = 44100.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " seconds " << c.seconds);
    LoudnessMeter m = Configured(c.seconds, rate, c.kind);
    // The coefficient is chosen so that coef^(T * rate) = 1/10: the time constant is the time to
    // fall by 10 dB, not to 1/e.
    EXPECT_EQ(m.coef, std::pow(10.0, -1.0 / (c.expectedT * rate)));
    // Unweighted kinds: after the input stops, ms decays by coef per sample.
    if (c.kind == 0) {
      Feed(m, 0.5, 0.5, 1000);
      const double before = m.ms;
      // 0.25 s at 44.1 kHz is 11025 silent samples, which leave exactly one tenth of the power. A
      // weighted kind could not be tested this way, because its filters ring on after the input
      // stops.
      Feed(m, 0.0, 0.0, static_cast<int>(c.expectedT * rate));
      EXPECT_NEAR(m.ms / before, 0.1, 1e-9);
    }
  }
}

TEST(LoudnessMeter, CalibrationByKind) {
  for (int kind : {-3, 0, 1, 6, 100}) EXPECT_EQ(Configured(0.4, 48000.0, kind).calibration, 1.0);
  for (int kind : {2, 3, 4, 5}) {
    const LoudnessMeter m = Configured(0.4, 48000.0, kind);
    // This is 10^(-0.691 / 20), so the BS.1770 offset is kept as a factor on amplitude; as a
    // factor on power it would be 10^(-0.691 / 10).
    EXPECT_EQ(m.calibration, 0.9235278572249818);
    EXPECT_NEAR(20.0 * std::log10(m.calibration), -0.691, 1e-9);
  }
}

TEST(LoudnessMeter, SilenceReadsTheFloor) {
  EXPECT_EQ(LoudnessMeter{}.LevelDb(), -144.0);
  for (int kind : {0, 2, 3, 4}) {
    LoudnessMeter m = Configured(0.4, 48000.0, kind);
    EXPECT_EQ(m.LevelDb(), -144.0);
    Feed(m, 0.0, 0.0, 48000);
    EXPECT_EQ(m.LevelDb(), -144.0) << kind;
    // The 1e-25 that the stages add keeps their state from decaying into subnormal numbers, which
    // many processors handle far more slowly.
    for (const LoudnessMeter::Stage& s : m.stages) EXPECT_NE(std::fpclassify(s.y1), FP_SUBNORMAL);
  }
}

TEST(LoudnessMeter, LevelDbFloorThreshold) {
  LoudnessMeter m;
  m.calibration = 1.0;
  // 20 log10(6.309e-8) is -144.0 dB, so the floor begins where the computed level would reach it
  // and the reading has no jump there.
  const double t = 6.309e-8;
  struct Case {
    double amplitude, expected;
  };
  const Case cases[] = {
      {1.0, 0.0},          {0.1, -20.0},  {t * 1.001, std::log(t * 1.001) * 8.685889638065037},
      {t * 0.999, -144.0}, {0.0, -144.0},
  };
  for (const Case& c : cases) {
    // ms holds power, so the amplitude is squared. The factor 8.685889638065037 in the table is 20
    // / ln 10, which turns a natural logarithm into dB.
    m.ms = c.amplitude * c.amplitude;
    EXPECT_NEAR(m.LevelDb(), c.expected, 1e-9) << c.amplitude;
  }
  // Ordered comparisons with NaN are false, so a floor test written the other way round would let
  // the NaN through to the reading.
  m.ms = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(m.LevelDb(), -144.0);
}

TEST(LoudnessMeter, ConfigureAndClearResetTheState) {
  LoudnessMeter m = Configured(0.4, 48000.0, 2);
  const auto noise = dsptest::Noise(21, 0.5, 4800);
  for (double v : noise) m.ProcessSample(v, -v);
  const double b0 = m.stages[0].b0;
  m.Clear();
  EXPECT_EQ(m.ms, 0.0);
  for (const LoudnessMeter::Stage& s : m.stages) dsptest::ExpectStateZero(s);
  // Clear empties the running state but keeps the configuration: the coefficients and the kind
  // stay, and the meter can be fed again at once.
  EXPECT_EQ(m.stages[0].b0, b0);
  EXPECT_EQ(m.kind, 2);
  // Fills the state again, so that the zeros checked after Configure are its own work and not left
  // over from Clear.
  for (double v : noise) m.ProcessSample(v, -v);
  m.Configure(0.4, 44100.0, 4);
  EXPECT_EQ(m.ms, 0.0);
  for (const LoudnessMeter::Stage& s : m.stages) {
    dsptest::ExpectStateZero(s);
    EXPECT_EQ(s.sampleRate, 44100.0);
  }
}

namespace {

// Stricter than == in that it tells +0 from -0, and looser in that a NaN matches one with the same
// bits. The signals with NaN and infinity need the latter.
bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Compares the mean square and the running values of the four stages. Coefficients and kind are
// not looked at, so callers must configure both meters alike.
void ExpectSameState(const LoudnessMeter& a, const LoudnessMeter& b) {
  EXPECT_TRUE(SameBits(a.ms, b.ms)) << a.ms << " vs " << b.ms;
  for (int s = 0; s < 4; ++s) {
    const LoudnessMeter::Stage& p = a.stages[s];
    const LoudnessMeter::Stage& q = b.stages[s];
    for (auto field :
         {&LoudnessMeter::Stage::x1, &LoudnessMeter::Stage::x2, &LoudnessMeter::Stage::x, &LoudnessMeter::Stage::y1,
          &LoudnessMeter::Stage::y2, &LoudnessMeter::Stage::y, &LoudnessMeter::Stage::out})
      EXPECT_TRUE(SameBits(p.*field, q.*field)) << "stage " << s << ": " << p.*field << " vs " << q.*field;
  }
}

// Both channels must have the same length, since the tests index right by the size of left.
struct Signal {
  const char* name;
  std::vector<double> left, right;
};

// The block path drops the last "+ 1e-25" of each stage where every output exceeds 2^-30 in
// magnitude. A quadratic ramp k n^2 leaves the RLB high-pass (two zeros at DC) settling, without a
// zero crossing, at a constant whose size k sets: one between 2^-30 and 2^-28 must take the block
// path and still agree bit for bit; one just below 2^-30, where the dropped addition moves every
// output, must not take it.
constexpr double kRampRate = 44100.0;
// Gives k n^2 with k chosen for the wanted settled output. The pre-filter does not enter the
// formula because its gain at DC is 1: in the 48 kHz table both numerator and denominator sum to
// 0.0418215, so the ramp's curvature passes unchanged.
std::vector<double> QuadraticRamp(double settledRlbOutput, int n) {
  LoudnessMeter m;
  m.Configure(0.2, kRampRate, 2);
  const LoudnessMeter::Stage& rlb = m.stages[LoudnessMeter::kLeftRlb];
  // The second difference of n^2 is 2: the output settles at 2 k b0 / (1 + a1 + a2).
  const double k = settledRlbOutput * (1.0 + rlb.a1 + rlb.a2) / (2.0 * rlb.b0);
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = k * static_cast<double>(i) * static_cast<double>(i);
  return v;
}
// In units of 2^-30 these are 1.375 and 0.71875. The first times 1.3, used for the right channel,
// is 1.7875 and still below the upper limit of 4.
constexpr double kBetweenFloors = 0x1.6p-30, kBelowFloor = 0x1.7p-31;

// Signals for the block path: ordinary programme, silence and near-silence
// (where the block path must fall back to the plain arithmetic), a fade that
// crosses into near-silence mid-block, and non-finite samples.
std::vector<Signal> BlockSignals() {
  const int n = 5000;
  std::vector<Signal> out;
  out.push_back({"noise", dsptest::Noise(31, 0.7, n), dsptest::Noise(32, 0.3, n)});
  out.push_back({"silence", std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)});
  out.push_back({"-190 dB", dsptest::Noise(33, 3e-10, n), dsptest::Noise(34, 3e-10, n)});
  Signal fade{"fade and return", dsptest::Noise(35, 0.5, n), dsptest::Sine(440.0, 48000.0, 0.5, n)};
  for (int i = 1200; i < 3700; ++i) {
    // Falls 20 dB every 100 samples, then jumps back to full level at sample 3700, so the block
    // path has to leave the plain arithmetic again as well as enter it.
    const double g = std::pow(10.0, -(i - 1200) / 100.0);  // down to -500 dB and below
    fade.left[i] *= g;
    fade.right[i] *= g;
  }
  out.push_back(fade);
  Signal oneSided{"right silent", dsptest::Sine(1000.0, 44100.0, 0.25, n), std::vector<double>(n, 0.0)};
  out.push_back(oneSided);
  out.push_back({"ramp settling between 2^-30 and 2^-28", QuadraticRamp(kBetweenFloors, n),
                 QuadraticRamp(kBetweenFloors * 1.3, n)});
  out.push_back({"ramp settling below 2^-30", QuadraticRamp(kBelowFloor, n), QuadraticRamp(kBelowFloor, n)});
  Signal nan{"NaN", dsptest::Noise(36, 0.5, n), dsptest::Noise(37, 0.5, n)};
  // The filters feed their outputs back, so the NaN stays in the state from here on and the second
  // half of the signal is compared as NaNs.
  nan.left[2500] = std::numeric_limits<double>::quiet_NaN();
  out.push_back(nan);
  Signal inf{"infinity", dsptest::Noise(38, 0.5, n), dsptest::Noise(39, 0.5, n)};
  inf.right[4000] = std::numeric_limits<double>::infinity();
  out.push_back(inf);
  return out;
}

}  // namespace

// Every kernel, on every run: the block path against the per-sample one.
class MeterKernel : public testing::TestWithParam<LoudnessMeter::Kernel> {};
// Makes one instance of each MeterKernel test per listed kernel, with the kernel's name in the
// test's name.
INSTANTIATE_TEST_SUITE_P(EveryKernel, MeterKernel, testing::ValuesIn(metertest::kMeterKernels),
                         [](const auto& info) { return metertest::KernelName(info.param); });

TEST_P(MeterKernel, ProcessBlockMatchesProcessSampleBitForBit) {
  ZV_USE_METER_KERNEL(GetParam());
  // Block sizes around the internal chunking: tiny, odd, one sample, large.
  const std::vector<int> splits[] = {{5000}, {1, 2, 3, 7, 8, 9, 4970}, {511, 512, 513, 1024, 2440}, {0, 2499, 1, 2500}};
  for (const Signal& sig : BlockSignals()) {
    for (int kind : {0, 1, 2, 3, 4, 5, 9}) {
      for (const std::vector<int>& split : splits) {
        SCOPED_TRACE(testing::Message() << sig.name << ", kind " << kind << ", first block " << split[0]);
        LoudnessMeter one = Configured(0.2, 44100.0, kind);
        // Copied before any sample is fed, so both paths start from the same bits.
        LoudnessMeter block = one;
        // A mean square is not negative, so the -1.0 marks any entry the block path fails to
        // write.
        std::vector<double> expected(sig.left.size()), got(sig.left.size(), -1.0);
        for (size_t i = 0; i < sig.left.size(); ++i) {
          one.ProcessSample(sig.left[i], sig.right[i]);
          expected[i] = one.ms;
        }
        int at = 0;
        // The state must carry over from block to block. The split that starts with 0 also checks
        // that an empty block changes nothing.
        for (int count : split) {
          block.ProcessBlock(sig.left.data() + at, sig.right.data() + at, count, got.data() + at);
          at += count;
        }
        // Guards the split table: sizes that do not add up to 5000 would leave samples unfed, and
        // the comparison below would blame the meter.
        ASSERT_EQ(at, static_cast<int>(sig.left.size()));
        for (size_t i = 0; i < expected.size(); ++i)
          ASSERT_TRUE(SameBits(got[i], expected[i])) << "sample " << i << ": " << got[i] << " vs " << expected[i];
        ExpectSameState(block, one);
      }
    }
  }
}

// The ramps' premise, on the plain path: once settled (from sample 2500) every RLB output lies in
// its band and never crosses zero, and the pre-filter outputs stay far above the bound.
TEST(LoudnessMeter, RampsSettleInTheirBandsWithoutCrossingZero) {
  const struct {
    double settled, lo, hi;
  } cases[] = {
      {kBetweenFloors, 0x1p-30, 0x1p-28}, {kBetweenFloors * 1.3, 0x1p-30, 0x1p-28}, {kBelowFloor, 0x1p-31, 0x1p-30}};
  // With the 48 kHz table, k is about 1.24e-5 times the settled value, so by sample 2500 the input
  // has grown to some 77 times that value. This is why the pre-filter output clears 2^-28 while
  // the RLB output stays in its band.
  for (const auto& c : cases) {
    const std::vector<double> x = QuadraticRamp(c.settled, 5000);
    LoudnessMeter m;
    m.Configure(0.2, kRampRate, 2);
    for (int i = 0; i < 5000; ++i) {
      m.ProcessSample(x[static_cast<size_t>(i)], x[static_cast<size_t>(i)]);
      const double y = m.stages[LoudnessMeter::kLeftRlb].y;
      if (i > 0) {
        ASSERT_GT(y, 0.0) << "sample " << i;
      }
      if (i < 2500) continue;
      ASSERT_GT(y, c.lo) << "sample " << i;
      ASSERT_LT(y, c.hi) << "sample " << i;
      ASSERT_GT(m.stages[LoudnessMeter::kLeftPre].y, 0x1p-28);
    }
  }
}

// Two meters over the same samples at once: the same bits as one after the other, whether they
// share their weighting (configured alike, fed alike: the main and noise meters of the rider) or
// not (one cleared mid-way, a different kind or rate), with and without the mean squares.
TEST_P(MeterKernel, ProcessBlockPairMatchesTwoSingleBlocks) {
  ZV_USE_METER_KERNEL(GetParam());
  struct Pair {
    const char* name;
    double seconds;
    int kindA, kindB;
    double rateB;
    bool clearAMidway;
  };
  // Meter A runs at 44.1 kHz with 0.4 s; the rows set A's kind, and B's kind, time and rate. Rows
  // with equal rates and weighted kinds can share the filter work, and the others must not.
  const Pair pairs[] = {{"kinds 2 and 4", 0.1, 2, 4, 44100.0, false},
                        {"kinds 3 and 2", 0.0, 3, 2, 44100.0, false},
                        {"kinds 5 and 5", 0.3, 5, 5, 44100.0, false},
                        {"kinds 2 and 5 (halving differs)", 0.3, 2, 5, 44100.0, false},
                        {"kinds 4 and 0 (unweighted)", 0.3, 4, 0, 44100.0, false},
                        {"another rate", 0.1, 2, 4, 48000.0, false},
                        {"diverged by a clear", 0.1, 2, 4, 44100.0, true}};
  for (const Signal& sig : BlockSignals()) {
    for (const Pair& c : pairs) {
      for (bool store : {true, false}) {
        SCOPED_TRACE(testing::Message() << sig.name << ", " << c.name << (store ? "" : ", no mean squares"));
        LoudnessMeter a = Configured(0.4, 44100.0, c.kindA), b = Configured(c.seconds, c.rateB, c.kindB);
        LoudnessMeter a2 = a, b2 = b;
        const int n = static_cast<int>(sig.left.size());
        std::vector<double> msA(sig.left.size()), msB(sig.left.size()), msA2(sig.left.size()), msB2(sig.left.size());
        for (int at = 0, count = 700; at < n; at += count) {
          // 5000 samples make seven blocks of 700 and a last one of 100.
          count = std::min(count, n - at);
          // 1400 is the start of the third block. Clearing must fall on a block boundary, and the
          // reference copy is cleared too, so that the pair differs from each other but not from
          // its references.
          if (c.clearAMidway && at == 1400) a.Clear(), a2.Clear();
          const double* l = sig.left.data() + at;
          const double* r = sig.right.data() + at;
          LoudnessMeter::ProcessBlockPair(a, b, l, r, count, store ? msA.data() + at : nullptr,
                                          store ? msB.data() + at : nullptr);
          a2.ProcessBlock(l, r, count, store ? msA2.data() + at : nullptr);
          b2.ProcessBlock(l, r, count, store ? msB2.data() + at : nullptr);
        }
        ExpectSameState(a, a2);
        ExpectSameState(b, b2);
        // Compares the raw bytes of the meters, which also covers what ExpectSameState leaves out,
        // such as the coefficients, the kind and the calibration.
        EXPECT_TRUE(std::memcmp(&a, &a2, sizeof a) == 0 && std::memcmp(&b, &b2, sizeof b) == 0);
        if (!store) continue;
        for (size_t i = 0; i < msA.size(); ++i) {
          ASSERT_TRUE(SameBits(msA[i], msA2[i])) << "sample " << i;
          ASSERT_TRUE(SameBits(msB[i], msB2[i])) << "sample " << i;
        }
      }
    }
  }
}

TEST_P(MeterKernel, ProcessBlockWithoutMeanSquaresLeavesTheSameState) {
  ZV_USE_METER_KERNEL(GetParam());
  const auto left = dsptest::Noise(41, 0.5, 3000), right = dsptest::Noise(42, 0.5, 3000);
  LoudnessMeter a = Configured(0.4, 48000.0, 2);
  LoudnessMeter b = a;
  std::vector<double> ms(3000);
  a.ProcessBlock(left.data(), right.data(), 3000);
  b.ProcessBlock(left.data(), right.data(), 3000, ms.data());
  ExpectSameState(a, b);
  // The last mean square stored is the one the meter ends with, so turning it into dB afterwards
  // must give the meter's own reading.
  EXPECT_EQ(b.LevelDbAt(ms.back()), a.LevelDb());
}

TEST(LoudnessMeter, WeightedStagesChainAndRecordTheirOutputs) {
  LoudnessMeter m = Configured(0.4, 48000.0, 2);
  m.ProcessSample(0.5, -0.25);
  const LoudnessMeter::Stage& pre = m.stages[LoudnessMeter::kLeftPre];
  const LoudnessMeter::Stage& rlb = m.stages[LoudnessMeter::kLeftRlb];
  // First sample from rest: each stage gives b0 (x + 1e-25) + 1e-25.
  EXPECT_EQ(pre.x, 0.5 + 1e-25);
  // Next to 0.5 the 1e-25 is lost in rounding; it matters when the signal is close to zero.
  EXPECT_EQ(pre.y, pre.b0 * (0.5 + 1e-25) + 1e-25);
  EXPECT_EQ(rlb.x, pre.y + 1e-25);
  EXPECT_EQ(rlb.out, rlb.y);
  const double r = m.stages[LoudnessMeter::kRightRlb].y;
  const double p = rlb.y * rlb.y + r * r;
  // The general step is (ms - p) * coef + p, here with ms = 0. The expression keeps that shape
  // because an algebraically equal one, such as p * (1 - coef), may round differently and break
  // the exact comparison.
  EXPECT_EQ(m.ms, (0.0 - p) * m.coef + p);
}

TEST(LoudnessMeter, TimeThatIsNotPositiveFollowsThePowerWithoutGrowing) {
  for (double seconds : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(seconds);
    LoudnessMeter m = Configured(seconds, 48000.0, 0);
    // With a coefficient of 0 the step (ms - p) * coef + p reduces to p. A negative or NaN time
    // put into the usual formula would give a growing or NaN mean square instead.
    EXPECT_EQ(m.coef, 0.0);
    Feed(m, 0.5, 0.5, 48000);
    m.ProcessSample(0.25, 0.0);
    // 0.25^2 + 0^2 = 0.0625 exactly; nothing remains of the 0.5 that the earlier samples held.
    EXPECT_EQ(m.ms, 0.0625);
  }
}

TEST(LoudnessMeter, KernelChoice) {
  // The choice belongs to the class and not to one meter, so it is saved here and restored at the
  // end, or later tests would run on whatever this one left.
  const LoudnessMeter::Kernel before = LoudnessMeter::ActiveKernel();
  EXPECT_TRUE(LoudnessMeter::KernelAvailable(LoudnessMeter::Kernel::Plain));
  EXPECT_TRUE(LoudnessMeter::SetKernel(LoudnessMeter::Kernel::Plain));
  EXPECT_EQ(LoudnessMeter::ActiveKernel(), LoudnessMeter::Kernel::Plain);
  const bool vector = LoudnessMeter::KernelAvailable(LoudnessMeter::Kernel::Vector);
  // SetKernel reports whether the kernel was taken. A refused request must leave the earlier
  // choice, here Plain, in force.
  EXPECT_EQ(LoudnessMeter::SetKernel(LoudnessMeter::Kernel::Vector), vector);
  EXPECT_EQ(LoudnessMeter::ActiveKernel(), vector ? LoudnessMeter::Kernel::Vector : LoudnessMeter::Kernel::Plain);
  LoudnessMeter::SetKernel(before);
}

// Two meters in the same state compare equal; any field that differs, and only then, breaks it.
TEST(LoudnessMeter, SameStateSeesEveryField) {
  LoudnessMeter a = Configured(0.4, 48000.0, 2), b = a;
  EXPECT_TRUE(a.SameState(b));
  int checked = 0;
  // Applies the change to a fresh copy, so exactly one field differs from a at a time and one
  // difference cannot hide that another is missed.
  const auto differs = [&](auto change) {
    LoudnessMeter c = a;
    change(c);
    EXPECT_FALSE(a.SameState(c)) << "change " << checked;
    ++checked;
  };
  differs([](LoudnessMeter& m) { m.ms = 1e-9; });
  differs([](LoudnessMeter& m) { m.coef *= 0.5; });
  differs([](LoudnessMeter& m) { m.kind = 4; });
  differs([](LoudnessMeter& m) { m.calibration = 1.0; });
  differs([](LoudnessMeter& m) { m.stages[LoudnessMeter::kRightRlb].y2 = 1e-30; });
  differs([](LoudnessMeter& m) {
    // Moves b1 by the smallest step a double can take, so a comparison with a tolerance would fail
    // here.
    m.stages[LoudnessMeter::kLeftPre].b1 = std::nextafter(m.stages[LoudnessMeter::kLeftPre].b1, 0.0);
  });
  EXPECT_EQ(checked, 6);
}
