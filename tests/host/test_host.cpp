// The host program end to end: files in, the bundle loaded and driven, files out.
#include <ebur128.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <thread>

#include "FicEngineAbi.h"
#include "HostRun.h"

namespace {

using namespace hostrun;

// A 56-byte header and 38 doubles: 56 + 38 * 8 = 360.
constexpr int kChunkBytes = 360;
// Positions of the parameters in the vector that StatePayload returns, not byte offsets.
constexpr int kTargetLevel = 5, kRangeMin = 9, kRangeMax = 10, kMode = 4, kFilterMode = 1, kSensitivity = 6,
              kVolume = 12;

// Loudness of the last three seconds (short-term), in LUFS.
double ShortTermLoudness(const Audio& a) {
  // EBUR128_MODE_S makes the library keep the three-second window that the short-term query below
  // reads.
  ebur128_state* st =
      ebur128_init(static_cast<unsigned>(a.channels.size()), static_cast<unsigned long>(a.sampleRate), EBUR128_MODE_S);
  std::vector<float> interleaved(a.Frames() * a.channels.size());
  for (size_t t = 0; t < a.Frames(); ++t)
    for (size_t c = 0; c < a.channels.size(); ++c) interleaved[t * a.channels.size() + c] = a.channels[c][t];
  ebur128_add_frames_float(st, interleaved.data(), a.Frames());
  double loudness = 0;
  ebur128_loudness_shortterm(st, &loudness);
  ebur128_destroy(&st);
  return loudness;
}

// The values start at byte 56, so a full record gives (360 - 56) / 8 = 38 of them. The record must
// have at least 56 bytes, because the unsigned subtraction would wrap on a shorter one; callers
// check the size first.
std::vector<double> StatePayload(const std::string& bytes) {
  std::vector<double> values((bytes.size() - 56) / 8);
  // Copying avoids reading doubles through a char pointer that need not be aligned for them.
  std::memcpy(values.data(), bytes.data() + 56, values.size() * 8);
  return values;
}

using HostProgram = HostTest;

TEST_F(HostProgram, RidesAToneToTheTargetWithinTheRange) {
  const Audio tone = Tone(2, 5.0, 1000.0, -30.0);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), tone));
  // Independent reading of the input: a stereo 1 kHz sine peaking at -30 dBFS is -30 LUFS.
  ASSERT_NEAR(ShortTermLoudness(tone), -30.0, 0.1);
  // The tone starts at -30. A target of -18 needs a rise of 12 dB, which fits a RangeMax of 24 but
  // is cut to 9 by default, giving -21. A target of -40 needs a fall of 10 dB, cut to 9, giving
  // -39.
  const struct {
    std::vector<std::string> sets;
    double loudness;
  } kCases[] = {
      {{"TargetLevel=-18", "RangeMax=24"}, -18.0},
      {{"TargetLevel=-18"}, -21.0},  // the default range allows 9 dB
      {{"TargetLevel=-40"}, -39.0},  // and -9 dB
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.sets[0] + (k.sets.size() > 1 ? " " + k.sets[1] : ""));
    std::vector<std::string> args{"render", Path("in.wav"), Path("out.wav")};
    for (const auto& s : k.sets) args.insert(args.end(), {"--set", s});
    const Result r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Five seconds at 48000 Hz are 240000 frames.
    EXPECT_NE(r.out.find("rendered 240000 frames at 48000 Hz"), std::string::npos) << r.out;
    Audio out;
    ASSERT_TRUE(ReadAudio(Path("out.wav"), &out));
    ASSERT_EQ(out.channels.size(), 2u);
    ASSERT_EQ(out.Frames(), tone.Frames());
    // The measurement covers the last three of the five seconds, which leaves the first two for
    // the gain to settle.
    EXPECT_NEAR(ShortTermLoudness(out), k.loudness, 0.3);
  }
}

