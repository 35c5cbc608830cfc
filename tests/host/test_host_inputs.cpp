// What the host program reads is checked and read whole: audio that decodes fewer frames than it
// declares, sample rates that are no rate, script and automation files that are no regular file
// of bounded size, and script times past the clock.
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>

#include "AutomationLane.h"
#include "EditorSession.h"
#include "HostFailure.h"
#include "HostRun.h"

using namespace hostrun;

namespace {

using HostInputs = HostTest;

// A mono 16-bit file of the container (SF_FORMAT_FLAC, SF_FORMAT_AIFF, ...) holding frames of a tone.
bool WriteMono(const std::string& path, int container, int frames, int sampleRate) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 1;
  info.format = container | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = static_cast<float>(0.25 * std::sin(0.05 * i));
  const bool ok = sf_writef_float(f, v.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

// A FLAC of `frames` frames whose stream header declares `declared`: the 36-bit total of samples
// ends the 8 bytes at offset 18 (after "fLaC", the block header and 10 bytes of the stream info).
bool WriteFlacDeclaring(const std::string& path, int frames, int declared, int sampleRate) {
  if (!WriteMono(path, SF_FORMAT_FLAC, frames, sampleRate)) return false;
  std::string bytes = ReadBytes(path);
  if (bytes.size() < 26 || bytes.compare(0, 4, "fLaC") != 0) return false;
  uint64_t field = 0;
  for (int i = 0; i < 8; ++i) field = field << 8 | static_cast<uint8_t>(bytes[18 + static_cast<size_t>(i)]);
  constexpr uint64_t kTotalMask = (uint64_t{1} << 36) - 1;
  if ((field & kTotalMask) != static_cast<uint64_t>(frames)) return false;
  field = (field & ~kTotalMask) | static_cast<uint64_t>(declared);
  for (int i = 7; i >= 0; --i, field >>= 8) bytes[18 + static_cast<size_t>(i)] = static_cast<char>(field & 0xff);
  WriteBytes(path, bytes);
  return true;
}

TEST_F(HostInputs, AudioThatDecodesShortOfItsDeclaredLengthIsRefused) {
  constexpr int kRate = 22050, kDeclared = 22050, kDecoded = 17954;
  ASSERT_TRUE(WriteFlacDeclaring(Path("short.flac"), kDecoded, kDeclared, kRate));
  ASSERT_TRUE(WriteMono(Path("whole.flac"), SF_FORMAT_FLAC, kDeclared, kRate));
  ASSERT_TRUE(WriteMono(Path("whole.wav"), SF_FORMAT_WAV, kDeclared, kRate));
  // The file itself: libsndfile declares 22050 frames and decodes 17954 without an error.
  {
    Audio a;
    EXPECT_FALSE(ReadAudio(Path("short.flac"), &a));
    EXPECT_EQ(a.Frames(), static_cast<size_t>(kDeclared));
  }
  std::string cut = ReadBytes(Path("whole.flac"));
  WriteBytes(Path("cut.flac"), cut.substr(0, cut.size() * 2 / 3));
  const std::vector<std::string> before = Entries();
  const std::string out = Path("out.wav");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } kCases[] = {
      {"input",
       {Path("short.flac"), out},
       "cannot read the samples of '" + Path("short.flac") + "': it ends after 17954 of the 22050 frames it declares"},
      {"key",
       {Path("whole.wav"), out, "--key", Path("short.flac")},
       "cannot read the samples of the key file '" + Path("short.flac") +
           "': it ends after 17954 of the 22050 frames it declares"},
      {"input cut short", {Path("cut.flac"), out}, "cannot read the samples of '" + Path("cut.flac") + "'"},
      {"key cut short",
       {Path("whole.wav"), out, "--key", Path("cut.flac")},
       "cannot read the samples of the key file '" + Path("cut.flac") + "'"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> args{"render", "--quiet"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), before);
  }
  // The same files whole render to their length.
  const Result r = Run({"render", "--quiet", Path("whole.flac"), out, "--key", Path("whole.flac")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Audio a;
  ASSERT_TRUE(ReadAudio(out, &a));
  EXPECT_EQ(a.Frames(), static_cast<size_t>(kDeclared));
}

// The 80-bit IEEE 754 extended number of an AIFF header, big-endian: sign and 15-bit exponent
// (bias 16383), then a 64-bit mantissa with its leading one.
std::array<uint8_t, 10> Extended(double v) {
  std::array<uint8_t, 10> b{};
  uint16_t top = 0;
  uint64_t mantissa = 0;
  if (std::isnan(v)) {
    top = 0x7fff;
    mantissa = uint64_t{3} << 62;
  } else if (std::isinf(v)) {
    top = 0x7fff;
    mantissa = uint64_t{1} << 63;
  } else if (v != 0) {
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e);  // |v| = m * 2^e, m in [0.5, 1)
    top = static_cast<uint16_t>(e - 1 + 16383);
    mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
  }
  if (std::signbit(v)) top |= 0x8000;
  b[0] = static_cast<uint8_t>(top >> 8);
  b[1] = static_cast<uint8_t>(top);
  for (int i = 0; i < 8; ++i) b[2 + static_cast<size_t>(i)] = static_cast<uint8_t>(mantissa >> (56 - 8 * i));
  return b;
}

// Where the rate lies in an AIFF: after "COMM", its size, channels (2), frames (4) and bits (2).
size_t RateOffset(const std::string& aiff) {
  const size_t comm = aiff.find("COMM");
  return comm == std::string::npos ? std::string::npos : comm + 16;
}

TEST_F(HostInputs, AnAiffRateThatIsNoSupportedRateIsRefused) {
  ASSERT_TRUE(WriteMono(Path("tone.aiff"), SF_FORMAT_AIFF, 4800, 48000));
  const std::string original = ReadBytes(Path("tone.aiff"));
  const size_t at = RateOffset(original);
  ASSERT_NE(at, std::string::npos);
  // The encoding above is the one libsndfile wrote.
  const auto written = Extended(48000.0);
  ASSERT_EQ(original.compare(at, 10, std::string(written.begin(), written.end())), 0);
  auto withRate = [&](double rate) {
    std::string bytes = original;
    const auto field = Extended(rate);
    bytes.replace(at, 10, std::string(field.begin(), field.end()));
    WriteBytes(Path("in.aiff"), bytes);
  };
  const std::string refused = "'" + Path("in.aiff") + "' declares a sample rate of ";
  const std::string range = " Hz; the supported rates are 1000 to 768000 Hz";
  // libsndfile opens no file whose rate has the sign bit; every other rate reaches the check.
  const std::string unopened = "cannot read audio file '" + Path("in.aiff") + "'";
  const struct {
    double rate;
    std::string message;
  } kRefused[] = {
      {0.0, refused + "1" + range},
      {std::nan(""), refused + "67108864" + range},
      {HUGE_VAL, refused + "67108864" + range},
      {0.5, refused + "1" + range},
      {1.0, refused + "1" + range},
      {999.0, refused + "999" + range},
      {768001.0, refused + "768001" + range},
      {1e10, refused + "800000000" + range},
      {1e300, refused + "67108864" + range},
      {-0.0, unopened},
      {-48000.0, unopened},
      {-HUGE_VAL, unopened},
  };
  for (const auto& k : kRefused) {
    SCOPED_TRACE(k.rate);
    withRate(k.rate);
    const Result r = Run({"render", "--quiet", Path("in.aiff"), Path("out.wav")});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
  }
  for (double rate : {1000.0, 96000.0, 768000.0}) {
    SCOPED_TRACE(rate);
    withRate(rate);
    const Result r = Run({"render", "--quiet", Path("in.aiff"), Path("out.wav")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Audio a;
    ASSERT_TRUE(ReadAudio(Path("out.wav"), &a));
    EXPECT_EQ(a.sampleRate, static_cast<int>(rate));
    EXPECT_EQ(a.Frames(), 4800u);
  }
}

// Checked before the bundle is loaded: a bundle that does not exist is never reached.
TEST_F(HostInputs, ScriptAndAutomationFilesAreRegularFilesOfBoundedSize) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 0.2, 1000.0, -20.0)));
  std::filesystem::create_directory(Path("folder"));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  auto sparse = [&](const std::string& name, size_t size) {
    WriteBytes(Path(name), "");
    std::filesystem::resize_file(Path(name), size);
  };
  sparse("big.ui", kMaxUiScriptBytes + 1);
  sparse("big.txt", kMaxAutomationFileBytes + 1);
  const std::vector<std::string> before = Entries();
  const struct {
    const char* option;
    const char* what;
    std::string path;
    std::string reason;
  } kCases[] = {
      {"--ui", "the ui script", Path("folder"), ": it is not a regular file"},
      {"--ui", "the ui script", "/dev/zero", ": it is not a regular file"},
      {"--ui", "the ui script", Path("fifo"), ": it is not a regular file"},
      {"--ui", "the ui script", Path("missing.ui"), ": No such file or directory"},
      {"--automation-in", "the automation file", Path("folder"), ": it is not a regular file"},
      {"--automation-in", "the automation file", "/dev/zero", ": it is not a regular file"},
      {"--automation-in", "the automation file", Path("fifo"), ": it is not a regular file"},
      {"--automation-in", "the automation file", Path("missing.txt"), ": No such file or directory"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::string(k.option) + " " + k.path);
    const Result r =
        Run({"render", Path("in.wav"), Path("out.wav"), k.option, k.path, "--bundle", Path("no-such-bundle.so")});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find(std::string("cannot read ") + k.what + " '" + k.path + "'" + k.reason), std::string::npos)
        << r.err;
    EXPECT_EQ(Entries(), before);
  }
  const struct {
    const char* option;
    std::string message;
  } kLarge[] = {
      {"--ui", "the ui script '" + Path("big.ui") + "' is larger than 16777216 bytes"},
      {"--automation-in", "the automation file '" + Path("big.txt") + "' is larger than 134217728 bytes"},
  };
  for (const auto& k : kLarge) {
    SCOPED_TRACE(k.option);
    const Result r =
        Run({"render", Path("in.wav"), Path("out.wav"), k.option,
             Path(k.option == std::string("--ui") ? "big.ui" : "big.txt"), "--bundle", Path("no-such-bundle.so")});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), before);
  }
}

