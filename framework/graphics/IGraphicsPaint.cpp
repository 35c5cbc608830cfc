// Painters into the backing bitmap, and the process-wide image and font caches behind them.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include <lice.h>
#include <lice_text.h>
#include <swell.h>
#include <wdl/mutex.h>

#include "IGraphics.h"
#include "TextUtil.h"

// ---------------------------------------------------------------- caches

// An entry of the image cache. Its name and sizes are written once, under the cache's mutex,
// before its state leaves kMissing (and before any strip names it), and never change after; the
// pixels are decoded under the entry's own mutex, so that a decode holds up no other image.
class IImageSource {
public:
  enum State : int { kMissing, kSized, kDecoded, kBroken };

  explicit IImageSource(int resourceId) : mResourceId(resourceId) {}
  void Release() {
    delete mBitmap;
    mBitmap = nullptr;
  }

  const int mResourceId;
  std::string mName;
  int mWidth = 0, mHeight = 0;
  std::atomic<int> mState{kMissing};
  LICE_IBitmap* mBitmap = nullptr;  // set before mState becomes kDecoded
  std::mutex mDecodeMutex;
};

namespace {

std::atomic<int> gImageDecodes{0};

struct FontEntry {
  int size, angle, style;
  char face[IText::kFaceSize];
  LICE_CachedFont* font;
  void Release() {
    delete font;
    font = nullptr;
  }
};

template <class Entry>
struct Cache {
  WDL_Mutex mutex;
  std::deque<Entry> entries;  // entries stay where they are as the list grows
  void Clear() {
    WDL_MutexLock lock(&mutex);
    for (auto& e : entries) e.Release();
    std::deque<Entry>().swap(entries);
  }
  ~Cache() { Clear(); }
};

// Made once for the process (or the loaded bundle) on first use, so they go at exit or unload
// before the font services they were made after; the clears (and going) delete every cached
// bitmap and font and give the list's own memory back.
Cache<IImageSource>& Images() {
  static Cache<IImageSource> cache;
  return cache;
}

Cache<FontEntry>& Fonts() {
  static Cache<FontEntry> cache;
  return cache;
}

// ---------------------------------------------------------------- painter helpers

int RasterWordOf(const IChannelBlend* blend) { return blend ? blend->RasterWord() : kBlendWordAlpha; }
float OpacityOf(const IChannelBlend* blend) { return blend ? blend->mStrength : 1.0f; }

// A coordinate truncated to int; false when it is not finite or does not fit.
bool TruncToInt(float v, int* out) {
  if (!std::isfinite(v) || v <= static_cast<float>(INT_MIN) || v >= static_cast<float>(INT_MAX)) return false;
  *out = static_cast<int>(v);
  return true;
}

// right - left (bottom - top) as a size that cannot overflow; negative sizes are kept (empty).
int SpanOf(int from, int to) {
  const long long d = static_cast<long long>(to) - from;
  return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : static_cast<int>(d);
}

constexpr int kFontFlags = LICE_FONT_FLAG_NATIVE | LICE_FONT_FLAG_OWNS_FONT;  // 0x600
constexpr int kMinFontHeight = 2;
constexpr int kMaxFontHeight = 1 << 16;
constexpr int kWeightNormal = 400, kWeightBold = 700;
constexpr int kTenthsPerDegree = 10;

}  // namespace

int CorrectedFontHeight(int height, int lineHeight) {
  if (lineHeight <= 0 || lineHeight == height) return height;  // nothing to correct by
  const double corrected = static_cast<double>(height) * height / lineHeight + 0.5;
  return corrected >= kMaxFontHeight ? kMaxFontHeight : static_cast<int>(corrected);
}

void GraphicsStaticInit() {
  Images();
  Fonts();
}

void BitmapCacheClear() { Images().Clear(); }

void FontCacheClear() { Fonts().Clear(); }

// ---------------------------------------------------------------- images

int ImageCacheDecodeCount() { return gImageDecodes.load(); }

bool IImageStrip::IsLoaded() const {
  if (mPixels) return true;
  if (!mSource) return false;
  const int state = mSource->mState.load(std::memory_order_acquire);
  return state == IImageSource::kSized || state == IImageSource::kDecoded;
}

