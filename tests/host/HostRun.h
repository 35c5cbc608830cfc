/*
 * Lets a test build audio, run the program on it and examine what the program left behind. Samples
 * go from Tone through WriteAudio to a file, the file's path goes to Run, and ReadAudio or
 * ReadBytes brings the results back. Run is Spawn followed by Wait, and the two share the capture
 * files .stdout and .stderr in the scratch folder: the child writes them, and Wait reads and
 * deletes them. A second Spawn before the first Wait would therefore truncate the first program's
 * output. ZV_HOST_PROGRAM and ZV_PLUGIN_BUNDLE must be defined as strings by the build.
 */
#pragma once
// Runs the host program as a subprocess in a scratch folder of its own, and reads and writes the
// audio files it works on through libsndfile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChildPeak.h"

extern char** environ;

namespace hostrun {

// Samples are held per channel, not interleaved. Frames looks at the first channel alone, and
// WriteAudio indexes the others up to that count, so the channels must be equally long.
struct Audio {
  int sampleRate = 48000;
  std::vector<std::vector<float>> channels;
  size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// A sine on every channel: peak amplitude `peakDb` dBFS, `seconds` long.
inline Audio Tone(int nChannels, double seconds, double hz, double peakDb, int sampleRate = 48000) {
  Audio a;
  a.sampleRate = sampleRate;
  const size_t frames = static_cast<size_t>(seconds * sampleRate);
  // Decibels to a linear peak: -20 gives 0.1, and -30 gives about 0.0316.
  const double amplitude = std::pow(10.0, peakDb / 20.0);
  a.channels.assign(static_cast<size_t>(nChannels), std::vector<float>(frames));
  for (size_t t = 0; t < frames; ++t) {
    const float v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(t) / sampleRate));
    for (auto& ch : a.channels) ch[t] = v;
  }
  return a;
}

inline bool WriteAudio(const std::string& path, const Audio& a, int subFormat = SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = a.sampleRate;
  info.channels = static_cast<int>(a.channels.size());
  info.format = SF_FORMAT_WAV | subFormat;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> interleaved(a.Frames() * a.channels.size());
  for (size_t t = 0; t < a.Frames(); ++t)
    for (size_t c = 0; c < a.channels.size(); ++c) interleaved[t * a.channels.size() + c] = a.channels[c][t];
  const bool ok = sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(a.Frames())) ==
                  static_cast<sf_count_t>(a.Frames());
  // The close comes first in the expression, so the file is closed after a short write too, and a
  // failing close also makes the result false.
  return sf_close(f) == 0 && ok;
}

// When the file cannot be opened, *a is left untouched. After a short read it is still filled,
// with zeros for the frames that did not arrive, and the result is false.
inline bool ReadAudio(const std::string& path, Audio* a) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
  const bool ok = sf_readf_float(f, interleaved.data(), info.frames) == info.frames;
  sf_close(f);
  a->sampleRate = info.samplerate;
  a->channels.assign(static_cast<size_t>(info.channels), std::vector<float>(static_cast<size_t>(info.frames)));
  for (size_t t = 0; t < static_cast<size_t>(info.frames); ++t)
    for (size_t c = 0; c < a->channels.size(); ++c) a->channels[c][t] = interleaved[t * a->channels.size() + c];
  return ok;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Result {
  // Stays -1 when the program could not be started.
  int exitCode = -1;
  std::string out, err;
  long peakKb = 0;  // the program's peak resident set, when watched
};

class HostTest : public testing::Test {
protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test and process ID together keep tests that run in parallel out of each other's
    // folders.
    dir = std::filesystem::temp_directory_path() /
          (std::string("zv-host-") + info->test_suite_name() + "-" + info->name() + "-" + std::to_string(getpid()));
    // An earlier process with the same ID may have left a folder behind, and its files would show
    // up in Entries.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // Starts the program with these arguments (the bundle is named unless the arguments name one);
  // 0 when it cannot be started.
  pid_t Spawn(std::vector<std::string> args) const {
    bool named = false;
    for (const auto& a : args) named = named || a == "--bundle";
    if (!named) args.insert(args.end(), {"--bundle", ZV_PLUGIN_BUNDLE});
    args.insert(args.begin(), ZV_HOST_PROGRAM);
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn. The null pointer ends the list, as posix_spawn requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, Path(".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, Path(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Waits for a program started by Spawn and collects what it printed; its peak resident set
  // only when watched.
  Result Wait(pid_t pid, bool watchMemory = false) const {
    Result r;
    if (pid > 0) {
      int status = 0;
      if (watchMemory)
        childpeak::WaitWatchingPeak(pid, &status, &r.peakKb);
      else
        waitpid(pid, &status, 0);
      // A program killed by a signal reports 128 plus the signal number, as a shell does: signal
      // 11 gives 139.
      r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    r.out = ReadBytes(Path(".stdout"));
    r.err = ReadBytes(Path(".stderr"));
    // With the capture files gone, Entries lists just what the test and the program left.
    std::filesystem::remove(Path(".stdout"));
    std::filesystem::remove(Path(".stderr"));
    return r;
  }

  // The program with these arguments, run to its end.
  Result Run(std::vector<std::string> args) const { return Wait(Spawn(std::move(args))); }

  // The names in the scratch folder, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir;
};

}  // namespace hostrun
