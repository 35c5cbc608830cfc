// What the host program writes never costs the user a file or a sample: pictures checked as
// outputs, pictures written whole, containers that hold their size, limits checked up front,
// integer samples clipped, and the temporary files gone even after a second signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>

#include "AudioFile.h"
#include "HostRun.h"

using namespace hostrun;

namespace {

class HostOutputs : public HostTest {
protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 1.0, 440.0, -20.0)));
  }
  Result Render(std::vector<std::string> extra, const std::string& out = "") {
    std::vector<std::string> args{"render",  Path("in.wav"), out.empty() ? Path("out.wav") : out,
                                  "--quiet", "--bundle",     ZV_EDITOR_BUNDLE};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
  // The path relative to the working folder, spelt with a leading "./".
  std::string Relative(const std::string& name) const { return "./" + std::filesystem::relative(Path(name)).string(); }
  // Runs with writes to regular files limited to `bytes` (as on a full disk; SIGXFSZ ignored).
  Result RunWithFileSizeLimit(std::vector<std::string> args, rlim_t bytes) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = bytes;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const pid_t pid = Spawn(std::move(args));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    return Wait(pid);
  }
};

// A WAV file of float samples whose header declares `frames` frames, its data a hole in a sparse
// file: the header of a long recording without the disk space.
void WriteSparseWav(const std::string& path, int channels, unsigned long long frames) {
  const uint32_t blockAlign = 4u * static_cast<uint32_t>(channels), rate = 48000;
  const uint32_t data = static_cast<uint32_t>(frames * blockAlign);
  const uint32_t riff = 36 + data, fmtSize = 16, byteRate = rate * blockAlign;
  const uint16_t format = 3, nChannels = static_cast<uint16_t>(channels), align = static_cast<uint16_t>(blockAlign),
                 bits = 32;
  std::string h = "RIFF";
  auto put = [&](const void* v, size_t n) { h.append(static_cast<const char*>(v), n); };
  put(&riff, 4);
  h += "WAVEfmt ";
  put(&fmtSize, 4);
  put(&format, 2);
  put(&nChannels, 2);
  put(&rate, 4);
  put(&byteRate, 4);
  put(&align, 2);
  put(&bits, 2);
  h += "data";
  put(&data, 4);
  WriteBytes(path, h);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(h.size() + data)), 0);
}

}  // namespace

