// The engine feeding its scope: points from the audio side at the scope period, reference lines
// every block, the scope settings from the parameter handler; checked against libebur128 and the
// scope's own rows.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "EngineHost.h"
#include "ILoudnessScope.h"
#include "KnobControls.h"
#include "ProbeControl.h"
#include "ScopeFixture.h"
#include "ScriptedGraphics.h"

namespace {

using namespace enginetest;

constexpr double kRate = 48000.0;

class ScopeEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("zv-scope-engine-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    BitmapCacheClear();
    editor = new ScriptedGraphics(host.plug.get(), 400, 300);
    editor->SetImageFolder(folder.string());
    host.plug->AttachEditor(editor);
    editor->AddControl(new ProbeControl(host.plug.get(), IRECT(0, 0, 400, 300), -1, kBlackColor));
    ASSERT_TRUE(WritePlanePng((folder / "plane.png").string(), 240, 250));
    IImageStrip plane = editor->LoadImageStrip(401, "resources/img/plane.png", 1);
    scope = new ILoudnessScope(host.plug.get(), 60, 20, &plane, 100.0);
    host.plug->AttachScope(scope, editor->AddControl(scope));
  }
  void TearDown() override {
    if (HasFailure() && editor) SaveSnapshot(editor->Screen(), CurrentTestFileName(".png"));
    host.plug.reset();
    BitmapCacheClear();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void Paint() {
    IRECT area;
    if (editor->CollectDirtyArea(&area)) editor->Repaint(&area);
  }
  int Y(double v) const {
    const ScopeAxis& a = scope->mLevelAxis;
    return scope->mPlotArea.mBottomEdge -
           static_cast<int>(scope->mPlotHeight * ((v - a.mShownMin) * (1.0 / (a.mShownMax - a.mShownMin))));
  }
  Channels Tone(double levelDb, double seconds) {
    const Signal s = Sine(1000.0, AmplitudeForLevel(levelDb), static_cast<int>(seconds * kRate), kRate);
    return {s, s};
  }

  EngineHost host{kRate};
  std::filesystem::path folder;
  ScriptedGraphics* editor = nullptr;  // owned by the plug-in
  ILoudnessScope* scope = nullptr;     // owned by the editor
};

// A steady tone for longer than the plot's span: the history is full and the output curve sits
// at the row of the output's loudness as libebur128 measures it.
TEST_F(ScopeEngineTest, ASteadyToneSitsAtTheRowOfItsLevel) {
  const double span = scope->Capacity() * 0.1;
  const Channels out = host.Render(Tone(-26.0, span + 5.0));
  EXPECT_EQ(scope->PointCount(), scope->Capacity());

  // The output's momentary loudness at the end, independently.
  const size_t frames = out[0].size(), tail = static_cast<size_t>(kRate);
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
      ebur128_init(2, static_cast<unsigned long>(kRate), EBUR128_MODE_M),
      [](ebur128_state* s) { ebur128_destroy(&s); });
  std::vector<float> interleaved(2 * tail);
  for (size_t i = 0; i < tail; ++i) {
    interleaved[2 * i] = out[0][frames - tail + i];
    interleaved[2 * i + 1] = out[1][frames - tail + i];
  }
  ASSERT_EQ(ebur128_add_frames_float(meter.get(), interleaved.data(), tail), EBUR128_SUCCESS);
  double loudness = 0.0;
  ASSERT_EQ(ebur128_loudness_momentary(meter.get(), &loudness), EBUR128_SUCCESS);
  EXPECT_NEAR(loudness, -18.0, 0.2) << "ridden to the target";

  const int last = scope->PointCount() - 1;
  EXPECT_NEAR(scope->HistoryAt(ILoudnessScope::kOutputHistory, last), loudness, 0.2);
  EXPECT_NEAR(scope->HistoryAt(ILoudnessScope::kDetectorHistory, last), -26.0, 0.2);
  EXPECT_NEAR(scope->HistoryAt(ILoudnessScope::kGainHistory, last), 8.0, 0.2);
  EXPECT_DOUBLE_EQ(scope->HistoryAt(ILoudnessScope::kRideHistory, last), 1.0);

