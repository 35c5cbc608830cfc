// Painters: geometry, clipping to the draw area, frames, blends, and images that are missing.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <lice.h>

#include "EditorTestKit.h"

namespace {

const LICE_pixel kRed = LICE_RGBA(255, 0, 0, 255), kGreen = LICE_RGBA(0, 255, 0, 255),
                 kBlue = LICE_RGBA(0, 0, 255, 255), kClear = 0;

class Painters : public EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    MakeEditor(100, 80);
    editor->mDrawArea = IRECT(0, 0, 100, 80);
  }
  LICE_pixel Pixel(int x, int y) {
    LICE_IBitmap* b = editor->BackingBitmap();
    return b->getBits()[y * b->getRowSpan() + x];
  }
  // The bounding box of pixels that differ from the cleared bitmap.
  IRECT Ink() {
    IRECT r;
    bool any = false;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x)
        if (Pixel(x, y) != kClear) {
          if (!any) r = IRECT(x, y, x + 1, y + 1);
          r = IRECT(std::min(r.mLeftEdge, x), std::min(r.mTopEdge, y), std::max(r.mRightEdge, x + 1),
                    std::max(r.mBottomEdge, y + 1));
          any = true;
        }
    return r;
  }
  int InkCount() {
    int n = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) n += Pixel(x, y) != kClear;
    return n;
  }
  void Clear() { LICE_FillRect(editor->BackingBitmap(), 0, 0, 100, 80, kClear, 1.0f, LICE_BLIT_MODE_COPY); }
  IImageStrip ThreeFrames(bool sideBySide = false) {
    EXPECT_TRUE(WriteStripPng(ImageFolder() + "/rgb.png", 10, 20, {kRed, kGreen, kBlue}, sideBySide));
    return editor->LoadImageStrip(sideBySide ? 51 : 50, "rgb.png", 3, sideBySide);
  }
  IChannelBlend copy{IChannelBlend::kBlendClobber, 1.0f};
};

TEST_F(Painters, FramesOfAStackedStripStartAt0_20_40) {
  IImageStrip strip = ThreeFrames();
  ASSERT_TRUE(strip.IsLoaded());
  ASSERT_EQ(strip.mPixelHeight, 60);
  struct Case {
    int frame;
    LICE_pixel color;
  } cases[] = {{1, kRed}, {2, kGreen}, {3, kBlue}, {0, kRed}, {-7, kRed}};
  for (const auto& c : cases) {
    IRECT dest(5, 5, 15, 25);
    EXPECT_TRUE(editor->PaintBitmapFrame(&strip, &dest, c.frame, &copy));
    EXPECT_EQ(Pixel(5, 5), c.color) << c.frame;
    EXPECT_EQ(Pixel(14, 24), c.color) << c.frame;
  }
}

TEST_F(Painters, SideBySideFramesUseHorizontalOffsets) {
  IImageStrip strip = ThreeFrames(true);
  IRECT dest(0, 0, 10, 20);
  editor->PaintBitmapFrame(&strip, &dest, 3, &copy);
  EXPECT_EQ(Pixel(0, 0), kBlue);
  EXPECT_EQ(Pixel(9, 19), kBlue);
}

TEST_F(Painters, TheLastFrameNeverReadsPastTheStrip) {
  IImageStrip strip = ThreeFrames();
  // A destination taller than a frame: the copy ends with the strip.
  IRECT tall(0, 0, 10, 50);
  editor->PaintBitmapFrame(&strip, &tall, 3, &copy);
  EXPECT_EQ(Pixel(0, 19), kBlue);
  EXPECT_EQ(Pixel(0, 20), kClear);
  // A frame beyond the last is the last.
  Clear();
  IRECT dest(20, 0, 30, 20);
  editor->PaintBitmapFrame(&strip, &dest, 9, &copy);
  EXPECT_EQ(Pixel(20, 0), kBlue);
  // A source origin before the strip moves the copy along instead of reading before it.
  Clear();
  IRECT at(40, 10, 50, 30);
  editor->PaintBitmap(&strip, &at, -3, -5, &copy);
  EXPECT_EQ(Pixel(40, 10), kClear);
  EXPECT_EQ(Pixel(43, 15), kRed);
  EXPECT_EQ(Ink(), IRECT(43, 15, 50, 30));
}

