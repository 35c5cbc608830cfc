#pragma once
// Value types of the editor toolkit: rectangles, colours, text styles, blends, image strips,
// pointer modifiers and key codes. Plain data, copied by value.
#include <cstdint>

class LICE_IBitmap;
class LICE_CachedFont;

// Editor pixels, origin top left, y downward. All four zero is the empty rectangle: painters,
// the dirty-area merge and hit tests treat it as nothing. Left and top are inside, right and
// bottom outside.
struct IRECT {
  int mLeftEdge = 0, mTopEdge = 0, mRightEdge = 0, mBottomEdge = 0;

  IRECT() = default;
  IRECT(int l, int t, int r, int b) : mLeftEdge(l), mTopEdge(t), mRightEdge(r), mBottomEdge(b) {}

  bool IsEmpty() const { return mLeftEdge == 0 && mTopEdge == 0 && mRightEdge == 0 && mBottomEdge == 0; }
  int Width() const { return mRightEdge - mLeftEdge; }
  int Height() const { return mBottomEdge - mTopEdge; }
  // left <= x < right and top <= y < bottom; the empty rectangle contains nothing.
  bool Contains(int x, int y) const {
    return !IsEmpty() && x >= mLeftEdge && x < mRightEdge && y >= mTopEdge && y < mBottomEdge;
  }
  // Whether this rectangle reaches into other, as the painters decide what a paint area covers:
  // its right and bottom edges may just touch other's left and top, its left and top must lie
  // before other's right and bottom.
  bool ReachesInto(const IRECT& other) const {
    return mRightEdge >= other.mLeftEdge && mLeftEdge < other.mRightEdge && mBottomEdge >= other.mTopEdge &&
           mTopEdge < other.mBottomEdge;
  }
  bool operator==(const IRECT&) const = default;
};

// A colour, each component 0..255, alpha first.
struct IColor {
  int mOpacity = 255, mRedLevel = 0, mGreenLevel = 0, mBlueLevel = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : mOpacity(a), mRedLevel(r), mGreenLevel(g), mBlueLevel(b) {}
  bool operator==(const IColor&) const = default;
};

// The raster pixel word of a colour: alpha | red << 8 | green << 16 | blue << 24, each masked to 8 bits.
constexpr uint32_t PixelWordOf(const IColor& c) {
  return (static_cast<uint32_t>(c.mOpacity) & 0xffu) | ((static_cast<uint32_t>(c.mRedLevel) & 0xffu) << 8) |
         ((static_cast<uint32_t>(c.mGreenLevel) & 0xffu) << 16) | ((static_cast<uint32_t>(c.mBlueLevel) & 0xffu) << 24);
}

constexpr IColor kTransparentColor{0, 0, 0, 0};
constexpr IColor kBlackColor{255, 0, 0, 0};
constexpr IColor kGreyColor{255, 127, 127, 127};
constexpr IColor kWhiteColor{255, 255, 255, 255};
constexpr IColor kRedColor{255, 255, 0, 0};
constexpr IColor kGreenColor{255, 0, 255, 0};
constexpr IColor kBlueColor{255, 0, 0, 255};
constexpr IColor kYellowColor{255, 255, 255, 0};
constexpr IColor kOrangeColor{255, 255, 127, 0};
constexpr IColor kDefaultTextInk = kBlackColor;
constexpr IColor kDefaultEntryBackground = kWhiteColor;
constexpr IColor kDefaultEntryInk = kBlackColor;

// A text style, copied by value into each control.
struct IText {
  static constexpr int kFaceSize = 32;
  static constexpr int kDefaultPointSize = 12;
  enum Style { kStyleNormal = 0, kStyleBold = 1, kStyleItalic = 2 };
  enum HAlign { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };               // any other value: right
  enum VAlign { kVAlignTop = 0, kVAlignBottom = 2, kVAlignMiddle = 3 };            // any other value: top
  enum Smoothing { kSmoothDefault = 0, kSmoothNone = 1, kSmoothAntialiased = 2 };  // 3 antialiased too