IImageStrip IGraphics::LoadImageStrip(int resourceId, const char* name, int frames, bool sideBySide) {
  auto& cache = Images();
  IImageSource* source = nullptr;
  auto find = [&]() {
    for (auto& e : cache.entries)
      if (e.mResourceId == resourceId) return &e;
    return static_cast<IImageSource*>(nullptr);
  };
  {
    WDL_MutexLock lock(&cache.mutex);
    source = find();
  }
  int state = source ? source->mState.load(std::memory_order_acquire) : IImageSource::kMissing;
  if (state == IImageSource::kMissing) {
    // Only the header, outside the lock. A missing image keeps its entry (without a size) and is
    // looked for again next time; a later success fills that entry rather than adding another.
    int w = 0, h = 0;
    const bool found = LoadBundlePngSize(resourceId, name, &w, &h) && w > 0 && h > 0;
    WDL_MutexLock lock(&cache.mutex);
    if (!source && !(source = find())) source = &cache.entries.emplace_back(resourceId);
    if (found && source->mState.load(std::memory_order_relaxed) == IImageSource::kMissing) {
      source->mName = name ? name : "";
      source->mWidth = w;
      source->mHeight = h;
      source->mState.store(IImageSource::kSized, std::memory_order_release);
    }
    state = source->mState.load(std::memory_order_acquire);
  }
  IImageStrip strip;
  if (state == IImageSource::kSized || state == IImageSource::kDecoded) {
    strip.mSource = source;
    strip.mPixelWidth = source->mWidth;
    strip.mPixelHeight = source->mHeight;
  }
  strip.mFrameCount = frames < 1 ? 1 : frames;
  strip.mSideBySide = sideBySide;
  strip.mResourceId = resourceId;
  strip.mScaleX = mScaleFactors[2];
  strip.mScaleY = mScaleFactors[3];
  return strip;
}

LICE_IBitmap* IGraphics::StripBitmap(IImageStrip* strip) {
  if (!strip) return nullptr;
  if (strip->mPixels) return strip->mPixels;
  IImageSource* source = strip->mSource;
  if (!source) return nullptr;
  if (source->mState.load(std::memory_order_acquire) == IImageSource::kDecoded) return source->mBitmap;
  std::lock_guard<std::mutex> lock(source->mDecodeMutex);
  if (source->mState.load(std::memory_order_acquire) == IImageSource::kSized) {
    LICE_IBitmap* bitmap = LoadBundlePng(source->mResourceId, source->mName.c_str());
    gImageDecodes.fetch_add(1);
    // The controls were laid out by the header's size: pixels of another size are as broken.
    if (bitmap && (bitmap->getWidth() != source->mWidth || bitmap->getHeight() != source->mHeight)) {
      delete bitmap;
      bitmap = nullptr;
    }
    source->mBitmap = bitmap;
    source->mState.store(bitmap ? IImageSource::kDecoded : IImageSource::kBroken, std::memory_order_release);
  }
  return source->mState.load(std::memory_order_acquire) == IImageSource::kDecoded ? source->mBitmap : nullptr;
}

bool IGraphics::PaintBitmap(IImageStrip* strip, IRECT* dest, int srcX, int srcY, IChannelBlend* blend) {
  if (!strip || !dest || !mBackingBitmap) return true;
  const IRECT& a = mDrawArea;
  if (dest->IsEmpty() || a.IsEmpty()) return true;
  if (!dest->ReachesInto(a)) return true;
  // Decoded only once something of it is to be drawn.
  LICE_IBitmap* pixels = StripBitmap(strip);
  if (!pixels) return true;
  long long x = std::max(dest->mLeftEdge, a.mLeftEdge), y = std::max(dest->mTopEdge, a.mTopEdge);
  long long w = static_cast<long long>(std::min(dest->mRightEdge, a.mRightEdge)) - x;
  long long h = static_cast<long long>(std::min(dest->mBottomEdge, a.mBottomEdge)) - y;
  long long sx = static_cast<long long>(srcX) + x - dest->mLeftEdge;
  long long sy = static_cast<long long>(srcY) + y - dest->mTopEdge;
  // Never read outside the strip: what lies before its origin moves the destination along,
  // what lies past its end is not copied.
  if (sx < 0) {
    x -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    h += sy;
    sy = 0;
  }
  w = std::min<long long>(w, pixels->getWidth() - sx);
  h = std::min<long long>(h, pixels->getHeight() - sy);
  if (w <= 0 || h <= 0) return true;
  LICE_Blit(mBackingBitmap, pixels, static_cast<int>(x), static_cast<int>(y), static_cast<int>(sx),
            static_cast<int>(sy), static_cast<int>(w), static_cast<int>(h), OpacityOf(blend), RasterWordOf(blend));
  return true;
}