TEST_F(Painters, BitmapsClipToTheDrawArea) {
  IImageStrip strip = ThreeFrames();
  editor->mDrawArea = IRECT(8, 8, 12, 40);
  IRECT dest(5, 5, 15, 25);
  editor->PaintBitmapFrame(&strip, &dest, 2, &copy);
  EXPECT_EQ(Ink(), IRECT(8, 8, 12, 25));
  EXPECT_EQ(Pixel(8, 8), kGreen);
  // A destination outside the area, or an empty area, copies nothing.
  Clear();
  IRECT outside(50, 50, 60, 70);
  editor->PaintBitmapFrame(&strip, &outside, 1, &copy);
  editor->mDrawArea = IRECT();
  editor->PaintBitmapFrame(&strip, &dest, 1, &copy);
  EXPECT_EQ(InkCount(), 0);
}

TEST_F(Painters, AMissingImageIsSafeAndCanBeTold) {
  IImageStrip missing = editor->LoadImageStrip(60, "resources/img/nowhere.png", 5);
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_EQ(missing.mPixelWidth, 0);
  EXPECT_EQ(missing.FrameHeight(), 0);
  IRECT dest(0, 0, 50, 50);
  EXPECT_TRUE(editor->PaintBitmapFrame(&missing, &dest, 3, nullptr));
  IBitmapControl c(plug.get(), 10, 10, missing);
  EXPECT_TRUE(c.Paint(editor));
  EXPECT_EQ(InkCount(), 0);
  // A corrupt file is missing too.
  {
    FILE* f = std::fopen((ImageFolder() + "/bad.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("\x89PNG\r\n\x1a\n not really", f);
    std::fclose(f);
  }
  EXPECT_FALSE(editor->LoadImageStrip(61, "bad.png", 1).IsLoaded());
  // Once the file appears, the same resource loads.
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/nowhere.png", 4, 4, {kRed}));
  EXPECT_TRUE(editor->LoadImageStrip(60, "resources/img/nowhere.png", 5).IsLoaded());
}

TEST_F(Painters, TheImageCacheLoadsEachResourceOnce) {
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/one.png", 4, 4, {kRed}));
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/two.png", 6, 6, {kBlue}));
  IImageStrip a = editor->LoadImageStrip(70, "one.png", 1);
  IImageStrip b = editor->LoadImageStrip(70, "two.png", 2, true);  // same ID: the first image
  EXPECT_EQ(a.mSource, b.mSource);
  EXPECT_EQ(b.mPixelWidth, 4);
  EXPECT_EQ(b.mFrameCount, 2);
  EXPECT_TRUE(b.mSideBySide);
  // Loading reads the header once and decodes nothing; the first use decodes, once.
  EXPECT_EQ(editor->ImageHeadersRead().size(), 1u);
  EXPECT_TRUE(editor->ImagesLoaded().empty());
  LICE_IBitmap* pixels = editor->StripBitmap(&a);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels->getBits()[0], kRed);
  EXPECT_EQ(editor->StripBitmap(&b), pixels);
  EXPECT_EQ(editor->ImagesLoaded(), std::vector<std::string>{ImageFolder() + "/one.png"});
  // Shared by every editor of the process.
  RecordingPlug other;
  ScriptedGraphics second(&other, 10, 10);
  IImageStrip c = second.LoadImageStrip(70, "x.png");
  EXPECT_EQ(second.StripBitmap(&c), pixels);
  EXPECT_TRUE(second.ImageHeadersRead().empty());
  EXPECT_TRUE(second.ImagesLoaded().empty());
}

// What a strip gives before and after its first paint, for each way an image can be broken. A
// header that reads but pixels that do not (or no longer match it) keep the header's sizes, so
// the controls keep their places, and draw nothing; the strip is unloaded from then on, and a
// later load of the resource gives an empty strip.
struct BrokenImageCase {
  const char* name;
  bool fileThere, headerReads, pixelsDecode;
  int changeSizeTo;  // > 0: the file is rewritten at this size between the load and the paint
};

class ImageStates : public Painters, public ::testing::WithParamInterface<BrokenImageCase> {
protected:
  // An 8 x 8 red image; cut: only its first bytes of image data are kept.
  void WriteImage(const std::string& path, int side, bool cut) {
    ASSERT_TRUE(WriteStripPng(path, side, side, {kRed}));
    if (!cut) return;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t data = bytes.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, data + 4 + 2);
  }
};