TEST_F(HostProgram, UnityGainWithPreDelayGivesTheInputBackSampleForSample) {
  for (int nChannels : {1, 2}) {
    SCOPED_TRACE(nChannels);
    Audio in = Tone(nChannels, 1.5, 440.0, -6.0);
    // The factor runs from 0 to 6/7 and repeats every seven frames. It sets the last channel apart
    // from the first, so swapped channels or a shift by one sample would show. In mono the last
    // channel is the only one.
    for (size_t t = 0; t < in.Frames(); ++t) in.channels.back()[t] *= static_cast<float>(t % 7) / 7.0f;
    ASSERT_TRUE(WriteAudio(Path("in.wav"), in));
    Result r = Run({"render", Path("in.wav"), Path("out.wav"), "--set", "AB=1", "--set", "PreDelay=250"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Audio out;
    ASSERT_TRUE(ReadAudio(Path("out.wav"), &out));
    // Exact comparison is possible because the file written here holds 32-bit float samples; a
    // rounding step anywhere on the way would fail it.
    EXPECT_TRUE(out.channels == in.channels);

    // Without the compensation the output is the input delayed by the latency the program reports.
    r = Run({"render", Path("in.wav"), Path("late.wav"), "--set", "AB=1", "--set", "PreDelay=250",
             "--no-latency-compensation"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int latency = -1;
    const auto at = r.out.find("latency ");
    ASSERT_NE(at, std::string::npos) << r.out;
    // The 8 skips the word "latency" and its space, leaving atoi at the first digit.
    latency = std::atoi(r.out.c_str() + at + 8);
    EXPECT_EQ(latency, 12000);  // 250 ms at 48 kHz: the value is set through the code that does not decode below it
    ASSERT_TRUE(ReadAudio(Path("late.wav"), &out));
    // The delayed output keeps the input's length of 72000 frames: 12000 zeros come first, and the
    // last 12000 input frames do not appear.
    ASSERT_EQ(out.Frames(), in.Frames());
    for (size_t c = 0; c < in.channels.size(); ++c)
      for (size_t t = 0; t < in.Frames(); ++t)
        ASSERT_EQ(out.channels[c][t], t >= static_cast<size_t>(latency) ? in.channels[c][t - latency] : 0.0f)
            << "channel " << c << " frame " << t;
  }
}

// The program's blocks, and the latency it compensates across them, leave the output as it is.
TEST_F(HostProgram, TheBlockSizeDoesNotChangeTheOutput) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 1.0, 1000.0, -30.0)));
  // A pre-delay of 20 ms is 960 samples at 48 kHz, so with blocks of 37 or 1 the latency spans
  // many blocks.
  const std::vector<std::string> settings{"--set", "PreDelay=20", "--set", "TargetLevel=-18"};
  Audio reference;
  // The 48000 frames do not divide by 37: after 1297 full blocks, 11 frames remain for a short
  // last one.
  for (const char* block : {"", "37", "1"}) {
    SCOPED_TRACE(block);
    std::vector<std::string> args{"render", Path("in.wav"), Path("out.wav")};
    args.insert(args.end(), settings.begin(), settings.end());
    // An empty entry adds no option, which leaves the block size to the program.
    if (*block) args.insert(args.end(), {"--block", block});
    const Result r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Audio out;
    ASSERT_TRUE(ReadAudio(Path("out.wav"), &out));
    // The first pass supplies the reference, and the later ones must match it exactly.
    if (reference.channels.empty())
      reference = out;
    else
      EXPECT_TRUE(out.channels == reference.channels);
  }
  // One above the limit of 1024, so the check is met right at its edge.
  const Result r = Run({"render", Path("in.wav"), Path("out2.wav"), "--block", "1025"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--block 1025 exceeds the engine's block size 1024"), std::string::npos) << r.err;
}

// With Sync the plug-in rides only while the host's transport plays; stopped, it passes the input.
TEST_F(HostProgram, TheTransportReachesThePlugIn) {
  const Audio in = Tone(2, 1.0, 1000.0, -30.0);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), in));
  for (const char* transport : {"stop", "play"}) {
    SCOPED_TRACE(transport);
    const Result r = Run({"render", Path("in.wav"), Path("out.wav"), "--set", "Sync=1", "--set", "TargetLevel=-18",
                          "--transport", transport});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Audio out;
    ASSERT_TRUE(ReadAudio(Path("out.wav"), &out));
    // Both directions are tested: stopped, the output must equal the input exactly; playing, it
    // must differ, since the tone at -30 is being moved toward -18.
    EXPECT_EQ(out.channels == in.channels, std::string(transport) == "stop");
  }
}

