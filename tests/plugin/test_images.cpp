// The editor's images against the geometry table and against what the controls need: every file
// decodes to the table's size and frame count, every control's rectangle matches its strip, the
// scope's layers stack as the scope paints them, and the panel carries its captions and value
// plates. Writes editor_preview.png (every control at its default frame on the backplane) into the
// test picture folder for a look.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestPictures.h"
#include "Zarvolint2.h"
#include "lice.h"
#include "lice_text.h"
#include "Zarvolint2Geometry.h"

using namespace zv2geom;

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;  // straight alpha
  const unsigned char* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  unsigned char* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

struct Decoded {
  Image image;
  int bitDepth = 0, colorType = -1;
  bool ok = false;
};

bool DecodeRows(png_structp png, png_infop info, FILE* f, Decoded* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_read_info(png, info);
  out->bitDepth = png_get_bit_depth(png, info);
  out->colorType = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  out->image.width = static_cast<int>(png_get_image_width(png, info));
  out->image.height = static_cast<int>(png_get_image_height(png, info));
  out->image.rgba.resize(static_cast<size_t>(out->image.width) * out->image.height * 4);
  std::vector<png_bytep> rows(static_cast<size_t>(out->image.height));
  for (int y = 0; y < out->image.height; ++y) rows[y] = out->image.At(0, y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

Decoded ReadPng(const std::string& path) {
  Decoded d;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  d.ok = png && info && DecodeRows(png, info, f, &d);
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(f);
  return d;
}

std::string FileOf(const ImageSpec& spec) {
  const std::string name = spec.file;
  return std::string(ZV_IMAGE_DIR) + "/" + name.substr(name.rfind('/') + 1);
}

const Image& Loaded(int id) {
  static std::vector<std::pair<int, std::unique_ptr<Image>>> cache;
  for (auto& [i, img] : cache)
    if (i == id) return *img;
  Decoded d = ReadPng(FileOf(*FindImage(id)));
  cache.emplace_back(id, std::make_unique<Image>(std::move(d.image)));
  return *cache.back().second;
}

double Luma(const unsigned char* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// Mean absolute difference of two frames of a strip, over all four channels.
double FrameDifference(const Image& strip, const ImageSpec& spec, int a, int b) {
  double sum = 0;
  for (int y = 0; y < spec.frameHeight; ++y)
    for (int x = 0; x < spec.frameWidth; ++x) {
      const unsigned char* p = strip.At(x, a * spec.frameHeight + y);
      const unsigned char* q = strip.At(x, b * spec.frameHeight + y);
      for (int c = 0; c < 4; ++c) sum += std::abs(p[c] - q[c]);
    }
  return sum / (spec.frameWidth * spec.frameHeight * 4.0);
}

// Frame (1-based) a knob, switch or menu button shows for a normalised value.
int FrameFor(int frames, double value) {
  const int k = static_cast<int>((frames - 1) * value + 0.5);
  return k < 0 ? 1 : k < frames ? k + 1 : frames;
}

}  // namespace

// ---------------------------------------------------------------- files against the table

class ImageFile : public ::testing::TestWithParam<ImageSpec> {};

TEST_P(ImageFile, DecodesToItsFrameCountTimesItsFrameSize) {
  const ImageSpec& spec = GetParam();
  const Decoded d = ReadPng(FileOf(spec));
  ASSERT_TRUE(d.ok) << FileOf(spec);
  EXPECT_EQ(d.bitDepth, 8);
  EXPECT_EQ(d.colorType, PNG_COLOR_TYPE_RGBA);
  EXPECT_EQ(d.image.width, spec.frameWidth);
  EXPECT_EQ(d.image.height, spec.frames * spec.frameHeight);
  EXPECT_GT(spec.frameWidth, 0);
  EXPECT_GT(spec.frameHeight, 0);
  // The strip's height divides into whole frames, as the frame offsets of PaintBitmapFrame assume.
  EXPECT_EQ(d.image.height % spec.frames, 0);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageFile, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<ImageSpec>& info) { return std::to_string(info.param.id); });

class StripFrames : public ::testing::TestWithParam<ImageSpec> {};

TEST_P(StripFrames, EveryFrameDiffersFromTheNext) {
  const ImageSpec& spec = GetParam();
  const Image& strip = Loaded(spec.id);
  ASSERT_EQ(strip.height, spec.PixelHeight());
  for (int k = 0; k + 1 < spec.frames; ++k)
    EXPECT_GT(FrameDifference(strip, spec, k, k + 1), 0.0) << "frames " << k + 1 << " and " << k + 2;
}

std::vector<ImageSpec> MultiFrameStrips() {
  std::vector<ImageSpec> v;
  for (const ImageSpec& s : kImages)
    if (s.frames > 1) v.push_back(s);
  return v;
}

INSTANTIATE_TEST_SUITE_P(Images, StripFrames, ::testing::ValuesIn(MultiFrameStrips()),
                         [](const ::testing::TestParamInfo<ImageSpec>& info) { return std::to_string(info.param.id); });

TEST(ImageTable, NamesThirteenFilesOnceEach) {
  ASSERT_EQ(kImageCount, 13);
  std::set<int> ids;
  std::set<std::string> files;
  for (const ImageSpec& s : kImages) {
    ids.insert(s.id);
    files.insert(s.file);
    EXPECT_EQ(std::string(s.file).rfind("resources/img/", 0), 0u) << s.file;
  }
  EXPECT_EQ(ids.size(), 13u);
  EXPECT_EQ(files.size(), 13u);
  const std::pair<int, int> frames[] = {{102, 1}, {104, 49}, {105, 91},  {106, 101}, {107, 31}, {116, 1}, {117, 1},
                                        {118, 1}, {119, 2},  {120, 101}, {121, 1},   {122, 3},  {123, 31}};
  for (auto [id, n] : frames) {
    ASSERT_NE(FindImage(id), nullptr) << id;
    EXPECT_EQ(FindImage(id)->frames, n) << id;
  }
}

// ---------------------------------------------------------------- controls against their strips

TEST(Layout, EveryControlFitsTheEditorAndItsStrip) {
  ASSERT_EQ(kControlCount, 36);
  int knobs = 0;
  for (int i = 0; i < kControlCount; ++i) {
    const ControlSpec& c = kControls[i];
    SCOPED_TRACE(c.index);
    EXPECT_EQ(c.index, i);
    const Rect r = BoundsOf(c);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, kEditorWidth);
    EXPECT_LE(r.bottom, kEditorHeight);
    EXPECT_GT(r.Width(), 0);
    EXPECT_GT(r.Height(), 0);
    const bool invisible = c.kind == ControlKind::kClickArea || c.kind == ControlKind::kHelpMenu;
    EXPECT_EQ(c.image == kImgNone, invisible);
    if (invisible) continue;
    const ImageSpec* img = FindImage(c.image);
    ASSERT_NE(img, nullptr);
    switch (c.kind) {
      case ControlKind::kKnob: {
        // The frame fills the rectangle above the value text band; the band stays the backplane's.
        ++knobs;
        EXPECT_EQ(c.placement, Placement::kRect);
        EXPECT_EQ(img->frameWidth, r.Width());
        EXPECT_EQ(img->frameHeight, r.Height() - kKnobTextBand);
        EXPECT_EQ(KnobFrameArea(c).bottom, KnobValueTextArea(c).top);
        EXPECT_TRUE(c.textSize == 11 || c.textSize == 13);
        EXPECT_LE(c.textSize, kKnobTextBand);
        break;
      }
      case ControlKind::kRadioButtons: {
        // Three buttons side by side within the fixed 96-pixel group, none overlapping.
        EXPECT_EQ(r.Width(), kRadioGroupWidth);
        EXPECT_EQ(img->frames, 2);
        EXPECT_LE(3 * img->frameWidth, kRadioGroupWidth);
        EXPECT_LE(img->frameHeight, r.Height());
        for (int b = 0; b < 3; ++b) {
          const Rect br = RadioButtonRect(c, b);
          EXPECT_GE(br.left, r.left);
          EXPECT_LE(br.right, r.right);
          if (b > 0) {
            EXPECT_GE(br.left, RadioButtonRect(c, b - 1).right);
          }
        }
        break;
      }
      case ControlKind::kSwitch:
        EXPECT_EQ(c.placement, Placement::kAt);
        EXPECT_EQ(img->frames, c.param == kScopeReset ? 1 : 2);
        break;
      case ControlKind::kPopupMenu: EXPECT_EQ(img->frames, 3); break;
      default: EXPECT_EQ(c.placement, Placement::kAt); break;
    }
  }
  EXPECT_EQ(knobs, 11);
}

