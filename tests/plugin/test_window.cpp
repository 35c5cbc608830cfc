// The rider's whole window through the host path: the product bundle loaded, its editor opened
// in a host window, painted by the frame timer and read back as the user sees it.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BundleHost.h"
#include "ScriptedUser.h"
#include "Zarvolint2Geometry.h"

namespace fs = std::filesystem;
using namespace zv2geom;

namespace {

constexpr int kControlOffset = 2;  // host control of parameter i
constexpr double kFrameSeconds = 0.04;

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> rgba;  // the window's byte order: r, g, b, a in memory
};

Image ReadPng(const std::string& path) {
  Image img;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return img;
  image.format = PNG_FORMAT_RGBA;
  img.width = static_cast<int>(image.width);
  img.height = static_cast<int>(image.height);
  img.rgba.resize(static_cast<size_t>(img.width) * img.height);
  if (!png_image_finish_read(&image, nullptr, img.rgba.data(), 0, nullptr)) img = Image{};
  return img;
}

std::string ArtifactPath(const std::string& name) {
  fs::create_directories(ZV_TEST_ARTIFACTS_DIR);
  return std::string(ZV_TEST_ARTIFACTS_DIR) + "/" + name;
}

class Window : public BundleHost {
protected:
  void SetUp() override {
    desktop::TheDesktop().Reset();
    Load(ZV_PLUGIN_BUNDLE);
    p = Create(kStereo, 48000, 512);
    ASSERT_NE(p, nullptr);
  }
  void TearDown() override {
    if (user && HasFailure()) user->SavePng(ArtifactPath(std::string("failed_") + Name() + ".png"));
    if (p && open) p->CloseEditor();
    user.reset();
    window.reset();
    BundleHost::TearDown();
    desktop::TheDesktop().Reset();
  }
  static std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
  void OpenEditor() {
    window = std::make_unique<HostWindow>(kEditorWidth, kEditorHeight, true);
    ASSERT_EQ(p->OpenEditor(), kFicNoErr);
    ASSERT_EQ(p->SetEditorPort(window->Port()), kFicNoErr);
    open = true;
    user = std::make_unique<ScriptedUser>(window->Window());
    ScriptedUser::AdvanceSeconds(kFrameSeconds);
  }
  double Plain(int param) { return ControlPlain(p, param + kControlOffset); }
  void HostSets(int param, double plain) { HostSetsControl(p, param + kControlOffset, plain); }
  // Renders frames of stereo input in blocks, the editor's clock keeping pace with the audio.
  void Ride(const std::vector<float>& mono, int rate) {
    constexpr int kBlock = 512;
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    for (size_t at = 0; at + kBlock <= mono.size(); at += kBlock) {
      std::copy_n(mono.begin() + static_cast<long>(at), kBlock, inL.begin());
      std::copy_n(mono.begin() + static_cast<long>(at), kBlock, inR.begin());
      ASSERT_EQ(p->Render(ins, outs, kBlock), kFicNoErr);
      p->Idle();
      ScriptedUser::AdvanceSeconds(static_cast<double>(kBlock) / rate);
    }
  }
  // Pixels that differ between two readings, as a bounding rectangle (empty: none).
  static zv2geom::Rect Changed(const CGPixelSurface& a, const CGPixelSurface& b) {
    zv2geom::Rect r{kEditorWidth, kEditorHeight, 0, 0};
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (a.At(x, y) != b.At(x, y)) {
          r.left = std::min(r.left, x), r.top = std::min(r.top, y);
          r.right = std::max(r.right, x + 1), r.bottom = std::max(r.bottom, y + 1);
        }
    return r.right == 0 ? zv2geom::Rect{0, 0, 0, 0} : r;
  }

  IHostProcess* p = nullptr;
  std::unique_ptr<HostWindow> window;
  std::unique_ptr<ScriptedUser> user;
  bool open = false;
};

// The frame of strip `spec` that matches the window at (x, y) on the strip's opaque pixels; -1
// when none matches exactly.
int ShownFrame(const CGPixelSurface& px, const ImageSpec& spec, int x, int y) {
  const Image strip = ReadPng(std::string(ZV_IMAGE_DIR) + "/" + fs::path(spec.file).filename().string());
  if (strip.width != spec.frameWidth) return -2;
  for (int f = 0; f < spec.frames; ++f) {
    bool same = true;
    for (int sy = 0; sy < spec.frameHeight && same; ++sy)
      for (int sx = 0; sx < spec.frameWidth && same; ++sx) {
        const uint32_t s = strip.rgba[static_cast<size_t>(f * spec.frameHeight + sy) * strip.width + sx];
        if ((s >> 24) == 255 && px.At(x + sx, y + sy) != s) same = false;
      }
    if (same) return f;
  }
  return -1;
}

}  // namespace

