// Graphics contexts, bitmap images and cursors.
#include "CocoaInternal.h"

namespace {
// Borrowed pointer: SetCurrent neither retains nor releases, so whoever installs a context must
// put the previous one back before its own goes away, as NSView::displayIfNeeded does with the one
// on its stack.
NSGraphicsContext* gCurrentContext = nullptr;
// Holds one reference, taken in set(); while it is null, currentCursor() answers with the arrow.
NSCursor* gCurrentCursor = nullptr;
}  // namespace

// ---- NSGraphicsContext ----
NSGraphicsContext* NSGraphicsContext::currentContext() { return gCurrentContext; }
void NSGraphicsContext::SetCurrent(NSGraphicsContext* c) { gCurrentContext = c; }
std::shared_ptr<NSGraphicsContext> NSGraphicsContext::graphicsContextWithGraphicsPort_flipped(void* port,
                                                                                              bool flipped) {
  auto c = std::make_shared<NSGraphicsContext>();
  c->mPort = port;
  c->mFlipped = flipped;
  return c;
}

// ---- Images and cursors ----
NSBitmapImageRep* NSBitmapImageRep::initWithBitmapDataPlanes(unsigned char** planes, NSInteger width, NSInteger height,
                                                             NSInteger bitsPerSample, NSInteger samplesPerPixel, bool,
                                                             bool isPlanar, const std::string& colorSpaceName,
                                                             NSInteger bytesPerRow, NSInteger bitsPerPixel) {
  // Takes interleaved 8-bit samples only. Rows may be padded but not short: 10 pixels of 4 samples
  // need bitsPerPixel 32 and bytesPerRow of at least 40.
  if (width <= 0 || height <= 0 || bitsPerSample != 8 || samplesPerPixel < 1 || samplesPerPixel > 5 || isPlanar ||
      bitsPerPixel != bitsPerSample * samplesPerPixel || bytesPerRow < width * bitsPerPixel / 8) {
    // A refused init gives up the caller's reference, so only the returned pointer may be used
    // afterwards.
    release();
    return nullptr;
  }
  mWidth = width;
  mHeight = height;
  mSamples = samplesPerPixel;
  mRowBytes = bytesPerRow;
  mSpace = colorSpaceName;
  // A plane passed in is borrowed, not copied, and must outlive this object; without one, a zeroed
  // buffer of bytesPerRow * height is owned here.
  if (planes && planes[0]) {
    mData = planes[0];
  } else {
    mOwnBytes.assign(static_cast<size_t>(bytesPerRow * height), 0);
    mData = mOwnBytes.data();
  }
  return this;
}

NSImage::~NSImage() {
  for (NSBitmapImageRep* r : mReps) r->release();
}
NSImage* NSImage::initWithSize(NSSize size) {
  mSize = size;
  return this;
}
void NSImage::addRepresentation(NSBitmapImageRep* rep) {
  if (!rep) return;
  rep->retain();
  mReps.push_back(rep);
}

NSCursor::~NSCursor() {
  if (mImage) mImage->release();
}
NSCursor* NSCursor::arrowCursor() {
  static NSCursor* arrow = [] {
    auto* c = new NSCursor;
    c->mHotSpot = NSMakePoint(0, 0);
    return c;
  }();
  return arrow;
}
NSCursor* NSCursor::currentCursor() { return gCurrentCursor ? gCurrentCursor : arrowCursor(); }
NSCursor* NSCursor::initWithImage_hotSpot(NSImage* image, NSPoint hotSpot) {
  if (image) image->retain();
  mImage = image;
  mHotSpot = hotSpot;
  return this;
}
void NSCursor::set() {
  // Retained before the old cursor is released, so setting the current cursor again cannot drop
  // its last reference.
  retain();
  if (gCurrentCursor) gCurrentCursor->release();
  gCurrentCursor = this;
}