TEST(Layout, TheScopeSitsInsideItsBackAndFrontWithRoomForAPlot) {
  const ImageSpec& back = *FindImage(kImgScopeBack);
  const ImageSpec& plane = *FindImage(kImgScopePlane);
  const ImageSpec& front = *FindImage(kImgScopeFront);
  EXPECT_EQ(back.frameWidth, front.frameWidth);
  EXPECT_EQ(back.frameHeight, front.frameHeight);
  const Rect frame = BoundsOf(*FindControl(22)), scope = BoundsOf(*FindControl(kScopeControl));
  EXPECT_EQ(frame, BoundsOf(*FindControl(24)));
  EXPECT_EQ(scope, (Rect{142, 217, 142 + plane.frameWidth, 217 + plane.frameHeight}));
  EXPECT_GE(scope.left, frame.left);
  EXPECT_GE(scope.top, frame.top);
  EXPECT_LE(scope.right, frame.right);
  EXPECT_LE(scope.bottom, frame.bottom);
  // A plane of 40 pixels or less across leaves the scope no plot; the level axis needs some height.
  EXPECT_GT(plane.frameWidth, 2 * kScopePlotInsetX + 400);
  EXPECT_GT(plane.frameHeight, 2 * kScopePlotInsetY + 200);
  // Nothing else sits on the scope.
  for (const ControlSpec& c : kControls) {
    if (c.index == 0 || c.index == 22 || c.index == 23 || c.index == 24) continue;
    const Rect r = BoundsOf(c);
    const bool overlaps = r.left < frame.right && frame.left < r.right && r.top < frame.bottom && frame.top < r.bottom;
    EXPECT_FALSE(overlaps) << "control " << c.index;
  }
}