TEST_F(Window, TheWholeWindowAtItsDefaults) {
  OpenEditor();
  const CGPixelSurface& px = user->Pixels();
  ASSERT_EQ(px.width, kEditorWidth);
  ASSERT_EQ(px.height, kEditorHeight);
  ASSERT_TRUE(user->SavePng(ArtifactPath("window_defaults.png")));

  // The backdrop where no control lies: the backplane's own pixels.
  const Image backplane = ReadPng(std::string(ZV_IMAGE_DIR) + "/backplane.png");
  ASSERT_EQ(backplane.width, kEditorWidth);
  for (auto [x, y] : {std::pair{4, 4}, {1000, 100}, {10, 580}, {400, 95}})
    EXPECT_EQ(px.At(x, y), backplane.rgba[static_cast<size_t>(y) * kEditorWidth + x]) << x << "," << y;

  // Every knob shows a whole frame of its strip; the bipolar gain knobs sit on their middle frame.
  int knobs = 0;
  for (const ControlSpec& c : kControls) {
    if (c.kind != ControlKind::kKnob && c.kind != ControlKind::kScopeKnob) continue;
    const ImageSpec* spec = FindImage(c.image);
    ASSERT_NE(spec, nullptr);
    const int frame = ShownFrame(px, *spec, c.given.left, c.given.top);
    EXPECT_GE(frame, 0) << "control " << c.index;
    if (c.param == param::kVolume || c.param == param::kIdleGain) {
      EXPECT_EQ(frame, spec->frames / 2) << c.index;
    }
    ++knobs;
  }
  EXPECT_EQ(knobs, 15);
  // The Mode button on Internal: its first frame.
  const ControlSpec* mode = FindControl(10);
  EXPECT_EQ(ShownFrame(px, *FindImage(mode->image), mode->given.left, mode->given.top), 0);
  // The scope area is drawn over: the plane's pixels differ from the backplane behind it.
  const zv2geom::Rect plane = BoundsOf(*FindControl(kScopeControl));
  int covered = 0;
  for (int y = plane.top; y < plane.bottom; y += 7)
    for (int x = plane.left; x < plane.right; x += 7)
      covered += px.At(x, y) != backplane.rgba[static_cast<size_t>(y) * kEditorWidth + x];
  EXPECT_GT(covered, 100);
}

TEST_F(Window, AHostChangeToTargetLevelRepaintsThatKnobOnly) {
  OpenEditor();
  const CGPixelSurface before = user->Pixels();
  HostSets(param::kTargetLevel, -30.0);
  ScriptedUser::AdvanceSeconds(kFrameSeconds);
  const zv2geom::Rect changed = Changed(before, user->Pixels());
  const zv2geom::Rect knob = BoundsOf(*FindControl(11));
  EXPECT_GT(changed.Width(), 0);
  EXPECT_GE(changed.left, knob.left);
  EXPECT_GE(changed.top, knob.top);
  EXPECT_LE(changed.right, knob.right);
  EXPECT_LE(changed.bottom, knob.bottom);
  // CurrentGain reaches only its hidden control: nothing on screen moves.
  const CGPixelSurface after = user->Pixels();
  HostSets(param::kCurrentGain, 12.0);
  ScriptedUser::AdvanceSeconds(kFrameSeconds);
  EXPECT_EQ(Changed(after, user->Pixels()).Width(), 0);
}

// LowCut dragged far above HighCut settles on HighCut's value, which the host sees.
TEST_F(Window, CrossLimitsThroughTheEditorSettleOnThePartner) {
  OpenEditor();
  struct Case {
    int control, param, partner;
    int dy;  // drag distance, up is negative
  };
  const Case cases[] = {{8, param::kLowCut, param::kHighCut, -400},
                        {15, param::kRangeMin, param::kRangeMax, -400},
                        {9, param::kHighCut, param::kLowCut, 400},
                        {16, param::kRangeMax, param::kRangeMin, 400}};
  for (const Case& c : cases) {
    const zv2geom::Rect r = KnobFrameArea(*FindControl(c.control));
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    const double partner = Plain(c.partner);
    user->Press(x, y);
    for (int step = 1; step <= 8; ++step) user->Drag(x, y + c.dy * step / 8);
    user->Release(x, y + c.dy);
    ScriptedUser::AdvanceSeconds(kFrameSeconds);
    EXPECT_NEAR(Plain(c.param), partner, 1e-6 * std::max(1.0, std::fabs(partner))) << c.control;
    EXPECT_EQ(Plain(c.partner), partner) << c.control;
    HostControlRecord rec{};
    p->GetControlRecord(c.param + kControlOffset, &rec);
    EXPECT_EQ(rec.touchDepth, 0) << c.control;
  }
}

