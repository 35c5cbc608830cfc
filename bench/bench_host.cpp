// A whole render of a long (10-minute) stereo 48 kHz float file as a real-time factor (audio
// seconds per wall second): the host program run as a process, file in and file out, beside its
// pieces (starting the process; the files streamed alone; loading and instantiating the bundle;
// rendering through the bundle's host interface) and the engine alone on doubles. The program's
// goal is at least 90 % of the engine's factor, its reading and writing overlapped with the
// render; its peak resident memory is reported as the counter peak_MB.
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
#include "ChildPeak.h"
#include "PlugInSession.h"
#include "Zarvolint2.h"

extern char** environ;

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr double kPeriodSeconds = 10.0;  // the material repeats with this period
constexpr int kPeriods = 60;             // ten minutes
constexpr double kSeconds = kPeriodSeconds * kPeriods;
constexpr int kBlock = 1024;  // the engine's maximum quantum, which the host program renders with
constexpr long long kPeriodFrames = static_cast<long long>(kPeriodSeconds * kRate);

// Speech-like material: two tones over noise, talking 0.7 s of every second at a level that
// moves; one period, interleaved.
const std::vector<float>& Period() {
  static const std::vector<float> data = [] {
    std::vector<float> a(static_cast<size_t>(kPeriodFrames) * kChannels);
    std::uint64_t state = 7;
    for (long long i = 0; i < kPeriodFrames; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const double noise = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
      const double t = static_cast<double>(i) / kRate;
      const double level = (std::fmod(t, 1.0) < 0.7 ? 1.0 : 0.01) * (0.05 + 0.04 * std::sin(2 * M_PI * 0.13 * t));
      a[static_cast<size_t>(i) * 2] = static_cast<float>(level * (std::sin(2 * M_PI * 180.0 * t) + 0.3 * noise));
      a[static_cast<size_t>(i) * 2 + 1] = static_cast<float>(level * (std::sin(2 * M_PI * 240.0 * t) + 0.3 * noise));
    }
    return a;
  }();
  return data;
}

const std::string& Folder() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("zv-bench-host-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    const std::string path = (d / "in.wav").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    AudioWriter w;
    std::string error;
    if (fd < 0 || !w.Open(fd, path, Container::Wav, SampleFormat::Float, kRate, kChannels, &error)) std::abort();
    for (int k = 0; k < kPeriods; ++k)
      if (!w.Write(Period().data(), kPeriodFrames)) std::abort();
    if (!w.Close() || close(fd) != 0) std::abort();
    return d.string();
  }();
  return dir;
}