TEST(UiScriptTimes, ATimeTheClockCannotHoldIsRefusedWithItsLine) {
  for (const char* time : {"1e10", "1e300", "9223372037", "-1", "-0.5", "nan", "-nan", "inf", "-inf", "1e999"}) {
    SCOPED_TRACE(time);
    const std::string text = std::string("# a comment\n0 move 1 1\n") + time + " move 2 2\n";
    try {
      ParseUiScript(text, "s.ui");
      ADD_FAILURE() << "accepted";
    } catch (const HostFailure& f) {
      EXPECT_EQ(f.code, ExitCode::Usage);
      EXPECT_EQ(f.message,
                std::string("s.ui:3: expected a time in seconds (0 to 9223372036) first, got '") + time + "'");
    }
  }
  const auto actions = ParseUiScript("9223372036 move 3 3\n0 move 1 1\n1e-400 move 2 2\n", "s.ui");
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0].time, 0.0);
  EXPECT_EQ(actions[2].time, 9223372036.0);
}

// An action at a time the clock holds but the audio never reaches never runs; one past the clock
// is refused before anything is written (it used to run at the start).
TEST_F(HostInputs, ScriptActionsLaterThanTheAudioNeverRun) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 0.2, 1000.0, -20.0)));
  WriteBytes(Path("late.ui"),
             "9223372036 snapshot " + Path("never.png") + "\n0.1 snapshot " + Path("early.png") + "\n");
  Result r = Run(
      {"render", "--quiet", Path("in.wav"), Path("out.wav"), "--ui", Path("late.ui"), "--bundle", ZV_EDITOR_BUNDLE});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(Path("early.png")));
  EXPECT_FALSE(std::filesystem::exists(Path("never.png")));
  std::filesystem::remove(Path("out.wav"));
  std::filesystem::remove(Path("early.png"));

  WriteBytes(Path("past.ui"), "1e10 snapshot " + Path("never.png") + "\n");
  r = Run(
      {"render", "--quiet", Path("in.wav"), Path("out.wav"), "--ui", Path("past.ui"), "--bundle", ZV_EDITOR_BUNDLE});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find(Path("past.ui") + ":1: expected a time in seconds"), std::string::npos) << r.err;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.wav", "late.ui", "past.ui"}));
}

}  // namespace
