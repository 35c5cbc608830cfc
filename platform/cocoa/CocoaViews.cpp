// Rectangles, the responder chain, views (drawing into their window's pixels, tooltips, drags)
// and text fields with formatters.
#include <algorithm>

#include "CocoaInternal.h"
#include "CoreFoundation.h"

namespace {

int gLiveViews = 0;
// Key presses that reached the end of a responder chain with nobody handling them.
int gUnansweredKeys = 0;
constexpr unsigned short kReturnKeyCode = 36, kTabKeyCode = 48, kDeleteKeyCode = 51, kEnterKeyCode = 76;
using cocoa::detail::EncodeUtf8;
using cocoa::detail::kRightArrowKey;
using cocoa::detail::kUpArrowKey;

// Rectangles that only touch do not overlap and give a zero rectangle; spans 0 to 10 and 8 to 20
// give 8 to 10.
NSRect Intersection(NSRect a, NSRect b) {
  const CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  const CGFloat x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return x1 > x0 && y1 > y0 ? NSMakeRect(x0, y0, x1 - x0, y1 - y0) : NSMakeRect(0, 0, 0, 0);
}

}  // namespace

NSRect NSUnionRect(NSRect a, NSRect b) {
  // An empty rectangle adds nothing, so a cleared dirty area at the origin does not stretch the
  // union to (0, 0).
  if (NSIsEmptyRect(a)) return b;
  if (NSIsEmptyRect(b)) return a;
  const CGFloat x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
  const CGFloat x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}
bool NSIsEmptyRect(NSRect r) { return r.size.width <= 0 || r.size.height <= 0; }
bool NSPointInRect(NSPoint p, NSRect r) {
  // The lower edges belong to the rectangle, the upper ones do not: a span 0 to 10 holds 0 but not
  // 10, so neighbours never share a point.
  return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
}

// ---- NSResponder ----
#define ZV_FORWARD(method)                                    \
  void NSResponder::method(NSEvent* e) {                      \
    if (NSResponder* next = nextResponder()) next->method(e); \
  }
// These defaults hand the event to the next responder and drop it at the end of the chain, so a
// subclass overrides just what it handles.
ZV_FORWARD(mouseDown)
ZV_FORWARD(mouseUp)
ZV_FORWARD(mouseDragged)
ZV_FORWARD(rightMouseDown)
ZV_FORWARD(rightMouseUp)
ZV_FORWARD(rightMouseDragged)
ZV_FORWARD(mouseMoved)
ZV_FORWARD(scrollWheel)
#undef ZV_FORWARD
void NSResponder::keyDown(NSEvent* e) {
  if (NSResponder* next = nextResponder())
    next->keyDown(e);
  else
    ++gUnansweredKeys;
}
int NSResponder::UnansweredKeys() { return gUnansweredKeys; }

// ---- Drag pasteboard ----
std::vector<std::string> NSPasteboard::types() const {
  return mFileNames.empty() ? std::vector<std::string>{} : std::vector<std::string>{NSFilenamesPboardType};
}
std::vector<std::string> NSPasteboard::propertyListForType(const std::string& type) const {
  return type == NSFilenamesPboardType ? mFileNames : std::vector<std::string>{};
}

// ---- NSView ----
NSView::NSView() { ++gLiveViews; }

NSView* NSView::initWithFrame(NSRect frame) {
  mFrame = frame;
  return this;
}

NSView::~NSView() {
  for (NSView* v : mSubviews) {
    // A subview retained elsewhere lives on, so it must lose its pointers to this view and the
    // window before it is released.
    v->mSuperview = nullptr;
    v->MoveToWindow(nullptr);
    v->release();
  }
  --gLiveViews;
}

int NSView::LiveViews() { return gLiveViews; }

void NSView::addSubview(NSView* view) {
  if (!view || view == this) return;
  // This becomes the new superview's reference. It is taken before the old superview gives up its
  // own, which may be the last. Adding a view again to the same superview moves it to the front.
  view->retain();
  if (view->mSuperview) view->removeFromSuperview();
  mSubviews.push_back(view);
  view->mSuperview = this;
  view->MoveToWindow(mWindow);
}

void NSView::removeFromSuperview() {
  if (!mSuperview) return;
  std::erase(mSuperview->mSubviews, this);
  mSuperview = nullptr;
  MoveToWindow(nullptr);
  // Gives up the superview's reference and may delete this view, so nothing may follow it.
  release();
}

