// The rider's audio behaviour as a host sees it: float blocks through the adapter's render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "EngineHost.h"

using namespace enginetest;

namespace {

constexpr double kRate = 48000.0;
constexpr int kSettle = 4 * 48000;  // long enough for every meter and the smoothing
constexpr size_t kTail = 24000;     // the last half second is measured
constexpr double kTolDb = 0.02;

double TailGain(const Signal& in, const Signal& out) { return GainDb(in, out, in.size() - kTail, in.size()); }

// Sines at 1 kHz whose meter level (both meter channels carrying them) is levelDb.
Signal Tone(double levelDb, int frames = kSettle) { return Sine(1000.0, AmplitudeForLevel(levelDb), frames, kRate); }

// Fast smoothing and an open gate unless a case says otherwise.
void RideFreely(EngineHost& host, int mode = 0) {
  host.Restore(
      {{kInputmode, mode}, {kSensitivityMode, 10.0}, {kNoiseLevel, -90.0}, {kRangeMin, -24.0}, {kRangeMax, 24.0}});
}

}  // namespace

// ---------------------------------------------------------------- routing

struct RouteCase {
  const char* name;
  Layout layout;
  int mode;
  int mainRight, keyLeft, keyRight;  // input slots
};

class Routing : public testing::TestWithParam<RouteCase> {};