// --editor-png and every snapshot are outputs like OUT: naming an input, the script, the
// automation file, OUT or another output, by any spelling or link, is refused before anything
// renders, and nothing is written or changed.
TEST_F(HostOutputs, PicturesNamingAnotherFileAreRefusedBeforeRendering) {
  ASSERT_TRUE(WriteAudio(Path("key.wav"), Tone(1, 1.0, 440.0, -20.0)));
  ASSERT_EQ(Render({"--state-out", Path("saved.state")}).exitCode, 0);
  std::filesystem::remove(Path("out.wav"));
  WriteBytes(Path("gain.txt"), "rate 48000\n");
  WriteBytes(Path("earlier.wav"), "an earlier output");
  std::filesystem::create_directory(Path("sub"));
  std::filesystem::create_directory(Path("folder.png"));
  std::filesystem::create_symlink(Path("in.wav"), Path("in-link.png"));
  std::filesystem::create_hard_link(Path("in.wav"), Path("in-hard.png"));
  const std::string input = ReadBytes(Path("in.wav"));
  auto script = [&](const std::vector<std::string>& snapshots) {
    std::string text;
    for (size_t i = 0; i < snapshots.size(); ++i)
      text += "0." + std::to_string(i + 2) + " snapshot " + snapshots[i] + "\n";
    WriteBytes(Path("ui.txt"), text);
    return Path("ui.txt");
  };
  struct Case {
    const char* name;
    std::vector<std::string> snapshots;  // of the script, when one is given
    std::vector<std::string> args;
    std::string message;
    std::string out = "";  // OUT, when not out.wav
  };
  const std::string ui = Path("ui.txt");
  const Case kCases[] = {
      {"png is the input, relative",
       {},
       {"--editor-png", Relative("in.wav")},
       "--editor-png must not be the input file"},
      {"png is the input, through ..",
       {},
       {"--editor-png", Path("sub/../in.wav")},
       "--editor-png must not be the input file"},
      {"png is a link to the input", {}, {"--editor-png", Path("in-link.png")}, "must not be the input file"},
      {"png is a hard link of the input", {}, {"--editor-png", Path("in-hard.png")}, "must not be the input file"},
      {"png is the key", {}, {"--key", Path("key.wav"), "--editor-png", Path("key.wav")}, "must not be the key file"},
      {"png is the state read",
       {},
       {"--state-in", Path("saved.state"), "--editor-png", Path("saved.state")},
       "--editor-png must not be the --state-in file"},
      {"png is the script", {}, {"--ui", ui, "--editor-png", ui}, "--editor-png must not be the ui script"},
      {"png is the automation read",
       {},
       {"--automation-in", Path("gain.txt"), "--editor-png", Path("gain.txt")},
       "--editor-png must not be the --automation-in file"},
      {"png is OUT", {}, {"--editor-png", Relative("out.wav")}, "--editor-png must not be the output"},
      {"png is an existing OUT",
       {},
       {"--editor-png", Path("earlier.wav")},
       "--editor-png must not be the output",
       Path("sub/../earlier.wav")},
      {"png is the state written",
       {},
       {"--state-out", Path("new.state"), "--editor-png", Path("sub/../new.state")},
       "--editor-png must not be --state-out"},
      {"png is the automation written",
       {},
       {"--set", "Automation=1", "--automation-out", Path("a.txt"), "--editor-png", Relative("a.txt")},
       "--editor-png must not be --automation-out"},
      {"snapshot is the input",
       {Relative("in.wav")},
       {"--ui", ui},
       "the snapshot at " + ui + ":1 must not be the input"},
      {"snapshot is OUT",
       {Path("sub/../out.wav")},
       {"--ui", ui},
       "the snapshot at " + ui + ":1 must not be the output"},
      {"snapshot is the script", {ui}, {"--ui", ui}, "the snapshot at " + ui + ":1 must not be the ui script"},
      {"snapshot is the png",
       {Path("sub/../end.png")},
       {"--ui", ui, "--editor-png", Path("end.png")},
       "the snapshot at " + ui + ":1 must not be --editor-png"},
      {"two snapshots to one file",
       {Path("mid.png"), Relative("mid.png")},
       {"--ui", ui},
       "the snapshot at " + ui + ":2 must not be the snapshot at " + ui + ":1"},
      {"snapshot is a folder", {Path("folder.png")}, {"--ui", ui}, "is a folder; it is not written to"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    script(c.snapshots);
    const std::vector<std::string> before = Entries();
    const Result r = Render(c.args, c.out);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), before);
    ASSERT_TRUE(ReadBytes(Path("in.wav")) == input) << "the input was changed";
    EXPECT_EQ(ReadBytes(Path("earlier.wav")), "an earlier output");
  }
}