TEST_F(HostProgram, ASavedStateRestoresEveryParameter) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 1.0, 1000.0, -30.0)));
  // The key has the input's length and rate, which the program demands of a key file.
  ASSERT_TRUE(WriteAudio(Path("key.wav"), Tone(1, 1.0, 300.0, -20.0)));
  ASSERT_TRUE(WriteAudio(Path("other.wav"), Tone(1, 0.5, 200.0, -12.0)));
  const std::vector<std::string> sets{"TargetLevel=-20", "RangeMin=-3",     "RangeMax=12", "Mode=SideChain1",
                                      "FilterMode=1",    "Sensitivity=800", "Volume=-2"};
  // The first run sets the parameters by hand and saves them. The later ones get them from the
  // state file alone, with no --set, so a parameter that is lost on the way shows as a difference
  // between the files.
  std::vector<std::string> first{"render",        Path("in.wav"), Path("a.wav"),   "--key",
                                 Path("key.wav"), "--state-out",  Path("s1.state")};
  for (const auto& s : sets) first.insert(first.end(), {"--set", s});
  Result r = Run(first);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Run({"render", Path("in.wav"), Path("b.wav"), "--key", Path("key.wav"), "--state-in", Path("s1.state"),
           "--state-out", Path("s2.state")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Another file, of the other effect type.
  r = Run(
      {"render", Path("other.wav"), Path("c.wav"), "--state-in", Path("s1.state"), "--state-out", Path("s3.state")});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const std::string s1 = ReadBytes(Path("s1.state"));
  ASSERT_EQ(s1.size(), static_cast<size_t>(kChunkBytes));
  // The record begins with its own size as a 32-bit number and carries its ID at byte 20. Both are
  // copied in the machine's own byte order.
  int32_t size = 0;
  OSType id = 0;
  std::memcpy(&size, s1.data(), 4);
  std::memcpy(&id, s1.data() + 20, 4);
  EXPECT_EQ(size, kChunkBytes);
  EXPECT_EQ(id, MakeOSType("QKVD"));
  // Loading and saving again must give the same bytes, for the stereo type here and for the mono
  // type on the next line.
  EXPECT_TRUE(ReadBytes(Path("s2.state")) == s1);
  EXPECT_TRUE(ReadBytes(Path("s3.state")) == s1);
  // A state file may be updated in place.
  r = Run(
      {"render", Path("other.wav"), Path("c.wav"), "--state-in", Path("s3.state"), "--state-out", Path("s3.state")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadBytes(Path("s3.state")) == s1);

  const std::vector<double> v = StatePayload(s1);
  // Checked before the fixed positions below are used as indexes.
  ASSERT_EQ(v.size(), 38u);
  EXPECT_NEAR(v[kTargetLevel], -20.0, 1e-6);
  EXPECT_NEAR(v[kRangeMin], -3.0, 1e-6);
  EXPECT_NEAR(v[kRangeMax], 12.0, 1e-6);
  EXPECT_NEAR(v[kSensitivity], 800.0, 1e-5);
  EXPECT_NEAR(v[kVolume], -2.0, 1e-6);
  // A choice is stored as its position in the list, counted from 0: Internal is 0 and SideChain1
  // is 1.
  EXPECT_EQ(v[kMode], 1.0);
  EXPECT_EQ(v[kFilterMode], 1.0);

  // The restored run rode exactly as the one that was set up by hand.
  Audio a, b;
  ASSERT_TRUE(ReadAudio(Path("a.wav"), &a));
  ASSERT_TRUE(ReadAudio(Path("b.wav"), &b));
  EXPECT_TRUE(a.channels == b.channels);
}

TEST_F(HostProgram, InfoListsTheIdentityControlsAndChunk) {
  const Result r = Run({"info"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each string need only occur somewhere in the output, so neither the order of the lines nor the
  // text around them is tested.
  for (const char* line :
       {"maker:    Kestravone ('QKVA')", "product:  Zarvolint2, version 1", "effect types: 2",
        "'EFN1' Zarvolint2 product 'QKVD', 1 in / 1 out (stems 0, 0), category bits 2",
        "'EFN2' Zarvolint2 product 'QKVD', 2 in / 2 out (stems 1, 1), category bits 2",
        "[Internal, SideChain1, SideChain2]", " 31  ' ld='  NoiseDetectionTiming", "state chunk: 'QKVD', 360 bytes"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  // The numbered controls must end at 31; a row numbered 32 would mean that another has been
  // added.
  EXPECT_EQ(r.out.find(" 32  "), std::string::npos);
}

// Each bad input gives its message and exit code, and leaves no output and no temporary file.
TEST_F(HostProgram, BadInputsAreRefusedWithoutLeavingOutputs) {
  const Audio in = Tone(2, 0.5, 1000.0, -20.0);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), in));
  // Kept to prove after each case that the input file was not modified.
  const std::string input = ReadBytes(Path("in.wav"));
  ASSERT_TRUE(WriteAudio(Path("three.wav"), Tone(3, 0.5, 1000.0, -20.0)));
  ASSERT_TRUE(WriteAudio(Path("key44.wav"), Tone(1, 0.5, 1000.0, -20.0, 44100)));
  ASSERT_TRUE(WriteAudio(Path("keyshort.wav"), Tone(1, 0.25, 1000.0, -20.0)));
  WriteBytes(Path("text.wav"), "this is no audio file\n");
  // The program itself produces the valid record from which the bad ones are made, so each of
  // those differs from a good file in one respect.
  ASSERT_EQ(Run({"render", Path("in.wav"), Path("ok.wav"), "--state-out", Path("good.state")}).exitCode, 0);
  std::filesystem::remove(Path("ok.wav"));
  const std::string good = ReadBytes(Path("good.state"));
  ASSERT_EQ(good.size(), static_cast<size_t>(kChunkBytes));
  std::string otherId = good;
  std::memcpy(otherId.data() + 20, "EVKQ", 4);  // 'QKVE' in the record's byte order
  WriteBytes(Path("otherid.state"), otherId);
  // The sizes fall on both sides of 360: 300 is short, 360 + 40 = 400 is long, and 10 bytes do not
  // even reach the ID at byte 20.
  WriteBytes(Path("short.state"), good.substr(0, 300));
  WriteBytes(Path("long.state"), good + std::string(40, '\0'));
  WriteBytes(Path("tiny.state"), good.substr(0, 10));
  std::filesystem::create_directory(Path("folder.state"));
  std::filesystem::create_directory(Path("folder.wav"));
  // This pipe has no reader, and opening it for writing would wait for one. The program has to
  // refuse it by looking at the kind of file.
  ASSERT_EQ(mkfifo(Path("pipe.wav").c_str(), 0600), 0);
  std::filesystem::create_symlink(Path("missing-target.wav"), Path("dangling.wav"));
  WriteBytes(Path("noext"), "an earlier file without an extension");
  // Taken after the last fixture is made; a fixture added below this line would make the
  // comparison in the loop fail.
  const std::vector<std::string> before = Entries();

  // This file does not exist before any case, nor may it afterwards. The case that names it as
  // both key and output must still be refused for the clash of names.
  const std::string out = Path("out.wav");
  // The expected codes follow a pattern: 2 for a mistake in the arguments, including an output
  // path of an unsuitable kind, 3 for an input that cannot be read or does not fit, and 5 for an
  // output that cannot be written.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // All of these texts must occur in the error output; paths are included where the message has
    // to name the file.
    std::vector<std::string> messages;
  } kCases[] = {
      {"not audio", {"render", Path("text.wav"), out}, 3, {"cannot read audio file '" + Path("text.wav") + "'"}},
      {"no such input", {"render", Path("missing.wav"), out}, 3, {"cannot read audio file"}},
      {"three channels", {"render", Path("three.wav"), out}, 3, {"has 3 channels; only mono and stereo"}},
      {"key at another rate",
       {"render", Path("in.wav"), out, "--key", Path("key44.wav")},
       3,
       {"the key file runs at 44100 Hz, the input at 48000 Hz"}},
      {"key of another length",
       {"render", Path("in.wav"), out, "--key", Path("keyshort.wav")},
       3,
       {"the key file has 12000 frames, the input 24000"}},
      {"unknown parameter",
       {"render", Path("in.wav"), out, "--set", "Bogus=1"},
       2,
       {"unknown parameter 'Bogus'; the parameters are: CurrentGain, FilterMode, LowCut", "TargetLevel",
        "NoiseDetectionTiming"}},
      {"value outside the range",
       {"render", Path("in.wav"), out, "--set", "TargetLevel=5"},
       2,
       {"TargetLevel=5 is outside its range, -90 to 0"}},
      {"state of another ID",
       {"render", Path("in.wav"), out, "--state-in", Path("otherid.state")},
       3,
       {"holds chunk 'QKVE', not 'QKVD'"}},
      {"state too short",
       {"render", Path("in.wav"), out, "--state-in", Path("short.state")},
       3,
       {"has the wrong size: 300 bytes"}},
      {"state too long",
       {"render", Path("in.wav"), out, "--state-in", Path("long.state")},
       3,
       {"has the wrong size: 400 bytes"}},
      {"state without a header",
       {"render", Path("in.wav"), out, "--state-in", Path("tiny.state")},
       3,
       {"is too short to be a chunk record"}},
      {"no such state",
       {"render", Path("in.wav"), out, "--state-in", Path("missing.state")},
       3,
       {"cannot read the state file"}},
      {"output is the input", {"render", Path("in.wav"), Path("in.wav")}, 2, {"the output must not be the input"}},
      {"output is the input by another name",
       {"render", Path("in.wav"), (dir / "." / "in.wav").string()},
       2,
       {"the output must not be the input"}},
      {"state output is the input",
       {"render", Path("in.wav"), out, "--state-out", Path("in.wav")},
       2,
       {"must not be the input"}},
      {"output is the key", {"render", Path("in.wav"), out, "--key", out}, 2, {"the output must not be the key file"}},
      {"state output is the output",
       {"render", Path("in.wav"), out, "--state-out", out},
       2,
       {"--state-out must not be the output"}},
      {"float in FLAC",
       {"render", Path("in.wav"), Path("out.flac"), "--format", "float"},
       2,
       {"--format float does not fit a FLAC output"}},
      {"unknown extension",
       {"render", Path("in.wav"), Path("out.mp3")},
       2,
       {"has no known extension; the known ones are .wav, .aif, .aiff, .flac"}},
      {"a file without an extension", {"render", Path("in.wav"), Path("noext")}, 2, {"has no extension"}},
      {"hexadecimal value",
       {"render", Path("in.wav"), out, "--set", "PreDelay=0x10"},
       2,
       {"'0x10' is not a value for PreDelay"}},
      {"a folder as state file",
       {"render", Path("in.wav"), out, "--state-in", Path("folder.state")},
       3,
       {"cannot read the state file '" + Path("folder.state") + "': it is not a regular file"}},
      {"a folder as output", {"render", Path("in.wav"), Path("folder.wav")}, 2, {"is a folder; it is not written to"}},
      {"a folder as state output",
       {"render", Path("in.wav"), out, "--state-out", Path("folder.state")},
       2,
       {"the state file '" + Path("folder.state") + "' is a folder"}},
      {"a pipe as WAV output",
       {"render", Path("in.wav"), Path("pipe.wav")},
       2,
       {"is a pipe, and a WAV file needs a seekable output"}},
      {"a dangling link as output",
       {"render", Path("in.wav"), Path("dangling.wav")},
       2,
       {"is a symbolic link to nothing that exists"}},
      {"no such output folder", {"render", Path("in.wav"), Path("nowhere/out.wav")}, 5, {"cannot write"}},
      {"no such state folder",
       {"render", Path("in.wav"), out, "--state-out", Path("nowhere/s.state")},
       5,
       {"cannot write the state file"}},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const Result r = Run(k.args);
    EXPECT_EQ(r.exitCode, k.exitCode) << r.err;
    // Searching backwards from position 0 can match only at the start, so this requires the error
    // output to begin with the program's name.
    EXPECT_EQ(r.err.rfind("zarvolint2-host: ", 0), 0u) << r.err;
    for (const auto& m : k.messages) EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
    // Names alone are compared, so this finds files that were added or removed, not changed
    // contents.
    EXPECT_EQ(Entries(), before);
    // Ends the test at once, since the remaining cases read the same input. Comparing inside the
    // macro keeps the audio bytes out of a failure message.
    ASSERT_TRUE(ReadBytes(Path("in.wav")) == input) << "the input was changed";
  }
}

TEST_F(HostProgram, AFailingRunLeavesAnEarlierOutputAsItWas) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 0.5, 1000.0, -20.0)));
  WriteBytes(Path("out.wav"), "an earlier output");
  // The state cannot be saved: the run fails after rendering, before the output is written.
  const Result r = Run({"render", Path("in.wav"), Path("out.wav"), "--state-out", Path("nowhere/s.state")});
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(ReadBytes(Path("out.wav")), "an earlier output");
  // The full listing also rules out a temporary file left beside the output.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

}  // namespace