// Write mode with the editor open: one touch, values at editor ticks following the ridden gain,
// one release; with the editor closed nothing is written.
TEST_F(Window, AutomationIsWrittenOnlyWhileTheEditorIsOpen) {
  std::vector<float> quiet(48000 * 2);
  for (size_t i = 0; i < quiet.size(); ++i) quiet[i] = 0.01f * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0);
  HostSets(param::kAutomation, 1);
  Ride(quiet, 48000);
  HostControlRecord rec{};
  p->GetControlRecord(param::kCurrentGain + kControlOffset, &rec);
  EXPECT_EQ(rec.automationCount, 0);  // editor closed
  EXPECT_EQ(rec.touchCount, 1);

  OpenEditor();
  Ride(quiet, 48000);
  p->GetControlRecord(param::kCurrentGain + kControlOffset, &rec);
  EXPECT_GT(rec.automationCount, 20);  // about one per frame over two seconds
  EXPECT_LT(rec.automationCount, 60);
  HostAutomationPoint last{};
  ASSERT_EQ(p->GetAutomationPoint(param::kCurrentGain + kControlOffset, rec.automationCount - 1, &last), kFicNoErr);
  double g = 0.0;
  p->ControlToPlain(param::kCurrentGain + kControlOffset, last.value, &g);
  EXPECT_GT(g, 6.0);  // -40 dB ridden up toward -18 dB, limited by RangeMax 9 dB
  HostSets(param::kAutomation, 0);
  p->GetControlRecord(param::kCurrentGain + kControlOffset, &rec);
  EXPECT_EQ(rec.releaseCount, 1);
  EXPECT_EQ(rec.touchDepth, 0);
}

// A shift-click on the click area writes preset.txt beside the bundle; a plain click does not.
TEST_F(Window, AShiftClickOnTheClickAreaDumpsThePreset) {
  const fs::path dump = fs::path(ZV_PLUGIN_BUNDLE).parent_path() / "preset.txt";
  fs::remove(dump);
  OpenEditor();
  HostSets(param::kTargetLevel, -23.0);
  const zv2geom::Rect area = BoundsOf(*FindControl(1));
  user->Click(area.left + 10, area.top + 10);
  EXPECT_FALSE(fs::exists(dump));
  user->Click(area.left + 10, area.top + 10, UserMods{.shift = true});
  ASSERT_TRUE(fs::exists(dump));
  std::ifstream in(dump);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines.size(), 27u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\t\t\t\t\t\t\tkTargetLevel,\t\t\t\t-23.0,"), lines.end());
  fs::remove(dump);
}

// Riding real speech with the editor open (the demo's settings): the scope's output curve sits
// mostly within a few dB of the target row.
TEST_F(Window, AfterRidingSpeechTheScopeShowsTheOutputNearTheTarget) {
  SF_INFO info{};
  SNDFILE* f = sf_open(ZV_EXAMPLE_SPEECH, SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  std::vector<float> mono(static_cast<size_t>(info.frames));
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = frames[i * static_cast<size_t>(info.channels)];
  for (auto [param, value] : {std::pair{param::kTargetLevel, -20.0},
                              {param::kRangeMin, -24.0},
                              {param::kRangeMax, 24.0},
                              {param::kSensitivityMode, 500.0},
                              {param::kPreDelay, 500.0}})
    HostSets(param, value);
  OpenEditor();
  Ride(mono, info.samplerate);
  ScriptedUser::AdvanceSeconds(kFrameSeconds);
  ASSERT_TRUE(user->SavePng(ArtifactPath("window_after_speech.png")));
  const CGPixelSurface& px = user->Pixels();
  const zv2geom::Rect plane = BoundsOf(*FindControl(kScopeControl));
  const uint32_t kTargetInk = CGPixelRGBA(0, 255, 0);
  // The output curve's light red, blended into the plane at its edges.
  auto isOutputInk = [](uint32_t p) {
    const int r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
    return r > 150 && g > 50 && r - g > 40 && std::abs(g - b) < 40;
  };
  // The target row: the row of the plot with the most target ink.
  int targetRow = -1, best = 0;
  for (int y = plane.top; y < plane.bottom; ++y) {
    int n = 0;
    for (int x = plane.left; x < plane.right; ++x) n += px.At(x, y) == kTargetInk;
    if (n > best) best = n, targetRow = y;
  }
  ASSERT_GT(best, plane.Width() / 2);
  // 6 dB in rows: the plot spans the level axis's 120 dB over the plane less its insets.
  const double rowsPerDb = (plane.Height() - 2.0 * kScopePlotInsetY) / 120.0;
  int near = 0, output = 0;
  for (int y = plane.top; y < plane.bottom; ++y)
    for (int x = plane.left; x < plane.right; ++x)
      if (isOutputInk(px.At(x, y))) {
        ++output;
        near += std::abs(y - targetRow) <= 6.0 * rowsPerDb;
      }
  EXPECT_GT(output, 300);  // the curve is drawn
  EXPECT_GT(near, output * 6 / 10) << near << " of " << output << " output pixels within 6 dB of the target";
}