  Paint();
  SaveSnapshot(editor->Screen(), "scope_engine_tone.png");
  const LICE_pixel outputInk = PixelWordOf(scope->mPalette[ILoudnessScope::kOutputCurve]);
  const int x = scope->mPlotArea.mRightEdge - 30;
  const int row = Y(loudness);
  bool found = false;
  for (int y = row - 1; y <= row + 1; ++y) found = found || editor->ScreenPixel(x, y) == outputInk;
  EXPECT_TRUE(found) << "output curve near row " << row;
  EXPECT_EQ(editor->ScreenPixel(x, Y(10.0)), PixelWordOf(scope->mPalette[ILoudnessScope::kRideCurve]));
}

TEST_F(ScopeEngineTest, ReferenceLinesCopiedEveryBlock) {
  host.HostSets(kTargetLevel, -20.0);
  host.HostSets(kNoiseLevel, -50.0);
  host.HostSets(kRangeMin, -11.0);
  host.HostSets(kRangeMax, 7.0);
  host.HostSets(kIdleGain, -4.0);
  host.HostSets(kInputmode, 2.0);
  host.Render(Tone(-40.0, 0.01));
  const ILoudnessScope::ReferenceLines refs = scope->CurrentReferenceLines();
  EXPECT_NEAR(refs.targetLevel, -20.0, 1e-6);
  EXPECT_NEAR(refs.noiseLevel, -50.0, 1e-6);
  EXPECT_NEAR(refs.rangeMin, -11.0, 1e-6);
  EXPECT_NEAR(refs.rangeMax, 7.0, 1e-6);
  EXPECT_NEAR(refs.idleGain, -4.0, 1e-6);
  EXPECT_EQ(refs.inputMode, 2);
  Paint();
  // The host's control codes carry the values to within a few nano-dB; rows from the values stored.
  const int x = scope->mPlotArea.mLeftEdge + 40;
  EXPECT_EQ(editor->ScreenPixel(x, Y(refs.noiseLevel) + 1), PixelWordOf(scope->mPalette[ILoudnessScope::kNoiseLine]));
  EXPECT_EQ(editor->ScreenPixel(x, Y(refs.rangeMin) + 1), PixelWordOf(scope->mPalette[ILoudnessScope::kRangeMinLine]));
  EXPECT_EQ(editor->ScreenPixel(x, Y(refs.rangeMax) + 1), PixelWordOf(scope->mPalette[ILoudnessScope::kRangeMaxLine]));
  EXPECT_EQ(editor->ScreenPixel(x, Y(refs.idleGain) + 1), PixelWordOf(scope->mPalette[ILoudnessScope::kIdleGainLine]));
  EXPECT_NE(editor->ScreenPixel(x, Y(refs.targetLevel) + 1), PixelWordOf(scope->mPalette[ILoudnessScope::kTargetLine]))
      << "no target line in SideChain2";
  host.HostSets(kInputmode, 0.0);
  host.Render(Tone(-40.0, 0.01));
  EXPECT_EQ(scope->CurrentReferenceLines().inputMode, 0);
  Paint();
  EXPECT_EQ(editor->ScreenPixel(x, Y(refs.targetLevel) + 1), PixelWordOf(scope->mPalette[ILoudnessScope::kTargetLine]));
  EXPECT_EQ(editor->ScreenPixel(x, Y(refs.targetLevel)), PixelWordOf(scope->mPalette[ILoudnessScope::kReferenceEdge]));
}

