// End to end against an independent meter: libebur128's momentary loudness of the ridden output.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EngineHost.h"

using namespace enginetest;

struct LoudnessCase {
  double rangeMax;
  double expectedLufs;
};

class RiddenLoudness : public testing::TestWithParam<LoudnessCase> {};

// A stationary stereo 1 kHz sine at -30 dBFS ridden toward -18 for five seconds: the output reads
// -18 LUFS when the range allows the +12 dB, and is held to +9 dB (-21 LUFS) by RangeMax 9.
TEST_P(RiddenLoudness, MomentaryLoudnessOfTheOutput) {
  const auto [rangeMax, expected] = GetParam();
  constexpr double kRate = 48000.0;
  constexpr int kFrames = 5 * 48000;
  EngineHost host(kRate);
  host.Restore({{kTargetLevel, -18.0}, {kRangeMax, rangeMax}});
  const Signal in = Sine(1000.0, std::pow(10.0, -30.0 / 20.0), kFrames, kRate);
  const Channels out = host.Render({in, in});

  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
      ebur128_init(2, static_cast<unsigned long>(kRate), EBUR128_MODE_M),
      [](ebur128_state* s) { ebur128_destroy(&s); });
  ASSERT_NE(meter, nullptr);
  std::vector<float> interleaved(2 * static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    interleaved[2 * i] = out[0][i];
    interleaved[2 * i + 1] = out[1][i];
  }
  ASSERT_EQ(ebur128_add_frames_float(meter.get(), interleaved.data(), kFrames), EBUR128_SUCCESS);
  double momentary = 0.0;
  ASSERT_EQ(ebur128_loudness_momentary(meter.get(), &momentary), EBUR128_SUCCESS);
  RecordProperty("momentary_lufs", std::to_string(momentary));
  EXPECT_NEAR(momentary, expected, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RiddenLoudness, testing::Values(LoudnessCase{24.0, -18.0}, LoudnessCase{9.0, -21.0}));