TEST(Layout, VisibleControlsDoNotOverlapOneAnother) {
  // The click area and help menu are invisible; the CurrentGain image is hidden; the scope's three
  // layers stack on purpose.
  std::vector<const ControlSpec*> shown;
  for (const ControlSpec& c : kControls)
    if (c.index != 0 && c.index != kCurrentGainControl && c.image != kImgNone && c.index != 22 && c.index != 24)
      shown.push_back(&c);
  int pairs = 0;
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j) {
      const Rect a = BoundsOf(*shown[i]), b = BoundsOf(*shown[j]);
      // The Automation group's rectangle reaches down into the main row; only its buttons show.
      const auto drawn = [](const ControlSpec& c) {
        return c.kind == ControlKind::kRadioButtons ? Rect{RadioButtonRect(c, 0).left, RadioButtonRect(c, 0).top,
                                                           RadioButtonRect(c, 2).right, RadioButtonRect(c, 2).bottom}
                                                    : BoundsOf(c);
      };
      const Rect da = drawn(*shown[i]), db = drawn(*shown[j]);
      (void)a;
      (void)b;
      ++pairs;
      EXPECT_FALSE(da.left < db.right && db.left < da.right && da.top < db.bottom && db.top < da.bottom)
          << shown[i]->index << " and " << shown[j]->index;
    }
  EXPECT_GT(pairs, 400);
}

