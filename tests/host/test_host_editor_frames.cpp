// The editor's window drawn only where it is seen during a render (at most once a display frame,
// and at the last tick before each snapshot and before the end), against the same render drawn
// after every tick: the snapshots, the window at the end, the recorded automation, the saved state
// and the audio are the same bytes. In process, through the program's render on the product bundle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CoreGraphics.h"
#include "HostCommands.h"
#include "HostOptions.h"
#include "HostRun.h"

namespace {

using namespace hostrun;

constexpr int kSnapshots = 9;

// Speech-like bursts at levels that move by sentence, so the rider, the scope and the automation
// all change over the render.
Audio Bursts(double seconds) {
  Audio a = Tone(2, seconds, 220.0, -20.0);
  for (size_t t = 0; t < a.Frames(); ++t) {
    const double s = static_cast<double>(t) / a.sampleRate;
    const double level = (std::fmod(s, 0.5) < 0.35 ? 1.0 : 0.02) * std::pow(10.0, -0.75 * std::fmod(s, 4.0));
    for (auto& ch : a.channels) ch[t] = static_cast<float>(ch[t] * level);
  }
  return a;
}

struct FramesCase {
  const char* name;
  std::vector<Setting> sets;
  int block = 0;
  bool compensate = true;
};

std::ostream& operator<<(std::ostream& os, const FramesCase& c) { return os << c.name; }

class HostEditorFrames : public HostTest, public ::testing::WithParamInterface<FramesCase> {
protected:
  struct Outputs {
    std::vector<std::string> snapshots;
    std::string end, automation, state, audio;
    int imagesDrawn = 0;
  };

  // One render into a folder of its own; frameSeconds as the program's option, unset by default.
  Outputs Render(const std::string& name, std::optional<double> frameSeconds) {
    const std::string folder = Path(name);
    std::filesystem::create_directories(folder);
    // Knob drags, automation switched off and on, the scope's wheel, a menu, the pause button;
    // snapshots on a tick, between ticks, just after actions at the same time and by the end.
    std::string script;
    const char* lines[] = {"0 snapshot 0.png",    "0.5 press 347 135",  "0.55 drag 347 110",   "0.6 release 347 110",
                           "0.6 snapshot 1.png",  "1.0 click 866 43",   "1.0 snapshot 2.png",  "1.234 snapshot 3.png",
                           "2.0 click 900 43",    "2.0 wheel 70 240 3", "2.04 snapshot 4.png", "3.0 menu 1",
                           "3.0 click 277 135",   "3.5 snapshot 5.png", "4.0 move 600 135",    "5.0 click 940 490",
                           "5.02 snapshot 6.png", "5.5 click 940 490",  "5.97 snapshot 7.png", "6.0 snapshot 8.png"};
    for (const char* line : lines) {
      std::string l = line;
      const size_t at = l.find("snapshot ");
      if (at != std::string::npos) l.insert(at + 9, folder + "/");
      script += l + "\n";
    }
    WriteBytes(folder + "/ui.txt", script);
    HostOptions o;
    o.command = Command::Render;
    o.bundle = ZV_PLUGIN_BUNDLE;
    o.in = Path("in.wav");
    o.out = folder + "/out.wav";
    o.format = SampleFormat::Pcm24;  // float files carry the time they were written
    o.formatGiven = true;
    o.quiet = true;
    o.editor = true;
    o.uiScript = folder + "/ui.txt";
    o.editorPng = folder + "/end.png";
    o.automationOut = folder + "/gain.txt";
    o.stateOut = folder + "/out.state";
    o.sets = GetParam().sets;
    o.sets.push_back({"Automation", "1"});
    o.block = GetParam().block;
    o.compensate = GetParam().compensate;
    o.editorFrameSeconds = frameSeconds;
    const int before = CGDrawRecords().imagesDrawn;
    EXPECT_EQ(RunRender(o, nullptr), 0);
    Outputs out;
    out.imagesDrawn = CGDrawRecords().imagesDrawn - before;
    for (int i = 0; i < kSnapshots; ++i) out.snapshots.push_back(ReadBytes(folder + "/" + std::to_string(i) + ".png"));
    out.end = ReadBytes(o.editorPng);
    out.automation = ReadBytes(o.automationOut);
    out.state = ReadBytes(o.stateOut);
    out.audio = ReadBytes(o.out);
    return out;
  }
};

TEST_P(HostEditorFrames, DrawingOnlyWhereSeenGivesTheBytesOfDrawingEveryTick) {
  // The end falls between ticks, after a point the scope took since the last one.
  ASSERT_TRUE(WriteAudio(Path("in.wav"), Bursts(6.11)));
  const Outputs everyTick = Render("every", 0.0);
  ASSERT_FALSE(everyTick.end.empty());
  for (const std::string& s : everyTick.snapshots) ASSERT_FALSE(s.empty());
  // Every tick of 6 s at 25 frames a second, and more: the window is drawn after every one.
  EXPECT_GT(everyTick.imagesDrawn, 150);
  struct Variant {
    const char* name;
    std::optional<double> frameSeconds;
  };
  for (const Variant v : {Variant{"displayFrames", std::nullopt}, Variant{"onlyWhereNeeded", 1.0e9}}) {
    SCOPED_TRACE(v.name);
    const Outputs seen = Render(v.name, v.frameSeconds);
    for (int i = 0; i < kSnapshots; ++i) EXPECT_TRUE(seen.snapshots[i] == everyTick.snapshots[i]) << "snapshot " << i;
    EXPECT_TRUE(seen.end == everyTick.end) << "the window at the end";
    EXPECT_EQ(seen.automation, everyTick.automation);
    EXPECT_TRUE(seen.state == everyTick.state);
    EXPECT_TRUE(seen.audio == everyTick.audio);
    // Without the wall clock's frames: the first tick, the one before each snapshot (two pairs
    // share theirs) and the one before the end.
    if (v.frameSeconds) {
      EXPECT_LE(seen.imagesDrawn, kSnapshots + 2);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Renders, HostEditorFrames,
                         ::testing::Values(FramesCase{"plain", {}, 0, true}, FramesCase{"smallBlocks", {}, 64, true},
                                           FramesCase{"latencyCompensated", {{"PreDelay", "250"}}, 0, true},
                                           FramesCase{"latencyKept", {{"PreDelay", "250"}}, 512, false}),
                         [](const ::testing::TestParamInfo<FramesCase>& info) { return std::string(info.param.name); });

}  // namespace
