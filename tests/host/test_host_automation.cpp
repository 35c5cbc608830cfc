// CurrentGain automation through the host program: recorded with the editor open in write mode
// (--automation-out), then played back in read mode (--automation-in) at the file's times.
#include <cmath>

#include "AutomationLane.h"
#include "HostFailure.h"
#include "HostRun.h"
#include "Zarvolint2Geometry.h"

using namespace hostrun;

namespace {

class HostAutomation : public HostTest {
protected:
  Result Render(const std::string& in, const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args{"render", Path(in), Path(out), "--quiet", "--bundle", ZV_PLUGIN_BUNDLE};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
  // The gain in dB from in to out over frames [from, to) of channel 0.
  static double GainDb(const Audio& in, const Audio& out, size_t from, size_t to) {
    double a = 0, b = 0;
    for (size_t t = from; t < to; ++t)
      a += in.channels[0][t] * in.channels[0][t], b += out.channels[0][t] * out.channels[0][t];
    return 10.0 * std::log10(b / a);
  }
};

}  // namespace

TEST_F(HostAutomation, WriteModeRecordsATouchTheRiddenGainsAndARelease) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 3.0, 1000.0, -40.0)));
  const Result r = Render("in.wav", "out.wav", {"--set", "Automation=1", "--automation-out", Path("gain.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const AutomationLane lane = ParseAutomation(ReadBytes(Path("gain.txt")), "gain.txt");
  EXPECT_EQ(lane.sampleRate, 48000);
  ASSERT_GE(lane.events.size(), 3u);
  EXPECT_EQ(lane.events.front().kind, AutomationEvent::Touch);
  EXPECT_EQ(lane.events.front().frame, 0);
  EXPECT_EQ(lane.events.back().kind, AutomationEvent::Release);
  int values = 0, touches = 0;
  for (const AutomationEvent& e : lane.events) {
    values += e.kind == AutomationEvent::Value;
    touches += e.kind == AutomationEvent::Touch;
  }
  EXPECT_EQ(touches, 1);
  // The editor's 25 frames a second over three seconds of audio.
  EXPECT_GT(values, 60);
  EXPECT_LT(values, 90);
  // A sine at -40 dBFS peak is ridden up to RangeMax.
  EXPECT_NEAR(lane.events[lane.events.size() - 2].value, 9.0, 0.05);

  // Without Write mode, or without --automation-out's editor, nothing but the header.
  const Result off = Render("in.wav", "out2.wav", {"--automation-out", Path("none.txt")});
  ASSERT_EQ(off.exitCode, 0) << off.err;
  EXPECT_TRUE(ParseAutomation(ReadBytes(Path("none.txt")), "none.txt").events.empty());
}

// A hand-written lane: -6 dB for the first half second, +6 dB after; read mode applies each value
// from its frame on, block-exact (the host applies values between blocks of 512 frames).
TEST_F(HostAutomation, ReadModePlaysTheFileAtItsTimes) {
  const Audio tone = Tone(2, 1.0, 1000.0, -20.0);
  ASSERT_TRUE(WriteAudio(Path("in.wav"), tone));
  WriteBytes(Path("lane.txt"), "# two steps\nrate 48000\nvalue 0 -6.0\nvalue 24064 6.0\n");
  const Result r = Render("in.wav", "out.wav", {"--automation-in", Path("lane.txt"), "--block", "512"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Audio out;
  ASSERT_TRUE(ReadAudio(Path("out.wav"), &out));
  ASSERT_EQ(out.Frames(), tone.Frames());
  EXPECT_NEAR(GainDb(tone, out, 4800, 24000), -6.0, 0.05);
  EXPECT_NEAR(GainDb(tone, out, 24064 + 4800, 48000), 6.0, 0.05);

  // Recorded in write mode and played back: the same gains come out.
  const Audio quiet = Tone(2, 2.0, 1000.0, -35.0);
  ASSERT_TRUE(WriteAudio(Path("quiet.wav"), quiet));
  ASSERT_EQ(Render("quiet.wav", "w.wav", {"--set", "Automation=1", "--automation-out", Path("rec.txt")}).exitCode, 0);
  ASSERT_EQ(Render("quiet.wav", "r.wav", {"--automation-in", Path("rec.txt")}).exitCode, 0);
  Audio played;
  ASSERT_TRUE(ReadAudio(Path("r.wav"), &played));
  const AutomationLane lane = ParseAutomation(ReadBytes(Path("rec.txt")), "rec.txt");
  int checked = 0;
  for (size_t i = 1; i + 1 < lane.events.size(); ++i) {
    const AutomationEvent& e = lane.events[i];
    const AutomationEvent& next = lane.events[i + 1];
    if (e.kind != AutomationEvent::Value || next.frame - e.frame < 1024) continue;
    EXPECT_NEAR(GainDb(quiet, played, static_cast<size_t>(e.frame) + 256, static_cast<size_t>(next.frame)), e.value,
                0.3)
        << "at frame " << e.frame;
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

TEST_F(HostAutomation, AMalformedFileIsRefusedBeforeTheRender) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 0.2, 1000.0, -20.0)));
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {{"value 0 1.0\n", "the rate line must come first"},
                        {"rate 48000\nvalue 10 1.0\nvalue 5 2.0\n", "time goes back"},
                        {"rate 48000\nvolume 0 1\n", "unknown event"},
                        {"rate 48000\nvalue 0 1e308\n", "2: bad value"},
                        {"rate 48000\nvalue 0 -1000000.5\n", "2: bad value"},
                        {"rate 44100\nvalue 0 1\n", "counts at 44100 Hz"}};
  for (const Case& c : cases) {
    WriteBytes(Path("bad.txt"), c.text);
    const Result r = Render("in.wav", "out.wav", {"--automation-in", Path("bad.txt")});
    EXPECT_NE(r.exitCode, 0) << c.text;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// The Automation buttons clicked in turn while recording: every release in the file follows its
// own touch, one of each per stay in write mode, however often a button is clicked again.
TEST_F(HostAutomation, ClickedButtonsRecordBalancedTouchesAndReleases) {
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 3.5, 1000.0, -40.0)));
  const zv2geom::ControlSpec* group = zv2geom::FindControl(6);
  ASSERT_NE(group, nullptr);
  auto click = [&](double t, int button) {
    const zv2geom::Rect r = zv2geom::RadioButtonRect(*group, button);
    return std::to_string(t) + " click " + std::to_string((r.left + r.right) / 2) + " " +
           std::to_string((r.top + r.bottom) / 2) + "\n";
  };
  enum { kOff, kWrite, kRead };
  WriteBytes(Path("ui.txt"), click(0.5, kWrite) + click(1.0, kRead) + click(1.5, kRead) + click(2.0, kWrite) +
                                 click(2.5, kOff) + click(3.0, kOff));
  const Result r = Render("in.wav", "out.wav", {"--ui", Path("ui.txt"), "--automation-out", Path("gain.txt")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const AutomationLane lane = ParseAutomation(ReadBytes(Path("gain.txt")), "gain.txt");
  int touches = 0, releases = 0, open = 0;
  for (const AutomationEvent& e : lane.events) {
    if (e.kind == AutomationEvent::Touch) ++touches, ++open;
    if (e.kind == AutomationEvent::Release) {
      ++releases;
      EXPECT_EQ(open, 1) << "a release at frame " << e.frame << " without its touch";
      open = 0;
    }
  }
  EXPECT_EQ(touches, 2);
  EXPECT_EQ(releases, 2);
  EXPECT_EQ(open, 0);
}

// The recording is written while the render runs; a file system that refuses it, early or at the
// end, fails the render with the file named, and the ridden audio is not put in place.
TEST_F(HostAutomation, ARecordingThatCannotBeWrittenFailsTheRender) {
  // Two minutes: some 3000 lines, more than is gathered before the first write.
  for (const double seconds : {2.0, 120.0}) {
    SCOPED_TRACE(seconds);
    ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(1, seconds, 1000.0, -30.0)));
    const Result r = Render("in.wav", "out.wav", {"--set", "Automation=1", "--automation-out", "/dev/full"});
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("cannot write the automation file '/dev/full'"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
  }
}