// ---------------------------------------------------------------- the layers' transparency

TEST(ImagePixels, BackplaneAndScopeBackAreOpaque) {
  for (int id : {kImgBackplane, kImgScopeBack}) {
    const Image& img = Loaded(id);
    ASSERT_FALSE(img.rgba.empty()) << id;
    long clear = 0;
    for (size_t i = 3; i < img.rgba.size(); i += 4) clear += img.rgba[i] != 255;
    EXPECT_EQ(clear, 0) << id;
  }
}

TEST(ImagePixels, FrontIsClearOverThePlaneAndOpaqueAroundIt) {
  const Image& front = Loaded(kImgScopeFront);
  ASSERT_FALSE(front.rgba.empty());
  const int px = kScopePlaneX - kScopeFrameX, py = kScopePlaneY - kScopeFrameY;
  long inside = 0, insideClear = 0, rim = 0, rimOpaque = 0;
  for (int y = 0; y < front.height; ++y)
    for (int x = 0; x < front.width; ++x) {
      const bool overPlane = x >= px && x < px + kScopePlaneWidth && y >= py && y < py + kScopePlaneHeight;
      const unsigned a = front.At(x, y)[3];
      if (overPlane) {
        ++inside;
        insideClear += a == 0;
      } else if (x >= 3 && y >= 3 && x < front.width - 3 && y < front.height - 3) {
        ++rim;
        rimOpaque += a == 255;
      }
    }
  EXPECT_EQ(insideClear, inside);
  EXPECT_EQ(rimOpaque, rim);
  EXPECT_GT(rim, 0);
}

TEST(ImagePixels, PlaneLeavesThePlotAndItsLabelMarginsVisible) {
  // The scope paints its plane last, over grid, curves and labels: inside the plot outline the
  // plane is fully clear, and its label margins are clear too.
  const Image& plane = Loaded(kImgScopePlane);
  ASSERT_FALSE(plane.rgba.empty());
  long visited = 0, covered = 0;
  for (int y = 0; y < plane.height; ++y)
    for (int x = 0; x < plane.width; ++x) {
      const bool onOutline = (x == kScopePlotInsetX - 1 || x == plane.width - kScopePlotInsetX) ||
                             (y == kScopePlotInsetY - 1 || y == plane.height - kScopePlotInsetY);
      if (onOutline) continue;
      ++visited;
      covered += plane.At(x, y)[3] != 0;
    }
  EXPECT_GT(visited, plane.width * (plane.height - 4));
  EXPECT_EQ(covered, 0);
}

TEST(ImagePixels, ButtonStatesAreClearlyDifferent) {
  const ImageSpec& spec = *FindImage(kImgButton);
  const Image& strip = Loaded(kImgButton);
  ASSERT_EQ(strip.height, spec.PixelHeight());
  // The lit state is brighter by a wide margin.
  double off = 0, on = 0;
  for (int y = 0; y < spec.frameHeight; ++y)
    for (int x = 0; x < spec.frameWidth; ++x) {
      off = std::max(off, Luma(strip.At(x, y)));
      on = std::max(on, Luma(strip.At(x, spec.frameHeight + y)));
    }
  EXPECT_GT(on - off, 80.0);
  EXPECT_GT(FrameDifference(strip, spec, 0, 1), 8.0);
}