void NSView::MoveToWindow(NSWindow* window) {
  // Without a change of window, viewDidMoveToWindow is not called again.
  if (mWindow == window) return;
  if (mWindow) {
    // The window's pointers to a departing view are dropped. The first responder is not asked to
    // resign here; mMouseView carries a reference, which is released with it.
    if (mWindow->mFirstResponder == this) mWindow->mFirstResponder = nullptr;
    if (mWindow->mMouseView == this) {
      mWindow->mMouseView = nullptr;
      release();
    }
  }
  mWindow = window;
  // Iterates over a copy because viewDidMoveToWindow may change the list. Subviews hear of the
  // move before their superview does.
  for (NSView* v : std::vector<NSView*>(mSubviews)) v->MoveToWindow(window);
  viewDidMoveToWindow();
}

NSResponder* NSView::nextResponder() const {
  // The chain climbs the superviews; the content view, which has none, hands on to its window.
  if (mSuperview) return mSuperview;
  return mContentOf;
}

void NSView::setNeedsDisplay(bool needs) { mDirty = needs ? bounds() : NSMakeRect(0, 0, 0, 0); }
// Keeps a single bounding box, so two small areas in opposite corners cause everything between
// them to be redrawn.
void NSView::setNeedsDisplayInRect(NSRect rect) { mDirty = NSUnionRect(mDirty, rect); }

void NSView::displayIfNeeded() {
  const NSRect due = Intersection(mDirty, bounds());
  // Cleared before drawing, so an area marked dirty from within drawRect stays due for the next
  // pass.
  mDirty = NSMakeRect(0, 0, 0, 0);
  if (mWindow && !NSIsEmptyRect(due) && mWindow->windowRef()) {
    auto* surface = const_cast<CGPixelSurface*>(carbon::WindowSurface(mWindow->windowRef()));
    const NSRect content = mWindow->contentView()->frame();
    if (surface && content.size.width > 0) {
      // Surface pixels per view unit: 800 pixels across a content width of 400 give 2.
      const CGFloat s = surface->width / content.size.width;
      const NSPoint o = convertPoint_toView(NSMakePoint(0, 0), nullptr);
      const CGFloat h = content.size.height;
      // Views count y upwards and the surface downwards, hence the negative scale. With s 2, h 300
      // and the view at (10, 20), its origin lands on pixel (20, 560) and its point (0, 5) on (20,
      // 550).
      const CGAffineTransform base{s, 0, 0, -s, s * o.x, s * (h - o.y)};
      // The clip starts at the dirty area's top edge: in the same example a 5 high area at the
      // view's bottom covers pixel rows 550 to 560.
      const CGRect clip = CGRectMake(s * (o.x + due.origin.x), s * (h - o.y - due.origin.y - due.size.height),
                                     s * due.size.width, s * due.size.height);
      CGContextRef ctx = CGPixelSurfaceCreateContext(surface, base, clip);
      NSGraphicsContext gc;
      gc.mPort = ctx;
      // The context lives on this stack frame, so the previous one is put back as soon as drawRect
      // returns.
      NSGraphicsContext* previous = NSGraphicsContext::currentContext();
      NSGraphicsContext::SetCurrent(&gc);
      // drawRect may take this view out of its superview; the extra reference lasts until the
      // subviews are done.
      retain();
      drawRect(due);
      NSGraphicsContext::SetCurrent(previous);
      CGContextRelease(ctx);
      // Subviews draw after their superview and so land on top of it.
      for (NSView* v : std::vector<NSView*>(mSubviews)) v->displayIfNeeded();
      release();
      return;
    }
  }
  // Reached when nothing is due here or there is no surface; subviews keep dirty areas of their
  // own and are still visited.
  for (NSView* v : std::vector<NSView*>(mSubviews)) v->displayIfNeeded();
}

// A null view stands for the window's coordinates. Both conversions go through them, and each
// calls the other only with null, which ends the recursion.
NSPoint NSView::convertPoint_fromView(NSPoint p, NSView* view) const {
  const NSPoint mine = convertPoint_toView(NSMakePoint(0, 0), nullptr);
  NSPoint base = view ? view->convertPoint_toView(p, nullptr) : p;
  return NSMakePoint(base.x - mine.x, base.y - mine.y);
}

