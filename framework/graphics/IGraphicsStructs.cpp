/*
 * Fills text styles, turns a blend kind into its raster word and works out which frame of an image
 * strip to show and how large it is.
 */
#include "IGraphicsStructs.h"

#include <cmath>

#include "TextUtil.h"

IText::IText(int size, const IColor* ink, const char* face, int style, int hAlign, int vAlign, int angle, int smoothing)
    : mPointSize(size), mFontStyle(style), mHAlign(hAlign), mVAlign(vAlign), mAngle(angle), mSmoothing(smoothing) {
  if (ink) mInk = *ink;
  if (face) SetFace(face);
}

void IText::SetFace(const char* face) {
  zv::CopyText(mFace, face);
  // The cached font was made for the old face.
  mFontCache = nullptr;
}

int IChannelBlend::RasterWord() const {
  switch (mMode) {
    case kBlendClobber: return kBlendWordCopy;
    case kBlendAdd: return kBlendWordAdd;
    case kBlendColorDodge: return kBlendWordDodge;
    default: return kBlendWordAlpha;
  }
}

namespace {
// A pixel size over a scale factor; a scale that is not a positive number counts as 1.
int Scaled(int pixels, double scale) {
  // Written as a negation so that NaN is caught too.
  if (!(scale > 0.0) || !std::isfinite(scale)) return pixels;
  const double v = pixels / scale;
  return v >= 0.0 && v < 2147483647.0 ? static_cast<int>(v) : 0;
}
}  // namespace

int IImageStrip::FrameWidth() const {
  // 300 pixels at scale 2 with 3 frames side by side: 150, then 50 per frame.
  const int w = Scaled(mPixelWidth, mScaleX);
  return mSideBySide ? w / Frames() : w;
}

int IImageStrip::FrameHeight() const {
  const int h = Scaled(mPixelHeight, mScaleY);
  return mSideBySide ? h : h / Frames();
}

int FrameForValue(int frames, double value) {
  if (frames < 2 || !std::isfinite(value)) return 1;
  // Five frames at 0.5 give 2.5, cut to 2, so frame 3.
  const double k = (frames - 1) * value + 0.5;
  if (k < 0.0) return 1;
  if (k >= frames) return frames;
  const int ki = static_cast<int>(k);
  return ki < frames ? ki + 1 : frames;
}