TEST(ImagePixels, KnobFramesSweepTheirValueArcFromMinToMax) {
  // The first frame shows the smallest value, the last the largest: the accent ink grows from one
  // to the other (the bipolar 49-frame strip grows from its centre both ways).
  for (int id : {kImgKnobLevel91, kImgKnobFreq101, kImgKnobSensitivity, kImgKnobSmall, kImgKnobScope101}) {
    SCOPED_TRACE(id);
    const ImageSpec& spec = *FindImage(id);
    const Image& strip = Loaded(id);
    ASSERT_EQ(strip.height, spec.PixelHeight());
    auto accentPixels = [&](int frame) {
      int n = 0;
      for (int y = 0; y < spec.frameHeight; ++y)
        for (int x = 0; x < spec.frameWidth; ++x) {
          const unsigned char* p = strip.At(x, frame * spec.frameHeight + y);
          const int saturation = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
          n += p[3] > 128 && saturation > 90;
        }
      return n;
    };
    const int first = accentPixels(0), middle = accentPixels(spec.frames / 2), last = accentPixels(spec.frames - 1);
    EXPECT_LT(first, middle);
    EXPECT_LT(middle, last);
  }
}

// ---------------------------------------------------------------- the backplane's print

TEST(Backplane, KnobValueBandsAreLightPlatesForTheBlackValueText) {
  const Image& back = Loaded(kImgBackplane);
  ASSERT_EQ(back.width, kEditorWidth);
  int knobs = 0;
  for (const ControlSpec& c : kControls) {
    if (c.kind != ControlKind::kKnob) continue;
    ++knobs;
    const Rect plate = KnobValuePlate(c);
    // The middle of the plate, where centred text lands.
    double sum = 0;
    int n = 0;
    for (int y = plate.top + 1; y < plate.bottom - 1; ++y)
      for (int x = plate.left + 4; x < plate.right - 4; ++x, ++n) sum += Luma(back.At(x, y));
    EXPECT_GT(sum / n, 170.0) << "control " << c.index;
  }
  EXPECT_EQ(knobs, 11);
}

// A value plate reaches above its knob's text band, over the bottom rows of the knob's frames:
// no frame may put ink on the plate or its rim, nor touch the rim from above.
TEST(Backplane, KnobFramesLeaveTheirValuePlatesClear) {
  for (const ControlSpec& c : kControls) {
    if (c.kind != ControlKind::kKnob) continue;
    const ImageSpec& spec = *FindImage(c.image);
    const Image& strip = Loaded(c.image);
    const Rect frame = KnobFrameArea(c), plate = KnobValuePlate(c);
    ASSERT_EQ(frame.Width(), spec.frameWidth);
    // The rim's top row is plate.top - 1; one clear row above it.
    const int firstRow = std::max(0, plate.top - 2 - frame.top);
    int inked = 0;
    for (int f = 0; f < spec.frames; ++f)
      for (int y = firstRow; y < spec.frameHeight; ++y)
        for (int x = std::max(0, plate.left - 1 - frame.left);
             x < std::min(spec.frameWidth, plate.right + 1 - frame.left); ++x)
          inked += strip.At(x, f * spec.frameHeight + y)[3] != 0;
    EXPECT_EQ(inked, 0) << "control " << c.index << ": frame pixels over rows from " << frame.top + firstRow;
  }
}

TEST(Backplane, EveryVisibleParameterControlHasItsCaptionInked) {
  // A caption is light ink on the dark panel above (or, in the scope columns, over) its control.
  const Image& back = Loaded(kImgBackplane);
  int checked = 0;
  for (const ControlSpec& c : kControls) {
    if (c.param == kNoParam || c.index == kCurrentGainControl) continue;
    SCOPED_TRACE(c.index);
    EXPECT_STRNE(c.caption, "");
    const Rect r = BoundsOf(c);
    // Caption rows: the header's, the main row's, and in the scope columns just over the control.
    const int top = r.top < kHeaderBottom ? 15 : r.top < kScopeFrameY ? 92 : r.top - 16;
    const int bottom = r.top < kHeaderBottom ? 29 : r.top < kScopeFrameY ? 105 : r.top - 2;
    const int cx = (r.left + r.right) / 2;
    int ink = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = cx - 12; x < cx + 12; ++x) ink += Luma(back.At(x, y)) > 140;
    EXPECT_GT(ink, 10);
    ++checked;
  }
  EXPECT_EQ(checked, 29);
}

