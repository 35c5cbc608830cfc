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
  std::vector<uint8_t> bytes;
  CGImageRef image = nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  TestImage() {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) bytes.insert(bytes.end(), {0x11, uint8_t(10 * x + 1), uint8_t(100 + y), 7});
    CGDataProviderRef p = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    image =
        CGImageCreate(3, 2, 8, 32, 12, space, kCGImageAlphaNoneSkipFirst, p, nullptr, false, kCGRenderingIntentDefault);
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
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    CGPixelSurface s;
    s.Resize(3, 2, 0);
    CGContextRef ctx = CGPixelSurfaceCreateContext(&s, CGAffineTransformIdentity, CGRectMake(0, 0, 3, 2));
    if (c.flip) {  // what a view does to get y up with the origin at the bottom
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
  CGContextRef ctx = CGPixelSurfaceCreateContext(&s, CGAffineTransform{2, 0, 0, 2, 0, 0}, CGRectMake(0, 0, 4, 4));
  EXPECT_DOUBLE_EQ(CGContextConvertSizeToDeviceSpace(ctx, CGSizeMake(1, 1)).width, 2.0);
  CGContextTranslateCTM(ctx, 0, 2);
  CGContextScaleCTM(ctx, 1, -1);
  CGContextDrawImage(ctx, CGRectMake(0, 0, 3, 2), img.image);
  CGContextRelease(ctx);
  EXPECT_EQ(s.At(0, 0), img.Pixel(0, 0));
  EXPECT_EQ(s.At(1, 1), img.Pixel(0, 0));
  EXPECT_EQ(s.At(3, 3), img.Pixel(1, 1));
  EXPECT_EQ(s.At(4, 0), 0u);  // outside the clip
  EXPECT_EQ(CGDrawRecords().lastImageWidth, 3);
}

TEST(CoreGraphics, ImagesOfAnUnsupportedLayoutOrTooLittleDataAreNotMade) {
  std::vector<uint8_t> bytes(8);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGDataProviderRef p = CGDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
  EXPECT_EQ(
      CGImageCreate(3, 1, 8, 32, 12, space, kCGImageAlphaNoneSkipFirst, p, nullptr, false, kCGRenderingIntentDefault),
      nullptr);
  EXPECT_EQ(CGImageCreate(2, 1, 8, 32, 8, space, kCGImageAlphaPremultipliedFirst, p, nullptr, false,
                          kCGRenderingIntentDefault),
            nullptr);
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
  EXPECT_EQ(CMOpenProfileCount(), 0);
  d.displayProfileAvailable = false;
  EXPECT_EQ(CMGetSystemProfile(&prof), cmProfileNotFound);

  EXPECT_EQ(CGDisplayHideCursor(CGMainDisplayID()), kCGErrorSuccess);
  EXPECT_FALSE(d.cursorVisible);
  CGDisplayMoveCursorToPoint(CGMainDisplayID(), CGPointMake(12, 34));
  d.cursorCallsFail = true;
  EXPECT_EQ(CGDisplayShowCursor(CGMainDisplayID()), kCGErrorFailure);
  EXPECT_FALSE(d.cursorVisible);
  EXPECT_EQ(d.pointerX, 12);
  EXPECT_EQ(CGDisplayPixelsHigh(CGMainDisplayID()), 1080u);
  d.Reset();
}

TEST(CoreGraphics, ASurfaceSavesAsPngAndAnUnwritablePathIsAnError) {
  CGPixelSurface s;
  s.Resize(4, 3, CGPixelRGBA(1, 2, 3));
  const auto path = std::filesystem::temp_directory_path() / "zv_cg_surface.png";
  std::string error;
  ASSERT_TRUE(CGPixelSurfaceWritePNG(s, path.string(), &error)) << error;
  EXPECT_GT(std::filesystem::file_size(path), 8u);
  std::filesystem::remove(path);
  EXPECT_FALSE(CGPixelSurfaceWritePNG(s, "/nonexistent-folder/x.png", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}