void SetRealTimeFactor(benchmark::State& state) {
  state.counters["rtf"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Runs the program once per iteration and, for a long run (watchPeak), once more untimed,
// watching its peak resident set for the counter peak_MB. output, when named, is removed before each run with the clock stopped:
// replacing a large earlier file costs the file system a good part of a second in the rename,
// which is not the program's work.
void RunProgram(benchmark::State& state, std::vector<std::string> args, const std::string& output = "",
                bool watchPeak = false) {
  args.insert(args.begin(), ZV_HOST_PROGRAM);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  // One run; peakKb, when not null, gets its peak resident set.
  auto run = [&](long* peakKb) {
    if (!output.empty()) std::filesystem::remove(output);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) return false;
    const pid_t waited = peakKb ? childpeak::WaitWatchingPeak(pid, &status, peakKb) : waitpid(pid, &status, 0);
    return waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  bool ok = true;
  for (auto _ : state) {
    if (!output.empty()) {
      state.PauseTiming();
      std::filesystem::remove(output);
      state.ResumeTiming();
    }
    if (!(ok = run(nullptr))) break;
  }
  long peakKb = 0;
  ok = ok && (!watchPeak || run(&peakKb));
  posix_spawn_file_actions_destroy(&quiet);
  if (!ok) state.SkipWithError("the host program failed");
  if (watchPeak) state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}

void HostProgram(benchmark::State& state) {
  const std::string out = Folder() + "/out.wav";
  RunProgram(state, {"render", Folder() + "/in.wav", out, "--quiet", "--bundle", ZV_PLUGIN_BUNDLE}, out, true);
  SetRealTimeFactor(state);
}
BENCHMARK(HostProgram)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same render with the plug-in's editor open in a host window (editor:1) and without it: the
// editor's timer fires on every tick of audio time, its window is drawn at most once a tick of
// wall-clock time. Through the product (goal: at least 90 %) and, when the tests are built,
// through the adapter's test bundle, whose plug-in has a 1008 x 584 editor (a backdrop and a box;
// goal: with the editor, at least 95 % of the real-time factor without).
void HostProgramEditor(benchmark::State& state, const char* bundle) {
  const std::string out = Folder() + "/out.wav";
  std::vector<std::string> args{"render", Folder() + "/in.wav", out, "--quiet", "--bundle", bundle};
  if (state.range(0)) args.push_back("--editor");
  RunProgram(state, args, out);
  SetRealTimeFactor(state);
}
#ifdef ZV_EDITOR_BUNDLE
BENCHMARK_CAPTURE(HostProgramEditor, Bundle, ZV_EDITOR_BUNDLE)
    ->ArgName("editor")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(HostProgramEditor, Product, ZV_PLUGIN_BUNDLE)
    ->ArgName("editor")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What any run of the program costs: starting the process and its libraries.
void ProgramStart(benchmark::State& state) { RunProgram(state, {"--help"}); }
BENCHMARK(ProgramStart)->UseRealTime()->Unit(benchmark::kMillisecond);

// The program with the bundle loaded and one instance made, as before every render, and nothing
// rendered: the plug-in's construction, its editor's layout included.
void ProgramInfo(benchmark::State& state) { RunProgram(state, {"info", "--bundle", ZV_PLUGIN_BUNDLE}); }
BENCHMARK(ProgramInfo)->UseRealTime()->Unit(benchmark::kMillisecond);

// The program's file pieces alone, on one thread: the input streamed to an output.
void FilesAlone(benchmark::State& state) {
  const std::string in = Folder() + "/in.wav", out = Folder() + "/files.wav";
  std::vector<float> chunk(16384 * kChannels);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(out);
    state.ResumeTiming();
    AudioReader r;
    AudioWriter w;
    std::string error;
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok =
        r.Open(in, &error) && fd >= 0 && w.Open(fd, out, Container::Wav, SampleFormat::Float, kRate, kChannels, &error);
    for (long long n = 1; ok && n > 0;) {
      n = r.Read(chunk.data(), 16384);
      ok = n >= 0 && (n == 0 || w.Write(chunk.data(), n));
    }
    ok = w.Close() && ok;
    if (fd >= 0) close(fd);
    if (!ok) {
      state.SkipWithError("the files could not be streamed");
      break;
    }
  }
  SetRealTimeFactor(state);
}
BENCHMARK(FilesAlone)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bundle loaded, the stereo effect made and prepared, and destroyed again: what every run
// of the program pays before and after its render.
void BundleInstance(benchmark::State& state) {
  for (auto _ : state) {
    PlugInSession session(ZV_PLUGIN_BUNDLE);
    session.Create(session.EffectTypeFor(kChannels), kRate, 0);
  }
}
BENCHMARK(BundleInstance)->UseRealTime()->Unit(benchmark::kMillisecond);

// The whole length in blocks through the loaded bundle's host interface: library, adapter, float
// conversion and engine.
void BundleRender(benchmark::State& state) {
  std::vector<std::vector<float>> in(kChannels, std::vector<float>(static_cast<size_t>(kPeriodFrames)));
  for (size_t c = 0; c < kChannels; ++c)
    for (size_t i = 0; i < in[c].size(); ++i) in[c][i] = Period()[i * kChannels + c];
  PlugInSession session(ZV_PLUGIN_BUNDLE);
  IHostProcess* p = session.Create(session.EffectTypeFor(kChannels), kRate, 0);
  std::vector<float> outL(kBlock), outR(kBlock);
  float* outs[] = {outL.data(), outR.data()};
  for (auto _ : state) {
    for (int k = 0; k < kPeriods; ++k)
      for (long long pos = 0; pos < kPeriodFrames; pos += kBlock) {
        const int n = static_cast<int>(std::min<long long>(kBlock, kPeriodFrames - pos));
        float* ins[] = {in[0].data() + pos, in[1].data() + pos};
        p->Render(ins, outs, n);
        benchmark::DoNotOptimize(outL.data());
      }
  }
  SetRealTimeFactor(state);
}
BENCHMARK(BundleRender)->UseRealTime()->Unit(benchmark::kMillisecond);

// The engine's own processing of the same material on doubles: no host, library or files.
void EngineRender(benchmark::State& state) {
  std::vector<std::vector<double>> in(3, std::vector<double>(static_cast<size_t>(kPeriodFrames)));
  for (size_t c = 0; c < kChannels; ++c)
    for (size_t i = 0; i < in[c].size(); ++i) in[c][i] = Period()[i * kChannels + c];
  std::unique_ptr<IPlugBase> plug(CreatePlugInstance());
  plug->ChangeSampleRate(kRate);
  plug->ChangeBlockSize(kBlock);
  plug->ResetProcessing();
  std::vector<double> outL(kBlock), outR(kBlock);
  double* outs[] = {outL.data(), outR.data()};
  for (auto _ : state) {
    for (int k = 0; k < kPeriods; ++k)
      for (long long pos = 0; pos < kPeriodFrames; pos += kBlock) {
        const int n = static_cast<int>(std::min<long long>(kBlock, kPeriodFrames - pos));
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