bool IGraphics::PaintBitmapFrame(IImageStrip* strip, IRECT* dest, int frame, IChannelBlend* blend) {
  if (!strip) return true;
  const int n = strip->Frames();
  frame = std::clamp(frame, 1, n);
  int offset = 0;
  if (n >= 2 && frame >= 2) {
    const int size = strip->mSideBySide ? strip->mPixelWidth : strip->mPixelHeight;
    offset = static_cast<int>((frame - 1) * static_cast<double>(size) / n + 0.5);
  }
  return strip->mSideBySide ? PaintBitmap(strip, dest, offset, 0, blend) : PaintBitmap(strip, dest, 0, offset, blend);
}

// ---------------------------------------------------------------- shapes

bool IGraphics::PaintLine(IColor* color, float x1, float y1, float x2, float y2, IChannelBlend* blend, bool antialias) {
  int ix1, iy1, ix2, iy2;
  if (!color || !TruncToInt(x1, &ix1) || !TruncToInt(y1, &iy1) || !TruncToInt(x2, &ix2) || !TruncToInt(y2, &iy2))
    return true;
  LICE_Line(mBackingBitmap, ix1, iy1, ix2, iy2, PixelWordOf(*color), OpacityOf(blend), RasterWordOf(blend), antialias);
  return true;
}

bool IGraphics::PaintBox(IColor* color, IRECT* rect, IChannelBlend* blend) {
  if (!color || !rect) return true;
  LICE_FillRect(mBackingBitmap, rect->mLeftEdge, rect->mTopEdge, SpanOf(rect->mLeftEdge, rect->mRightEdge),
                SpanOf(rect->mTopEdge, rect->mBottomEdge), PixelWordOf(*color), OpacityOf(blend), RasterWordOf(blend));
  return true;
}

bool IGraphics::PaintRoundedBox(IColor* color, IRECT* rect, IChannelBlend* blend, int radius, bool antialias) {
  if (!color || !rect) return true;
  const int w = SpanOf(rect->mLeftEdge, rect->mRightEdge), h = SpanOf(rect->mTopEdge, rect->mBottomEdge);
  if (w <= 0 || h <= 0) return true;
  const int r = radius;
  if (r <= 0 || r > w / 2 || r > h / 2) return PaintBox(color, rect, blend);
  const LICE_pixel px = PixelWordOf(*color);
  const float alpha = OpacityOf(blend);
  const int mode = RasterWordOf(blend);
  const int l = rect->mLeftEdge, t = rect->mTopEdge, rt = rect->mRightEdge, b = rect->mBottomEdge;
  LICE_FillRect(mBackingBitmap, l + r, t, w - 2 * r, h, px, alpha, mode);
  LICE_FillRect(mBackingBitmap, l, t + r, r, h - 2 * r, px, alpha, mode);
  LICE_FillRect(mBackingBitmap, rt - r, t + r, r, h - 2 * r, px, alpha, mode);
  const float fr = static_cast<float>(r);
  LICE_FillCircle(mBackingBitmap, static_cast<float>(l + r), static_cast<float>(t + r), fr, px, alpha, mode, antialias);
  LICE_FillCircle(mBackingBitmap, static_cast<float>(rt - r - 1), static_cast<float>(b - r - 1), fr, px, alpha, mode,
                  antialias);
  LICE_FillCircle(mBackingBitmap, static_cast<float>(rt - r - 1), static_cast<float>(t + r), fr, px, alpha, mode,
                  antialias);
  LICE_FillCircle(mBackingBitmap, static_cast<float>(l + r), static_cast<float>(b - r - 1), fr, px, alpha, mode,
                  antialias);
  return true;
}

// ---------------------------------------------------------------- text

