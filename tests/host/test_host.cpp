// The host program end to end: files in, the bundle loaded and driven, files out.
#include <ebur128.h>

#include <cstring>

#include "FicEngineAbi.h"
#include "HostRun.h"

namespace {

using namespace hostrun;

constexpr int kChunkBytes = 360;
constexpr int kTargetLevel = 5, kRangeMin = 9, kRangeMax = 10, kMode = 4, kFilterMode = 1, kSensitivity = 6,
              kVolume = 12;

// Loudness of the last three seconds (short-term), in LUFS.
double ShortTermLoudness(const Audio& a) {
  ebur128_state* st = ebur128_init(static_cast<unsigned>(a.channels.size()), static_cast<unsigned long>(a.sampleRate),
                                   EBUR128_MODE_S);
  std::vector<float> interleaved(a.Frames() * a.channels.size());
  for (size_t t = 0; t < a.Frames(); ++t)
    for (size_t c = 0; c < a.channels.size(); ++c) interleaved[t * a.channels.size() + c] = a.channels[c][t];
  ebur128_add_frames_float(st, interleaved.data(), a.Frames());
  double loudness = 0;
  ebur128_loudness_shortterm(st, &loudness);
  ebur128_destroy(&st);
  return loudness;
}

std::vector<double> StatePayload(const std::string& bytes) {
  std::vector<double> values((bytes.size() - 56) / 8);
  std::memcpy(values.data(), bytes.data() + 56, values.size() * 8);
  return values;
}

using HostProgram = HostTest;

TEST_F(HostProgram, RidesAToneToTheTargetWithinTheRange) {
  const Audio tone = Tone(2, 5.0, 1000.0, -30.0);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), tone));
  // Independent reading of the input: a stereo 1 kHz sine peaking at -30 dBFS is -30 LUFS.
  ASSERT_NEAR(ShortTermLoudness(tone), -30.0, 0.1);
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
    EXPECT_NE(r.out.find("rendered 240000 frames at 48000 Hz"), std::string::npos) << r.out;
    Audio out;
    ASSERT_TRUE(ReadAudio(Path("out.wav"), &out));
    ASSERT_EQ(out.channels.size(), 2u);
    ASSERT_EQ(out.Frames(), tone.Frames());
    EXPECT_NEAR(ShortTermLoudness(out), k.loudness, 0.3);
  }
}

