/*
 * Draws rectangles and images in software into a pixel surface, encodes surfaces as PNG, and
 * answers display, cursor and profile calls from the shared desktop state. A context carries a
 * transform, a clip in device pixels and a fill colour; drawing calls turn a user rectangle into a
 * range of whole pixels inside the clip and the surface, then write those pixels directly. An
 * image holds references to its colour space and data provider, and its bytes are read from the
 * provider only when it is drawn. Counters of draws, colour spaces and open profiles are kept for
 * the whole process.
 */
#include "CoreGraphics.h"

#include <png.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ColorSync.h"
#include "Desktop.h"

struct CGColorSpaceObject : CFObject {
  bool fromDisplayProfile = false;
};
// The bytes are borrowed, not copied, so they must stay valid as long as the provider lives. The
// callback runs once, when the last reference goes; without one, freeing the bytes is left to
// whoever supplied them.
struct CGDataProviderObject : CFObject {
  void* info = nullptr;
  const void* data = nullptr;
  size_t size = 0;
  CGDataProviderReleaseDataCallback release = nullptr;
  ~CGDataProviderObject() override {
    if (release) release(info, data, size);
  }
};
struct CGImageObject : CFObject {
  size_t width = 0, height = 0, bytesPerRow = 0;
  CGBitmapInfo info = 0;
  CGColorSpaceRef space = nullptr;
  CGDataProviderRef provider = nullptr;
  // Gives back the two references taken in CGImageCreate, which refuses a null space or provider,
  // so neither is null here.
  ~CGImageObject() override {
    CFRelease(provider);
    CFRelease(space);
  }
};
// The surface is a plain pointer that the context does not own, so it must outlive the context.
// Everything that save and restore cover belongs in State, which is copied whole.
struct CGContextObject : CFObject {
  struct State {
    CGAffineTransform ctm;
    CGRect clip;  // device pixels
    uint32_t fill = CGPixelRGBA(0, 0, 0);
  };
  CGPixelSurface* surface = nullptr;
  State state;
  std::vector<State> saved;
};

namespace {
int gSpacesCreated = 0;
int gOpenProfiles = 0;
CGDrawRecord gRecords;

// Rectangles that do not meet give a width or height of zero, never a negative one.
CGRect Intersect(CGRect a, CGRect b) {
  const CGFloat l = std::max(a.origin.x, b.origin.x), t = std::max(a.origin.y, b.origin.y);
  const CGFloat r = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat bt = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return CGRectMake(l, t, std::max<CGFloat>(r - l, 0), std::max<CGFloat>(bt - t, 0));
}

// The device pixels [x0, x1) x [y0, y1) a user rectangle covers, within the clip.
bool DeviceSpan(const CGContextObject* c, CGRect rect, int* x0, int* x1, int* y0, int* y1) {
  // Only the scale and translation terms are read. A negative scale swaps the two edges, which the
  // min and fabs below put back in order.
  const CGAffineTransform& m = c->state.ctm;
  const CGFloat ax = m.a * rect.origin.x + m.tx, bx = m.a * (rect.origin.x + rect.size.width) + m.tx;
  const CGFloat ay = m.d * rect.origin.y + m.ty, by = m.d * (rect.origin.y + rect.size.height) + m.ty;
  CGRect dev = CGRectMake(std::min(ax, bx), std::min(ay, by), std::fabs(bx - ax), std::fabs(by - ay));
  dev = Intersect(dev, c->state.clip);
  // Limiting the span to the surface is what keeps the callers' direct pixel indexing within
  // bounds, whatever clip the context was given.
  dev = Intersect(dev, CGRectMake(0, 0, c->surface->width, c->surface->height));
  *x0 = static_cast<int>(std::ceil(dev.origin.x - 0.5));
  *x1 = static_cast<int>(std::ceil(dev.origin.x + dev.size.width - 0.5));
  *y0 = static_cast<int>(std::ceil(dev.origin.y - 0.5));
  *y1 = static_cast<int>(std::ceil(dev.origin.y + dev.size.height - 0.5));
  // With edges rounded as ceil(edge - 0.5), a pixel is covered when its centre lies inside. Edges
  // 1.5 and 3.2 give 1 and 3, so pixels 1 and 2 are drawn, and rectangles sharing an edge neither
  // overlap nor leave a gap.
  return *x0 < *x1 && *y0 < *y1;
}

// Clamping comes before the conversion so that values out of range do not wrap: 2.0 gives 255, and
// 0.5 gives 128.
uint8_t Channel(CGFloat v) { return static_cast<uint8_t>(std::lround(std::clamp<CGFloat>(v, 0, 1) * 255)); }

// Limits which row converters CopyXrgb may use; the choice changes speed, not the pixels produced.
CGCopyKernel gCopyKernel = CGCopyKernel::Best;

// n pixels of bytes X, R, G, B into opaque R, G, B, A words. As a little-endian word a pixel is
// X | R << 8 | G << 16 | B << 24, so the surface's word is that shifted down a byte, with A set.
void CopyXrgbPlain(const uint8_t* src, uint32_t* dst, size_t n) {
  for (size_t i = 0; i < n; ++i, src += 4) {
    uint32_t w;
    // memcpy allows a source of any alignment. Bytes 00 11 22 33 load as 0x33221100 and are stored
    // as 0xFF332211, which is 11 22 33 FF in memory.
    std::memcpy(&w, src, 4);
    dst[i] = (w >> 8) | 0xFF000000u;
  }
}

#if defined(__SSE2__)
// Four pixels at a time; answers how many it did.
size_t CopyXrgbSse2(const uint8_t* src, uint32_t* dst, size_t n) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  // Stops before a group that would run past n, leaving up to three pixels to the caller.
  for (; i + 4 <= n; i += 4) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_srli_epi32(w, 8), opaque));
  }
  return i;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Tells CopyXrgb that the AVX2 version exists. That function alone is compiled for AVX2, so it may