// ---------------------------------------------------------------- against the plug-in

TEST(LayoutParams, MatchThePluginsParameterTable) {
  // Every defined index has exactly one row, so Row() never falls back.
  std::vector<int> rows(kParamCount, 0);
  for (const zv2::ParamRow& r : zv2::kParamRows) ++rows[r.index];
  for (int i = 0; i < kParamCount; ++i) EXPECT_EQ(rows[i], i < 30 ? 1 : 0) << "parameter " << i;

  std::unique_ptr<Zarvolint2> plug(static_cast<Zarvolint2*>(CreatePlugInstance()));
  ASSERT_TRUE(plug);
  std::vector<int> bound(kParamCount, 0);
  for (const ControlSpec& c : kControls) {
    if (c.param == kNoParam) continue;
    SCOPED_TRACE(c.index);
    ASSERT_GE(c.param, 0);
    ASSERT_LT(c.param, kParamCount);
    ++bound[c.param];
    const IParam* p = plug->GetParam(c.param);
    const ImageSpec* img = FindImage(c.image);
    ASSERT_NE(img, nullptr);
    switch (c.kind) {
      case ControlKind::kKnob:
      case ControlKind::kScopeKnob:
      case ControlKind::kBitmap:
        EXPECT_EQ(p->Kind(), kTypeDouble);
        if (c.kind == ControlKind::kKnob) {
          EXPECT_STREQ(c.unit, p->Label());
        }
        // A linear dB knob in whole steps shows one frame per step.
        if (p->Shape() == 1.0 && p->Step() == 1.0) {
          EXPECT_EQ(img->frames, static_cast<int>(std::lround((p->Max() - p->Min()) / p->Step())) + 1);
        }
        break;
      case ControlKind::kSwitch:
        EXPECT_EQ(p->Kind(), kTypeInt);
        EXPECT_EQ(p->Min(), 0.0);
        EXPECT_EQ(p->Max(), 1.0);
        break;
      case ControlKind::kRadioButtons: EXPECT_EQ(p->Max() - p->Min(), 2.0); break;
      case ControlKind::kPopupMenu: {
        ASSERT_EQ(p->DisplayTextCount(), img->frames);
        for (int v = 0; v < img->frames; ++v) EXPECT_STREQ(p->DisplayTextFor(v), kInputModeTexts[v]);
        break;
      }
      default: ADD_FAILURE() << "a control of this kind has no parameter"; break;
    }
  }
  for (int i = 1; i < 30; ++i) EXPECT_EQ(bound[i], 1) << "parameter " << i;
  EXPECT_EQ(bound[kCurrentGain], 1);
  for (int i = 30; i < kParamCount; ++i) EXPECT_EQ(bound[i], 0) << "parameter " << i;
}

// ---------------------------------------------------------------- the window as the editor paints it

namespace {

// Paints the layout as the editor does through the raster services: the backplane copied, every
// visible control's frame for its value blended by its alpha, and each main knob's value text in
// black, centred at the top of its text band, in the knob's text size.
class WindowPainter {
public:
  WindowPainter() : mWindow(kEditorWidth, kEditorHeight) {
    for (const ImageSpec& spec : kImages) mStrips.emplace_back(LICE_LoadPNG(FileOf(spec).c_str()));
  }

  bool StripsLoaded() const {
    for (const auto& s : mStrips)
      if (!s) return false;
    return true;
  }

  LICE_IBitmap* Window() { return &mWindow; }

  // Frame (1-based) of control c's strip at dest.
  void PaintFrame(const ControlSpec& c, int frame, const Rect& dest) {
    const ImageSpec& spec = *FindImage(c.image);
    LICE_IBitmap* strip = Strip(c.image);
    const bool backdrop = c.kind == ControlKind::kBackdrop;
    LICE_Blit(&mWindow, strip, dest.left, dest.top, 0, (frame - 1) * spec.frameHeight, dest.Width(), dest.Height(),
              1.0f, backdrop ? LICE_BLIT_MODE_COPY : LICE_BLIT_MODE_COPY | LICE_BLIT_USE_ALPHA);
  }

