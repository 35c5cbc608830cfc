/*
 * Draws images of known bytes through a context into a pixel surface and compares the pixels read
 * back with values worked out from the same bytes. The transform, the y flip and the clip decide
 * where a pixel lands, and the parameterized test repeats its draw with three copy kernels that
 * have to agree. Other tests cover image layouts that are refused, the display profile and cursor
 * calls, and saving a surface as PNG. The desktop object and the chosen copy kernel are shared by
 * the whole process, so the tests that change them set them back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "ColorSync.h"
#include "CoreGraphics.h"
#include "Desktop.h"

namespace {

// A 3 x 2 image of ARGB-in-memory pixels (alpha byte first, then red, green, blue).
struct TestImage {
  // The data provider gets a pointer into this vector and no release callback, so the vector must
  // not grow or go away while the image is in use. The destructor body releases the image before
  // the members are destroyed.
  std::vector<uint8_t> bytes;
  CGImageRef image = nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  TestImage() {
    // Red tells the column and green the row, so a misplaced pixel shows where it came from: x =
    // 2, y = 1 gives 0x11, 21, 101, 7. The leading 0x11 is the skipped byte and must not show up
    // in the result.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) bytes.insert(bytes.end(), {0x11, uint8_t(10 * x + 1), uint8_t(100 + y), 7});
    CGDataProviderRef p = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    image =
        CGImageCreate(3, 2, 8, 32, 12, space, kCGImageAlphaNoneSkipFirst, p, nullptr, false, kCGRenderingIntentDefault);
    // The image holds its own reference to the provider, so the creator's one can go at once.
    CGDataProviderRelease(p);
  }
  ~TestImage() {
    CGImageRelease(image);
    CGColorSpaceRelease(space);
  }
  uint32_t Pixel(int x, int y) const { return CGPixelRGBA(uint8_t(10 * x + 1), uint8_t(100 + y), 7); }
};

}  // namespace

TEST(CoreGraphics, AFlippedContextShowsTheImageUprightAndAnUnflippedOneUpsideDown) {
  TestImage img;
  ASSERT_NE(img.image, nullptr);
  struct Case {
    bool flip;
    bool upright;
  };
  // Drawing puts the image's top row at the largest user y of the rectangle. With the flip that is
  // device row 0; without it, it is device row 1, hence the expected row 1 - y.
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    CGPixelSurface s;
    s.Resize(3, 2, 0);
    CGContextRef ctx = CGPixelSurfaceCreateContext(&s, CGAffineTransformIdentity, CGRectMake(0, 0, 3, 2));
    if (c.flip) {  // what a view does to get y up with the origin at the bottom
      // The order matters: translating first gives device y = 2 - y, which keeps user rows 0 to 2
      // on the surface. Scaling first would give -y - 2, wholly above it.
      CGContextTranslateCTM(ctx, 0, 2);
      CGContextScaleCTM(ctx, 1, -1);
    }
    CGContextDrawImage(ctx, CGRectMake(0, 0, 3, 2), img.image);
    CGContextRelease(ctx);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(s.At(x, y), img.Pixel(x, c.upright ? y : 1 - y)) << x << "," << y;
  }
}

TEST(CoreGraphics, ScaleTwoCoversTwoByTwoDevicePixelsAndTheClipHolds) {
  TestImage img;
  CGPixelSurface s;
  s.Resize(6, 4, 0);
  // The clip is in device pixels and not scaled: it keeps columns 0 to 3 of the six that the image
  // would cover.
  CGContextRef ctx = CGPixelSurfaceCreateContext(&s, CGAffineTransform{2, 0, 0, 2, 0, 0}, CGRectMake(0, 0, 4, 4));
  EXPECT_DOUBLE_EQ(CGContextConvertSizeToDeviceSpace(ctx, CGSizeMake(1, 1)).width, 2.0);
  CGContextTranslateCTM(ctx, 0, 2);
  CGContextScaleCTM(ctx, 1, -1);
  CGContextDrawImage(ctx, CGRectMake(0, 0, 3, 2), img.image);
  CGContextRelease(ctx);
  EXPECT_EQ(s.At(0, 0), img.Pixel(0, 0));
  EXPECT_EQ(s.At(1, 1), img.Pixel(0, 0));
  // Device pixel (3, 3) halves to image pixel (1, 1).
  EXPECT_EQ(s.At(3, 3), img.Pixel(1, 1));
  EXPECT_EQ(s.At(4, 0), 0u);  // outside the clip
  // The record holds the width of the source image, 3, not the 6 device pixels it was spread over.
  EXPECT_EQ(CGDrawRecords().lastImageWidth, 3);
}

TEST(CoreGraphics, ImagesOfAnUnsupportedLayoutOrTooLittleDataAreNotMade) {
  std::vector<uint8_t> bytes(8);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGDataProviderRef p = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
  // Three pixels of 4 bytes need a 12-byte row, but the provider has only 8 bytes.
  EXPECT_EQ(
      CGImageCreate(3, 1, 8, 32, 12, space, kCGImageAlphaNoneSkipFirst, p, nullptr, false, kCGRenderingIntentDefault),
      nullptr);
  // Here the 8 bytes are enough for two pixels, so it is the premultiplied alpha that is refused.
  EXPECT_EQ(CGImageCreate(2, 1, 8, 32, 8, space, kCGImageAlphaPremultipliedFirst, p, nullptr, false,
                          kCGRenderingIntentDefault),
            nullptr);
  // Same size and data with a skipped last byte is accepted, which shows that the refusal above
  // came from the alpha layout alone.
  CGImageRef ok =
      CGImageCreate(2, 1, 8, 32, 8, space, kCGImageAlphaNoneSkipLast, p, nullptr, false, kCGRenderingIntentDefault);
  EXPECT_NE(ok, nullptr);
  CGImageRelease(ok);
  CGDataProviderRelease(p);
  CGColorSpaceRelease(space);
}

TEST(CoreGraphics, DisplayProfileAndCursorFollowTheDesktop) {
  desktop::Desktop& d = desktop::TheDesktop();
  d.Reset();
  CMProfileRef prof = nullptr;
  ASSERT_EQ(CMGetSystemProfile(&prof), noErr);
  CGColorSpaceRef space = CGColorSpaceCreateWithPlatformColorSpace(prof);
  EXPECT_TRUE(CGColorSpaceIsFromDisplayProfile(space));
  CGColorSpaceRelease(space);
  CMCloseProfile(prof);
  // Both the colour space and the profile have been given up by now, so no open profile may be
  // left in the count.
  EXPECT_EQ(CMOpenProfileCount(), 0);
  d.displayProfileAvailable = false;
  EXPECT_EQ(CMGetSystemProfile(&prof), cmProfileNotFound);

  EXPECT_EQ(CGDisplayHideCursor(CGMainDisplayID()), kCGErrorSuccess);
  EXPECT_FALSE(d.cursorVisible);
  CGDisplayMoveCursorToPoint(CGMainDisplayID(), CGPointMake(12, 34));
  // A failing show call has to report the error and leave the cursor hidden, as the earlier call
  // left it. The pointer was moved before the switch was set, so its position still holds.
  d.cursorCallsFail = true;
  EXPECT_EQ(CGDisplayShowCursor(CGMainDisplayID()), kCGErrorFailure);
  EXPECT_FALSE(d.cursorVisible);
  EXPECT_EQ(d.pointerX, 12);
  EXPECT_EQ(CGDisplayPixelsHigh(CGMainDisplayID()), 1080u);
  // Clears the missing profile and the failing cursor calls, which later tests would otherwise
  // meet.
  d.Reset();
}

TEST(CoreGraphics, ASurfaceSavesAsPngAndAnUnwritablePathIsAnError) {
  CGPixelSurface s;
  s.Resize(4, 3, CGPixelRGBA(1, 2, 3));
  const auto path = std::filesystem::temp_directory_path() / "zv_cg_surface.png";
  std::string error;
  ASSERT_TRUE(CGPixelSurfaceWritePNG(s, path.string(), &error)) << error;
  // A PNG signature alone takes 8 bytes, so a larger file has some content after it.
  EXPECT_GT(std::filesystem::file_size(path), 8u);
  std::filesystem::remove(path);
  EXPECT_FALSE(CGPixelSurfaceWritePNG(s, "/nonexistent-folder/x.png", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

namespace {

// An image of w x h pixels in X, R, G, B bytes drawn one image pixel per device pixel into the
// user rectangle (left, 0, w / scale, h / scale) of a context of that scale, flipped (y up from
// the bottom, as a view) or not, clipped to a device rectangle.
struct CopyCase {
  const char* name;
  int width, height, scale;
  int left;  // of the rectangle, in user units
  bool flipped;
  CGRect clip;  // device pixels
};

// Lets the test framework print a case by its name. It has to be in the namespace of CopyCase to
// be found.
std::ostream& operator<<(std::ostream& os, const CopyCase& c) { return os << c.name; }

class CoreGraphicsCopy : public ::testing::TestWithParam<CopyCase> {};

// Works out for each surface pixel which image pixel belongs there, or that it must be untouched,
// and holds each kernel to that. A kernel that writes too far fails just as one that copies
// wrongly.
TEST_P(CoreGraphicsCopy, EveryKernelGivesTheImagesOwnPixelsWhereTheyLand) {
  const CopyCase& c = GetParam();
  // Every byte of the image differs from its neighbours, the skipped one too.
  std::vector<uint8_t> bytes(static_cast<size_t>(c.width) * c.height * 4);
  // The fixed seed gives the same bytes in each run. Bits 16 to 23 are taken because the low bits
  // of such a generator repeat quickly.
  uint32_t state = 12345;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 16);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGDataProviderRef p = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
  CGImageRef image = CGImageCreate(c.width, c.height, 8, 32, static_cast<size_t>(c.width) * 4, space,
                                   kCGImageAlphaNoneSkipFirst, p, nullptr, false, kCGRenderingIntentDefault);
  CGDataProviderRelease(p);
  ASSERT_NE(image, nullptr);
  // Leaves three columns to the right and two rows below the image, where an overrun becomes
  // visible. The case "offset" gives 3 + 19 + 3 = 25 columns.
  const int surfaceW = c.left * c.scale + c.width + 3, surfaceH = c.height + 2;
  // An expected image pixel has alpha 255, and no byte here is 255, so the filler cannot pass for
  // a copied pixel.
  constexpr uint32_t kUntouched = 0x5A5A5A5Au;
  // Dividing by the scale makes one image pixel cover one device pixel: 8 rows at scale 2 are 4
  // user units, which scale back to 8 device rows.
  const double userH = static_cast<double>(c.height) / c.scale;
  for (const CGCopyKernel kernel : {CGCopyKernel::Plain, CGCopyKernel::Sse2, CGCopyKernel::Best}) {
    SCOPED_TRACE(static_cast<int>(kernel));
    CGSetCopyKernel(kernel);
    CGPixelSurface s;
    s.Resize(surfaceW, surfaceH, kUntouched);
    CGContextRef ctx =
        CGPixelSurfaceCreateContext(&s, CGAffineTransform{double(c.scale), 0, 0, double(c.scale), 0, 0}, c.clip);
    if (c.flipped) {
      CGContextTranslateCTM(ctx, 0, userH);
      CGContextScaleCTM(ctx, 1, -1);
    }
    CGContextDrawImage(ctx, CGRectMake(c.left, 0, static_cast<double>(c.width) / c.scale, userH), image);
    CGContextRelease(ctx);
    int wrong = 0;
    for (int y = 0; y < surfaceH; ++y)
      for (int x = 0; x < surfaceW; ++x) {
        // Unflipped, the last image row comes first: with 5 rows, y = 0 reads row 4. Below the
        // image the row turns negative, so it may be used only once inImage holds.
        const int col = x - c.left * c.scale, row = c.flipped ? y : c.height - 1 - y;
        const bool inImage = col >= 0 && col < c.width && y < c.height;
        // The right and bottom edges are exclusive. In "clippedColumns" x runs from 6 to 32, which
        // are image columns 5 to 31.
        const bool inClip = x >= c.clip.origin.x && x < c.clip.origin.x + c.clip.size.width && y >= c.clip.origin.y &&
                            y < c.clip.origin.y + c.clip.size.height;
        uint32_t expected = kUntouched;
        if (inImage && inClip) {
          const uint8_t* px = &bytes[(static_cast<size_t>(row) * c.width + col) * 4];
          expected = CGPixelRGBA(px[1], px[2], px[3], 255);
        }
        // The && counts each wrong pixel but prints only the first three per kernel, so a broken
        // kernel does not flood the log.
        if (s.At(x, y) != expected && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << s.At(x, y) << " instead of " << expected;
      }
    EXPECT_EQ(wrong, 0);
  }
  CGSetCopyKernel(CGCopyKernel::Best);
  CGImageRelease(image);
  CGColorSpaceRelease(space);
}

// Larger than the widest surface used, 1008 + 3 columns, so it cuts nothing.
constexpr CGRect kNoClip{{0, 0}, {4096, 4096}};

// The small widths lie on and next to multiples of 4, 8 and 16, where a copy in groups of pixels
// hands over to its remainder. The names become test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    WidthsClipsScalesFlips, CoreGraphicsCopy,
    ::testing::Values(CopyCase{"one", 1, 2, 1, 0, true, kNoClip}, CopyCase{"three", 3, 2, 1, 0, true, kNoClip},
                      CopyCase{"four", 4, 3, 1, 0, true, kNoClip}, CopyCase{"five", 5, 3, 1, 0, true, kNoClip},
                      CopyCase{"seven", 7, 2, 1, 0, true, kNoClip}, CopyCase{"eight", 8, 2, 1, 0, true, kNoClip},
                      CopyCase{"nine", 9, 2, 1, 0, true, kNoClip}, CopyCase{"fifteen", 15, 2, 1, 0, true, kNoClip},
                      CopyCase{"sixteen", 16, 2, 1, 0, true, kNoClip},
                      CopyCase{"seventeen", 17, 3, 1, 0, true, kNoClip},
                      CopyCase{"editor", 1008, 4, 1, 0, true, kNoClip},
                      CopyCase{"unflipped", 21, 5, 1, 0, false, kNoClip},
                      CopyCase{"offset", 19, 3, 1, 3, true, kNoClip},
                      // The clip starts the copy part-way into a row and ends it short of the row's end.
                      CopyCase{"clippedColumns", 37, 4, 1, 1, true, CGRectMake(6, 0, 27, 4096)},
                      CopyCase{"clippedRows", 23, 6, 1, 0, false, CGRectMake(0, 2, 4096, 3)},
                      CopyCase{"clippedToNothing", 12, 2, 1, 0, true, CGRectMake(40, 0, 5, 5)},
                      CopyCase{"scaleTwo", 26, 6, 2, 0, true, kNoClip},
                      CopyCase{"scaleTwoOffsetUnflipped", 34, 4, 2, 2, false, kNoClip},
                      CopyCase{"scaleTwoClipped", 42, 8, 2, 1, true, CGRectMake(5, 1, 29, 6)}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

}  // namespace