TEST_F(HostProgram, UnityGainWithPreDelayGivesTheInputBackSampleForSample) {
  for (int nChannels : {1, 2}) {
    SCOPED_TRACE(nChannels);
    Audio in = Tone(nChannels, 1.5, 440.0, -6.0);
    for (size_t t = 0; t < in.Frames(); ++t) in.channels.back()[t] *= static_cast<float>(t % 7) / 7.0f;
    ASSERT_TRUE(WriteAudio(Path("in.wav"), in));
    Result r = Run({"render", Path("in.wav"), Path("out.wav"), "--set", "AB=1", "--set", "PreDelay=250"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Audio out;
    ASSERT_TRUE(ReadAudio(Path("out.wav"), &out));
    EXPECT_TRUE(out.channels == in.channels);

    // Without the compensation the output is the input delayed by the latency the program reports.
    r = Run({"render", Path("in.wav"), Path("late.wav"), "--set", "AB=1", "--set", "PreDelay=250",
             "--no-latency-compensation"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int latency = -1;
    const auto at = r.out.find("latency ");
    ASSERT_NE(at, std::string::npos) << r.out;
    latency = std::atoi(r.out.c_str() + at + 8);
    EXPECT_EQ(latency, 12000);  // 250 ms at 48 kHz: the value is set through the code that does not decode below it
    ASSERT_TRUE(ReadAudio(Path("late.wav"), &out));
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
  const std::vector<std::string> settings{"--set", "PreDelay=20", "--set", "TargetLevel=-18"};
  Audio reference;
  for (const char* block : {"", "37", "1"}) {
    SCOPED_TRACE(block);
    std::vector<std::string> args{"render", Path("in.wav"), Path("out.wav")};
    args.insert(args.end(), settings.begin(), settings.end());
    if (*block) args.insert(args.end(), {"--block", block});
    const Result r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Audio out;
    ASSERT_TRUE(ReadAudio(Path("out.wav"), &out));
    if (reference.channels.empty())
      reference = out;
    else
      EXPECT_TRUE(out.channels == reference.channels);
  }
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
    EXPECT_EQ(out.channels == in.channels, std::string(transport) == "stop");
  }
}

TEST_F(HostProgram, ASavedStateRestoresEveryParameter) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 1.0, 1000.0, -30.0)));
  ASSERT_TRUE(WriteAudio(Path("key.wav"), Tone(1, 1.0, 300.0, -20.0)));
  ASSERT_TRUE(WriteAudio(Path("other.wav"), Tone(1, 0.5, 200.0, -12.0)));
  const std::vector<std::string> sets{"TargetLevel=-20", "RangeMin=-3", "RangeMax=12", "Mode=SideChain1",
                                      "FilterMode=1",    "Sensitivity=800", "Volume=-2"};
  std::vector<std::string> first{"render", Path("in.wav"), Path("a.wav"), "--key", Path("key.wav"), "--state-out",
                                 Path("s1.state")};
  for (const auto& s : sets) first.insert(first.end(), {"--set", s});
  Result r = Run(first);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Run({"render", Path("in.wav"), Path("b.wav"), "--key", Path("key.wav"), "--state-in", Path("s1.state"),
           "--state-out", Path("s2.state")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Another file, of the other effect type.
  r = Run({"render", Path("other.wav"), Path("c.wav"), "--state-in", Path("s1.state"), "--state-out",
           Path("s3.state")});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const std::string s1 = ReadBytes(Path("s1.state"));
  ASSERT_EQ(s1.size(), static_cast<size_t>(kChunkBytes));
  int32_t size = 0;
  OSType id = 0;
  std::memcpy(&size, s1.data(), 4);
  std::memcpy(&id, s1.data() + 20, 4);
  EXPECT_EQ(size, kChunkBytes);
  EXPECT_EQ(id, MakeOSType("QKVD"));
  EXPECT_TRUE(ReadBytes(Path("s2.state")) == s1);
  EXPECT_TRUE(ReadBytes(Path("s3.state")) == s1);
  // A state file may be updated in place.
  r = Run({"render", Path("other.wav"), Path("c.wav"), "--state-in", Path("s3.state"), "--state-out",
           Path("s3.state")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadBytes(Path("s3.state")) == s1);

  const std::vector<double> v = StatePayload(s1);
  ASSERT_EQ(v.size(), 38u);
  EXPECT_NEAR(v[kTargetLevel], -20.0, 1e-6);
  EXPECT_NEAR(v[kRangeMin], -3.0, 1e-6);
  EXPECT_NEAR(v[kRangeMax], 12.0, 1e-6);
  EXPECT_NEAR(v[kSensitivity], 800.0, 1e-5);
  EXPECT_NEAR(v[kVolume], -2.0, 1e-6);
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
  for (const char* line : {"maker:    Kestravone ('QKVA')", "product:  Zarvolint2, version 1", "effect types: 2",
                           "'EFN1' Zarvolint2 product 'QKVD', 1 in / 1 out (stems 0, 0), category bits 2",
                           "'EFN2' Zarvolint2 product 'QKVD', 2 in / 2 out (stems 1, 1), category bits 2",
                           "[Internal, SideChain1, SideChain2]", " 31  ' ld='  NoiseDetectionTiming",
                           "state chunk: 'QKVD', 360 bytes"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  EXPECT_EQ(r.out.find(" 32  "), std::string::npos);
}

// Each bad input gives its message and exit code, and leaves no output and no temporary file.
TEST_F(HostProgram, BadInputsAreRefusedWithoutLeavingOutputs) {
  const Audio in = Tone(2, 0.5, 1000.0, -20.0);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), in));
  const std::string input = ReadBytes(Path("in.wav"));
  ASSERT_TRUE(WriteAudio(Path("three.wav"), Tone(3, 0.5, 1000.0, -20.0)));
  ASSERT_TRUE(WriteAudio(Path("key44.wav"), Tone(1, 0.5, 1000.0, -20.0, 44100)));
  ASSERT_TRUE(WriteAudio(Path("keyshort.wav"), Tone(1, 0.25, 1000.0, -20.0)));
  WriteBytes(Path("text.wav"), "this is no audio file\n");
  ASSERT_EQ(Run({"render", Path("in.wav"), Path("ok.wav"), "--state-out", Path("good.state")}).exitCode, 0);
  std::filesystem::remove(Path("ok.wav"));
  const std::string good = ReadBytes(Path("good.state"));
  ASSERT_EQ(good.size(), static_cast<size_t>(kChunkBytes));
  std::string otherId = good;
  std::memcpy(otherId.data() + 20, "EVKQ", 4);  // 'QKVE' in the record's byte order
  WriteBytes(Path("otherid.state"), otherId);
  WriteBytes(Path("short.state"), good.substr(0, 300));
  WriteBytes(Path("long.state"), good + std::string(40, '\0'));
  WriteBytes(Path("tiny.state"), good.substr(0, 10));
  const std::vector<std::string> before = Entries();

  const std::string out = Path("out.wav");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> messages;
  } kCases[] = {
      {"not audio", {"render", Path("text.wav"), out}, 3, {"cannot read audio file '" + Path("text.wav") + "'"}},
      {"no such input", {"render", Path("missing.wav"), out}, 3, {"cannot read audio file"}},
      {"three channels", {"render", Path("three.wav"), out}, 3, {"has 3 channels; only mono and stereo"}},
      {"key at another rate", {"render", Path("in.wav"), out, "--key", Path("key44.wav")}, 3,
       {"the key file runs at 44100 Hz, the input at 48000 Hz"}},
      {"key of another length", {"render", Path("in.wav"), out, "--key", Path("keyshort.wav")}, 3,
       {"the key file has 12000 frames, the input 24000"}},
      {"unknown parameter", {"render", Path("in.wav"), out, "--set", "Bogus=1"}, 2,
       {"unknown parameter 'Bogus'; the parameters are: CurrentGain, FilterMode, LowCut", "TargetLevel",
        "NoiseDetectionTiming"}},
      {"value outside the range", {"render", Path("in.wav"), out, "--set", "TargetLevel=5"}, 2,
       {"TargetLevel=5 is outside its range, -90 to 0"}},
      {"state of another ID", {"render", Path("in.wav"), out, "--state-in", Path("otherid.state")}, 3,
       {"holds chunk 'QKVE', not 'QKVD'"}},
      {"state too short", {"render", Path("in.wav"), out, "--state-in", Path("short.state")}, 3,
       {"has the wrong size: 300 bytes"}},
      {"state too long", {"render", Path("in.wav"), out, "--state-in", Path("long.state")}, 3,
       {"has the wrong size: 400 bytes"}},
      {"state without a header", {"render", Path("in.wav"), out, "--state-in", Path("tiny.state")}, 3,
       {"is too short to be a chunk record"}},
      {"no such state", {"render", Path("in.wav"), out, "--state-in", Path("missing.state")}, 3,
       {"cannot read the state file"}},
      {"output is the input", {"render", Path("in.wav"), Path("in.wav")}, 2, {"the output must not be the input"}},
      {"output is the input by another name", {"render", Path("in.wav"), (dir / "." / "in.wav").string()}, 2,
       {"the output must not be the input"}},
      {"state output is the input", {"render", Path("in.wav"), out, "--state-out", Path("in.wav")}, 2,
       {"must not be the input"}},
      {"output is the key", {"render", Path("in.wav"), out, "--key", out}, 2, {"the output must not be the key file"}},
      {"state output is the output", {"render", Path("in.wav"), out, "--state-out", out}, 2,
       {"--state-out must not be the output"}},
      {"float in FLAC", {"render", Path("in.wav"), Path("out.flac")}, 5, {"the output format does not fit"}},
      {"no such output folder", {"render", Path("in.wav"), Path("nowhere/out.wav")}, 5, {"cannot write"}},
      {"no such state folder", {"render", Path("in.wav"), out, "--state-out", Path("nowhere/s.state")}, 5,
       {"cannot write the state file"}},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const Result r = Run(k.args);
    EXPECT_EQ(r.exitCode, k.exitCode) << r.err;
    EXPECT_EQ(r.err.rfind("zarvolint2-host: ", 0), 0u) << r.err;
    for (const auto& m : k.messages) EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
    EXPECT_EQ(Entries(), before);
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
  EXPECT_EQ(Entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

}  // namespace