  void PaintControl(const ControlSpec& c, double value) {
    const ImageSpec& spec = *FindImage(c.image);
    switch (c.kind) {
      case ControlKind::kRadioButtons: {
        const int selected = std::clamp(static_cast<int>(2 * value + 0.5), 0, 2);
        for (int b = 0; b < 3; ++b) PaintFrame(c, b == selected ? 2 : 1, RadioButtonRect(c, b));
        break;
      }
      case ControlKind::kKnob: PaintFrame(c, FrameFor(spec.frames, value), KnobFrameArea(c)); break;
      default: PaintFrame(c, spec.frames < 2 ? 1 : FrameFor(spec.frames, value), BoundsOf(c)); break;
    }
  }

  // As the knob's value text is rendered: no clipping, centred across, top aligned.
  void PaintValueText(const ControlSpec& c, const char* text) {
    LICE_CachedFont font;
    font.SetFromHFont(CreateFont(c.textSize, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Verdana"),
                      LICE_FONT_FLAG_NATIVE | LICE_FONT_FLAG_OWNS_FONT);
    font.SetTextColor(LICE_RGBA(0, 0, 0, 255));
    const Rect band = KnobValueTextArea(c);
    RECT r{band.left, band.top, band.right, band.bottom};
    font.DrawText(&mWindow, text, -1, &r, LICE_DT_NOCLIP | LICE_DT_CENTER);
  }

  LICE_pixel At(int x, int y) { return mWindow.getBits()[y * mWindow.getRowSpan() + x]; }

private:
  LICE_IBitmap* Strip(int id) {
    for (int i = 0; i < kImageCount; ++i)
      if (kImages[i].id == id) return mStrips[i].get();
    return nullptr;
  }

  LICE_MemBitmap mWindow;
  std::vector<std::unique_ptr<LICE_IBitmap>> mStrips;
};

double Luma(LICE_pixel p) { return 0.299 * LICE_GETR(p) + 0.587 * LICE_GETG(p) + 0.114 * LICE_GETB(p); }

// Ink a drawing step left: pixels of `around` that it darkened, inside and outside `plate`.
struct InkCount {
  int inside = 0, outside = 0;
};

class InkProbe {
public:
  InkProbe(WindowPainter& w, const Rect& around) : mWindow(w), mAround(around) {
    for (int y = around.top; y < around.bottom; ++y)
      for (int x = around.left; x < around.right; ++x) mBefore.push_back(Luma(w.At(x, y)));
  }