// One point per 100 ms of samples, whatever the blocks.
TEST_F(ScopeEngineTest, OnePointPerScopePeriod) {
  host.Render(Tone(-30.0, 1.0));
  EXPECT_EQ(scope->PointCount(), 10);
  host.Render(Tone(-30.0, 0.05));
  EXPECT_EQ(scope->PointCount(), 10);
  host.Render(Tone(-30.0, 0.06));
  EXPECT_EQ(scope->PointCount(), 11);
}

TEST_F(ScopeEngineTest, PauseResetAndViewFromTheirParameters) {
  host.Render(Tone(-30.0, 1.0));
  ASSERT_EQ(scope->PointCount(), 10);

  host.HostSets(kPauseOnOff, 1.0);
  EXPECT_EQ(scope->mPaused, 1);
  Paint();
  host.Render(Tone(-30.0, 1.0));
  EXPECT_EQ(scope->PointCount(), 10) << "paused: no points";
  IRECT area;
  EXPECT_TRUE(editor->CollectDirtyArea(&area)) << "still marked for repaint";
  host.HostSets(kPauseOnOff, 0.0);

  // ScopeReset from the host (no pointer held) does nothing; pressed in the editor it clears.
  host.HostSets(kScopeReset, 1.0);
  EXPECT_EQ(scope->PointCount(), 10);
  IImageStrip strip = editor->LoadImageStrip(402, "resources/img/plane.png", 1);
  auto* resetSwitch = new ISwitchControl(host.plug.get(), 300, 10, kScopeReset, strip);
  resetSwitch->SetBounds(IRECT(300, 0, 320, 20));
  editor->AddControl(resetSwitch);
  IMouseMod left(true);
  editor->DispatchPointerDown(310, 10, &left);
  editor->DispatchPointerUp(310, 10, &left);
  EXPECT_EQ(scope->PointCount(), 0);
  host.Render(Tone(-30.0, 0.1));
  EXPECT_EQ(scope->PointCount(), 1) << "starts again at slot 0";

  // Zoom and offset of both axes.
  host.HostSets(kYScale, 0.0);
  host.HostSets(kYOffset, 1.0);
  EXPECT_NEAR(scope->mLevelAxis.mShownMin, 21.0, 1e-6);
  EXPECT_NEAR(scope->mLevelAxis.mShownMax, 30.0, 1e-6);
  host.HostSets(kXScale, 0.0);
  host.HostSets(kXOffset, 0.5);
  const double full = (scope->Capacity() - 1) * 100.0;
  EXPECT_NEAR(scope->mTimeAxis.mShownMin, (full - 1000.0) * 0.5, 1e-4);
  EXPECT_NEAR(scope->mTimeAxis.mShownMax - scope->mTimeAxis.mShownMin, 1000.0, 1e-6);

  // The switches: ScopeInputOnOff is the output curve's, ScopeOutputOnOff the detector's.
  struct Switch {
    int param;
    std::atomic<int>* member;
  } switches[] = {{kInputOnOff, &scope->mShowInput},
                  {kOutputOnOff, &scope->mShowOutput},
                  {kGainOnOff, &scope->mShowGain},
                  {kRideOnOff, &scope->mShowRide},
                  {kScreenOn, &scope->mScreenOn}};
  for (const Switch& s : switches) {
    host.HostSets(s.param, 0.0);
    EXPECT_EQ(s.member->load(), 0) << s.param;
    host.HostSets(s.param, 1.0);
    EXPECT_EQ(s.member->load(), 1) << s.param;
  }
}

TEST_F(ScopeEngineTest, ScreenOffShowsOnlyWhatIsBehind) {
  host.Render(Tone(-30.0, 2.0));
  host.HostSets(kScreenOn, 0.0);
  editor->MarkAllControlsChanged(false);
  Paint();
  for (int y = 20; y < 270; y += 3)
    for (int x = 60; x < 300; x += 3) ASSERT_EQ(editor->ScreenPixel(x, y), PixelWordOf(kBlackColor)) << x << "," << y;
}