LICE_CachedFont* IGraphics::CachedFontForText(IText* style) {
  if (!style) return nullptr;
  auto& cache = Fonts();
  {
    WDL_MutexLock lock(&cache.mutex);
    for (auto& e : cache.entries)
      if (e.size == style->mPointSize && e.angle == style->mAngle && e.style == style->mFontStyle &&
          std::strncmp(e.face, style->mFace, IText::kFaceSize) == 0 && e.font) {
        style->mFontCache = e.font;
        return e.font;
      }
  }
  const long long tenths = static_cast<long long>(style->mAngle) * kTenthsPerDegree;
  const int escapement = static_cast<int>(std::clamp<long long>(tenths, INT_MIN, INT_MAX));
  const int weight = style->mFontStyle == IText::kStyleBold ? kWeightBold : kWeightNormal;
  const char italic = style->mFontStyle == IText::kStyleItalic ? 1 : 0;
  const char quality = style->mSmoothing == IText::kSmoothDefault           ? SWELL_QUALITY_DEFAULT
                       : (style->mSmoothing == 2 || style->mSmoothing == 3) ? SWELL_QUALITY_ANTIALIASED
                                                                            : SWELL_QUALITY_NONANTIALIASED;
  char face[IText::kFaceSize];
  zv::CopyText(face, style->mFace);  // bounded even when the style's face lost its terminator

  auto* font = new LICE_CachedFont;
  int h = style->mPointSize;
  for (int attempt = 0;; ++attempt) {
    h = std::clamp(h, kMinFontHeight, kMaxFontHeight);
    HFONT native = CreateFont(h, 0, escapement, escapement, weight, italic, 0, 0, 0, 0, 0, quality, 0, face);
    if (!native) {
      delete font;
      return nullptr;
    }
    font->SetFromHFont(native, kFontFlags);
    // The size is corrected once toward the line height asked for.
    const int next = attempt == 0 ? CorrectedFontHeight(h, font->GetLineHeight()) : h;
    if (next == h) break;
    h = next;
  }
  {
    WDL_MutexLock lock(&cache.mutex);
    FontEntry e{style->mPointSize, style->mAngle, style->mFontStyle, {}, font};
    zv::CopyText(e.face, face);
    cache.entries.push_back(e);
  }
  style->mFontCache = font;
  return font;
}

bool IGraphics::RenderText(IText* style, const char* str, IRECT* rect, bool measure) {
  if (!str || !str[0]) return true;
  if (!style || !rect) return false;
  LICE_CachedFont* font = style->mFontCache ? style->mFontCache : CachedFontForText(style);
  if (!font) return false;
  font->SetTextColor(PixelWordOf(style->mInk));
  unsigned int flags = LICE_DT_NOCLIP;
  if (style->mInk.mOpacity != 255) flags |= LICE_DT_USEFGALPHA;
  if (style->mHAlign == IText::kAlignCenter)
    flags |= LICE_DT_CENTER;
  else if (style->mHAlign != IText::kAlignLeft)
    flags |= LICE_DT_RIGHT;
  if (style->mVAlign == IText::kVAlignMiddle)
    flags |= LICE_DT_VCENTER;
  else if (style->mVAlign == IText::kVAlignBottom)
    flags |= LICE_DT_BOTTOM;

  if (!measure) {
    if (!mBackingBitmap) return true;
    RECT r{rect->mLeftEdge, rect->mTopEdge, rect->mRightEdge, rect->mBottomEdge};
    font->DrawText(mBackingBitmap, str, -1, &r, flags);
    return true;
  }
  RECT extent{0, 0, 0, 0};
  font->DrawText(mBackingBitmap, str, -1, &extent, flags | LICE_DT_MEASURE);
  const int w = extent.right, h = extent.bottom;
  if (style->mHAlign == IText::kAlignCenter) {
    rect->mLeftEdge = static_cast<int>(static_cast<float>(rect->mLeftEdge + rect->mRightEdge) * 0.5f) - w / 2;
    rect->mRightEdge = rect->mLeftEdge + w;
  } else if (style->mHAlign == IText::kAlignLeft) {
    rect->mRightEdge = rect->mLeftEdge + w;
  } else {
    rect->mLeftEdge = rect->mRightEdge - w;
  }
  rect->mBottomEdge = rect->mTopEdge + h;
  return true;
}