// run only after HaveAvx2 has answered true.
#define ZV_CG_HAVE_AVX2 1
// Eight pixels at a time; answers how many it did.
__attribute__((target("avx2"))) size_t CopyXrgbAvx2(const uint8_t* src, uint32_t* dst, size_t n) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(_mm256_srli_epi32(w, 8), opaque));
  }
  return i;
}

bool HaveAvx2() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
#endif

// Each stage continues where the one before stopped. With AVX2 and SSE2 in use, 13 pixels are done
// as 8, then 4, then 1; a stage that is unavailable leaves its share to the next.
void CopyXrgb(const uint8_t* src, uint32_t* dst, size_t n) {
  size_t i = 0;
#if defined(ZV_CG_HAVE_AVX2)
  if (gCopyKernel == CGCopyKernel::Best && HaveAvx2()) i = CopyXrgbAvx2(src, dst, n);
#endif
#if defined(__SSE2__)
  if (gCopyKernel != CGCopyKernel::Plain) i += CopyXrgbSse2(src + i * 4, dst + i, n - i);
#endif
  CopyXrgbPlain(src + i * 4, dst + i, n - i);
}
}  // namespace

void CGSetCopyKernel(CGCopyKernel kernel) { gCopyKernel = kernel; }

// The counter records creations and does not go down when a space is released.
CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  ++gSpacesCreated;
  return new CGColorSpaceObject;
}
CGColorSpaceRef CGColorSpaceCreateWithPlatformColorSpace(const void* platformColorSpace) {
  if (!platformColorSpace) return nullptr;
  ++gSpacesCreated;
  auto* s = new CGColorSpaceObject;
  s->fromDisplayProfile = true;
  return s;
}
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) {
  if (space) CFRetain(space);
  return space;
}
void CGColorSpaceRelease(CGColorSpaceRef space) {
  if (space) CFRelease(space);
}
bool CGColorSpaceIsFromDisplayProfile(CGColorSpaceRef space) { return space && space->fromDisplayProfile; }
int CGColorSpaceCreatedCount() { return gSpacesCreated; }

CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback release) {
  auto* p = new CGDataProviderObject;
  p->info = info;
  p->data = data;
  p->size = size;
  p->release = release;
  return p;
}
void CGDataProviderRelease(CGDataProviderRef provider) {
  if (provider) CFRelease(provider);
}

CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel, size_t bytesPerRow,
                         CGColorSpaceRef space, CGBitmapInfo bitmapInfo, CGDataProviderRef provider, const CGFloat*,
                         bool, CGColorRenderingIntent) {
  const uint32_t alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
  // The last row needs only its pixels, not its padding: 2 by 3 pixels with 16 bytes per row need
  // 16 * 2 + 8 = 40 bytes. CGContextDrawImage relies on these checks and does no bounds test on
  // the source bytes.
  if (!space || !provider || bitsPerComponent != 8 || bitsPerPixel != 32 || width == 0 || height == 0 ||
      (alpha != kCGImageAlphaNoneSkipFirst && alpha != kCGImageAlphaNoneSkipLast) || bytesPerRow < width * 4 ||
      provider->size < bytesPerRow * (height - 1) + width * 4)
    return nullptr;
  auto* img = new CGImageObject;
  img->width = width;
  img->height = height;
  img->bytesPerRow = bytesPerRow;
  img->info = bitmapInfo;
  img->space = CGColorSpaceRetain(space);
  // With its own reference, the image keeps the provider alive even if the caller releases theirs
  // straight away.
  CFRetain(provider);
  img->provider = provider;
  return img;
}
void CGImageRelease(CGImageRef image) {
  if (image) CFRelease(image);
}
size_t CGImageGetWidth(CGImageRef image) { return image ? image->width : 0; }
size_t CGImageGetHeight(CGImageRef image) { return image ? image->height : 0; }

// Negative sizes become zero, and the previous pixels are all replaced by the fill.
void CGPixelSurface::Resize(int w, int h, uint32_t fill) {
  width = std::max(w, 0);
  height = std::max(h, 0);
  pixels.assign(static_cast<size_t>(width) * height, fill);
}