// A picture that cannot be written whole (the disk full) leaves the earlier picture as it was and
// no part of the new one; the failure is ours to tell, libpng prints nothing of its own.
TEST_F(HostOutputs, APictureIsWrittenWholeOrNotAtAll) {
  const std::string earlierEnd = "an earlier window picture", earlierMid = "an earlier snapshot";
  WriteBytes(Path("end.png"), earlierEnd);
  WriteBytes(Path("mid.png"), earlierMid);
  WriteBytes(Path("ui.txt"), "0.5 snapshot " + Path("mid.png") + "\n");
  const std::vector<std::string> before = Entries();
  const Result r = RunWithFileSizeLimit({"render", Path("in.wav"), "/dev/null", "--quiet", "--bundle", ZV_EDITOR_BUNDLE,
                                         "--ui", Path("ui.txt"), "--editor-png", Path("end.png")},
                                        1024);
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_NE(r.err.find("cannot write '" + Path("mid.png") + "': File too large"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("libpng"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(Path("end.png")), earlierEnd);
  EXPECT_EQ(ReadBytes(Path("mid.png")), earlierMid);
  EXPECT_EQ(Entries(), before);

  // With room, both are replaced by whole pictures.
  ASSERT_EQ(Render({"--ui", Path("ui.txt"), "--editor-png", Path("end.png")}, "/dev/null").exitCode, 0);
  for (const char* png : {"end.png", "mid.png"}) {
    const std::string bytes = ReadBytes(Path(png));
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << png;
    EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND") << png;
  }
}

// A picture through a symbolic link is written to the link's target, which keeps its permissions;
// the link stays a link.
TEST_F(HostOutputs, ALinkedPictureWritesItsTarget) {
  std::filesystem::create_directory(Path("real"));
  WriteBytes(Path("real/window.png"), "an earlier picture");
  chmod(Path("real/window.png").c_str(), 0640);
  std::filesystem::create_symlink("real/window.png", Path("window.png"));
  ASSERT_EQ(Render({"--editor-png", Path("window.png")}, "/dev/null").exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("window.png")));
  EXPECT_EQ(ReadBytes(Path("real/window.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  struct stat st {};
  ASSERT_EQ(stat(Path("real/window.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.wav", "real", "window.png"}));
}

// A second interrupt ends the program at once, and still removes the hidden temporary files.
TEST_F(HostOutputs, ASecondSignalStillRemovesTheTemporaryFiles) {
  ASSERT_TRUE(WriteAudio(Path("long.wav"), Tone(1, 60.0, 440.0, -20.0)));
  const std::vector<std::string> before = Entries();
  const pid_t pid =
      Spawn({"render", Path("long.wav"), Path("out.wav"), "--block", "1", "--state-out", Path("s.state")});
  ASSERT_GT(pid, 0);
  bool started = false;
  for (int i = 0; i < 2000 && !started; ++i) {
    for (const std::string& name : Entries()) started = started || name.rfind(".s.state.tmp-", 0) == 0;
    if (!started) usleep(5000);
  }
  EXPECT_TRUE(started);
  kill(pid, SIGINT);
  usleep(10000);  // delivered apart, not merged into one
  kill(pid, SIGINT);
  const Result r = Wait(pid);
  EXPECT_EQ(r.exitCode, 128 + SIGINT) << r.err;
  EXPECT_EQ(Entries(), before);
}

// Limits of the container, with the input's header, are checked before the bundle loads.
TEST_F(HostOutputs, ContainerLimitsAreCheckedBeforeTheBundleLoads) {
  ASSERT_TRUE(WriteAudio(Path("fast.wav"), Tone(1, 0.01, 1000.0, -20.0, 700000)));
  ASSERT_TRUE(WriteAudio(Path("edge.wav"), Tone(1, 0.01, 1000.0, -20.0, 655350)));
  // 1.07 G mono frames: 4 GB in, 6.4 GB as stereo 24-bit samples.
  WriteSparseWav(Path("long.wav"), 1, 0xFFFFFE00ull / 4);
  const std::string noBundle = Path("no-such-bundle.so");
  const std::vector<std::string> before = Entries();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  const Case kCases[] = {
      {"FLAC above its highest rate",
       {Path("fast.wav"), Path("out.flac")},
       2,
       "a FLAC file holds at most 655350 Hz, the input runs at 700000 Hz"},
      {"FLAC at its highest rate", {Path("edge.wav"), Path("out.flac")}, 4, "cannot load the plug-in bundle"},
      {"WAV at 700 kHz", {Path("fast.wav"), Path("out.wav")}, 4, "cannot load the plug-in bundle"},
      {"AIFF beyond 4 GB",
       {Path("long.wav"), Path("out.aif"), "--type", "stereo", "--format", "pcm24"},
       2,
       "an AIFF file holds at most 4 GB: 1073741696 frames of 2-channel pcm24 need 6442450176 bytes"},
      {"WAV beyond 4 GB, as RF64", {Path("long.wav"), Path("out.wav"), "--type", "stereo"}, 4, "cannot load"},
      {"FLAC beyond 4 GB", {Path("long.wav"), Path("out.flac")}, 4, "cannot load"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"render"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--bundle", noBundle});
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), before);
  }
}

// The form each output takes, from its length: 3.5 hours of stereo float at 48 kHz is
// 604.8 M frames, 4 838 400 000 bytes, beyond the 4 294 967 295 a WAV or AIFF header can count.
TEST(OutputPlan, TheFormHoldsTheOutputsSize) {
  const long long hours35 = 48000LL * 3600 * 7 / 2;
  const long long fitsFloatStereo = static_cast<long long>((kContainerSizeLimit - kHeaderAllowance) / 8);
  struct Case {
    Container container;
    SampleFormat format;
    int channels;
    long long frames;
    OutputForm form;
  };
  const Case kCases[] = {
      {Container::Wav, SampleFormat::Float, 2, hours35, OutputForm::Rf64},
      {Container::Wav, SampleFormat::Pcm16, 2, hours35, OutputForm::Plain},  // 2.4 GB
      {Container::Wav, SampleFormat::Pcm24, 2, hours35, OutputForm::Plain},  // 3.6 GB
      {Container::Wav, SampleFormat::Float, 2, fitsFloatStereo, OutputForm::Plain},
      {Container::Wav, SampleFormat::Float, 2, fitsFloatStereo + 1, OutputForm::Rf64},
      {Container::Wav, SampleFormat::Float, 2, kUnknownFrames, OutputForm::Rf64OrWav},
      {Container::Aiff, SampleFormat::Float, 2, hours35, OutputForm::TooLarge},
      {Container::Aiff, SampleFormat::Float, 1, hours35, OutputForm::Plain},  // 2.4 GB
      {Container::Aiff, SampleFormat::Pcm24, 2, kUnknownFrames, OutputForm::PlainBounded},
      {Container::Flac, SampleFormat::Pcm24, 2, hours35 * 10, OutputForm::Plain},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << ContainerName(c.container) << " " << FormatName(c.format) << " x" << c.channels
                                    << " " << c.frames);
    EXPECT_EQ(PlanOutput(c.container, c.format, c.channels, c.frames), c.form);
  }
}

namespace {

class AudioWriting : public HostTest {
protected:
  // Writes frames of interleaved samples through AudioWriter; false when a write was refused.
  bool WriteThrough(const std::string& path, Container container, SampleFormat format, int channels,
                    const std::vector<float>& samples, long long declared,
                    unsigned long long limit = kContainerSizeLimit, std::string* error = nullptr) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    AudioWriter w;
    std::string why;
    EXPECT_TRUE(w.Open(fd, path, container, format, 48000, channels, &why, declared, limit)) << why;
    const bool written = w.Write(samples.data(), static_cast<long long>(samples.size()) / channels);
    if (error) *error = w.Error();
    EXPECT_TRUE(w.Close());
    close(fd);
    return written;
  }
  static SF_INFO InfoOf(const std::string& path) {
    SF_INFO info{};
    if (SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info)) sf_close(f);
    return info;
  }
};

}  // namespace

