// The host program with the editor open: --editor-png, --ui scripts at audio times, and script
// errors before anything renders. The plug-in is the adapter's test bundle with a 1008 x 584 editor
// (a backdrop and a box bound to its Gain parameter).
#include <lice.h>

#include <cstring>

#include "HostRun.h"

using namespace hostrun;

namespace {

constexpr int kGainX = 150, kGainY = 130;  // inside the gain box

class HostEditor : public HostTest {
protected:
  Result Render(std::vector<std::string> extra) {
    std::vector<std::string> args{"render", Path("in.wav"), Path("out.wav"), "--quiet", "--bundle", ZV_EDITOR_BUNDLE};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(WriteAudio(Path("in.wav"), Tone(2, 2.0, 440.0, -20.0)));
  }
};

LICE_pixel PixelAt(const std::string& png, int x, int y) {
  LICE_IBitmap* bmp = LICE_LoadPNG(png.c_str());
  if (!bmp) return 0;
  const LICE_pixel p = bmp->getBits()[y * bmp->getRowSpan() + x];
  delete bmp;
  return p;
}

}  // namespace

TEST_F(HostEditor, TheWindowIsSavedAsItLooksAtTheEnd) {
  const Result r = Render({"--editor-png", Path("window.png")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const LICE_pixel gain = PixelAt(Path("window.png"), kGainX, kGainY);
  EXPECT_EQ(LICE_GETR(gain), 210);
  EXPECT_EQ(LICE_GETG(gain), 60);
  const LICE_pixel backdrop = PixelAt(Path("window.png"), 5, 5);
  EXPECT_EQ(LICE_GETB(backdrop), 40);
}

TEST_F(HostEditor, AScriptPlaysAtAudioTimesTheSameOnEveryRun) {
  WriteBytes(Path("ui.txt"),
             "# drag the gain up half a second in\n"
             "0.5 press 150 130\n"
             "0.6 drag 150 100\n"
             "0.7 release 150 100\n"
             "1.5 snapshot " +
                 Path("mid.png") + "\n");
  for (const char* state : {"a.state", "b.state"}) {
    const Result r = Render({"--ui", Path("ui.txt"), "--state-out", Path(state), "--editor-png", Path("end.png")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  EXPECT_EQ(ReadBytes(Path("a.state")), ReadBytes(Path("b.state")));
  EXPECT_TRUE(std::filesystem::exists(Path("mid.png")));
  // The gain moved by the drag: 30 pixels up, 0.3 of its normalised range, from 0 dB to 14.4 dB.
  const std::string state = ReadBytes(Path("a.state"));
  double gainDb = 0;
  std::memcpy(&gainDb, state.data() + 56, sizeof gainDb);
  EXPECT_NEAR(gainDb, 14.4, 1e-9);
}

TEST_F(HostEditor, ScriptErrorsStopBeforeAnythingIsRendered) {
  struct Case {
    const char* script;
    const char* message;
  };
  for (const Case c :
       {Case{"0.5 press 1 2\n1.0 jump 3 4\n", "ui.txt:2: unknown action 'jump'"},
        Case{"x press 1 2\n", "ui.txt:1: expected a time"}, Case{"1 press 1\n", "ui.txt:1: 'press' expects X Y [MODS]"},
        Case{"1 press 1 2 hyper\n", "ui.txt:1: unknown modifier 'hyper'"},
        Case{"1 menu 1/x\n", "ui.txt:1: 'menu' expects item numbers"}}) {
    WriteBytes(Path("ui.txt"), c.script);
    const Result r = Render({"--ui", Path("ui.txt")});
    EXPECT_EQ(r.exitCode, 2) << c.script;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
  }
  const Result missing = Render({"--ui", Path("none.txt")});
  EXPECT_EQ(missing.exitCode, 3);
}