// Playback starting with Sync on empties the history together with the detectors.
TEST_F(ScopeEngineTest, PlaybackStartWithSyncEmptiesTheHistory) {
  host.process.hasTransport = true;
  host.process.playing = true;
  host.HostSets(kSync, 1.0);
  host.Render(Tone(-30.0, 1.0));
  EXPECT_EQ(scope->PointCount(), 10);
  host.process.playing = false;
  host.Render(Tone(-30.0, 1.0));
  EXPECT_EQ(scope->PointCount(), 10) << "stopped: no points";
  host.process.playing = true;
  host.Render(Tone(-30.0, 0.1));
  EXPECT_EQ(scope->PointCount(), 1);
}

// A range bound the host moves past its partner is held at the partner: the engine limits the
// gain to the held range and the scope draws both range lines at the held value's rows, none at
// the value asked for. With the two knobs in the editor the hold goes through them, as in the
// plug-in's window.
TEST_F(ScopeEngineTest, ARangeBoundMovedPastItsPartnerIsHeldThereInTheEngineAndTheScope) {
  IText text(13, &kWhiteColor, "Verdana");
  editor->AddControl(new IKnobMultiControlText(host.plug.get(), IRECT(310, 20, 390, 100), kRangeMin, nullptr, &text));
  editor->AddControl(new IKnobMultiControlText(host.plug.get(), IRECT(310, 120, 390, 200), kRangeMax, nullptr, &text));
  struct Case {
    int param;
    double asked;
    double held;    // both bounds end here
    double toneDb;  // a tone whose ride would leave the held range
  } cases[] = {{kRangeMin, 12.0, 9.0, -40.0}, {kRangeMax, -12.0, -9.0, -5.0}};
  const LICE_pixel minInk = PixelWordOf(scope->mPalette[ILoudnessScope::kRangeMinLine]);
  const LICE_pixel maxInk = PixelWordOf(scope->mPalette[ILoudnessScope::kRangeMaxLine]);
  const LICE_pixel edgeInk = PixelWordOf(scope->mPalette[ILoudnessScope::kReferenceEdge]);
  for (const Case& c : cases) {
    host.HostSets(kRangeMin, -9.0);
    host.HostSets(kRangeMax, 9.0);
    host.HostSets(c.param, c.asked);
    // The partner's value itself, as the host's control code carried it (to within nano-dB).
    EXPECT_EQ(host.Value(kRangeMin), host.Value(kRangeMax)) << c.param;
    EXPECT_NEAR(host.Value(kRangeMin), c.held, 1e-6) << c.param;
    host.Render(Tone(c.toneDb, 4.0));
    const ILoudnessScope::ReferenceLines refs = scope->CurrentReferenceLines();
    EXPECT_EQ(refs.rangeMin, host.Value(kRangeMin)) << c.param;
    EXPECT_EQ(refs.rangeMax, host.Value(kRangeMax)) << c.param;
    EXPECT_NEAR(scope->HistoryAt(ILoudnessScope::kGainHistory, scope->PointCount() - 1), c.held, 0.05) << c.param;
    editor->MarkAllControlsChanged(false);
    Paint();
    // Right of the newest point (the history is 4 s long): no curve there.
    const int x = scope->mPlotArea.mRightEdge - 20;
    const int row = Y(refs.rangeMax);
    EXPECT_EQ(row, Y(c.held)) << c.param;
    EXPECT_EQ(editor->ScreenPixel(x, row), edgeInk) << c.param;
    EXPECT_EQ(editor->ScreenPixel(x, row + 1), maxInk) << c.param << ": the maximum's line, drawn last";
    EXPECT_NE(editor->ScreenPixel(x, Y(c.asked) + 1), minInk) << c.param;
    EXPECT_NE(editor->ScreenPixel(x, Y(c.asked) + 1), maxInk) << c.param;
    EXPECT_NE(editor->ScreenPixel(x, Y(c.asked)), edgeInk) << c.param;
  }
}

}  // namespace