// The form is written as planned and its header tells the truth: a WAV declared longer than
// 4 GB is RF64, a short one a plain WAV, one of unknown length a WAV again once it turned out short.
TEST_F(AudioWriting, TheHeaderMatchesWhatIsWritten) {
  const std::vector<float> samples(200, 0.25f);
  struct Case {
    const char* name;
    long long declared;
    int major;
  };
  for (const Case c : {Case{"declared beyond 4 GB", 48000LL * 3600 * 7 / 2, SF_FORMAT_RF64},
                       Case{"declared short", 100, SF_FORMAT_WAV}, Case{"unknown", kUnknownFrames, SF_FORMAT_WAVEX}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteThrough(Path("out.wav"), Container::Wav, SampleFormat::Float, 2, samples, c.declared));
    const SF_INFO info = InfoOf(Path("out.wav"));
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major);
    EXPECT_EQ(info.frames, 100);
  }
}

// A WAV or AIFF that turns out longer than it may be is refused at the write that would pass the
// limit (here a limit of 100 stereo float frames), and its header counts what was written.
TEST_F(AudioWriting, AWriteBeyondTheLimitIsRefused) {
  const unsigned long long limit = kHeaderAllowance + 100 * 8;
  const std::vector<float> fits(200, 0.25f), more(202, 0.25f);
  struct Case {
    Container container;
    const char* file;
    long long declared;
  };
  for (const Case c : {Case{Container::Aiff, "out.aif", kUnknownFrames}, Case{Container::Wav, "out.wav", 100},
                       Case{Container::Aiff, "out.aif", 100}}) {
    SCOPED_TRACE(c.file);
    EXPECT_TRUE(WriteThrough(Path(c.file), c.container, SampleFormat::Float, 2, fits, c.declared, limit));
    EXPECT_EQ(InfoOf(Path(c.file)).frames, 100);
    std::string error;
    EXPECT_FALSE(WriteThrough(Path(c.file), c.container, SampleFormat::Float, 2, more, c.declared, limit, &error));
    EXPECT_EQ(error, "the output would pass the 4 GB its container can hold");
    EXPECT_EQ(InfoOf(Path(c.file)).frames, 0);
  }
}

