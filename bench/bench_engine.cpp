// Cost of the block processor per stereo sample at 48 kHz, and the real-time factor on one core,
// for the default settings and the paths that add work.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "Zarvolint2.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kFrames = 4 * 48000;

// Four seconds of voice-like material on three inputs (main pair and key): tones over noise with
// pauses, so the gate opens and closes.
struct Material {
  std::vector<double> ch[3];
  Material() {
    std::uint64_t state = 99;
    auto noise = [&state] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    };
    for (auto& c : ch) c.resize(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      const double t = i / kRate;
      const double talk = std::fmod(t, 1.0) < 0.7 ? 1.0 : 0.001;
      ch[0][i] = talk * (0.1 * std::sin(2 * M_PI * 180.0 * t) + 0.05 * noise());
      ch[1][i] = talk * (0.08 * std::sin(2 * M_PI * 240.0 * t) + 0.05 * noise());
      ch[2][i] = 0.05 * std::sin(2 * M_PI * 900.0 * t) + 0.02 * noise();
    }
  }
};

const Material& Input() {
  static const Material m;
  return m;
}

// The bundled example, real speech with pauses and sentences up to 20 dB apart: the left channel
// as recorded, the right one 7 ms later; the key is the left channel. At the file's own rate.
struct Speech {
  double rate = 0.0;
  std::vector<double> ch[3];
  Speech() {
    SF_INFO info{};
    SNDFILE* f = sf_open(ZV_SPEECH_EXAMPLE, SFM_READ, &info);
    if (!f || info.channels != 1) std::abort();
    std::vector<double> x(static_cast<size_t>(info.frames));
    if (sf_readf_double(f, x.data(), info.frames) != info.frames) std::abort();
    sf_close(f);
    rate = info.samplerate;
    const size_t lag = static_cast<size_t>(0.007 * rate);
    ch[0] = x;
    ch[1].assign(x.size(), 0.0);
    std::copy(x.begin(), x.end() - static_cast<long>(lag), ch[1].begin() + static_cast<long>(lag));
    ch[2] = x;
  }
};

const Speech& SpeechInput() {
  static const Speech s;
  return s;
}

void RideBlocks(benchmark::State& state, std::initializer_list<std::pair<int, double>> settings, int nIn,
                bool speech = false) {
  const double rate = speech ? SpeechInput().rate : kRate;
  const std::vector<double>* ch = speech ? SpeechInput().ch : Input().ch;
  const int frames = static_cast<int>(ch[0].size());
  std::unique_ptr<Zarvolint2> plug(static_cast<Zarvolint2*>(CreatePlugInstance()));
  plug->ChangeSampleRate(rate);
  plug->ChangeBlockSize(kBlock);
  plug->ResetProcessing();
  for (const auto& [idx, value] : settings) {
    plug->GetParam(idx)->StorePlain(value);
    plug->HandleParamChange(idx);
  }
  std::vector<double> out[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
  double* outPtrs[2] = {out[0].data(), out[1].data()};
  // The rider runs with the plug-in lock held by its caller, as in the render.
  WDL_MutexLock lock(&plug->Lock());
  int pos = 0;
  for (auto _ : state) {
    double* in[3] = {const_cast<double*>(ch[0].data()) + pos, const_cast<double*>(ch[1].data()) + pos,
                     const_cast<double*>(ch[2].data()) + pos};
    plug->RideBlock(in, outPtrs, kBlock, nIn, 2);
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
    pos += kBlock;
    if (pos + kBlock > frames) pos = 0;
  }
  state.counters["ns/stereo-sample"] =
      benchmark::Counter(kBlock * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Seconds of audio processed per second of one core.
  state.counters["x-realtime"] = benchmark::Counter(kBlock / rate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ride_Default(benchmark::State& s) { RideBlocks(s, {}, 2); }
void BM_Ride_FilterMode(benchmark::State& s) { RideBlocks(s, {{kFiltermode, 1}}, 2); }
void BM_Ride_Internal_WithKey(benchmark::State& s) { RideBlocks(s, {{kInputmode, 0}}, 3); }
void BM_Ride_SideChain1(benchmark::State& s) { RideBlocks(s, {{kInputmode, 1}}, 3); }
void BM_Ride_SideChain2(benchmark::State& s) { RideBlocks(s, {{kInputmode, 2}}, 3); }
void BM_Ride_NoiseDetection(benchmark::State& s) { RideBlocks(s, {{kEnableNoiseDetection, 1}}, 2); }
void BM_Ride_LongPreDelay(benchmark::State& s) { RideBlocks(s, {{kPreDelay, 3000.0}}, 2); }
void BM_Ride_AutomationRead(benchmark::State& s) { RideBlocks(s, {{kAutomation, 2}}, 2); }
// Everything that adds work at once.
void BM_Ride_WorstCase(benchmark::State& s) {
  RideBlocks(s, {{kFiltermode, 1}, {kInputmode, 2}, {kEnableNoiseDetection, 1}, {kPreDelay, 3000.0}}, 3);
}
// Real speech, with the defaults and with everything that adds work.
void BM_Ride_Speech_Default(benchmark::State& s) { RideBlocks(s, {}, 2, true); }
void BM_Ride_Speech_WorstCase(benchmark::State& s) {
  RideBlocks(s, {{kFiltermode, 1}, {kInputmode, 2}, {kEnableNoiseDetection, 1}, {kPreDelay, 3000.0}}, 3, true);
}

}  // namespace

BENCHMARK(BM_Ride_Default);
BENCHMARK(BM_Ride_FilterMode);
BENCHMARK(BM_Ride_Internal_WithKey);
BENCHMARK(BM_Ride_SideChain1);
BENCHMARK(BM_Ride_SideChain2);
BENCHMARK(BM_Ride_NoiseDetection);
BENCHMARK(BM_Ride_LongPreDelay);
BENCHMARK(BM_Ride_AutomationRead);
BENCHMARK(BM_Ride_WorstCase);
BENCHMARK(BM_Ride_Speech_Default);
BENCHMARK(BM_Ride_Speech_WorstCase);

BENCHMARK_MAIN();