namespace {

// Every mistake that needs no plug-in is reported before its bundle is even loaded: with a bundle
// that does not exist, each still gives its own message and exit code, and nothing is written.
TEST_F(HostProgram, MistakesAreReportedBeforeTheBundleIsLoaded) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 0.2, 1000.0, -20.0)));
  // Nothing creates this file, so any attempt to load it fails.
  const std::string noBundle = Path("no-such-bundle.so");
  const std::string out = Path("out.wav");
  const std::vector<std::string> before = Entries();
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } kCases[] = {
      {{"info", "--key", Path("in.wav")}, 2, "info does not take --key"},
      {{"render", Path("in.wav"), out, "--colour", "red"}, 2, "unknown option '--colour'"},
      {{"render", Path("in.wav"), out, "--block", "-4"}, 2, "--block expects a whole number"},
      {{"render", Path("in.wav"), out, "--type", "mono"}, 2, "--type mono needs a one-channel input"},
      {{"render", Path("in.wav"), Path("out.ogg")}, 2, "no known extension"},
      {{"render", Path("in.wav"), Path("out.flac"), "--format", "float"}, 2, "does not fit a FLAC output"},
      {{"render", Path("in.wav"), out, "--set", "PreDelay"}, 2, "--set expects NAME=VALUE"},
      {{"render", Path("in.wav"), out, "--quiet", "--quiet"}, 2, "--quiet is given more than once"},
      {{"render", Path("in.wav"), Path("in.wav")}, 2, "the output must not be the input"},
      {{"render", Path("missing.wav"), out}, 3, "cannot read audio file"},
      {{"render", Path("in.wav"), out, "--state-in", Path("missing.state")}, 3, "cannot read the state file"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.message);
    std::vector<std::string> args = k.args;
    // Naming a bundle here stops Spawn from adding the real one.
    args.insert(args.end(), {"--bundle", noBundle});
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, k.exitCode) << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(Entries(), before);
  }
  // The same line with nothing wrong but the bundle gets that far.
  const Result r = Run({"render", Path("in.wav"), out, "--bundle", noBundle});
  // Code 4 belongs to the bundle. It shows that the path is used, and so that the cases above
  // failed before reaching it.
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("cannot load the plug-in bundle"), std::string::npos) << r.err;
}

