// A whole render of a 10-second stereo 48 kHz file as a real-time factor (audio seconds per wall
// second): the host program run as a process (file in, file out), beside its pieces (the files;
// loading and instantiating the bundle; rendering through the bundle's host interface) and the
// engine alone on doubles. The gap between the program and the engine is what the host costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "DaeEngine.h"
#include "HostBundle.h"
#include "Zarvolint2.h"

extern char** environ;

namespace {

constexpr int kRate = 48000;
constexpr double kSeconds = 10.0;
constexpr int kBlock = 1024;  // the engine's maximum quantum, which the host program renders with

// Speech-like material: two tones over noise, talking 0.7 s of every second at a level that moves.
const AudioData& Material() {
  static const AudioData data = [] {
    AudioData a;
    a.sampleRate = kRate;
    a.frames = static_cast<long long>(kSeconds * kRate);
    a.channels.assign(2, std::vector<float>(static_cast<size_t>(a.frames)));
    std::uint64_t state = 7;
    for (long long i = 0; i < a.frames; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const double noise = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
      const double t = static_cast<double>(i) / kRate;
      const double level = (std::fmod(t, 1.0) < 0.7 ? 1.0 : 0.01) * (0.05 + 0.04 * std::sin(2 * M_PI * 0.13 * t));
      a.channels[0][static_cast<size_t>(i)] = static_cast<float>(level * (std::sin(2 * M_PI * 180.0 * t) + 0.3 * noise));
      a.channels[1][static_cast<size_t>(i)] = static_cast<float>(level * (std::sin(2 * M_PI * 240.0 * t) + 0.3 * noise));
    }
    return a;
  }();
  return data;
}

const std::string& Folder() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("zv-bench-host-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    std::string error;
    if (!WriteAudioFile((d / "in.wav").string(), Material(), SampleFormat::Float, &error)) std::abort();
    return d.string();
  }();
  return dir;
}

void SetRealTimeFactor(benchmark::State& state) {
  state.counters["rtf"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RunProgram(benchmark::State& state, std::vector<std::string> args) {
  args.insert(args.begin(), ZV_HOST_PROGRAM);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the host program failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
}

void HostProgram(benchmark::State& state) {
  RunProgram(state, {"render", Folder() + "/in.wav", Folder() + "/out.wav", "--bundle", ZV_PLUGIN_BUNDLE});
  SetRealTimeFactor(state);
}
BENCHMARK(HostProgram)->UseRealTime()->Unit(benchmark::kMillisecond);

// What any run of the program costs: starting the process and its libraries.
void ProgramStart(benchmark::State& state) { RunProgram(state, {"--help"}); }
BENCHMARK(ProgramStart)->UseRealTime()->Unit(benchmark::kMillisecond);

// The program's file pieces: read the input, write the output.
void FilesAlone(benchmark::State& state) {
  const std::string in = Folder() + "/in.wav", out = Folder() + "/files.wav";
  for (auto _ : state) {
    AudioData data;
    std::string error;
    if (!ReadAudioFile(in, &data, &error) || !WriteAudioFile(out, data, SampleFormat::Float, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  SetRealTimeFactor(state);
}
BENCHMARK(FilesAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bundle loaded, the stereo effect made and prepared, and destroyed again: what every run
// of the program pays before and after its render.
// The stereo effect of a freshly loaded bundle, prepared at kRate; null when that fails.
IHostProcess* OpenStereoEffect(HostBundle& bundle) {
  dae::Reset();
  IHostProcess* p = nullptr;
  if (bundle.Open(ZV_PLUGIN_BUNDLE, &dae::LookupEntry) != kFicNoErr ||
      bundle.PlugIn()->CreateProcess(MakeOSType("EFN2"), &p) != kFicNoErr || p->SetSampleRate(kRate) != kFicNoErr ||
      p->Prepare() != kFicNoErr)
    return nullptr;
  return p;
}

void BundleInstance(benchmark::State& state) {
  for (auto _ : state) {
    HostBundle bundle;
    IHostProcess* p = OpenStereoEffect(bundle);
    if (!p) {
      state.SkipWithError("the bundle would not load");
      break;
    }
    bundle.PlugIn()->DestroyProcess(p);
  }
}
BENCHMARK(BundleInstance)->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole file in blocks through the loaded bundle's host interface: library, adapter, float
// conversion and engine.
void BundleRender(benchmark::State& state) {
  const AudioData& a = Material();
  HostBundle bundle;
  IHostProcess* p = OpenStereoEffect(bundle);
  if (!p) {
    state.SkipWithError("the bundle would not load");
    return;
  }
  std::vector<float> outL(kBlock), outR(kBlock);
  float* outs[] = {outL.data(), outR.data()};
  for (auto _ : state) {
    for (long long pos = 0; pos < a.frames; pos += kBlock) {
      const int n = static_cast<int>(std::min<long long>(kBlock, a.frames - pos));
      float* ins[] = {const_cast<float*>(a.channels[0].data() + pos), const_cast<float*>(a.channels[1].data() + pos)};
      p->Render(ins, outs, n);
      benchmark::DoNotOptimize(outL.data());
    }
  }
  bundle.PlugIn()->DestroyProcess(p);
  SetRealTimeFactor(state);
}
BENCHMARK(BundleRender)->UseRealTime()->Unit(benchmark::kMillisecond);

// The engine's own processing of the same material on doubles: no host, library or files.
void EngineRender(benchmark::State& state) {
  const AudioData& a = Material();
  std::vector<std::vector<double>> in(3, std::vector<double>(static_cast<size_t>(a.frames)));
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < in[c].size(); ++i) in[c][i] = a.channels[c][i];
  std::unique_ptr<IPlugBase> plug(CreatePlugInstance());
  plug->ChangeSampleRate(kRate);
  plug->ChangeBlockSize(kBlock);
  plug->ResetProcessing();
  std::vector<double> outL(kBlock), outR(kBlock);
  double* outs[] = {outL.data(), outR.data()};
  for (auto _ : state) {
    for (long long pos = 0; pos < a.frames; pos += kBlock) {
      const int n = static_cast<int>(std::min<long long>(kBlock, a.frames - pos));
      double* ins[] = {in[0].data() + pos, in[1].data() + pos, in[2].data() + pos};
      plug->ProcessDoubles(ins, outs, n);
      benchmark::DoNotOptimize(outL.data());
    }
  }
  SetRealTimeFactor(state);
}
BENCHMARK(EngineRender)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