TEST_P(ImageStates, SizesFromTheHeaderThenPixelsOnFirstPaint) {
  const BrokenImageCase& c = GetParam();
  const std::string file = ImageFolder() + "/state.png";
  if (c.fileThere && c.headerReads) WriteImage(file, 8, !c.pixelsDecode);
  if (c.fileThere && !c.headerReads) std::ofstream(file, std::ios::binary) << "\x89PNG\r\n\x1a\n not really";
  const int before = ImageCacheDecodeCount();
  IImageStrip strip = editor->LoadImageStrip(80, "state.png", 2);
  const bool sized = c.fileThere && c.headerReads;
  EXPECT_EQ(strip.IsLoaded(), sized);
  EXPECT_EQ(strip.mPixelWidth, sized ? 8 : 0);
  EXPECT_EQ(strip.FrameHeight(), sized ? 4 : 0);
  EXPECT_EQ(ImageCacheDecodeCount(), before);
  if (c.changeSizeTo > 0) WriteImage(file, c.changeSizeTo, false);
  IBitmapControl control(plug.get(), 10, 10, strip);
  EXPECT_EQ(control.Bounds(), sized ? IRECT(10, 10, 18, 14) : IRECT(10, 10, 10, 10));
  EXPECT_TRUE(control.Paint(editor));
  const bool drawn = sized && c.pixelsDecode && c.changeSizeTo == 0;
  EXPECT_EQ(ImageCacheDecodeCount() - before, sized ? 1 : 0);
  EXPECT_EQ(Ink(), drawn ? IRECT(10, 10, 18, 14) : IRECT());
  EXPECT_EQ(Pixel(10, 10), drawn ? kRed : kClear);
  EXPECT_EQ(strip.IsLoaded(), drawn);
  EXPECT_EQ(editor->StripBitmap(&strip) != nullptr, drawn);
  // Painting again decodes nothing more.
  EXPECT_TRUE(control.Paint(editor));
  EXPECT_EQ(ImageCacheDecodeCount() - before, sized ? 1 : 0);
  IImageStrip again = editor->LoadImageStrip(80, "state.png", 2);
  EXPECT_EQ(again.IsLoaded(), drawn);
  EXPECT_EQ(again.mPixelWidth, drawn ? 8 : 0);
}