  InkCount Count(const Rect& plate) const {
    InkCount n;
    size_t i = 0;
    for (int y = mAround.top; y < mAround.bottom; ++y)
      for (int x = mAround.left; x < mAround.right; ++x, ++i) {
        if (mBefore[i] - Luma(mWindow.At(x, y)) < 40) continue;
        const bool in = x >= plate.left && x < plate.right && y >= plate.top && y < plate.bottom;
        (in ? n.inside : n.outside)++;
      }
    return n;
  }

private:
  WindowPainter& mWindow;
  Rect mAround;
  std::vector<double> mBefore;
};

}  // namespace

TEST(Window, ValueTextsLandOnTheirPlatesAtEveryExtremeValue) {
  // The text of the minimum, the default and the maximum of every main knob must fall whole on
  // the light inner area of its value plate, legible black on light.
  std::unique_ptr<Zarvolint2> plug(static_cast<Zarvolint2*>(CreatePlugInstance()));
  ASSERT_TRUE(plug);
  WindowPainter w;
  ASSERT_TRUE(w.StripsLoaded());
  int texts = 0;
  for (const ControlSpec& c : kControls) {
    if (c.kind != ControlKind::kKnob) continue;
    const IParam* p = plug->GetParam(c.param);
    for (double plain : {p->Min(), p->Default(), p->Max()}) {
      w.PaintFrame(kControls[0], 1, BoundsOf(kControls[0]));
      char text[64];
      p->FormatValue(plain, false, text, true);
      SCOPED_TRACE(std::string(c.caption) + " " + text);
      const Rect band = KnobValueTextArea(c);
      const Rect plate = KnobValuePlate(c);
      const InkProbe probe(w, {band.left - 8, band.top - 6, band.right + 8, band.bottom + 4});
      w.PaintValueText(c, text);
      const InkCount ink = probe.Count(plate);
      EXPECT_GT(ink.inside, 10);
      EXPECT_EQ(ink.outside, 0);
      if (ink.outside != 0 || ink.inside <= 10)
        LICE_WritePNG(ArtifactPath(CurrentTestFileName(".png")).c_str(), w.Window());
      ++texts;
    }
  }
  EXPECT_EQ(texts, 33);
}

// Every control at the frame of its parameter's default, with the knobs' value texts, as the editor
// first shows the window; saved beside the test.
TEST(Window, PreviewShowsEveryControlAtItsDefaultFrame) {
  std::unique_ptr<Zarvolint2> plug(static_cast<Zarvolint2*>(CreatePlugInstance()));
  ASSERT_TRUE(plug);
  WindowPainter w;
  ASSERT_TRUE(w.StripsLoaded());
  w.PaintFrame(kControls[0], 1, BoundsOf(kControls[0]));
  int drawn = 0;
  for (const ControlSpec& c : kControls) {
    if (c.index == 0 || c.index == kCurrentGainControl || c.image == kImgNone) continue;
    const IParam* p = c.param == kNoParam ? nullptr : plug->GetParam(c.param);
    w.PaintControl(c, p ? p->CurrentNormalised() : 0.0);
    if (c.kind == ControlKind::kKnob) {
      char text[64];
      p->FormatValue(p->Value(), false, text, true);
      w.PaintValueText(c, text);
    }
    ++drawn;
  }
  EXPECT_EQ(drawn, 32);
  // The default-on Screen switch shows its lit frame: its LED is the brightest thing in it.
  const Rect sr = BoundsOf(*FindControl(35));
  EXPECT_GT(Luma(w.At((sr.left + sr.right) / 2, (sr.top + sr.bottom) / 2)), 150.0);
  // The Pause switch, off by default, does not.
  const Rect pr = BoundsOf(*FindControl(33));
  EXPECT_LT(Luma(w.At((pr.left + pr.right) / 2, (pr.top + pr.bottom) / 2)), 80.0);
  EXPECT_TRUE(LICE_WritePNG(ArtifactPath("editor_preview.png").c_str(), w.Window()));
}

#ifdef ZV_MAKE_IMAGES
// The committed images are what the generator draws from the current table: rerunning it into an
// empty folder gives the same bytes.
TEST(Generator, ReproducesTheCommittedImages) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zv_images_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string cmd = std::string("\"") + ZV_MAKE_IMAGES + "\" \"" + dir.string() + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto bytes = [](const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
  };
  for (const ImageSpec& spec : kImages) {
    const std::string name = fs::path(spec.file).filename().string();
    const auto made = bytes(dir / name), committed = bytes(FileOf(spec));
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_TRUE(made == committed) << name << " differs from the generator's output: run `make images`";
  }
  fs::remove_all(dir);
}

TEST(Generator, ReportsABadCommandLineAndAFolderItCannotWrite) {
  const std::string tool = std::string("\"") + ZV_MAKE_IMAGES + "\"";
  const int usage = std::system((tool + " > /dev/null 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(usage));
  EXPECT_EQ(WEXITSTATUS(usage), 2);
  const int unwritable = std::system((tool + " /nonexistent/zv_images > /dev/null 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(unwritable));
  EXPECT_EQ(WEXITSTATUS(unwritable), 1);
}
#endif
