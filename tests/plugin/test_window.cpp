// The rider's whole window through the host path: the product bundle loaded, its editor opened
// in a host window, painted by the frame timer and read back as the user sees it.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EditFieldPicture.h"
#include "ProductWindow.h"

namespace fs = std::filesystem;
using namespace zv2geom;

namespace {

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

class Window : public ProductWindow {
protected:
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

// The example speech, its first channel.
bool ReadSpeech(std::vector<float>* mono, int* rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(ZV_EXAMPLE_SPEECH, SFM_READ, &info);
  if (!f) return false;
  std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
  const sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  mono->resize(static_cast<size_t>(got));
  for (size_t i = 0; i < mono->size(); ++i) (*mono)[i] = frames[i * static_cast<size_t>(info.channels)];
  *rate = info.samplerate;
  return got > 0;
}

uint32_t At(const Image& img, int x, int y) { return img.rgba[static_cast<size_t>(y) * img.width + x]; }

double Luma(uint32_t p) { return 0.299 * (p & 0xff) + 0.587 * ((p >> 8) & 0xff) + 0.114 * ((p >> 16) & 0xff); }

// A strip as decoded from its file, with the frame the window shows of it.
struct ShownStrip {
  Image image;
  const ImageSpec* spec = nullptr;
  int frame = -1;
  // The strip's alpha at window pixel (x, y) of a control whose frame has its corner at (left, top).
  int AlphaAt(int left, int top, int x, int y) const {
    const int sx = x - left, sy = y - top;
    if (sx < 0 || sy < 0 || sx >= spec->frameWidth || sy >= spec->frameHeight) return 0;
    return static_cast<int>(At(image, sx, frame * spec->frameHeight + sy) >> 24);
  }
};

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
    if (c.param == kVolume || c.param == kIdleGain) {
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
  HostSets(kTargetLevel, -30.0);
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
  HostSets(kCurrentGain, 12.0);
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
  const Case cases[] = {{8, kLowCut, kHighCut, -400},
                        {15, kRangeMin, kRangeMax, -400},
                        {9, kHighCut, kLowCut, 400},
                        {16, kRangeMax, kRangeMin, 400}};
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
  HostSets(kAutomation, 1);
  Ride(quiet, 48000);
  HostControlRecord rec{};
  p->GetControlRecord(kCurrentGain + kControlOffset, &rec);
  EXPECT_EQ(rec.automationCount, 0);  // editor closed
  EXPECT_EQ(rec.touchCount, 1);

  OpenEditor();
  Ride(quiet, 48000);
  p->GetControlRecord(kCurrentGain + kControlOffset, &rec);
  EXPECT_GT(rec.automationCount, 20);  // about one per frame over two seconds
  EXPECT_LT(rec.automationCount, 60);
  HostAutomationPoint last{};
  ASSERT_EQ(p->GetAutomationPoint(kCurrentGain + kControlOffset, rec.automationCount - 1, &last), kFicNoErr);
  double g = 0.0;
  p->ControlToPlain(kCurrentGain + kControlOffset, last.value, &g);
  EXPECT_GT(g, 6.0);  // -40 dB ridden up toward -18 dB, limited by RangeMax 9 dB
  HostSets(kAutomation, 0);
  p->GetControlRecord(kCurrentGain + kControlOffset, &rec);
  EXPECT_EQ(rec.releaseCount, 1);
  EXPECT_EQ(rec.touchDepth, 0);
}

// A shift-click on the click area writes preset.txt beside the bundle; a plain click does not.
TEST_F(Window, AShiftClickOnTheClickAreaDumpsThePreset) {
  const fs::path dump = fs::path(ZV_PLUGIN_BUNDLE).parent_path() / "preset.txt";
  fs::remove(dump);
  OpenEditor();
  HostSets(kTargetLevel, -23.0);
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
  std::vector<float> mono;
  int rate = 0;
  ASSERT_TRUE(ReadSpeech(&mono, &rate));
  for (auto [param, value] : {std::pair{kTargetLevel, -20.0},
                              {kRangeMin, -24.0},
                              {kRangeMax, 24.0},
                              {kSensitivityMode, 500.0},
                              {kPreDelay, 500.0}})
    HostSets(param, value);
  OpenEditor();
  Ride(mono, rate);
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

// Each main knob at the values whose texts are widest and tallest: the value text's ink lies on the
// light inner area of its plate, clear of the plate's rim by kMargin pixels on every side.
TEST_F(Window, KnobValueTextsLieInsideTheirPlates) {
  constexpr int kMargin = 2;
  struct Case {
    int control;
    std::vector<double> values;  // plain values
    int partner = -1;            // a limit partner, set first so that the values are reachable
    double partnerValue = 0.0;
  };
  // The digits are all one width, so the longest texts are the widest; 8, 0 and 9 are the tallest.
  const Case cases[] = {
      {8, {10.0, 22000.0, 18888.0, 100.0}, kHighCut, 22000.0},
      {9, {10.0, 22000.0, 18888.0, 3400.0}, kLowCut, 10.0},
      {11, {-90.0, 0.0, -88.0, -20.0}},
      {12, {10.0, 3000.0, 2888.0, 500.0}},
      {13, {0.0, 3000.0, 2888.0, 500.0}},
      {14, {-90.0, 0.0, -88.0, -60.0}},
      {15, {-24.0, 24.0, -18.0, 8.0}, kRangeMax, 24.0},
      {16, {-24.0, 24.0, -18.0, 8.0}, kRangeMin, -24.0},
      {17, {-24.0, 24.0, -18.0, 0.0}},
      {18, {-24.0, 24.0, -18.0, 0.0}},
      {21, {1.0, 3000.0, 2888.0, 100.0}},
  };
  int knobs = 0;
  for (const ControlSpec& c : kControls) knobs += c.kind == ControlKind::kKnob;
  ASSERT_EQ(knobs, static_cast<int>(std::size(cases)));

  OpenEditor();
  const Image backplane = ReadPng(std::string(ZV_IMAGE_DIR) + "/backplane.png");
  ASSERT_EQ(backplane.width, kEditorWidth);
  for (const Case& k : cases) {
    const ControlSpec& c = *FindControl(k.control);
    ASSERT_EQ(c.kind, ControlKind::kKnob);
    const zv2geom::Rect plate = KnobValuePlate(c);
    SCOPED_TRACE(c.caption);
    // The plate as printed: light inside, its rim dark just outside it.
    const int midX = (plate.left + plate.right) / 2, midY = (plate.top + plate.bottom) / 2;
    for (int y = plate.top + 1; y < plate.bottom - 1; ++y)
      for (int x = plate.left + 1; x < plate.right - 1; ++x)
        ASSERT_GT(Luma(At(backplane, x, y)), 150.0) << "plate at " << x << "," << y;
    for (auto [x, y] :
         {std::pair{midX, plate.top - 1}, {midX, plate.bottom}, {plate.left - 1, midY}, {plate.right, midY}})
      EXPECT_LT(Luma(At(backplane, x, y)), 80.0) << "rim at " << x << "," << y;

    const zv2geom::Rect frameArea = KnobFrameArea(c);
    ShownStrip strip;
    strip.spec = FindImage(c.image);
    strip.image = ReadPng(std::string(ZV_IMAGE_DIR) + "/" + fs::path(strip.spec->file).filename().string());
    ASSERT_EQ(strip.image.width, strip.spec->frameWidth);
    for (double value : k.values) {
      if (k.partner >= 0) HostSets(k.partner, k.partnerValue);
      HostSets(c.param, value);
      ScriptedUser::AdvanceSeconds(kFrameSeconds);
      ASSERT_NEAR(Plain(c.param), value, 1e-6 * std::max(1.0, std::fabs(value)));
      SCOPED_TRACE(value);
      const CGPixelSurface& px = user->Pixels();
      strip.frame = ShownFrame(px, *strip.spec, frameArea.left, frameArea.top);
      ASSERT_GE(strip.frame, 0);
      // The text's ink: wherever the window differs from the backplane, but where the knob's frame
      // has ink of its own.
      zv2geom::Rect ink{kEditorWidth, kEditorHeight, 0, 0};
      for (int y = plate.top - 8; y < plate.bottom + 8; ++y)
        for (int x = plate.left - 8; x < plate.right + 8; ++x) {
          if (strip.AlphaAt(frameArea.left, frameArea.top, x, y) != 0) continue;
          if (px.At(x, y) == At(backplane, x, y)) continue;
          ink.left = std::min(ink.left, x), ink.top = std::min(ink.top, y);
          ink.right = std::max(ink.right, x + 1), ink.bottom = std::max(ink.bottom, y + 1);
        }
      ASSERT_GT(ink.right, ink.left) << "no value text";
      EXPECT_GE(ink.left - plate.left, kMargin) << "ink " << ink.left << ".." << ink.right;
      EXPECT_GE(plate.right - ink.right, kMargin) << "ink " << ink.left << ".." << ink.right;
      EXPECT_GE(ink.top - plate.top, kMargin) << "ink rows " << ink.top << ".." << ink.bottom;
      EXPECT_GE(plate.bottom - ink.bottom, kMargin) << "ink rows " << ink.top << ".." << ink.bottom;
      if (HasFailure()) return;
    }
  }
}

// A user's pass over every control while speech plays: each knob dragged, wheeled and typed into,
// Mode chosen from its menu, each Automation button and each switch pressed, the help menu's
// About box and both its links. Each step shows in the parameters; the window is kept as
// window_after_every_control.png.
TEST_F(Window, AScriptedRunThroughEveryControl) {
  std::vector<float> speech;
  int rate = 0;
  ASSERT_TRUE(ReadSpeech(&speech, &rate));
  const size_t half = speech.size() / 2 / 512 * 512;
  OpenEditor();
  Ride(std::vector<float>(speech.begin(), speech.begin() + static_cast<long>(half)), rate);
  auto settle = [] { ScriptedUser::AdvanceSeconds(kFrameSeconds); };

  // Knobs: the value typed last stays; limit partners are typed in an order that keeps each value
  // reachable.
  const std::pair<int, const char*> typed[] = {
      {8, "120"}, {9, "8000"}, {11, "-18"}, {12, "400"}, {13, "250"}, {14, "-55"}, {15, "-12"}, {16, "12"},
      {17, "-3"}, {18, "2"},   {21, "250"}, {25, "0.6"}, {26, "0.2"}, {27, "0.7"}, {28, "0.4"},
  };
  for (const auto& [index, text] : typed) {
    const ControlSpec& c = *FindControl(index);
    SCOPED_TRACE(c.caption);
    const zv2geom::Rect r = c.kind == ControlKind::kKnob ? KnobFrameArea(c) : BoundsOf(c);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    // Dragged toward the far end of the range, then wheeled back a little.
    const double start = Plain(c.param);
    const ImageSpec& strip = *FindImage(c.image);
    const int frame = ShownFrame(user->Pixels(), strip, r.left, r.top);
    ASSERT_GE(frame, 0);
    const bool up = frame < strip.frames / 2;
    user->Press(x, y);
    for (int step = 1; step <= 4; ++step) user->Drag(x, y + (up ? -5 : 5) * step);
    user->Release(x, y + (up ? -20 : 20));
    settle();
    const double dragged = Plain(c.param);
    EXPECT_TRUE(up ? dragged > start : dragged < start) << start << " -> " << dragged;
    user->Wheel(x, y, up ? -2 : 2);
    settle();
    const double wheeled = Plain(c.param);
    EXPECT_TRUE(up ? wheeled < dragged : wheeled > dragged) << dragged << " -> " << wheeled;
    // A right press opens the value field over the text band (the readout box of a view knob).
    user->Press(x, y, {}, 2);
    user->Release(x, y, {}, 2);
    user->Backspace();
    user->Type(text);
    user->PressReturn();
    settle();
    EXPECT_NEAR(Plain(c.param), std::atof(text), 1e-6 * std::max(1.0, std::fabs(std::atof(text)))) << text;
  }

  // Mode from its menu: SideChain1, shown as the button's second frame.
  const ControlSpec& mode = *FindControl(10);
  ScriptedUser::AnswerMenu({1});
  user->Click(mode.given.left + 10, mode.given.top + 10);
  settle();
  EXPECT_EQ(Plain(kInputmode), 1.0);
  EXPECT_EQ(ShownFrame(user->Pixels(), *FindImage(mode.image), mode.given.left, mode.given.top), 1);

  // The Automation buttons: write, read, off.
  const ControlSpec& automation = *FindControl(6);
  for (int button : {1, 2, 0}) {
    const zv2geom::Rect b = RadioButtonRect(automation, button);
    user->Click((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    settle();
    EXPECT_EQ(Plain(kAutomation), button);
  }

  // Every switch pressed twice: each press flips it (the scope's reset shows no state).
  for (const ControlSpec& c : kControls) {
    if (c.kind != ControlKind::kSwitch) continue;
    SCOPED_TRACE(c.caption);
    const zv2geom::Rect r = BoundsOf(c);
    const double before = Plain(c.param);
    for (int press = 1; press <= 2; ++press) {
      user->Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      settle();
      if (c.param != kScopeReset) {
        EXPECT_EQ(Plain(c.param), press == 1 ? 1.0 - before : before);
      }
    }
  }

  // Help: the About box, then the manual and the change log.
  auto& desk = desktop::TheDesktop();
  const zv2geom::Rect help = BoundsOf(*FindControl(2));
  ScriptedUser::AnswerMenu({2});
  ScriptedUser::AnswerAlert(desktop::AlertButton::Default);
  user->Click(help.left + 40, help.top + 40);
  settle();
  ASSERT_FALSE(desk.shownAlerts.empty());
  EXPECT_EQ(desk.shownAlerts.back().header, "About");
  EXPECT_NE(desk.shownAlerts.back().message.find("Plugin name: Zarvolint2"), std::string::npos)
      << desk.shownAlerts.back().message;
  for (auto [item, page] : {std::pair{3, "zarvolint2_manual.pdf"}, {4, "zarvolint2.html#Changelog"}}) {
    ScriptedUser::AnswerMenu({item});
    user->Click(help.left + 40, help.top + 40);
    settle();
    ASSERT_FALSE(desk.openedLinks.empty());
    const std::string& url = desk.openedLinks.back().url;
    EXPECT_EQ(url.substr(url.size() - std::strlen(page)), page);
  }

  Ride(std::vector<float>(speech.begin() + static_cast<long>(half), speech.end()), rate);
  settle();
  ASSERT_TRUE(user->SavePng(ArtifactPath("window_after_every_control.png")));
}

// The Target knob's entry opens over its value text; what is typed shows there, centred, in the
// knob's face and size, with the caret after it, and commits on Return.
TEST_F(Window, AValueBeingTypedShowsInTheKnobsField) {
  OpenEditor();
  const ControlSpec* knob = FindControl(11);
  ASSERT_NE(knob, nullptr);
  ASSERT_EQ(knob->param, kTargetLevel);
  const zv2geom::Rect frame = KnobFrameArea(*knob), field = KnobValueTextArea(*knob);
  const int x = (frame.left + frame.right) / 2, y = (frame.top + frame.bottom) / 2;
  user->Press(x, y, {}, 2);  // a right press prompts for the value
  user->Release(x, y, {}, 2);
  user->Backspace();  // the value shown is selected: one delete clears it
  user->Type("-18.5");
  ScriptedUser::AdvanceSeconds(kFrameSeconds);
  const CGPixelSurface& px = user->Pixels();
  EXPECT_TRUE(user->SavePng(ArtifactPath("window_entry_typing.png")));

  editfield::TextAlone text("-18.5", knob->textSize, "Verdana");
  const int width = field.right - field.left, height = field.bottom - field.top;
  const int textX = 3 + (width - 6 - text.width) / 2, textY = (height - text.lineHeight) / 2;
  EXPECT_TRUE(
      editfield::FieldShows(px, {field.left, field.top, width, height, 1, textX, textY, textX + text.width}, text));

  user->PressReturn();
  EXPECT_NEAR(Plain(kTargetLevel), -18.5, 1e-6);  // through the host's control steps
  ScriptedUser::AdvanceSeconds(kFrameSeconds);
  EXPECT_NE(user->Pixels().At(field.left, field.top), editfield::kFrame);  // the field is gone
}