namespace {

// libpng reports through these: an error ends the encoding through its jump buffer, and neither
// prints a line of its own.
void PngErrorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngSilentWarning(png_structp, png_const_charp) {}

// The output vector is the pointer that was handed to png_set_write_fn.
void PngAppend(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void PngFlushNothing(png_structp) {}

}  // namespace

bool CGPixelSurfaceEncodePNG(const CGPixelSurface& surface, std::vector<unsigned char>* out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  out->clear();
  if (surface.width <= 0 || surface.height <= 0) return fail("the surface is empty");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngSilentWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // The null tests come first because png_jmpbuf needs a valid structure. A later libpng error
  // lands here again with a nonzero value, so one branch frees the structures and drops partial
  // output for both cases.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out->clear();
    return fail("PNG encoding failed");
  }
  // Must be set before png_write_info, which already emits bytes.
  png_set_write_fn(png, out, PngAppend, PngFlushNothing);
  png_set_IHDR(png, info, surface.width, surface.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < surface.height; ++y) {
    // RGBA bytes in memory, as PNG wants them.
    png_write_row(png, reinterpret_cast<png_const_bytep>(&surface.pixels[static_cast<size_t>(y) * surface.width]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool CGPixelSurfaceWritePNG(const CGPixelSurface& surface, const std::string& path, std::string* error) {
  std::vector<unsigned char> bytes;
  // Encoding finishes in memory before the file is opened, so an encoding failure leaves an
  // existing file as it was.
  if (!CGPixelSurfaceEncodePNG(surface, &bytes, error)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that it runs even after a short write. It also flushes buffered bytes,
  // so a full disk may show only here.
  if (std::fclose(f) != 0 || !written) {
    if (error) *error = "cannot finish " + path;
    return false;
  }
  return true;
}

CGContextRef CGPixelSurfaceCreateContext(CGPixelSurface* surface, CGAffineTransform base, CGRect deviceClip) {
  if (!surface) return nullptr;
  auto* c = new CGContextObject;
  c->surface = surface;
  c->state.ctm = base;
  c->state.clip = deviceClip;
  return c;
}
CGContextRef CGContextRetain(CGContextRef context) {
  if (context) CFRetain(context);
  return context;
}
void CGContextRelease(CGContextRef context) {
  if (context) CFRelease(context);
}
void CGContextSaveGState(CGContextRef c) { c->saved.push_back(c->state); }
// A restore without a matching save leaves the state alone.
void CGContextRestoreGState(CGContextRef c) {
  if (c->saved.empty()) return;
  c->state = c->saved.back();
  c->saved.pop_back();
}
// The offset is in user units and passes through the current matrix: with scale 2 and tx 10,
// moving by 5 gives tx 20.
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
  CGAffineTransform& m = c->state.ctm;
  m.tx += m.a * tx + m.c * ty;
  m.ty += m.b * tx + m.d * ty;
}
// The translation terms stay as they are, so scaling happens about the current user origin.
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
  CGAffineTransform& m = c->state.ctm;
  m.a *= sx;
  m.b *= sx;
  m.c *= sy;
  m.d *= sy;
}
CGAffineTransform CGContextGetCTM(CGContextRef c) { return c->state.ctm; }
// A size has no position, so translation is left out; a flipped axis gives a negative result.
CGSize CGContextConvertSizeToDeviceSpace(CGContextRef c, CGSize s) {
  const CGAffineTransform& m = c->state.ctm;
  return CGSizeMake(m.a * s.width + m.c * s.height, m.b * s.width + m.d * s.height);
}
// The clip can only shrink, and only restoring a saved state widens it again. It is stored in
// device pixels, so later transform changes do not move it.
void CGContextClipToRect(CGContextRef c, CGRect rect) {
  const CGAffineTransform& m = c->state.ctm;
  const CGFloat ax = m.a * rect.origin.x + m.tx, bx = m.a * (rect.origin.x + rect.size.width) + m.tx;
  const CGFloat ay = m.d * rect.origin.y + m.ty, by = m.d * (rect.origin.y + rect.size.height) + m.ty;
  c->state.clip =
      Intersect(c->state.clip, CGRectMake(std::min(ax, bx), std::min(ay, by), std::fabs(bx - ax), std::fabs(by - ay)));
}
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  c->state.fill = CGPixelRGBA(Channel(r), Channel(g), Channel(b), Channel(a));
}
void CGContextFillRect(CGContextRef c, CGRect rect) {
  int x0, x1, y0, y1;
  if (!DeviceSpan(c, rect, &x0, &x1, &y0, &y1)) return;
  for (int y = y0; y < y1; ++y)
    std::fill_n(&c->surface->pixels[static_cast<size_t>(y) * c->surface->width + x0], x1 - x0, c->state.fill);
}
void CGContextStrokeRect(CGContextRef c, CGRect rect) {
  int x0, x1, y0, y1;
  if (!DeviceSpan(c, rect, &x0, &x1, &y0, &y1)) return;
  CGPixelSurface& s = *c->surface;
  // The span's ends are exclusive, so the far edges lie at y1 - 1 and x1 - 1 and the one-pixel
  // outline stays inside the rectangle.
  for (int x = x0; x < x1; ++x)
    s.pixels[static_cast<size_t>(y0) * s.width + x] = s.pixels[static_cast<size_t>(y1 - 1) * s.width + x] =
        c->state.fill;
  for (int y = y0; y < y1; ++y)
    s.pixels[static_cast<size_t>(y) * s.width + x0] = s.pixels[static_cast<size_t>(y) * s.width + x1 - 1] =
        c->state.fill;
}

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
  if (!c || !image || rect.size.width <= 0 || rect.size.height <= 0) return;
  // Recorded before clipping, so an image that ends up wholly outside the clip still counts as
  // drawn.
  ++gRecords.imagesDrawn;
  gRecords.lastImageWidth = static_cast<int>(image->width);
  gRecords.lastImageHeight = static_cast<int>(image->height);
  int x0, x1, y0, y1;
  if (!DeviceSpan(c, rect, &x0, &x1, &y0, &y1)) return;
  const CGAffineTransform& m = c->state.ctm;
  // Nearest image pixel for every device column and row (pixel centres).
  std::vector<int> cols(static_cast<size_t>(x1 - x0)), rows(static_cast<size_t>(y1 - y0));
  for (int x = x0; x < x1; ++x) {
    // Maps the pixel's centre back to user space. A 4-pixel row drawn 8 wide at the origin with
    // scale 1 takes device pixel 3 to 3.5 / 8 * 4 = 1.75, so column 1; the clamp catches rounding
    // at the edges.
    const CGFloat ux = (x + 0.5 - m.tx) / m.a;
    const auto col = static_cast<long>(std::floor((ux - rect.origin.x) / rect.size.width * image->width));
    cols[x - x0] = static_cast<int>(std::clamp<long>(col, 0, static_cast<long>(image->width) - 1));
  }
  for (int y = y0; y < y1; ++y) {
    // Rows are measured down from the rectangle's greatest y, where image row 0 lies. With scale
    // -1, ty 10 and a 10-row image of height 10 at the origin, device row 0 maps to y 9.5 and so
    // to image row 0.
    const CGFloat uy = (y + 0.5 - m.ty) / m.d;
    const auto row =
        static_cast<long>(std::floor((rect.origin.y + rect.size.height - uy) / rect.size.height * image->height));
    rows[y - y0] = static_cast<int>(std::clamp<long>(row, 0, static_cast<long>(image->height) - 1));
  }
  const bool skipFirst = (image->info & kCGBitmapAlphaInfoMask) == kCGImageAlphaNoneSkipFirst;
  const bool little = (image->info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little;
  // Byte offsets of red, green and blue within a pixel.
  int ri, gi, bi;
  // Little-endian order reverses the bytes of each word, so the colours run backwards from red.
  // Red, green and blue sit at 1, 2, 3 or 0, 1, 2 in the default order, and at 2, 1, 0 or 3, 2, 1
  // when little-endian.
  if (!little) {
    ri = skipFirst ? 1 : 0;
  } else {
    ri = skipFirst ? 2 : 3;
  }
  gi = little ? ri - 1 : ri + 1;
  bi = little ? ri - 2 : ri + 2;
  const auto* base = static_cast<const uint8_t*>(image->provider->data);
  CGPixelSurface& s = *c->surface;
  // One image pixel per device pixel, columns in order: a straight row conversion.
  const bool unitColumns = cols.back() - cols.front() == x1 - x0 - 1 && (x1 - x0 == 1 || cols[1] == cols[0] + 1);
  // The row converter handles only X, R, G, B bytes in that order. It also needs columns rising by
  // one: 0, 1, 2, 3 qualifies, while a mirrored or scaled row goes through the per-pixel loop.
  const bool argbWords = skipFirst && !little;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = base + static_cast<size_t>(rows[y - y0]) * image->bytesPerRow;
    // Points at the start of the surface row, so x below is an absolute device column.
    uint32_t* dst = &s.pixels[static_cast<size_t>(y) * s.width];
    if (unitColumns && argbWords) {
      CopyXrgb(src + static_cast<size_t>(cols.front()) * 4, dst + x0, static_cast<size_t>(x1 - x0));
      continue;
    }
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = src + static_cast<size_t>(cols[x - x0]) * 4;
      dst[x] = CGPixelRGBA(p[ri], p[gi], p[bi]);
    }
  }
}

