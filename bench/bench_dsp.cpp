// Per-stereo-sample cost of the DSP value types, with libebur128's momentary
// loudness on the same buffer as the reference.
#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "Biquad.h"
#include "GainMath.h"
#include "LoudnessMeter.h"
#include "SampleDelayLine.h"

namespace {

constexpr double kRate = 48000.0;
// Keeps the ten seconds in step with kRate by hand: 10 * 48000 = 480000 frames. The passes and the
// time counter both divide by this count, so a change of rate has to be made in both constants.
constexpr int kFrames = 10 * 48000;

// Ten seconds of stereo programme-like material: two tones over noise.
struct StereoBuffer {
  std::vector<double> left, right, interleaved;
  StereoBuffer() : left(kFrames), right(kFrames), interleaved(2 * kFrames) {
    // A fixed seed gives the same samples in every run, which keeps timings comparable.
    std::uint64_t state = 12345;
    auto noise = [&state] {
      // The unsigned 64-bit product and sum wrap modulo 2^64, which the generator relies on.
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // The top 53 bits fit a double exactly; scaling by 2^-53 gives [0, 1), and the shift gives
      // [-0.5, 0.5).
      return static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    };
    for (int i = 0; i < kFrames; ++i) {
      const double t = i / kRate;
      left[i] = 0.3 * std::sin(2 * std::numbers::pi * 220.0 * t) + 0.1 * noise();
      right[i] = 0.2 * std::sin(2 * std::numbers::pi * 1330.0 * t) + 0.1 * noise();
      interleaved[2 * i] = left[i];
      interleaved[2 * i + 1] = right[i];
    }
  }
};

const StereoBuffer& Buffer() {
  // Built on the first call and then shared read-only. The benchmarks fetch it before their timed
  // loops, so the sines and noise are not measured.
  static const StereoBuffer buffer;
  return buffer;
}

// Prints the time per stereo sample (frame), e.g. "per_stereo_sample=3.05ns".
void SetPerStereoSample(benchmark::State& state) {
  // The library multiplies kFrames by the iterations, divides by the elapsed time and inverts the
  // result. A pass of 1.464 ms gives 1.464 ms / 480000 = 3.05 ns. This holds only if one iteration
  // handles exactly kFrames frames.
  state.counters["per_stereo_sample"] =
      benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void MeterPerSample(benchmark::State& state, int kind) {
  const StereoBuffer& b = Buffer();
  LoudnessMeter meter;
  meter.Configure(0.1, kRate, kind);
  for (auto _ : state) {
    // The meter is configured once and not between passes, so each pass continues from the state
    // the last one left.
    for (int i = 0; i < kFrames; ++i) meter.ProcessSample(b.left[i], b.right[i]);
    // One read per pass keeps the result in use while its cost is spread over 480000 samples.
    benchmark::DoNotOptimize(meter.LevelDb());
  }
  SetPerStereoSample(state);
}

void MeterBlock(benchmark::State& state, int kind) {
  const StereoBuffer& b = Buffer();
  const int block = static_cast<int>(state.range(0));
  LoudnessMeter meter;
  meter.Configure(0.1, kRate, kind);
  for (auto _ : state) {
    // The last block is cut to what remains: with 512 there are 937 full blocks and one of 256
    // frames. The block size must be positive, or i would never advance.
    for (int i = 0; i < kFrames; i += block)
      meter.ProcessBlock(b.left.data() + i, b.right.data() + i, std::min(block, kFrames - i));
    benchmark::DoNotOptimize(meter.LevelDb());
  }
  SetPerStereoSample(state);
}

void BM_Kind2Meter_ProcessSample(benchmark::State& state) { MeterPerSample(state, 2); }
void BM_Kind4Meter_ProcessSample(benchmark::State& state) { MeterPerSample(state, 4); }
void BM_Kind2Meter_ProcessBlock(benchmark::State& state) { MeterBlock(state, 2); }
void BM_Kind4Meter_ProcessBlock(benchmark::State& state) { MeterBlock(state, 4); }

// Reading the level every sample, as the gain computer does.
void BM_Kind2Meter_ProcessSampleAndLevelDb(benchmark::State& state) {
  const StereoBuffer& b = Buffer();
  LoudnessMeter meter;
  // The first argument is 0.4 here and 0.1 in the other meter benchmarks, so the runs differ in
  // more than the added level reads.
  meter.Configure(0.4, kRate, 2);
  for (auto _ : state) {
    // Summing every level keeps each read's result in use, so the compiler cannot drop it.
    double sum = 0.0;
    for (int i = 0; i < kFrames; ++i) {
      meter.ProcessSample(b.left[i], b.right[i]);
      sum += meter.LevelDb();
    }
    benchmark::DoNotOptimize(sum);
  }
  SetPerStereoSample(state);
}

// A left and a right high-pass section (one stereo sample is two FilterSample
// calls), and the engine's pre-delay pair (two pushes, 100 ms lines).
void BM_BiquadPair_FilterSample(benchmark::State& state) {
  const StereoBuffer& b = Buffer();
  Biquad l, r;
  l.DesignHighPass(300.0, kRate);
  r.DesignHighPass(300.0, kRate);
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kFrames; ++i) sum += l.FilterSample(b.left[i]) + r.FilterSample(b.right[i]);
    benchmark::DoNotOptimize(sum);
  }
  SetPerStereoSample(state);
}