NSPoint NSView::convertPoint_toView(NSPoint p, NSView* view) const {
  NSPoint base = p;
  // Adds up frame origins below the content view: (1, 1) in a view at (5, 5), inside one at (10,
  // 20), becomes (16, 26).
  for (const NSView* v = this; v && !v->mContentOf; v = v->mSuperview) {
    base.x += v->mFrame.origin.x;
    base.y += v->mFrame.origin.y;
  }
  return view ? view->convertPoint_fromView(base, nullptr) : base;
}

NSView* NSView::hitTest(NSPoint p) {
  // The point comes in the superview's coordinates, except for the content view, which takes the
  // window's.
  const NSRect f = mContentOf ? bounds() : mFrame;
  if (!NSPointInRect(p, f)) return nullptr;
  const NSPoint local = NSMakePoint(p.x - f.origin.x, p.y - f.origin.y);
  // Searched from the back of the list, because the view added last is drawn on top.
  for (auto it = mSubviews.rbegin(); it != mSubviews.rend(); ++it)
    if (NSView* hit = (*it)->hitTest(local)) return hit;
  return this;
}

NSInteger NSView::addToolTipRect_owner_userData(NSRect rect, NSToolTipOwner* owner, void* data) {
  // Tags are not reused within a view. Nothing here retains the owner, so it must stay alive while
  // the rectangle is registered.
  const NSInteger tag = mNextTag++;
  mToolTips.push_back({tag, rect, owner, data});
  return tag;
}

NSStringRef NSView::ToolTipAt(NSPoint point) {
  // Where rectangles overlap, the one added first answers, unlike hitTest, where the last wins.
  for (const NSToolTipRect& t : mToolTips)
    if (NSPointInRect(point, t.rect) && t.owner)
      return t.owner->view_stringForToolTip_point_userData(this, t.tag, point, t.userData);
  return nullptr;
}

// ---- NSTextField ----
NSTextField::~NSTextField() {
  if (mFormatter) mFormatter->release();
}

void NSTextField::setFormatter(NSFormatter* formatter) {
  if (formatter) formatter->retain();
  if (mFormatter) mFormatter->release();
  mFormatter = formatter;
}

bool NSTextField::becomeFirstResponder() {
  mEditing = true;
  return true;
}

bool NSTextField::resignFirstResponder() {
  if (mEditing) EndEditing();  // the field may be gone afterwards
  return true;
}

void NSTextField::EndEditing() {
  // Cleared before the delegate is told, so giving up focus or removing the field from inside that
  // call does not report the end twice.
  mEditing = false;
  if (NSTextFieldDelegate* d = mDelegate) d->controlTextDidEndEditing(this);
}

void NSTextField::keyDown(NSEvent* e) {
  const std::string typed = e->characters() ? e->characters()->str() : std::string();
  const unsigned short code = e->keyCode();
  // Return, Enter and Tab end the edit and leave the text alone; pressed again, they do nothing.
  if (code == kReturnKeyCode || code == kEnterKeyCode || code == kTabKeyCode || typed == "\r" || typed == "\t") {
    if (mEditing) EndEditing();
    return;
  }
  // Worked on as code points, so Delete takes off a whole character and not just the last byte of
  // a two-byte one.
  std::u32string text = CFDecodeUTF8(mText);
  if (code == kDeleteKeyCode || typed == "\b" || typed == "\x7f") {
    if (!text.empty()) text.pop_back();
  } else {
    const std::u32string add = CFDecodeUTF8(typed);
    // Control characters and the four arrow keys, which arrive as characters 0xF700 to 0xF703, are
    // not text. Only the first character is checked.
    if (add.empty() || add[0] < 32 || (add[0] >= kUpArrowKey && add[0] <= kRightArrowKey)) return;
    text += add;
  }
  std::string proposed;
  for (char32_t c : text) proposed += EncodeUtf8(c);
  // The formatter judges the whole resulting text, not the key typed; on a refusal mText keeps its
  // old value and the refusal is counted.
  if (mFormatter) {
    NSStringRef replacement, error;
    if (!mFormatter->isPartialStringValid_newEditingString_errorDescription(std::make_shared<NSString>(proposed),
                                                                            &replacement, &error)) {
      ++mRejected;
      return;
    }
  }
  mText = proposed;
}

void NSTextField::removeFromSuperview() {
  retain();
  // Ended while the field still has its superview and window. The retain above covers a delegate
  // that removes or releases the field in response.
  if (mEditing) EndEditing();
  NSView::removeFromSuperview();
  release();
}