  char mFace[kFaceSize] = "Verdana";
  int mPointSize = kDefaultPointSize;
  IColor mInk = kDefaultTextInk;
  IColor mEntryBackground = kDefaultEntryBackground;
  IColor mEntryInk = kDefaultEntryInk;
  int mFontStyle = kStyleNormal;
  int mHAlign = kAlignCenter;
  int mVAlign = kVAlignTop;
  int mAngle = 0;
  int mSmoothing = kSmoothDefault;
  LICE_CachedFont* mFontCache = nullptr;  // filled on first use; owned by the font cache

  IText() = default;
  // The face is copied bounded (at most kFaceSize - 1 characters); null keeps "Verdana".
  explicit IText(int size, const IColor* ink = nullptr, const char* face = nullptr, int style = kStyleNormal,
                 int hAlign = kAlignCenter, int vAlign = kVAlignTop, int angle = 0, int smoothing = kSmoothDefault);
  void SetFace(const char* face);
};

// Raster blend words (the raster layer's mode argument).
enum BlendWord : int {
  kBlendWordCopy = 0,         // plain copy
  kBlendWordAlpha = 0x10000,  // copy weighted by source alpha
  kBlendWordAdd = 0x10001,    // additive, weighted by alpha
  kBlendWordDodge = 0x10002,  // colour dodge, weighted by alpha
};

// How a painter combines with the backing bitmap: a kind and the opacity of the whole operation.
struct IChannelBlend {
  enum Kind { kBlendNone = 0, kBlendClobber = 1, kBlendAdd = 2, kBlendColorDodge = 3 };  // other kinds: as none
  static constexpr float kDimmedStrength = 0.25f;

  int mMode = kBlendNone;
  float mStrength = 1.0f;

  IChannelBlend() = default;
  IChannelBlend(int mode, float strength = 1.0f) : mMode(mode), mStrength(strength) {}
  // 1 -> plain copy, 2 -> additive with alpha, 3 -> dodge with alpha, anything else -> alpha copy.
  int RasterWord() const;
};

// An image of the process-wide image cache: its size is read from the file's header when the
// strip is loaded, its pixels are decoded on first use (IGraphics::StripBitmap).
class IImageSource;

// An image with its frames. A strip of the image cache names its cache entry, which owns the
// bitmap; a strip may instead carry a bitmap its maker holds (mPixels). A strip whose image could
// not be loaded has neither and zero sizes: painters draw nothing from it. One whose header was
// read but whose pixels then fail to decode keeps its sizes and draws nothing either.
struct IImageStrip {
  int mPixelWidth = 0;
  int mPixelHeight = 0;
  LICE_IBitmap* mPixels = nullptr;
  IImageSource* mSource = nullptr;
  int mFrameCount = 1;
  bool mSideBySide = false;
  int mResourceId = 0;
  double mScaleX = 1.0, mScaleY = 1.0;

  // A bitmap at hand, or a cache entry whose pixels are decoded or not yet tried; false once
  // decoding them has failed.
  bool IsLoaded() const;
  // At least 1: a strip declared with 0 or fewer frames has one.
  int Frames() const { return mFrameCount < 1 ? 1 : mFrameCount; }
  // The size of one frame: the bitmap size over the scale, divided by the frame count along the
  // frames' direction.
  int FrameWidth() const;
  int FrameHeight() const;
};

// Which frame (1..N) of an N-frame image shows a normalised value: k = (int)((N - 1) x value + 0.5),
// frame 1 when k < 0, k + 1 when k < N, else N. A value that is not finite shows frame 1.
int FrameForValue(int frames, double value);

// The state of a pointer event.
struct IMouseMod {
  bool mLeftButton = false;
  bool mRightButton = false;  // also set for a Command-click
  bool mShiftKey = false;
  bool mControlKey = false;
  bool mOptionKey = false;
  bool mWheelEvent = false;  // set by DispatchWheel only

  IMouseMod() = default;
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool o = false, bool w = false)
      : mLeftButton(l), mRightButton(r), mShiftKey(s), mControlKey(c), mOptionKey(o), mWheelEvent(w) {}
};

// Key codes given to DispatchKey and IControl::HandleKey; any other key stays with the host.
enum EditorKey : int {
  kKeySpace = 0,
  kKeyUp = 1,
  kKeyDown = 2,
  kKeyLeft = 3,
  kKeyRight = 4,
  kKeyDigit0 = 5,    // 5..14: digits 0..9
  kKeyLetterA = 15,  // 15..40: letters A..Z, either case
  kKeyLetterZ = 40,
};