void BM_DelayPair_Push(benchmark::State& state) {
  const StereoBuffer& b = Buffer();
  // The lines work on storage owned by these vectors, which are declared first and so outlive
  // them. 4800 samples / 48000 Hz = 100 ms.
  std::vector<double> storeL(4800), storeR(4800);
  SampleDelayLine l(storeL.data(), 4800), r(storeR.data(), 4800);
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kFrames; ++i) sum += l.Push(b.left[i]) + r.Push(b.right[i]);
    benchmark::DoNotOptimize(sum);
  }
  SetPerStereoSample(state);
}

// Reference: libebur128 momentary loudness over the same buffer, fed in blocks
// of state.range(0) frames (the whole buffer for 0).
void BM_Ebur128_Momentary(benchmark::State& state) {
  const StereoBuffer& b = Buffer();
  // Mapping 0 to kFrames also keeps the loop's step from being zero.
  const int block = state.range(0) > 0 ? static_cast<int>(state.range(0)) : kFrames;
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(kRate), EBUR128_MODE_M);
  for (auto _ : state) {
    // The data offset is 2 * i because the samples are interleaved, while the count passed is in
    // frames, not single values.
    for (int i = 0; i < kFrames; i += block)
      ebur128_add_frames_double(st, b.interleaved.data() + 2 * i, static_cast<size_t>(std::min(block, kFrames - i)));
    double loudness = 0.0;
    ebur128_loudness_momentary(st, &loudness);
    benchmark::DoNotOptimize(loudness);
  }
  ebur128_destroy(&st);
  SetPerStereoSample(state);
}

// The rider's conversions over one block of the meter's mean squares (levels from -70 to 0 dB),
// per sample, under each kernel (0 plain, 1 vector).
struct ConversionBlock {
  static constexpr int kSize = 512;
  std::vector<double> meanSquares, db, open;
  ConversionBlock() : meanSquares(kSize), db(kSize), open(kSize, 1.0) {
    for (int i = 0; i < kSize; ++i) {
      // Index 0 gives 1.0 (0 dB), 256 gives 10^-3.5 (-35 dB) and 511 about -69.9 dB, so -70 itself
      // is not reached.
      meanSquares[i] = std::pow(10.0, -7.0 * i / kSize);
      // Rises from -24 dB through -12 at index 256 to about -0.05 at 511.
      db[i] = -24.0 + 24.0 * i / kSize;
    }
  }
};

// The kernel choice is shared by the whole process, not held per benchmark. On false the error is
// already reported and the caller must return without timing anything.
bool UseGainKernel(benchmark::State& state) {
  const auto kernel = state.range(0) ? zv::GainMath::Kernel::Vector : zv::GainMath::Kernel::Plain;
  if (zv::GainMath::SetKernel(kernel)) return true;
  state.SkipWithError("kernel not available on this CPU");
  return false;
}

void SetPerSample(benchmark::State& state, int n) {
  state.counters["per_sample"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MeanSquareToDbBlock(benchmark::State& state) {
  if (!UseGainKernel(state)) return;
  ConversionBlock b;
  std::vector<double> out(ConversionBlock::kSize);
  for (auto _ : state) {
    zv::GainMath::MeanSquareToDbBlock(b.meanSquares.data(), LoudnessMeter::kCalibrationBs1770, out.data(),
                                      ConversionBlock::kSize, b.open.data());
    benchmark::DoNotOptimize(out.data());
    // Together with the escaped pointer this forces the stores to happen; otherwise identical
    // passes over unchanged input could be removed.
    benchmark::ClobberMemory();
  }
  SetPerSample(state, ConversionBlock::kSize);
  // The choice outlives this function, so without this a plain run would leave its kernel active
  // for whatever runs next.
  zv::GainMath::SetKernel(zv::GainMath::Kernel::Vector);
}

void BM_DbToFactorBlock(benchmark::State& state) {
  if (!UseGainKernel(state)) return;
  ConversionBlock b;
  std::vector<double> out(ConversionBlock::kSize);
  for (auto _ : state) {
    zv::GainMath::DbToFactorBlock(b.db.data(), out.data(), ConversionBlock::kSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetPerSample(state, ConversionBlock::kSize);
  zv::GainMath::SetKernel(zv::GainMath::Kernel::Vector);
}

}  // namespace

BENCHMARK(BM_Kind2Meter_ProcessSample)->Unit(benchmark::kMillisecond);
// Compares the cost of many short calls with that of one call over the whole buffer.
BENCHMARK(BM_Kind2Meter_ProcessBlock)->Arg(512)->Arg(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kind2Meter_ProcessSampleAndLevelDb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kind4Meter_ProcessSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kind4Meter_ProcessBlock)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BiquadPair_FilterSample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayPair_Push)->Unit(benchmark::kMillisecond);
// The 512-frame run uses the same block size as the meters' block runs, for a like-for-like
// comparison.
BENCHMARK(BM_Ebur128_Momentary)->Arg(0)->Arg(512)->Unit(benchmark::kMillisecond);

// These keep the default nanosecond unit, as a pass covers just 512 values.
BENCHMARK(BM_MeanSquareToDbBlock)->Arg(0)->Arg(1);
BENCHMARK(BM_DbToFactorBlock)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
