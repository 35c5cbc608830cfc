// The host program's memory stays flat at any file length: its peak resident set while it rides a
// long generated file stays within a fixed bound and does not grow from a 1-minute file to a
// 20-minute one (holding the files would add some 115 MB for the longer one). So does recording
// CurrentGain automation with the editor open (holding the events would add some 8 MB an hour).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "HostRun.h"

namespace {

using namespace hostrun;

constexpr int kRate = 8000;  // mono at a low rate keeps the long file quick to make and ride
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kBoundKb = 256 * 1024;  // the sanitizers' own shadow memory and quarantine come on top
#else
constexpr long kBoundKb = 64 * 1024;
#endif
constexpr long kGrowthKb = 8 * 1024;

// A mono 16-bit file of noise at a moving level, written in pieces.
bool WriteLongFile(const std::string& path, int seconds) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> piece(static_cast<size_t>(kRate));
  uint64_t state = 5;
  bool ok = true;
  for (int second = 0; second < seconds && ok; ++second) {
    const float level = 0.05f + 0.04f * static_cast<float>(second % 7);
    for (float& v : piece) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      v = level * (static_cast<float>(state >> 40) * 0x1.0p-24f - 0.5f);
    }
    ok = sf_writef_float(f, piece.data(), kRate) == kRate;
  }
  return sf_close(f) == 0 && ok;
}

using HostMemory = HostTest;

TEST_F(HostMemory, PeakResidentSetStaysFlatWhateverTheLength) {
  long peakKb[2] = {0, 0};
  const int minutes[2] = {1, 20};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(minutes[i]);
    ASSERT_TRUE(WriteLongFile(Path("long.wav"), minutes[i] * 60));
    const Result r =
        Wait(Spawn({"render", Path("long.wav"), Path("out.wav"), "--format", "pcm16", "--set", "PreDelay=250"}), true);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("rendered " + std::to_string(minutes[i] * 60 * kRate) + " frames"), std::string::npos)
        << r.out;
    peakKb[i] = r.peakKb;
    RecordProperty("peak_kb_" + std::to_string(minutes[i]) + "_minutes", std::to_string(peakKb[i]));
    EXPECT_GT(peakKb[i], 0);
    EXPECT_LT(peakKb[i], kBoundKb);
    std::filesystem::remove(Path("long.wav"));
    std::filesystem::remove(Path("out.wav"));
  }
  EXPECT_LT(peakKb[1] - peakKb[0], kGrowthKb) << peakKb[0] << " KB for 1 minute, " << peakKb[1] << " KB for 20";
}

TEST_F(HostMemory, RecordingAutomationKeepsThePeakResidentSetFlat) {
#if defined(__SANITIZE_ADDRESS__)
  // The editor allocates and frees on every frame; what AddressSanitizer keeps of freed memory
  // would grow with the length by itself.
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string before = options ? options : "";
  setenv("ASAN_OPTIONS", (before + ":quarantine_size_mb=0").c_str(), 1);
  struct Restore {
    std::string options;
    ~Restore() { setenv("ASAN_OPTIONS", options.c_str(), 1); }
  } restore{before};
#endif
  // Blocks of 32 ms, shorter than the editor's 40 ms frame: a value on every frame, as at 48 kHz.
  const int seconds[2] = {10, 3600};
  long peakKb[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(seconds[i]);
    ASSERT_TRUE(WriteLongFile(Path("long.wav"), seconds[i]));
    const Result r = Wait(Spawn({"render", Path("long.wav"), Path("out.wav"), "--format", "pcm16", "--block", "256",
                                 "--set", "Automation=1", "--automation-out", Path("gain.txt")}),
                          true);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    peakKb[i] = r.peakKb;
    RecordProperty("peak_kb_" + std::to_string(seconds[i]) + "_seconds", std::to_string(peakKb[i]));
    EXPECT_GT(peakKb[i], 0);
    EXPECT_LT(peakKb[i], kBoundKb);
    // Every frame of the editor recorded a value: the recording is the whole length.
    const std::string text = ReadBytes(Path("gain.txt"));
    const long values = std::count(text.begin(), text.end(), '\n') - 4;  // header, rate, touch, release
    EXPECT_GE(values, seconds[i] * 25 - 2);
    EXPECT_LE(values, seconds[i] * 25 + 2);
    std::filesystem::remove(Path("long.wav"));
    std::filesystem::remove(Path("out.wav"));
  }
  constexpr long kRecordingGrowthKb = 2 * 1024;
  EXPECT_LT(peakKb[1] - peakKb[0], kRecordingGrowthKb)
      << peakKb[0] << " KB for 10 seconds, " << peakKb[1] << " KB for an hour";
}

}  // namespace
