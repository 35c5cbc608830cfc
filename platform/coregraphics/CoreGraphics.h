// Core Graphics stand-in: colour spaces, data providers, images, drawing contexts
// over a pixel surface (a window's backing store), and the main display with its cursor.
//
// Device space of a surface: pixels, origin top left, y down. A context's CTM maps
// user space to device space; only axis-aligned transforms (scales and
// translations) are drawn. CGContextDrawImage follows Core Graphics: the image's
// first row lands at the top of the rectangle in a y-up user space, so an
// unflipped context shows it upright and a y-down one upside down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CoreFoundation.h"

typedef double CGFloat;
struct CGPoint {
  CGFloat x, y;
};
struct CGSize {
  CGFloat width, height;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return CGRect{{x, y}, {w, h}}; }
inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(CGFloat w, CGFloat h) { return CGSize{w, h}; }
struct CGAffineTransform {
  CGFloat a, b, c, d, tx, ty;
};
inline constexpr CGAffineTransform CGAffineTransformIdentity{1, 0, 0, 1, 0, 0};

typedef int32_t CGError;
inline constexpr CGError kCGErrorSuccess = 0;
inline constexpr CGError kCGErrorFailure = 1000;

typedef const struct CGColorSpaceObject* CGColorSpaceRef;
typedef const struct CGDataProviderObject* CGDataProviderRef;
typedef const struct CGImageObject* CGImageRef;
typedef struct CGContextObject* CGContextRef;

// Colour spaces. The stand-in treats every RGB space as the identity.
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateWithPlatformColorSpace(const void* platformColorSpace);  // a ColorSync profile
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);  // null is allowed
bool CGColorSpaceIsFromDisplayProfile(CGColorSpaceRef space);
int CGColorSpaceCreatedCount();  // spaces made since the process started

// Data providers: the pixels are not copied; release runs when the last user lets go.
typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, size_t size);
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback release);
void CGDataProviderRelease(CGDataProviderRef provider);

// Images.
typedef uint32_t CGBitmapInfo;
enum CGImageAlphaInfo : uint32_t {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
};
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
enum CGColorRenderingIntent { kCGRenderingIntentDefault = 0 };
// Only 8-bit components in 32-bit pixels with a skipped alpha byte (first or
// last, either byte order) are made; anything else answers null.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
                         CGColorSpaceRef space, CGBitmapInfo bitmapInfo, CGDataProviderRef provider,
                         const CGFloat* decode, bool shouldInterpolate, CGColorRenderingIntent intent);
void CGImageRelease(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);

// A pixel surface: what a window's context draws into. Pixels are RGBA bytes in memory.
struct CGPixelSurface {
  int width = 0, height = 0;  // device pixels
  std::vector<uint32_t> pixels;
  void Resize(int w, int h, uint32_t fill);
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
inline constexpr uint32_t CGPixelRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}
// Encodes the surface as an RGBA PNG in memory; false with a message (libpng prints nothing).
bool CGPixelSurfaceEncodePNG(const CGPixelSurface& surface, std::vector<unsigned char>* png, std::string* error);
// Writes the surface as an RGBA PNG; false with a message when the file cannot be written.
bool CGPixelSurfaceWritePNG(const CGPixelSurface& surface, const std::string& path, std::string* error);

// Contexts. The window system makes them; the CTM starts at base, drawing is
// clipped to deviceClip (device pixels) and the surface.
CGContextRef CGPixelSurfaceCreateContext(CGPixelSurface* surface, CGAffineTransform base, CGRect deviceClip);
CGContextRef CGContextRetain(CGContextRef context);
void CGContextRelease(CGContextRef context);
void CGContextSaveGState(CGContextRef context);
void CGContextRestoreGState(CGContextRef context);
void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy);
CGAffineTransform CGContextGetCTM(CGContextRef context);
CGSize CGContextConvertSizeToDeviceSpace(CGContextRef context, CGSize size);
void CGContextClipToRect(CGContextRef context, CGRect rect);
void CGContextSetRGBFillColor(CGContextRef context, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextFillRect(CGContextRef context, CGRect rect);
void CGContextStrokeRect(CGContextRef context, CGRect rect);  // one device pixel wide, fill colour
void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);

// How CGContextDrawImage copies an image in X, R, G, B byte order drawn one image pixel per
// device column in order (what a window's presentation is): the plain loop, four pixels at a time
// (SSE2) or the widest the processor has (eight with AVX2). Every kernel gives the same bytes;
// checks choose one to compare it with the others. Other layouts and scales take the plain loop.
enum class CGCopyKernel { Plain, Sse2, Best };
void CGSetCopyKernel(CGCopyKernel kernel);  // Best until set

// What contexts drew, for checks: images drawn and the size of the last one.
struct CGDrawRecord {
  int imagesDrawn = 0;
  int lastImageWidth = 0, lastImageHeight = 0;
};
CGDrawRecord& CGDrawRecords();

// The main display (its size, scale and pointer live on the desktop).
typedef uint32_t CGDirectDisplayID;
CGDirectDisplayID CGMainDisplayID();
size_t CGDisplayPixelsHigh(CGDirectDisplayID display);
size_t CGDisplayPixelsWide(CGDirectDisplayID display);
CGError CGDisplayHideCursor(CGDirectDisplayID display);
CGError CGDisplayShowCursor(CGDirectDisplayID display);
CGError CGDisplayMoveCursorToPoint(CGDirectDisplayID display, CGPoint point);  // global, y down