// Hands out the live record itself, so a caller can reset it as well as read it.
CGDrawRecord& CGDrawRecords() { return gRecords; }

CGDirectDisplayID CGMainDisplayID() { return 1; }
size_t CGDisplayPixelsHigh(CGDirectDisplayID) {
  const auto& d = desktop::TheDesktop();
  return static_cast<size_t>(d.displayHeight);
}
size_t CGDisplayPixelsWide(CGDirectDisplayID) { return static_cast<size_t>(desktop::TheDesktop().displayWidth); }
// The attempt is counted even when the desktop is set to fail it; visibility changes only on
// success. It is a single flag, so one show undoes several hides.
CGError CGDisplayHideCursor(CGDirectDisplayID) {
  auto& d = desktop::TheDesktop();
  ++d.cursorHideCalls;
  if (d.cursorCallsFail) return kCGErrorFailure;
  d.cursorVisible = false;
  return kCGErrorSuccess;
}
CGError CGDisplayShowCursor(CGDirectDisplayID) {
  auto& d = desktop::TheDesktop();
  ++d.cursorShowCalls;
  if (d.cursorCallsFail) return kCGErrorFailure;
  d.cursorVisible = true;
  return kCGErrorSuccess;
}
CGError CGDisplayMoveCursorToPoint(CGDirectDisplayID, CGPoint point) {
  auto& d = desktop::TheDesktop();
  d.pointerX = point.x;
  d.pointerY = point.y;
  return kCGErrorSuccess;
}

struct OpaqueCMProfileRef {
  int unused = 0;
};
OSStatus CMGetSystemProfile(CMProfileRef* profile) {
  if (!profile) return paramErr;
  *profile = nullptr;
  // The result has already been set to null, so a caller that gets cmProfileNotFound holds no
  // stale pointer.
  if (!desktop::TheDesktop().displayProfileAvailable) return cmProfileNotFound;
  *profile = new OpaqueCMProfileRef;
  ++gOpenProfiles;
  return noErr;
}
// Pairs with a successful CMGetSystemProfile; the open count returns to zero once each profile has
// been closed.
OSStatus CMCloseProfile(CMProfileRef profile) {
  if (!profile) return paramErr;
  delete profile;
  --gOpenProfiles;
  return noErr;
}
int CMOpenProfileCount() { return gOpenProfiles; }