// Integer samples clip: beyond full scale is the extreme code of its own sign, never a wrapped
// one; NaN is silence; within full scale the code is the sample scaled, give or take one.
TEST_F(AudioWriting, IntegerSamplesClipWithTheirSign) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<float> samples{1.5f, -1.5f, 4.0f,  -4.0f,    inf,       -inf, nan,
                                   -nan, 1.0f,  -1.0f, 0.99999f, -0.99999f, 0.25f};
  struct Case {
    Container container;
    SampleFormat format;
    const char* file;
  };
  for (const Case c :
       {Case{Container::Wav, SampleFormat::Pcm16, "o16.wav"}, Case{Container::Wav, SampleFormat::Pcm24, "o24.wav"},
        Case{Container::Aiff, SampleFormat::Pcm16, "o16.aif"}, Case{Container::Aiff, SampleFormat::Pcm24, "o24.aif"},
        Case{Container::Flac, SampleFormat::Pcm16, "o16.flac"},
        Case{Container::Flac, SampleFormat::Pcm24, "o24.flac"}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(WriteThrough(Path(c.file), c.container, c.format, 1, samples, static_cast<long long>(samples.size())));
    SF_INFO info{};
    SNDFILE* f = sf_open(Path(c.file).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<int> codes(samples.size());
    ASSERT_EQ(sf_readf_int(f, codes.data(), static_cast<sf_count_t>(codes.size())),
              static_cast<sf_count_t>(codes.size()));
    sf_close(f);
    // sf_readf_int gives the codes scaled to 32 bits.
    const int shift = c.format == SampleFormat::Pcm16 ? 16 : 8;
    const int top = c.format == SampleFormat::Pcm16 ? 32767 : 8388607, bottom = -top - 1;
    for (int& code : codes) code >>= shift;
    const std::vector<int> extremes{top, bottom, top, bottom, top, bottom, 0, 0};
    for (size_t i = 0; i < extremes.size(); ++i) EXPECT_EQ(codes[i], extremes[i]) << "sample " << samples[i];
    for (size_t i = extremes.size(); i < samples.size(); ++i)
      EXPECT_NEAR(codes[i], std::clamp(static_cast<double>(samples[i]) * (top + 1.0), bottom * 1.0, top * 1.0), 1.0)
          << "sample " << samples[i];
  }
}