TEST_F(HostProgram, QuietRunsPrintNothingAndSetValuesIgnoreSurroundingSpaces) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 0.5, 1000.0, -30.0)));
  Result r = Run({"render", Path("in.wav"), Path("a.wav"), "--set", "PreDelay=16", "--quiet"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // The first run compensates the latency and this one does not, so the second file is the first
  // one shifted by the pre-delay, provided the value with spaces was read as the same 16.
  r = Run({"render", Path("in.wav"), Path("b.wav"), "--set", "PreDelay= 16 ", "--no-latency-compensation"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("latency 768 samples, "), std::string::npos) << r.out;  // 16 ms at 48 kHz
  Audio a, b;
  ASSERT_TRUE(ReadAudio(Path("a.wav"), &a));
  ASSERT_TRUE(ReadAudio(Path("b.wav"), &b));
  ASSERT_EQ(a.Frames(), b.Frames());
  // Frame 1000 of the late file must be frame 232 of the compensated one.
  EXPECT_EQ(b.channels[0][1000], a.channels[0][1000 - 768]);
  // Without this, the line above would also pass if both samples were silent.
  EXPECT_NE(b.channels[0][1000], 0.0f);
}

// A symbolic link as OUT or --state-out is followed: its target is written (through a temporary
// file beside it) and the link stays a link.
TEST_F(HostProgram, ALinkedOutputWritesItsTarget) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 0.5, 1000.0, -30.0)));
  std::filesystem::create_directory(Path("real"));
  WriteBytes(Path("real/target.wav"), "an earlier output");
  WriteBytes(Path("real/target.state"), "an earlier state");
  // A mode that a newly created file would not normally get, so a replacement that lost the
  // permissions is noticed.
  chmod(Path("real/target.wav").c_str(), 0640);
  // This link is relative and the next one absolute. A relative target counts from the link's own
  // folder, not from the program's working directory.
  std::filesystem::create_symlink("real/target.wav", Path("out.wav"));
  std::filesystem::create_symlink(Path("real/target.state"), Path("s.state"));
  const Result r = Run({"render", Path("in.wav"), Path("out.wav"), "--state-out", Path("s.state")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(Path("out.wav")));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("s.state")));
  Audio out;
  ASSERT_TRUE(ReadAudio(Path("real/target.wav"), &out));
  EXPECT_EQ(out.Frames(), 24000u);
  // The earlier text was 16 bytes long, so a size of 360 shows that the target was rewritten.
  EXPECT_EQ(ReadBytes(Path("real/target.state")).size(), static_cast<size_t>(kChunkBytes));
  struct stat st {};
  ASSERT_EQ(stat(Path("real/target.wav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file keeps its permissions
  // Both folders are listed, because a temporary file could be left beside the link or beside its
  // target.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.wav", "out.wav", "real", "s.state"}));
  std::vector<std::string> real;
  for (const auto& e : std::filesystem::directory_iterator(Path("real"))) real.push_back(e.path().filename());
  std::sort(real.begin(), real.end());
  EXPECT_EQ(real, (std::vector<std::string>{"target.state", "target.wav"}));
}

// Reads everything from a FIFO on a thread of its own, or only `limit` bytes and then closes it.
class FifoReader {
public:
  // Opening a FIFO for reading waits until a writer opens it. That has to happen on another
  // thread, because the test's own thread is busy running the program.
  FifoReader(const std::string& path, size_t limit) {
    mThread = std::thread([this, path, limit] {
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0) return;
      char buf[4096];
      for (;;) {
        // Never asks for more than is left of the limit: with a limit of 1000, the first read
        // takes at most 1000 bytes although the buffer has 4096.
        const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - mBytes.size()));
        if (n <= 0) break;
        mBytes.append(buf, static_cast<size_t>(n));
        if (mBytes.size() >= limit) break;
      }
      // Once the only read end is closed, further writes by the program fail; the test of a
      // failing render depends on this.
      close(fd);
    });
  }
  // Must be called once, before the reader is destroyed, since destroying a std::thread that is
  // still joinable ends the process. The join also makes mBytes readable here without a lock.
  const std::string& Finish() {
    mThread.join();
    return mBytes;
  }