INSTANTIATE_TEST_SUITE_P(Painters, ImageStates,
                         ::testing::Values(BrokenImageCase{"good", true, true, true, 0},
                                           BrokenImageCase{"missing", false, false, false, 0},
                                           BrokenImageCase{"no_header", true, false, false, 0},
                                           BrokenImageCase{"cut_data", true, true, false, 0},
                                           BrokenImageCase{"resized_before_paint", true, true, true, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Painters, LinesTruncateTheirEndsAndIgnoreUnusableCoordinates) {
  IColor red = kRedColor;
  editor->PaintLine(&red, 10.9f, 20.2f, 30.7f, 20.9f, nullptr, false);
  EXPECT_EQ(Ink(), IRECT(10, 20, 31, 21));
  Clear();
  editor->PaintLine(&red, 5.0f, 5.0f, 5.0f, 60.0f, nullptr, true);
  EXPECT_EQ(Ink(), IRECT(5, 5, 6, 61));
  Clear();
  editor->PaintLine(&red, std::nanf(""), 0.f, 10.f, 10.f, nullptr, false);
  editor->PaintLine(&red, 1e20f, 0.f, 10.f, 10.f, nullptr, false);
  EXPECT_EQ(InkCount(), 0);
}

TEST_F(Painters, BoxesAndBlends) {
  IColor red = kRedColor;
  IRECT r(10, 10, 30, 20);
  editor->PaintBox(&red, &r, nullptr);
  EXPECT_EQ(Ink(), r);
  EXPECT_EQ(Pixel(10, 10), kRed);
  // Dimmed: a quarter weight over black.
  Clear();
  LICE_FillRect(editor->BackingBitmap(), 0, 0, 100, 80, LICE_RGBA(0, 0, 0, 255), 1.0f, LICE_BLIT_MODE_COPY);
  IChannelBlend dim(IChannelBlend::kBlendNone, IChannelBlend::kDimmedStrength);
  editor->PaintBox(&red, &r, &dim);
  EXPECT_NEAR(static_cast<int>(LICE_GETR(Pixel(15, 15))), 64, 1);
  // Reversed or empty boxes draw nothing.
  Clear();
  IRECT reversed(30, 20, 10, 10);
  editor->PaintBox(&red, &reversed, nullptr);
  EXPECT_EQ(InkCount(), 0);
}

TEST(ChannelBlend, KindsMapToRasterWords) {
  struct Case {
    int kind, word;
  } cases[] = {{0, 0x10000}, {1, 0}, {2, 0x10001}, {3, 0x10002}, {4, 0x10000}, {-1, 0x10000}};
  for (const auto& c : cases) EXPECT_EQ(IChannelBlend(c.kind).RasterWord(), c.word) << c.kind;
}

TEST(Colors, PixelWordsAreAlphaRedGreenBlueFromTheLowByte) {
  EXPECT_EQ(PixelWordOf(kOrangeColor), 0x007FFFFFu);
  EXPECT_EQ(PixelWordOf(IColor(0x1ff, 0x102, 3, 4)), 0x040302FFu);
  EXPECT_EQ(PixelWordOf(kTransparentColor), 0u);
}

TEST_F(Painters, RoundedBoxesCoverTheirRectangleExceptTheCorners) {
  IColor blue = kBlueColor;
  IRECT r(10, 10, 50, 40);
  editor->PaintRoundedBox(&blue, &r, nullptr, 6, false);
  EXPECT_EQ(Ink(), r);
  EXPECT_EQ(Pixel(10, 10), kClear);  // the corner is cut
  EXPECT_EQ(Pixel(30, 10), kBlue);   // the top edge's middle
  EXPECT_EQ(Pixel(10, 25), kBlue);   // the left edge's middle
  EXPECT_EQ(Pixel(49, 39), kClear);
  EXPECT_EQ(Pixel(30, 25), kBlue);
}

TEST_F(Painters, RoundedBoxesTooSmallForTheirRadiusAreBoxesAndEmptyOnesNothing) {
  IColor blue = kBlueColor;
  struct Case {
    IRECT r;
    int radius;
    int ink;
  } cases[] = {
      {{10, 10, 20, 30}, 0, 200},                             // radius 0: the plain box
      {{10, 10, 20, 30}, 6, 200},                             // 2 x 6 > 10: the plain box
      {{10, 10, 20, 30}, -4, 200}, {{10, 10, 10, 30}, 3, 0},  // no width
      {{20, 30, 10, 10}, 3, 0},                               // reversed
  };
  for (const auto& c : cases) {
    Clear();
    IRECT r = c.r;
    EXPECT_TRUE(editor->PaintRoundedBox(&blue, &r, nullptr, c.radius, true));
    EXPECT_EQ(InkCount(), c.ink) << c.radius;
  }
}

// A frame whose offset is not whole is rounded to the nearest row: a 20-row strip declared with
// three frames starts its frames at rows 0, 7 (6.67) and 13 (13.33), and the copy starts there.
TEST_F(Painters, FrameOffsetsRoundToTheNearestPixel) {
  std::vector<LICE_pixel> rows;
  for (int y = 0; y < 20; ++y) rows.push_back(LICE_RGBA(10 * y, 255 - 10 * y, 7, 255));
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/rows.png", 4, 1, rows));  // one colour per row
  IImageStrip strip = editor->LoadImageStrip(52, "rows.png", 3);
  ASSERT_EQ(strip.mPixelHeight, 20);
  struct Case {
    int frame, firstRow;
  } cases[] = {{1, 0}, {2, 7}, {3, 13}};
  for (const auto& c : cases) {
    Clear();
    IRECT dest(20, 10, 24, 16);
    editor->PaintBitmapFrame(&strip, &dest, c.frame, &copy);
    for (int dy = 0; dy < 6; ++dy) EXPECT_EQ(Pixel(21, 10 + dy), rows[static_cast<size_t>(c.firstRow + dy)]) << c.frame;
  }
}

// Text in a rectangle: any horizontal alignment other than left and centre is right, any vertical
// one other than bottom and centre is top; each draws exactly as its named alignment does.
TEST_F(Painters, UnnamedAlignmentsDrawAsRightAndTop) {
  auto draw = [&](int hAlign, int vAlign) {
    Clear();
    IText style(14, &kBlackColor);
    style.mHAlign = hAlign;
    style.mVAlign = vAlign;
    IRECT r(5, 5, 95, 75);
    editor->RenderText(&style, "Wg", &r);
    LICE_IBitmap* b = editor->BackingBitmap();
    return std::vector<LICE_pixel>(b->getBits(), b->getBits() + b->getRowSpan() * b->getHeight());
  };
  const std::vector<LICE_pixel> rightTop = draw(IText::kAlignRight, IText::kVAlignTop);
  EXPECT_NE(rightTop, draw(IText::kAlignLeft, IText::kVAlignTop));
  for (int h : {3, 7, -1}) EXPECT_EQ(draw(h, IText::kVAlignTop), rightTop) << h;
  for (int v : {1, 4, -2}) EXPECT_EQ(draw(IText::kAlignRight, v), rightTop) << v;
  EXPECT_NE(draw(IText::kAlignRight, IText::kVAlignBottom), rightTop);
  EXPECT_NE(draw(IText::kAlignRight, IText::kVAlignMiddle), rightTop);
}

// Each blend kind as the pixels show it, over a mid grey: a plain copy takes the colour as it is,
// the alpha-weighted copy mixes by alpha, the additive kind adds by alpha (as the raster's own
// additive fill does), and the opacity scales the whole operation.
TEST_F(Painters, BlendKindsAndOpacityOnThePixels) {
  const LICE_pixel grey = LICE_RGBA(100, 100, 100, 255);
  const LICE_pixel halfRedWord = LICE_RGBA(200, 0, 0, 128);
  IColor halfRed(128, 200, 0, 0);
  // The raster's additive fill of the same colour, for the additive kind.
  LICE_MemBitmap reference(4, 4);
  LICE_FillRect(&reference, 0, 0, 4, 4, grey, 1.0f, LICE_BLIT_MODE_COPY);
  LICE_FillRect(&reference, 0, 0, 4, 4, halfRedWord, 1.0f, LICE_BLIT_MODE_ADD | LICE_BLIT_USE_ALPHA);
  const int addR = static_cast<int>(LICE_GETR(reference.getBits()[0]));
  ASSERT_GT(addR, 150);
  struct Case {
    const char* name;
    int kind;
    float opacity;
    int r, g;  // expected red and green, within 2
  } cases[] = {
      {"plain copy", IChannelBlend::kBlendClobber, 1.0f, 200, 0},
      {"alpha copy", IChannelBlend::kBlendNone, 1.0f, 150, 50},
      {"other kind", 9, 1.0f, 150, 50},
      {"additive", IChannelBlend::kBlendAdd, 1.0f, addR, 100},
      {"alpha copy at a quarter", IChannelBlend::kBlendNone, 0.25f, 112, 87},
      {"plain copy at a quarter", IChannelBlend::kBlendClobber, 0.25f, 125, 75},
  };
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/half.png", 8, 8, {halfRedWord}));
  IImageStrip strip = editor->LoadImageStrip(53, "half.png", 1);
  for (const auto& c : cases) {
    LICE_FillRect(editor->BackingBitmap(), 0, 0, 100, 80, grey, 1.0f, LICE_BLIT_MODE_COPY);
    IChannelBlend blend(c.kind, c.opacity);
    IRECT r(10, 10, 30, 20);
    editor->PaintBox(&halfRed, &r, &blend);
    EXPECT_NEAR(static_cast<int>(LICE_GETR(Pixel(15, 15))), c.r, 2) << c.name;
    EXPECT_NEAR(static_cast<int>(LICE_GETG(Pixel(15, 15))), c.g, 2) << c.name;
    EXPECT_EQ(Pixel(9, 15), grey) << c.name;
    // A bitmap drawn with the same blend mixes the same way.
    IRECT dest(40, 40, 48, 48);
    editor->PaintBitmap(&strip, &dest, 0, 0, &blend);
    EXPECT_NEAR(static_cast<int>(LICE_GETR(Pixel(44, 44))), c.r, 2) << c.name << " bitmap";
    EXPECT_NEAR(static_cast<int>(LICE_GETG(Pixel(44, 44))), c.g, 2) << c.name << " bitmap";
  }
}

// Antialiasing as asked: a sloped line and the corners of a rounded box leave partly covered
// pixels only when antialiased; without it every pixel is the colour or untouched.
TEST_F(Painters, AntialiasingOnlyWhenAskedFor) {
  const LICE_pixel red = LICE_RGBA(255, 0, 0, 255);
  auto partialIn = [&](int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += Pixel(x, y) != kClear && Pixel(x, y) != red;
    return n;
  };
  auto partial = [&]() { return partialIn(0, 0, 100, 80); };
  IColor colour = kRedColor;
  for (bool aa : {false, true}) {
    Clear();
    editor->PaintLine(&colour, 10.0f, 10.0f, 80.0f, 37.0f, nullptr, aa);
    EXPECT_GT(InkCount(), 60) << aa;
    EXPECT_EQ(partial() > 0, aa) << "line " << aa;
    Clear();
    IRECT box(10, 10, 60, 50);
    editor->PaintRoundedBox(&colour, &box, nullptr, 8, aa);
    EXPECT_EQ(partial() > 0, aa) << "rounded box " << aa;
    // Each of the four corners.
    for (auto [x, y] : {std::pair{10, 10}, std::pair{50, 10}, std::pair{10, 40}, std::pair{50, 40}})
      EXPECT_EQ(partialIn(x, y, x + 10, y + 10) > 0, aa) << "corner " << x << "," << y << " " << aa;
  }
}

}  // namespace