// Every input slot carries its own amplitude, so the gain tells which slots the meters read and
// the outputs tell which slot the right channel came from.
TEST_P(Routing, MainAndKeyChannelsComeFromTheTableSlots) {
  const RouteCase& c = GetParam();
  EngineHost host(kRate, c.layout);
  RideFreely(host, c.mode);
  const double amp[3] = {0.05, 0.1, 0.2};
  double a[3] = {0, 0, 0};
  Channels in;
  for (int s = 0; s < host.Inputs(); ++s) {
    a[s] = amp[s];
    in.push_back(Sine(1000.0, a[s], kSettle, kRate));
  }
  Channels out = host.Render(in);

  const double mainDb = LevelOfSines(a[0], a[c.mainRight]);
  const double gain = c.mode == 2 ? LevelOfSines(a[c.keyLeft], a[c.keyRight]) - mainDb : -18.0 - mainDb;
  if (host.Outputs() == 1) {
    // A single output receives the right sample after the left one.
    EXPECT_NEAR(TailGain(in[c.mainRight], out[0]), gain, kTolDb);
  } else {
    EXPECT_NEAR(TailGain(in[0], out[0]), gain, kTolDb);
    if (c.mainRight < host.Inputs())
      EXPECT_NEAR(TailGain(in[c.mainRight], out[1]), gain, kTolDb);
    else
      EXPECT_EQ(*std::max_element(out[1].begin(), out[1].end()), 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryModeAndChannelCount, Routing,
                         testing::Values(RouteCase{"Internal_1in1out", kMono, 0, 0, 0, 0},
                                         RouteCase{"Internal_2in1out", kMonoKey, 0, 0, 0, 0},
                                         RouteCase{"Internal_2in2out", kStereo, 0, 1, 0, 1},
                                         RouteCase{"Internal_3in2out", kStereoKey, 0, 1, 0, 1},
                                         RouteCase{"Internal_1in2out", {1, 2, false}, 0, 0, 0, 0},
                                         RouteCase{"Internal_3in1out", {2, 1, true}, 0, 0, 0, 0},
                                         RouteCase{"SideChain1_2in2out", kStereo, 1, 1, 0, 1},
                                         RouteCase{"SideChain1_3in2out", kStereoKey, 1, 1, 2, 2},
                                         RouteCase{"SideChain2_1in1out", kMono, 2, 0, 0, 0},
                                         RouteCase{"SideChain2_2in1out", kMonoKey, 2, 0, 1, 1},
                                         RouteCase{"SideChain2_2in2out", kStereo, 2, 1, 0, 1},
                                         RouteCase{"SideChain2_3in2out", kStereoKey, 2, 1, 2, 2},
                                         RouteCase{"SideChain2_1in2out", {1, 2, false}, 2, 1, 0, 1},
                                         RouteCase{"SideChain2_3in1out", {2, 1, true}, 2, 1, 0, 1}),
                         [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// The main channel of a mono insert feeds both meter channels, so it reads 3 dB above a
// one-channel measurement of the same signal.
TEST(Metering, MonoReadsThreeDecibelsAboveOneChannel) {
  EngineHost mono(kRate, kMono), stereo(kRate, kStereo);
  RideFreely(mono);
  RideFreely(stereo);
  const Signal tone = Tone(-30.0);
  const double monoGain = TailGain(tone, mono.Render({tone})[0]);
  const double oneChannelGain = TailGain(tone, stereo.Render({tone, Signal(tone.size())})[0]);
  EXPECT_NEAR(oneChannelGain - monoGain, 10.0 * std::log10(2.0), kTolDb);
  EXPECT_NEAR(monoGain, 12.0, kTolDb);
}

// ---------------------------------------------------------------- gate

struct GateCase {
  const char* name;
  int mode;
  int noiseDetection;
  double mainDb, keyDb;  // the key is ignored in mode Internal
  double expectedDb;     // applied gain: ridden when open, IdleGain (-3) when closed
};

class Gate : public testing::TestWithParam<GateCase> {};

// The gate compares NoiseLevel (-48) with the gate meter's level rounded to 0.1 dB, halves upward.
TEST_P(Gate, OpensOnTheRoundedLevel) {
  const GateCase& c = GetParam();
  EngineHost host(kRate, c.mode == 0 ? kStereo : kStereoKey);
  host.Restore(
      {{kInputmode, c.mode}, {kEnableNoiseDetection, c.noiseDetection}, {kIdleGain, -3.0}, {kSensitivityMode, 10.0}});
  const Signal main = Tone(c.mainDb);
  const Signal key = c.keyDb > -144.0 ? Tone(c.keyDb) : Signal(main.size());
  Channels out = host.Render({main, main, key});
  EXPECT_NEAR(TailGain(main, out[0]), c.expectedDb, kTolDb);
}

INSTANTIATE_TEST_SUITE_P(RoundingAndGateMeters, Gate,
                         testing::Values(GateCase{"MainJustAbove", 0, 0, -48.04, -144, 9.0},
                                         GateCase{"MainJustBelow", 0, 0, -48.06, -144, -3.0},
                                         GateCase{"NoiseMeterJustAbove", 0, 1, -48.04, -144, 9.0},
                                         GateCase{"NoiseMeterJustBelow", 0, 1, -48.06, -144, -3.0},
                                         GateCase{"KeyJustAbove", 1, 0, -30.0, -48.04, 9.0},
                                         GateCase{"KeyJustBelow", 1, 0, -30.0, -48.06, -3.0},
                                         GateCase{"KeyNoiseMeterJustBelow", 1, 1, -30.0, -48.06, -3.0},
                                         GateCase{"SideChain2MainJustAbove", 2, 0, -48.04, -41.0, 7.04},
                                         GateCase{"SideChain2MainJustBelow", 2, 0, -48.06, -41.0, -3.0}),
                         [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// Digital silence reads -144 dB, below even the lowest NoiseLevel.
TEST(Gate, SilentKeyClosesTheGateAtTheLowestNoiseLevel) {
  EngineHost host(kRate, kStereoKey);
  host.Restore({{kInputmode, 1}, {kNoiseLevel, -90.0}, {kIdleGain, -3.0}, {kSensitivityMode, 10.0}});
  const Signal main = Tone(-30.0);
  EXPECT_NEAR(TailGain(main, host.Render({main, main})[0]), -3.0, kTolDb);
}

// ---------------------------------------------------------------- gain computer

struct GainCase {
  const char* name;
  int mode;
  double mainDb, keyDb, target, rangeMin, rangeMax;
  double expectedDb;
};

class GainComputer : public testing::TestWithParam<GainCase> {};

TEST_P(GainComputer, RidesTowardTheTargetWithinTheRange) {
  const GainCase& c = GetParam();
  EngineHost host(kRate, kStereoKey);
  host.Restore({{kInputmode, c.mode},
                {kTargetLevel, c.target},
                {kRangeMin, c.rangeMin},
                {kRangeMax, c.rangeMax},
                {kNoiseLevel, -90.0},
                {kSensitivityMode, 10.0}});
  const Signal main = Tone(c.mainDb), key = Tone(c.keyDb);
  EXPECT_NEAR(TailGain(main, host.Render({main, main, key})[0]), c.expectedDb, kTolDb);
}

INSTANTIATE_TEST_SUITE_P(PerMode, GainComputer,
                         testing::Values(GainCase{"InternalInRange", 0, -24, -60, -18, -9, 9, 6.0},
                                         GainCase{"InternalAboveMax", 0, -40, -60, -18, -9, 9, 9.0},
                                         GainCase{"InternalBelowMin", 0, -6, -60, -18, -9, 9, -9.0},
                                         GainCase{"InternalWideRange", 0, -24, -60, -40, -24, 24, -16.0},
                                         GainCase{"InternalNarrowRange", 0, -18, -60, -18, 2, 4, 2.0},
                                         GainCase{"SideChain1FromMainOnly", 1, -30, -20, -18, -24, 24, 12.0},
                                         GainCase{"SideChain2KeyMinusMain", 2, -30, -24, -18, -9, 9, 6.0},
                                         GainCase{"SideChain2BelowMin", 2, -20, -35, -18, -9, 9, -9.0}),
                         [](const testing::TestParamInfo<GainCase>& info) { return std::string(info.param.name); });

struct HoldCase {
  const char* name;
  int hold;
  double mainDb;
  double ridingDb;  // applied while the key keeps the gate open
  double closedDb;  // applied once the key has gone silent
};

class GainHold : public testing::TestWithParam<HoldCase> {};

// The key opens and then closes the gate while the main signal keeps running, so the gain of the
// closed gate is visible on the output.
TEST_P(GainHold, ClosedGateHoldsTheAppliedGainOrFallsBackToIdle) {
  const HoldCase& c = GetParam();
  EngineHost host(kRate, kStereoKey);
  host.Restore({{kInputmode, 1}, {kGainHold, c.hold}, {kIdleGain, -3.0}, {kSensitivityMode, 10.0}});
  const Signal main = Tone(c.mainDb);
  EXPECT_NEAR(TailGain(main, host.Render({main, main, Tone(-20.0)})[0]), c.ridingDb, kTolDb);
  EXPECT_NEAR(TailGain(main, host.Render({main, main, Signal(main.size())})[0]), c.closedDb, kTolDb);
}

INSTANTIATE_TEST_SUITE_P(HoldAndIdle, GainHold,
                         testing::Values(HoldCase{"HoldsTheClampedMaximum", 1, -60.0, 9.0,
                                                  9.0},  // 42 dB computed, 9 applied
                                         HoldCase{"HoldsTheClampedMinimum", 1, -3.0, -9.0, -9.0},
                                         HoldCase{"HoldsAGainInRange", 1, -22.0, 4.0, 4.0},
                                         HoldCase{"IdleWithoutHold", 0, -60.0, 9.0, -3.0}),
                         [](const testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- smoothing

struct SmoothingCase {
  double rate;
  double sensitivityMs;
};

class Smoothing : public testing::TestWithParam<SmoothingCase> {};

// With the gate shut the gain is IdleGain from the first sample, and the smoothed gain follows the
// one-pole step response 6 (1 - c^(n+1)) with c = 10^(-1 / (Sensitivity in samples)).
TEST_P(Smoothing, FollowsTheOnePoleStepResponse) {
  const auto [rate, sensitivity] = GetParam();
  EngineHost host(rate);
  host.Restore({{kNoiseLevel, 0.0}, {kIdleGain, 6.0}, {kSensitivityMode, sensitivity}});
  const int frames = static_cast<int>(2 * sensitivity * 0.001 * rate);
  const Signal in = Constant(0.25f, frames);
  const Signal out = host.Render({in, in})[0];
  const double c = std::pow(10.0, -1.0 / (sensitivity / 1000.0 * rate));
  for (int n = 0; n < frames; n += 97) {
    const double expected = 0.25 * std::pow(10.0, 6.0 * (1.0 - std::pow(c, n + 1)) / 20.0);
    ASSERT_NEAR(out[n], expected, 1e-6) << "sample " << n;
  }
  // After Sensitivity milliseconds the gain has covered 90 % of the step.
  const int at = static_cast<int>(sensitivity * 0.001 * rate) - 1;
  EXPECT_NEAR(20.0 * std::log10(out[at] / 0.25), 5.4, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Sensitivities, Smoothing,
                         testing::Values(SmoothingCase{48000, 10}, SmoothingCase{48000, 400},
                                         SmoothingCase{48000, 3000}, SmoothingCase{44100, 400}));

// ---------------------------------------------------------------- pre-delay and latency

struct DelayCase {
  double rate;
  double preDelayMs;
  int latency;
};

class PreDelay : public testing::TestWithParam<DelayCase> {};

// The audio is delayed by exactly the latency the host is told, at any rate the host runs.
TEST_P(PreDelay, DelaysTheAudioByTheReportedLatency) {
  const DelayCase& c = GetParam();
  EngineHost host(c.rate);
  host.Restore({{kAB, 1}, {kPreDelay, c.preDelayMs}});
  const int frames = c.latency + 2048;
  Signal in(static_cast<size_t>(frames));
  in[0] = 0.5f;
  const Channels out = host.Render({in, in});
  EXPECT_EQ(host.plug->GetLatency(), c.latency);
  for (const Signal& o : out) {
    EXPECT_EQ(o[static_cast<size_t>(c.latency)], 0.5f);
    EXPECT_EQ(std::count(o.begin(), o.end(), 0.0f), frames - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(RatesAndDelays, PreDelay,
                         testing::Values(DelayCase{48000, 0.0, 0}, DelayCase{48000, 10.0, 480},
                                         DelayCase{44100, 10.5, 463}, DelayCase{44100, 3000.0, 132300},
                                         DelayCase{48000, 3000.0, 144000}, DelayCase{96000, 3000.0, 288000},
                                         DelayCase{192000, 1500.0, 288000}));

// The host's bypassed render delays by the same latency, so switching bypass keeps alignment.
TEST(PreDelay, BypassedRenderDelaysByTheSameLatency) {
  for (double rate : {48000.0, 96000.0}) {
    EngineHost host(rate);
    host.Restore({{kPreDelay, 2500.0}});
    host.Render({}, 512);
    const int latency = host.plug->GetLatency();
    EXPECT_EQ(latency, static_cast<int>(2500.0 * 0.001 * rate));
    Signal in(static_cast<size_t>(latency + 1024));
    in[0] = 0.5f;
    const Signal out = host.Render({in, in}, -1, true)[0];
    EXPECT_EQ(out[static_cast<size_t>(latency)], 0.5f);
  }
}

// A processed sample too large for the host's float saturates at the largest float instead of
// becoming infinite; the bypassed path passes every input bit as it came, NaN and infinity included.
TEST(Output, ProcessedSamplesSaturateAndTheBypassPassesTheInputAsItIs) {
  EngineHost host(kRate, kStereo, 64);
  host.Restore({{kAB, 1.0}, {kVolume, 24.0}});
  constexpr float kMax = std::numeric_limits<float>::max();
  const Signal in = {3e38f, -3e38f, kMax, 1e38f, 0.5f, -kMax, 1.0f, 2e37f};
  const Channels out = host.Render({in, in});
  for (const Signal& o : out) {
    EXPECT_EQ(o[0], kMax);
    EXPECT_EQ(o[1], -kMax);
    EXPECT_EQ(o[2], kMax);
    EXPECT_EQ(o[3], kMax);
    EXPECT_FLOAT_EQ(o[4], 0.5f * 15.848932f);
    EXPECT_EQ(o[5], -kMax);
    EXPECT_TRUE(std::all_of(o.begin(), o.end(), [](float x) { return std::isfinite(x); }));
  }
  const Signal odd = {std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(),
                      -kMax,
                      3e38f,
                      -std::numeric_limits<float>::infinity(),
                      0.0f,
                      -0.0f,
                      1e-45f};
  const Channels bypassed = host.Render({odd, odd}, -1, true);
  for (const Signal& o : bypassed) EXPECT_EQ(std::memcmp(o.data(), odd.data(), sizeof(float) * odd.size()), 0);
}

// A latency change on the audio thread must not allocate: the latency ring was reserved for the
// longest pre-delay when the rate was prepared.
TEST(PreDelay, LatencyRingIsReservedForTheLongestPreDelay) {
  for (double rate : {44100.0, 96000.0}) {
    EngineHost host(rate);
    host.HostSets(kPreDelay, 1.0);
    host.Render({}, 512);
    const double* before = host.plug->GetDelayRing()->ring.Get();
    ASSERT_NE(before, nullptr);
    host.HostSets(kPreDelay, 3000.0);
    host.Render({}, 512);
    EXPECT_GT(host.plug->GetLatency(), static_cast<int>(2.9 * rate));
    EXPECT_EQ(host.plug->GetDelayRing()->ring.Get(), before);
  }
}

// The detector is not delayed: the gain reacts that much ahead of the audio it changes. The gain
// on each delayed sample equals the gain an undelayed instance applies at the same moment.
TEST(PreDelay, GainLeadsTheDelayedAudio) {
  EngineHost delayed(kRate), direct(kRate);
  delayed.Restore({{kPreDelay, 100.0}, {kSensitivityMode, 50.0}});
  direct.Restore({{kSensitivityMode, 50.0}});
  Signal in = Tone(-40.0, 48000);
  const Signal loud = Tone(-12.0, 48000);
  std::copy(loud.begin() + 24000, loud.end(), in.begin() + 24000);
  const Signal d = delayed.Render({in, in})[0], u = direct.Render({in, in})[0];
  const int lag = delayed.plug->GetLatency();
  ASSERT_EQ(lag, 4800);
  for (int n = lag; n < 48000; n += 7) {
    if (std::fabs(in[n]) < 1e-3f || std::fabs(in[n - lag]) < 1e-3f) continue;
    ASSERT_NEAR(d[n] / in[n - lag], u[n] / in[n], 1e-5) << "sample " << n;
  }
}

struct ReplayCase {
  double fromMs, toMs;
};

class PreDelayChange : public testing::TestWithParam<ReplayCase> {};

// Shortening or lengthening the pre-delay starts the delay from silence instead of replaying
// audio from before the change.
TEST_P(PreDelayChange, ReplaysNoOldAudio) {
  const auto [from, to] = GetParam();
  EngineHost host(kRate);
  host.Restore({{kPreDelay, from}});
  const Signal noise = Noise(7, 0.5, 24000);
  host.Render({noise, noise});
  host.HostSets(kPreDelay, to);
  const Channels out = host.Render({}, 24000);
  for (const Signal& o : out) EXPECT_EQ(std::count(o.begin(), o.end(), 0.0f), 24000);
}

INSTANTIATE_TEST_SUITE_P(ShorterAndLonger, PreDelayChange,
                         testing::Values(ReplayCase{100, 50}, ReplayCase{100, 200}, ReplayCase{100, 99}));

// ---------------------------------------------------------------- A/B and volume

// A/B: the pre-delayed input times the Volume factor; the rider keeps measuring, so switching back
// finds the ridden gain already in place.
TEST(AB, PassesTheDelayedInputAtVolumeWhileRidingGoesOn) {
  EngineHost host(kRate);
  host.Restore({{kAB, 1}, {kVolume, -6.0}, {kPreDelay, 5.0}, {kSensitivityMode, 10.0}});
  const Signal in = Tone(-24.0);
  const Signal out = host.Render({in, in})[0];
  const double volume = std::pow(10.0, -6.0 / 20.0);
  for (size_t n = 240; n < in.size(); n += 101) ASSERT_NEAR(out[n], in[n - 240] * volume, 1e-7);
  host.HostSets(kAB, 0);
  const Signal next = Tone(-24.0, 4800);
  const Signal ridden = host.Render({next, next})[0];
  // The first samples after the switch already carry the ridden +6 dB, which the volume undoes.
  const Signal first(ridden.begin() + 240, ridden.begin() + 288), source(next.begin(), next.begin() + 48);
  EXPECT_NEAR(GainDb(source, first, 0, 48), 0.0, kTolDb);
}

struct VolumeCase {
  int ab;
  double volumeDb;
  double expectedDb;  // with the input riding at +6 dB
};

class Volume : public testing::TestWithParam<VolumeCase> {};

TEST_P(Volume, ScalesTheOutputAfterTheGain) {
  const VolumeCase& c = GetParam();
  EngineHost host(kRate);
  host.Restore({{kAB, c.ab}, {kVolume, c.volumeDb}, {kSensitivityMode, 10.0}});
  const Signal in = Tone(-24.0);
  EXPECT_NEAR(TailGain(in, host.Render({in, in})[0]), c.expectedDb, kTolDb);
}

INSTANTIATE_TEST_SUITE_P(Levels, Volume,
                         testing::Values(VolumeCase{0, 0.0, 6.0}, VolumeCase{0, -24.0, -18.0},
                                         VolumeCase{0, 24.0, 30.0}, VolumeCase{1, -24.0, -24.0},
                                         VolumeCase{1, 7.0, 7.0}, VolumeCase{1, 0.0, 0.0}));

// ---------------------------------------------------------------- automation read

// In read mode the gain comes from the CurrentGain parameter as the host plays it back, whatever
// the input level.
TEST(AutomationRead, AppliesTheHostsCurrentGain) {
  EngineHost host(kRate);
  host.Restore({{kSensitivityMode, 10.0}});
  host.HostSets(kAutomation, 2);
  host.HostSets(kCurrentGain, -6.5);
  const double applied = host.Value(kCurrentGain);
  EXPECT_NEAR(applied, -6.5, 1e-6);
  for (double level : {-40.0, -10.0}) {
    const Signal in = Tone(level, 9600);
    const Signal out = host.Render({in, in})[0];
    const double factor = std::exp(applied * 0.11512925464970228);
    for (size_t n = 0; n < in.size(); n += 37) ASSERT_NEAR(out[n], in[n] * factor, 1e-7);
  }
}

// Outside read mode the host's CurrentGain is ignored.
TEST(AutomationRead, CurrentGainIsIgnoredOutsideReadMode) {
  for (int mode : {0, 1}) {
    EngineHost host(kRate), twin(kRate);
    for (EngineHost* h : {&host, &twin}) h->HostSets(kAutomation, mode);
    host.HostSets(kCurrentGain, 12.0);
    const Signal in = Tone(-30.0, 48000);
    EXPECT_EQ(host.Render({in, in}), twin.Render({in, in}));
  }
}

// ---------------------------------------------------------------- sync

// A host that reports no transport leaves Sync without effect.
TEST(Sync, WithoutTransportProcessesAsWithSyncOff) {
  EngineHost host(kRate), twin(kRate);
  host.HostSets(kSync, 1);
  for (EngineHost* h : {&host, &twin}) h->Restore({{kPreDelay, 10.0}});
  const Signal in = Tone(-30.0, 48000);
  EXPECT_EQ(host.Render({in, in}), twin.Render({in, in}));
}

// Transport stopped: the input passes undelayed and unridden, the latency stays the pre-delay and
// the automation writer gets no ticks.
TEST(Sync, StoppedTransportPassesTheInputUndelayed) {
  EngineHost host(kRate);
  host.process.hasTransport = true;
  host.process.playing = false;
  host.Restore({{kSync, 1}, {kPreDelay, 10.0}, {kVolume, 6.0}});
  host.HostSets(kAutomation, 1);
  const int pushesBefore = static_cast<int>(host.Control(kCurrentGain).received.size());
  const Signal left = Noise(1, 0.5, 4096), right = Noise(2, 0.5, 4096);
  Channels out;
  for (int block = 0; block < 4; ++block) {
    out = host.Render({left, right});
    host.plug->HandleEditorTick();
  }
  EXPECT_EQ(out[0], left);
  EXPECT_EQ(out[1], right);
  EXPECT_EQ(host.plug->GetLatency(), 480);
  EXPECT_EQ(static_cast<int>(host.Control(kCurrentGain).received.size()), pushesBefore);
}

// Playback starting resets the detectors: the gain starts again from 0 dB with a closed gate,
// until the cleared meter has risen above NoiseLevel.
TEST(Sync, PlaybackStartResetsTheDetectors) {
  EngineHost host(kRate);
  host.process.hasTransport = true;
  host.process.playing = true;
  host.Restore({{kSync, 1}, {kSensitivityMode, 10.0}});
  const Signal in = Tone(-24.0);
  EXPECT_NEAR(TailGain(in, host.Render({in, in})[0]), 6.0, kTolDb);
  host.process.playing = false;
  host.Render({in, in}, 512);
  host.process.playing = true;
  const Signal restarted = host.Render({in, in}, 512)[0];
  for (int n = 0; n < 24; ++n) ASSERT_EQ(restarted[n], in[n]) << "sample " << n;

  // Without a stop in between the detectors carry on.
  const Signal carried = host.Render({in, in}, 512)[0];
  EXPECT_GT(std::fabs(carried[12]), std::fabs(in[12]));
}

// Activation resets the detectors only under WaveLab with Sync on; the RTAS host never activates.
TEST(Sync, ActivationResetsTheDetectorsOnlyUnderWaveLabWithSync) {
  struct Case {
    const char* host;
    int sync;
    bool active;
    bool resets;
  };
  for (const Case& c : {Case{"WaveLab", 1, true, true}, Case{"WaveLab", 1, false, false},
                        Case{"WaveLab", 0, true, false}, Case{"ProTools", 1, true, false}}) {
    EngineHost host(kRate), twin(kRate);
    for (EngineHost* h : {&host, &twin}) {
      h->plug->SetHost(c.host, 0);
      h->Restore({{kSync, c.sync}, {kSensitivityMode, 10.0}});
    }
    const Signal in = Tone(-24.0, 2 * 48000);
    host.Render({in, in});
    twin.Render({in, in});
    host.plug->HandleActiveChange(c.active);
    const Signal out = host.Render({in, in}, 512)[0], reference = twin.Render({in, in}, 512)[0];
    if (c.resets)
      EXPECT_EQ(out[0], in[0]) << c.host;
    else
      EXPECT_EQ(out, reference) << c.host;
  }
}

// ---------------------------------------------------------------- hostile input

struct NonFiniteCase {
  const char* name;
  int mode;
  int filterMode;
  int noiseDetection;
};

class NonFiniteInput : public testing::TestWithParam<NonFiniteCase> {};

// NaN and infinities in the main and key inputs count as silence everywhere: the output equals
// that of an instance fed zeros in their place, and stays finite.
TEST_P(NonFiniteInput, CountsAsSilence) {
  const NonFiniteCase& c = GetParam();
  EngineHost host(kRate, kStereoKey), twin(kRate, kStereoKey);
  for (EngineHost* h : {&host, &twin})
    h->Restore({{kInputmode, c.mode},
                {kFiltermode, c.filterMode},
                {kEnableNoiseDetection, c.noiseDetection},
                {kPreDelay, 3.0},
                {kSensitivityMode, 10.0}});
  Channels clean = {Tone(-30.0, 48000), Tone(-26.0, 48000), Tone(-20.0, 48000)};
  Channels hostile = clean;
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (size_t ch = 0; ch < 3; ++ch)
    for (size_t n = 100 + 31 * ch; n < 48000; n += 997) {
      hostile[ch][n] = bad[(n + ch) % 3];
      clean[ch][n] = 0.0f;
    }
  const Channels out = host.Render(hostile), expected = twin.Render(clean);
  EXPECT_EQ(out, expected);
  for (const Signal& o : out) EXPECT_TRUE(std::all_of(o.begin(), o.end(), [](float x) { return std::isfinite(x); }));
}

INSTANTIATE_TEST_SUITE_P(EveryPath, NonFiniteInput,
                         testing::Values(NonFiniteCase{"Internal", 0, 0, 0}, NonFiniteCase{"InternalFiltered", 0, 1, 1},
                                         NonFiniteCase{"SideChain1", 1, 0, 1},
                                         NonFiniteCase{"SideChain2Filtered", 2, 1, 0}),
                         [](const testing::TestParamInfo<NonFiniteCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(NonFiniteInput, StoppedTransportPassesSilenceInTheirPlace) {
  EngineHost host(kRate);
  host.process.hasTransport = true;
  host.Restore({{kSync, 1}});
  Signal in = Noise(3, 0.5, 512);
  in[5] = std::numeric_limits<float>::quiet_NaN();
  in[9] = -std::numeric_limits<float>::infinity();
  const Signal out = host.Render({in, in})[0];
  Signal expected = in;
  expected[5] = expected[9] = 0.0f;
  EXPECT_EQ(out, expected);
}

// ---------------------------------------------------------------- sample rates

// A rate that is not finite and positive cannot be prepared for: the instance keeps the previous
// preparation and processes exactly as before.
TEST(SampleRate, UnusableRatesKeepThePreviousPreparation) {
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), 0.0, -48000.0, std::numeric_limits<double>::infinity()}) {
    EngineHost host(kRate), twin(kRate);
    for (EngineHost* h : {&host, &twin}) h->Restore({{kPreDelay, 10.0}});
    host.plug->ChangeSampleRate(bad);
    host.plug->ResetProcessing();
    const Signal in = Tone(-30.0, 24000);
    EXPECT_EQ(host.Render({in, in}), twin.Render({in, in})) << bad;
    EXPECT_EQ(host.plug->GetLatency(), 480);
    // A usable rate afterwards is prepared as usual.
    host.plug->ChangeSampleRate(96000.0);
    host.plug->ResetProcessing();
    host.Render({}, 512);
    EXPECT_EQ(host.plug->GetLatency(), 960);
  }
}

// Preparing again for the same rate and block size changes nothing; a new block size alone
// rebuilds the detectors from scratch.
TEST(SampleRate, ResetProcessingActsOnlyOnAChange) {
  for (bool newBlockSize : {false, true}) {
    EngineHost host(kRate), twin(kRate);
    for (EngineHost* h : {&host, &twin}) h->Restore({{kSensitivityMode, 10.0}});
    const Signal in = Tone(-24.0, 2 * 48000);
    host.Render({in, in});
    twin.Render({in, in});
    if (newBlockSize) host.plug->ChangeBlockSize(256);
    host.plug->ResetProcessing();
    const Signal out = host.Render({in, in}, 256)[0], reference = twin.Render({in, in}, 256)[0];
    if (newBlockSize) {
      for (int n = 0; n < 24; ++n) ASSERT_EQ(out[n], in[n]) << "sample " << n;
    } else {
      EXPECT_EQ(out, reference);
    }
  }
}

// At a rate too low for a 10 ms tick the automation still ticks, once per block.
TEST(SampleRate, TicksAtLeastEverySample) {
  EngineHost host(50.0, kStereo, 4);
  host.HostSets(kAutomation, 1);
  auto& control = host.Control(kCurrentGain);
  for (int block = 0; block < 5; ++block) {
    const size_t before = control.automation.size();
    host.Render({Tone(-30.0, 4), Tone(-30.0, 4)});
    host.plug->HandleEditorTick();
    EXPECT_EQ(control.automation.size(), before + 1);
  }
}