private:
  std::string mBytes;
  std::thread mThread;
};

// A FIFO or a device as OUT is written as a stream, never replaced.
TEST_F(HostProgram, PipesAndDevicesAreWrittenAsStreams) {
  const Audio in = Tone(2, 0.5, 1000.0, -30.0);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), in));
  ASSERT_EQ(mkfifo(Path("pipe.flac").c_str(), 0600), 0);
  // Started before the program, whose opening of the pipe for writing waits for a reader. SIZE_MAX
  // stands for no limit.
  FifoReader reader(Path("pipe.flac"), SIZE_MAX);
  Result r = Run({"render", Path("in.wav"), Path("pipe.flac"), "--set", "AB=1", "--format", "pcm16"});
  // Joined before the first assertion, which may leave the test early.
  const std::string streamed = reader.Finish();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(lstat(Path("pipe.flac").c_str(), &st), 0);
  // Had the program written a temporary file and renamed it over the pipe, a regular file would be
  // here.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  WriteBytes(Path("streamed.flac"), streamed);
  SF_INFO info{};
  SNDFILE* f = sf_open(Path("streamed.flac").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << streamed.size() << " bytes";
  // Room for one stereo frame more than expected. The read below asks for that extra frame, so an
  // output that is too long is noticed as well as one that is too short.
  std::vector<float> samples(in.Frames() * 2 + 2);
  // A stream's header cannot give its length: read to the end.
  const sf_count_t frames = sf_readf_float(f, samples.data(), static_cast<sf_count_t>(in.Frames()) + 1);
  sf_close(f);
  ASSERT_EQ(frames, static_cast<sf_count_t>(in.Frames()));
  // The tolerance is one 16-bit step. Samples are interleaved, so 2 * t is the first channel. The
  // tone repeats every 48 frames and 997 leaves 37 over, so the frames compared fall on different
  // points of the wave.
  for (size_t t = 0; t < in.Frames(); t += 997) EXPECT_NEAR(samples[2 * t], in.channels[0][t], 1.0 / 32768) << t;

  // A FIFO as IN is read as a stream too, its length unknown until its end.
  ASSERT_EQ(mkfifo(Path("pipe-in.wav").c_str(), 0600), 0);
  // Writing needs its own thread too: the open waits for the program to read, and a pipe holds far
  // less than the whole file.
  std::thread feeder([&] {
    const std::string bytes = ReadBytes(Path("in.wav"));
    const int fd = open(Path("pipe-in.wav").c_str(), O_WRONLY);
    if (fd < 0) return;
    // A write to a pipe may accept part of the bytes, so the loop continues from where the last
    // one stopped.
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fd);
  });
  r = Run({"render", Path("pipe-in.wav"), Path("from-pipe.wav"), "--set", "AB=1"});
  feeder.join();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Audio fromPipe;
  ASSERT_TRUE(ReadAudio(Path("from-pipe.wav"), &fromPipe));
  EXPECT_TRUE(fromPipe.channels == in.channels);

  // Neither name has an extension, for which a regular file is refused, yet both must be accepted.
  // The check afterwards shows that the device node was not replaced by a file.
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    SCOPED_TRACE(device);
    r = Run({"render", Path("in.wav"), device});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(lstat(device, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// A render that fails part way (its output pipe closed by the reader, a full device) leaves no
// state file and an earlier one as it was, and no temporary file.
TEST_F(HostProgram, AFailingRenderLeavesNoStateFile) {
  // Tone supplies just the shape here, two channels of 384000 frames; the loop below overwrites
  // its samples.
  Audio noise = Tone(2, 8.0, 1000.0, -10.0);
  uint64_t state = 3;
  for (auto& ch : noise.channels)
    for (float& v : ch) {
      // The unsigned multiplication wraps at 64 bits, which is well defined, and the fixed start
      // value makes the noise the same in each run.
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // The top 24 bits, which a float holds exactly, are scaled by 2^-24 to 0 up to 1 and then
      // shifted to lie between -0.5 and 0.5.
      v = static_cast<float>(state >> 40) * 0x1.0p-24f - 0.5f;  // noise: it compresses poorly
    }
  ASSERT_TRUE(WriteAudio(Path("in.wav"), noise));
  ASSERT_EQ(mkfifo(Path("pipe.flac").c_str(), 0600), 0);
  WriteBytes(Path("earlier.state"), "an earlier state");
  {
    // The reader stops after 1000 bytes. The output is far larger than what a pipe can buffer, so
    // the program is still writing when the pipe closes.
    FifoReader reader(Path("pipe.flac"), 1000);
    const Result r = Run({"render", Path("in.wav"), Path("pipe.flac"), "--state-out", Path("new.state")});
    EXPECT_EQ(reader.Finish().size(), 1000u);
    // A program killed by the broken pipe's signal would show 128 + 13 = 141; code 5 means it
    // survived the failed write and reported it.
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("cannot write '" + Path("pipe.flac") + "'"), std::string::npos) << r.err;
  }
  // Writes to /dev/full fail as on a disk without space.
  Result r = Run({"render", Path("in.wav"), "/dev/full", "--state-out", Path("earlier.state")});
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_NE(r.err.find("cannot write '/dev/full'"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(Path("earlier.state")), "an earlier state");
  // new.state from the first run must be missing here.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"earlier.state", "in.wav", "pipe.flac"}));
}

}  // namespace

namespace {

// An interrupt while rendering stops the program: exit 130, no output, no state, no temporary file.
TEST_F(HostProgram, AnInterruptedRenderLeavesNothing) {
  // A minute of mono is 2880000 frames, and with a block size of 1 that is as many blocks.
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(1, 60.0, 440.0, -20.0)));
  const std::vector<std::string> before = Entries();
  // Block 1 keeps the render going for seconds.
  const pid_t pid = Spawn({"render", Path("in.wav"), Path("out.wav"), "--block", "1", "--state-out", Path("s.state")});
  ASSERT_GT(pid, 0);
  // Once the temporary output exists, the render is under way.
  bool started = false;
  // Waits at most 2000 times 5 ms, about ten seconds, so a program that never gets going cannot
  // hang the test.
  for (int i = 0; i < 2000 && !started; ++i) {
    for (const std::string& name : Entries()) started = started || name.rfind(".out.wav.tmp-", 0) == 0;
    if (!started) usleep(5000);
  }
  // A failure here does not leave the test, so the child is still interrupted and waited for.
  EXPECT_TRUE(started);
  // The ID cannot have passed to another process, even if the program has ended by now, because
  // Wait has not collected it yet.
  kill(pid, SIGINT);
  const Result r = Wait(pid);
  // 130 is 128 plus SIGINT's number 2, and Wait would report the same for a program simply killed
  // by the signal. The message checked next shows that it stopped in an orderly way.
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_NE(r.err.find("interrupted; no output was written"), std::string::npos) << r.err;
  // Wait has deleted the capture files by now; before that they would have been in the listing.
  EXPECT_EQ(Entries(), before);
}

}  // namespace

namespace {

// FLAC holds no float samples: a .flac output without --format gets 24-bit samples.
TEST_F(HostProgram, AFlacOutputDefaultsTo24BitSamples) {
  const Audio in = Tone(2, 0.5, 1000.0, -30.0);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), in));
  const Result r = Run({"render", Path("in.wav"), Path("out.flac"), "--set", "AB=1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // ReadAudio does not pass on the sample format, so the file is opened once just for its header,
  // which stays in info after the close.
  SF_INFO info{};
  SNDFILE* f = sf_open(Path("out.flac").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  EXPECT_EQ(info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
  Audio out;
  ASSERT_TRUE(ReadAudio(Path("out.flac"), &out));
  ASSERT_EQ(out.Frames(), in.Frames());
  // The tolerance on the next line is 2^-23, one step of a 24-bit sample; a 16-bit file, with
  // steps 256 times larger, would not meet it.
  for (size_t t = 0; t < in.Frames(); t += 101)
    EXPECT_NEAR(out.channels[1][t], in.channels[1][t], 1.0 / (1 << 23)) << t;
}

}  // namespace
