/*
 * Implements Cocoa-style objects, views, windows, events, timers and menus on top of Carbon
 * windows and the desktop's clock. Carbon input on a window made here becomes an NSEvent, and the
 * window hands it to the view hit, the view holding the mouse or the first responder, from where
 * it can climb the responder chain. Posted events wait in the application's queue until the
 * after-timers hook sends them, draws dirty views and ends the autorelease turn. NSObject
 * references are counted by hand, and a registry of live and dead addresses stops the program when
 * a dead object is retained or released.
 */
#include "Cocoa.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "CoreFoundation.h"
#include "Desktop.h"

namespace {

int gLiveObjects = 0;
int gLiveViews = 0;
int gUnansweredKeys = 0;
// The NSWindow objects alive, entered by the initialisers and removed by the destructor. The list
// holds no references.
std::vector<NSWindow*> gWindows;
NSInteger gNextWindowNumber = 1;
// Not owned: displayIfNeeded points it at a context on its stack and restores the former one
// afterwards.
NSGraphicsContext* gCurrentContext = nullptr;
NSCursor* gCurrentCursor = nullptr;
bool gScreenAnswersScale = true;
// Counts timers on the run loop, not timer objects: addTimer_forMode raises it and invalidate
// lowers it.
int gLiveTimers = 0;

// Unicode of the function keys Cocoa reports as characters.
constexpr char32_t kUpArrowKey = 0xF700, kDownArrowKey = 0xF701, kLeftArrowKey = 0xF702, kRightArrowKey = 0xF703;
constexpr int kEventsPerTurn = 64;  // bounded, so a run of re-posted events cannot stall the clock
constexpr unsigned short kReturnKeyCode = 36, kTabKeyCode = 48, kDeleteKeyCode = 51, kEnterKeyCode = 76;

std::string EncodeUtf8(char32_t c) {
  std::string out;
  CFAppendUTF8(out, c);
  return out;
}

// Rectangles that merely touch give the zero rectangle. (0, 0, 10, 10) and (5, 5, 10, 10) give (5,
// 5, 5, 5).
NSRect Intersection(NSRect a, NSRect b) {
  const CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
  const CGFloat x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return x1 > x0 && y1 > y0 ? NSMakeRect(x0, y0, x1 - x0, y1 - y0) : NSMakeRect(0, 0, 0, 0);
}

NSUInteger CocoaModifiers(UInt32 carbon) {
  return ((carbon & shiftKey) ? NSShiftKeyMask : 0) | ((carbon & controlKey) ? NSControlKeyMask : 0) |
         ((carbon & optionKey) ? NSAlternateKeyMask : 0) | ((carbon & cmdKey) ? NSCommandKeyMask : 0);
}
UInt32 CarbonModifiers(NSUInteger flags) {
  return ((flags & NSShiftKeyMask) ? shiftKey : 0) | ((flags & NSControlKeyMask) ? controlKey : 0) |
         ((flags & NSAlternateKeyMask) ? optionKey : 0) | ((flags & NSCommandKeyMask) ? cmdKey : 0);
}

// The event is retained once here and released when the last NSEvent copy sharing the pointer
// goes.
std::shared_ptr<void> HoldCarbonEvent(EventRef e) {
  return std::shared_ptr<void>(RetainEvent(e), [](void* p) { ReleaseEvent(static_cast<EventRef>(p)); });
}

// The window system's side of a window of this stand-in: its Carbon events become NSEvents.
OSStatus WindowEvents(EventHandlerCallRef, EventRef e, void* data) {
  // The data is the window that installed this handler; its destructor removes the handler, so the
  // pointer does not outlast the window.
  auto* window = static_cast<NSWindow*>(data);
  auto ev = std::make_shared<NSEvent>();
  ev->mWindowNumber = window->windowNumber();
  ev->mCarbonEvent = HoldCarbonEvent(e);
  UInt32 mods = 0;
  GetEventParameter(e, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof mods, nullptr, &mods);
  ev->mModifiers = CocoaModifiers(mods);
  if (GetEventClass(e) == kEventClassKeyboard) {
    if (GetEventKind(e) != kEventRawKeyDown) return eventNotHandledErr;
    UInt32 code = 0;
    GetEventParameter(e, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    ev->mType = NSKeyDown;
    ev->mKeyCode = static_cast<unsigned short>(code);
    std::string text;
    ByteCount size = 0;
    if (GetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, nullptr, 0, &size, nullptr) == noErr && size) {
      text.resize(size);
      GetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, nullptr, size, nullptr, text.data());
    } else {
      char ch = 0;
      GetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &ch);
      // Without Unicode text, the arrow keys are told by key code and given Cocoa's function-key
      // characters, which NSTextField::keyDown ignores; other keys use the single character code
      // if it is not zero.
      switch (code) {
        case 126: text = EncodeUtf8(kUpArrowKey); break;
        case 125: text = EncodeUtf8(kDownArrowKey); break;
        case 123: text = EncodeUtf8(kLeftArrowKey); break;
        case 124: text = EncodeUtf8(kRightArrowKey); break;
        default:
          if (ch) text = std::string(1, ch);
          break;
      }
    }
    ev->mCharacters = std::make_shared<NSString>(text);
    NSApp->DeliverEvent(ev, window);
    return noErr;
  }
  if (GetEventClass(e) != kEventClassMouse) return eventNotHandledErr;
  HIPoint p{};
  GetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof p, nullptr, &p);
  const CGFloat height = window->contentView()->frame().size.height;
  // Carbon measures down from the structure's top, Cocoa up from the content's bottom. In content
  // 200 high, a point 30 below the title bar becomes y 170.
  ev->mLocation = NSMakePoint(p.x, height - (p.y - kWindowTitleBarHeight));
  EventMouseButton button = kEventMouseButtonPrimary;
  GetEventParameter(e, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr, &button);
  const bool right = button == kEventMouseButtonSecondary;
  UInt32 clicks = 1;
  GetEventParameter(e, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
  ev->mClicks = static_cast<NSInteger>(clicks);
  switch (GetEventKind(e)) {
    case kEventMouseDown: ev->mType = right ? NSRightMouseDown : NSLeftMouseDown; break;
    case kEventMouseUp: ev->mType = right ? NSRightMouseUp : NSLeftMouseUp; break;
    case kEventMouseDragged: ev->mType = right ? NSRightMouseDragged : NSLeftMouseDragged; break;
    case kEventMouseMoved:
      ev->mType = NSMouseMoved;
      ev->mClicks = 0;
      break;
    case kEventMouseWheelMoved: {
      ev->mType = NSScrollWheel;
      EventMouseWheelAxis axis = kEventMouseWheelAxisY;
      SInt32 delta = 0;
      GetEventParameter(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis, nullptr, &axis);
      GetEventParameter(e, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta);
      (axis == kEventMouseWheelAxisY ? ev->mDeltaY : ev->mDeltaX) = delta;
      break;
    }
    default: return eventNotHandledErr;
  }
  NSApp->DeliverEvent(ev, window);
  return noErr;
}

struct Registration {
  Registration() {
    // Between timer firings the event loop hands out posted events, then windows are drawn,
    // then the turn ends and its autorelease pool drains.
    NSEvent::SetEventRefMaker([](NSEvent* e) -> const void* { return NSEventCarbonEvent(e); });
    desktop::TheDesktop().AddAfterTimersHook([] {
      NSApp->DispatchQueuedEvents(kEventsPerTurn);
      cocoa::DisplayAllWindows();
      NSAutoreleasePool::EndEventLoopTurn();
    });
  }
};
Registration gRegistration;

}  // namespace

// An empty rectangle adds nothing, so joining a cleared dirty area with (50, 50, 10, 10) gives
// just that, not an area stretched to the origin.
NSRect NSUnionRect(NSRect a, NSRect b) {
  if (NSIsEmptyRect(a)) return b;
  if (NSIsEmptyRect(b)) return a;
  const CGFloat x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
  const CGFloat x1 = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat y1 = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}
bool NSIsEmptyRect(NSRect r) { return r.size.width <= 0 || r.size.height <= 0; }
bool NSPointInRect(NSPoint p, NSRect r) {
  return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
}

// ---- NSObject ----
namespace {

// Objects alive, and the zombies of deallocated ones with what they were; the zombies' memory is
// kept (the oldest given back beyond a bound) so that their addresses stay theirs meanwhile.
struct ObjectRegistry {
  std::unordered_set<const NSObject*> live;
  std::unordered_map<const void*, std::string> zombies;
  std::deque<void*> kept;
};
// This is 65536 blocks; deleting one more frees the oldest.
constexpr size_t kZombiesKept = 1 << 16;
ObjectRegistry& Objects() {
  static auto* registry = new ObjectRegistry;  // outlives every static object that may release
  return *registry;
}

std::string Address(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

std::string ClassName(const NSObject& object) {
  int status = 0;
  // The demangled name is allocated with malloc and must be freed here; if demangling fails, the
  // raw type name is used.
  char* name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(object).name();
  std::free(name);
  return out;
}

// A request of performSelector_withObject_afterDelay; what it retains goes with it.
struct DelayedPerform {
  DelayedPerform(NSObject* t, NSObject* a, std::string s) : target(t->retain()), argument(a), selector(std::move(s)) {
    if (argument) argument->retain();
  }
  // A copy would release the target and the argument a second time.
  DelayedPerform(const DelayedPerform&) = delete;
  DelayedPerform& operator=(const DelayedPerform&) = delete;
  ~DelayedPerform() {
    if (argument) argument->release();
    target->release();
  }
  NSObject* target;
  NSObject* argument;
  std::string selector;
  desktop::TimerId timer = 0;
};
// The clock's callback owns a request: the clock dropping it (a reset) lets its objects go.
std::vector<std::weak_ptr<DelayedPerform>> gDelayedPerforms;

}  // namespace

NSObject::NSObject() {
  ++gLiveObjects;
  Objects().live.insert(this);
  Objects().zombies.erase(this);
}
NSObject::~NSObject() {
  --gLiveObjects;
  Objects().live.erase(this);
}

void* NSObject::operator new(size_t size) { return ::operator new(size); }
// The memory is not returned at once but queued, so a stale pointer keeps meeting an address known
// to be dead. A description stored by release stays in place because try_emplace does not
// overwrite; other deletions get the general text.
void NSObject::operator delete(void* memory) noexcept {
  ObjectRegistry& r = Objects();
  r.zombies.try_emplace(memory, "<NSObject: " + Address(memory) + ">");
  r.kept.push_back(memory);
  if (r.kept.size() > kZombiesKept) {
    void* oldest = r.kept.front();
    r.kept.pop_front();
    r.zombies.erase(oldest);
    ::operator delete(oldest);
  }
}

bool NSObject::IsAlive(const NSObject* object) { return object && Objects().live.count(object) != 0; }

void NSObject::CheckAlive(const char* message) const { CheckAlive(static_cast<const void*>(this), message); }

// Works on the bare address and does not read the object, so it can judge a pointer to freed
// memory. A live address passes, a remembered dead one crashes with its description, and any other
// crashes as no object.
void NSObject::CheckAlive(const void* object, const char* message) {
  if (Objects().live.count(static_cast<const NSObject*>(object))) return;
  const auto zombie = Objects().zombies.find(object);
  if (zombie != Objects().zombies.end())
    CFCrash(std::string("-") + message + ": message sent to deallocated instance " + zombie->second);
  CFCrash(std::string("-") + message + ": message sent to " + Address(object) + ", which is no object");
}

// A pool's release: the object is looked up before anything of it is touched.
void NSObject::PoolRelease(void* object) {
  CheckAlive(object, "release");
  static_cast<NSObject*>(object)->release();
}

NSObject* NSObject::retain() {
  CheckAlive("retain");
  ++mRefs;
  return this;
}
void NSObject::release() {
  CheckAlive("release");
  // After the last release the object is gone, so a method that releases its own object must do so
  // as its last step or hold another reference.
  if (--mRefs > 0) return;
  Objects().zombies[this] = description();  // named while it still is what it was
  delete this;
}
NSObject* NSObject::autorelease() {
  CheckAlive("autorelease");
  // The count is not changed now; the pool gives the reference back through PoolRelease when it
  // drains.
  NSAutoreleasePool::addObject(this, PoolRelease);
  return this;
}
int NSObject::retainCount() const {
  CheckAlive("retainCount");
  return mRefs;
}
std::string NSObject::description() const { return "<" + ClassName(*this) + ": " + Address(this) + ">"; }
// The base class knows no actions; false lets the menu code go on to the next responder.
bool NSObject::performAction(const std::string&, NSObject*) { return false; }
int NSObject::LiveObjects() { return gLiveObjects; }

void NSObject::performSelector_withObject_afterDelay(const std::string& selector, NSObject* object, double delay) {
  auto request = std::make_shared<DelayedPerform>(this, object, selector);
  // A delay of zero or less is raised to one nanosecond, so the request still lies ahead on the
  // clock.
  const desktop::Nanos wait = std::max<desktop::Nanos>(desktop::SecondsToNanos(delay), 1);
  request->timer = desktop::TheDesktop().Schedule(wait, 0, [request] {
    const std::shared_ptr<DelayedPerform> hold = request;  // the clock drops its copy now
    // The request leaves the list before the action runs, so the action can cancel or repeat the
    // same request without meeting this one. Expired entries are swept out too.
    std::erase_if(gDelayedPerforms, [&](const auto& w) { return w.expired() || w.lock() == hold; });
    NSAutoreleasePool pool;
    hold->target->performAction(hold->selector, hold->argument);
  });
  gDelayedPerforms.push_back(request);
}

namespace {
void CancelPerforms(const std::function<bool(const DelayedPerform&)>& matches) {
  std::vector<std::shared_ptr<DelayedPerform>> cancelled;  // released once the list is settled
  std::erase_if(gDelayedPerforms, [&](const std::weak_ptr<DelayedPerform>& w) {
    const auto request = w.lock();
    if (!request) return true;
    if (!matches(*request)) return false;
    // Holding a reference puts off the request's destructor, which releases objects whose own
    // destructors may cancel further requests and so change the list during erase_if.
    cancelled.push_back(request);
    return true;
  });
  for (const auto& request : cancelled) desktop::TheDesktop().Cancel(request->timer);
}
}  // namespace

void NSObject::cancelPreviousPerformRequestsWithTarget_selector_object(NSObject* target, const std::string& selector,
                                                                       NSObject* object) {
  CancelPerforms(
      [&](const DelayedPerform& r) { return r.target == target && r.selector == selector && r.argument == object; });
}

void NSObject::cancelPreviousPerformRequestsWithTarget(NSObject* target) {
  CancelPerforms([&](const DelayedPerform& r) { return r.target == target; });
}

// ---- Characters, fonts, colours ----
void NSMutableCharacterSet::addCharactersInString(const NSStringRef& text) {
  if (!text) return;
  for (char32_t c : CFDecodeUTF8(text->str())) mChars.insert(c);
}

std::shared_ptr<NSFont> NSFont::fontWithName_size(const NSStringRef& name, CGFloat size) {
  auto f = std::make_shared<NSFont>();
  f->fontName = name ? name->str() : std::string();
  // Cocoa gives the user's font size for 0 and below.
  f->pointSize = size > 0 ? size : 12.0;
  return f;
}

std::shared_ptr<NSColor> NSColor::colorWithCalibratedRed_green_blue_alpha(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  auto c = std::make_shared<NSColor>();
  *c = NSColor{r, g, b, a};
  return c;
}

// ---- NSResponder ----
#define ZV_FORWARD(method)                                    \
  void NSResponder::method(NSEvent* e) {                      \
    if (NSResponder* next = nextResponder()) next->method(e); \
  }
// Each of these lines defines a handler that passes the event to the next responder. At the end of
// the chain the event is dropped without a trace, unlike a key press, which keyDown counts.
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
    // A subview can outlive this view through other references, so its pointers to the superview
    // and the window are cleared before the superview's reference is dropped.
    v->mSuperview = nullptr;
    v->MoveToWindow(nullptr);
    v->release();
  }
  --gLiveViews;
}

int NSView::LiveViews() { return gLiveViews; }

void NSView::addSubview(NSView* view) {
  if (!view || view == this) return;
  // Becomes the new superview's reference. It is taken first, since removeFromSuperview drops the
  // old superview's one, which may be the last.
  view->retain();
  if (view->mSuperview) view->removeFromSuperview();
  // Last in the list means in front: it is drawn last and hit first.
  mSubviews.push_back(view);
  view->mSuperview = this;
  view->MoveToWindow(mWindow);
}

void NSView::removeFromSuperview() {
  if (!mSuperview) return;
  std::erase(mSuperview->mSubviews, this);
  mSuperview = nullptr;
  MoveToWindow(nullptr);
  // Drops the superview's reference and may destroy the view, so it comes last.
  release();
}

void NSView::MoveToWindow(NSWindow* window) {
  if (mWindow == window) return;
  if (mWindow) {
    // The window must not keep pointing at a view that leaves it. The view is not asked to resign
    // here.
    if (mWindow->mFirstResponder == this) mWindow->mFirstResponder = nullptr;
    if (mWindow->mMouseView == this) {
      mWindow->mMouseView = nullptr;
      // Gives back the reference that NSWindow::sendEvent took for the mouse view.
      release();
    }
  }
  mWindow = window;
  // Loops over a copy because a subview's viewDidMoveToWindow may add or remove views.
  for (NSView* v : std::vector<NSView*>(mSubviews)) v->MoveToWindow(window);
  viewDidMoveToWindow();
}

NSResponder* NSView::nextResponder() const {
  if (mSuperview) return mSuperview;
  // Set only for a window's content view, so the chain climbs the superviews and then reaches the
  // window; for a detached view it ends with null.
  return mContentOf;
}

void NSView::setNeedsDisplay(bool needs) { mDirty = needs ? bounds() : NSMakeRect(0, 0, 0, 0); }
void NSView::setNeedsDisplayInRect(NSRect rect) { mDirty = NSUnionRect(mDirty, rect); }

// Draws the dirty part of this view and then its subviews, so that these come out on top. The
// surface counts pixels down from the top left, the view points up from the bottom left, hence the
// transform.
void NSView::displayIfNeeded() {
  const NSRect due = Intersection(mDirty, bounds());
  // Cleared before drawing, so that an area marked dirty by drawRect itself is kept for the next
  // pass.
  mDirty = NSMakeRect(0, 0, 0, 0);
  if (mWindow && !NSIsEmptyRect(due) && mWindow->windowRef()) {
    auto* surface = const_cast<CGPixelSurface*>(carbon::WindowSurface(mWindow->windowRef()));
    const NSRect content = mWindow->contentView()->frame();
    if (surface && content.size.width > 0) {
      const CGFloat s = surface->width / content.size.width;
      const NSPoint o = convertPoint_toView(NSMakePoint(0, 0), nullptr);
      const CGFloat h = content.size.height;
      // Maps a view point to surface pixels and turns y over. With s 2, h 300 and o (10, 20), the
      // view's (0, 0) goes to (20, 560) and (5, 5) to (30, 550).
      const CGAffineTransform base{s, 0, 0, -s, s * o.x, s * (h - o.y)};
      // The clip starts at the top edge after flipping, so the height is subtracted too: with the
      // same numbers, a due area of (0, 0, 100, 50) becomes (20, 460, 200, 100).
      const CGRect clip = CGRectMake(s * (o.x + due.origin.x), s * (h - o.y - due.origin.y - due.size.height),
                                     s * due.size.width, s * due.size.height);
      CGContextRef ctx = CGPixelSurfaceCreateContext(surface, base, clip);
      NSGraphicsContext gc;
      gc.mPort = ctx;
      NSGraphicsContext* previous = NSGraphicsContext::currentContext();
      NSGraphicsContext::SetCurrent(&gc);
      // drawRect may remove this view from its superview; the reference keeps it alive until its
      // subviews are drawn.
      retain();
      drawRect(due);
      // gc ends with this block, so the current context must stop pointing at it first.
      NSGraphicsContext::SetCurrent(previous);
      CGContextRelease(ctx);
      for (NSView* v : std::vector<NSView*>(mSubviews)) v->displayIfNeeded();
      release();
      return;
    }
  }
  for (NSView* v : std::vector<NSView*>(mSubviews)) v->displayIfNeeded();
}

// Works through window coordinates, with a null view standing for the window. The calls between
// this and convertPoint_toView end because the inner ones pass null.
NSPoint NSView::convertPoint_fromView(NSPoint p, NSView* view) const {
  const NSPoint mine = convertPoint_toView(NSMakePoint(0, 0), nullptr);
  NSPoint base = view ? view->convertPoint_toView(p, nullptr) : p;
  return NSMakePoint(base.x - mine.x, base.y - mine.y);
}

NSPoint NSView::convertPoint_toView(NSPoint p, NSView* view) const {
  NSPoint base = p;
  // Stops at the content view, whose frame is not added. The point (1, 1) in a view at (10, 20)
  // within one at (5, 5) is (16, 26) in the window.
  for (const NSView* v = this; v && !v->mContentOf; v = v->mSuperview) {
    base.x += v->mFrame.origin.x;
    base.y += v->mFrame.origin.y;
  }
  return view ? view->convertPoint_fromView(base, nullptr) : base;
}

// The point is in the superview's coordinates; the content view, which has no superview, is asked
// in window coordinates. Front subviews are tried first, and only points within this view reach
// them.
NSView* NSView::hitTest(NSPoint p) {
  const NSRect f = mContentOf ? bounds() : mFrame;
  if (!NSPointInRect(p, f)) return nullptr;
  const NSPoint local = NSMakePoint(p.x - f.origin.x, p.y - f.origin.y);
  for (auto it = mSubviews.rbegin(); it != mSubviews.rend(); ++it)
    if (NSView* hit = (*it)->hitTest(local)) return hit;
  return this;
}

NSInteger NSView::addToolTipRect_owner_userData(NSRect rect, NSToolTipOwner* owner, void* data) {
  const NSInteger tag = mNextTag++;
  // The owner and data are stored without a reference, so they must stay valid as long as the
  // rectangle is listed.
  mToolTips.push_back({tag, rect, owner, data});
  return tag;
}

NSStringRef NSView::ToolTipAt(NSPoint point) {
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
  // Retained before the old one is released, so that setting the same formatter again cannot
  // destroy it.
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
  // Cleared before the delegate is told, so that a delegate which removes the field does not cause
  // a second notice.
  mEditing = false;
  if (NSTextFieldDelegate* d = mDelegate) d->controlTextDidEndEditing(this);
}

void NSTextField::keyDown(NSEvent* e) {
  const std::string typed = e->characters() ? e->characters()->str() : std::string();
  const unsigned short code = e->keyCode();
  if (code == kReturnKeyCode || code == kEnterKeyCode || code == kTabKeyCode || typed == "\r" || typed == "\t") {
    if (mEditing) EndEditing();
    return;
  }
  // Works on whole characters, so that deleting takes off a character and not a single UTF-8 byte.
  std::u32string text = CFDecodeUTF8(mText);
  if (code == kDeleteKeyCode || typed == "\b" || typed == "\x7f") {
    if (!text.empty()) text.pop_back();
  } else {
    const std::u32string add = CFDecodeUTF8(typed);
    // Only the first character is examined: control characters below 32 and the four arrow codes
    // are ignored.
    if (add.empty() || add[0] < 32 || (add[0] >= kUpArrowKey && add[0] <= kRightArrowKey)) return;
    text += add;
  }
  std::string proposed;
  for (char32_t c : text) proposed += EncodeUtf8(c);
  if (mFormatter) {
    NSStringRef replacement, error;
    // The formatter judges the whole text as it would become, also after a deletion. If it
    // refuses, the text stays and the refusal is counted; a replacement it offers is not used.
    if (!mFormatter->isPartialStringValid_newEditingString_errorDescription(std::make_shared<NSString>(proposed),
                                                                            &replacement, &error)) {
      ++mRejected;
      return;
    }
  }
  mText = proposed;
}

void NSTextField::removeFromSuperview() {
  // Both the delegate and the superview may drop the last reference while this runs. Editing has
  // to end here, as MoveToWindow clears the first responder without asking it to resign.
  retain();
  if (mEditing) EndEditing();
  NSView::removeFromSuperview();
  release();
}

// ---- NSScreen ----
CGFloat NSScreen::backingScaleFactor() const { return gScreenAnswersScale ? desktop::TheDesktop().backingScale : 0; }
bool NSScreen::RespondsToBackingScaleFactor() const { return gScreenAnswersScale; }
NSScreen* NSScreen::mainScreen() {
  static NSScreen screen;
  return &screen;
}
void NSScreen::SetAnswersBackingScale(bool answers) { gScreenAnswersScale = answers; }

// ---- NSWindow ----
NSWindow* NSWindow::initWithContentRect_styleMask_backing_defer(NSRect r, NSUInteger style, NSBackingStoreType, bool) {
  mStyle = style;
  const int displayHeight = desktop::TheDesktop().displayHeight;
  // Cocoa's y runs up from the bottom of the display, Carbon's down from its top. On a display
  // 1000 high, origin (100, 200) with size 300 by 400 gives top 400, left 100, bottom 800, right
  // 400.
  const Rect bounds{static_cast<short>(displayHeight - (r.origin.y + r.size.height)), static_cast<short>(r.origin.x),
                    static_cast<short>(displayHeight - r.origin.y), static_cast<short>(r.origin.x + r.size.width)};
  if (CreateNewWindow(kDocumentWindowClass, 0, &bounds, &mWindowRef) != noErr) mWindowRef = nullptr;
  if (mWindowRef) {
    const EventTypeSpec kinds[] = {{kEventClassMouse, kEventMouseDown},       {kEventClassMouse, kEventMouseUp},
                                   {kEventClassMouse, kEventMouseDragged},    {kEventClassMouse, kEventMouseMoved},
                                   {kEventClassMouse, kEventMouseWheelMoved}, {kEventClassKeyboard, kEventRawKeyDown}};
    // The handler gets this object as its data, so it must be removed before the object is gone;
    // the destructor does that through mHandler.
    InstallEventHandler(GetWindowEventTarget(mWindowRef), NewEventHandlerUPP(WindowEvents),
                        sizeof kinds / sizeof kinds[0], kinds, this, &mHandler);
  }
  mNumber = gNextWindowNumber++;
  mContentView = (new NSView)->initWithFrame(NSMakeRect(0, 0, r.size.width, r.size.height));
  // Marks the top of the view tree: coordinate conversion stops here, and the responder chain goes
  // on to the window.
  mContentView->mContentOf = this;
  mContentView->MoveToWindow(this);
  gWindows.push_back(this);
  return this;
}

NSWindow* NSWindow::initWithWindowRef(WindowRef window) {
  // The window belongs to the host, so no handler is installed. No reference is added either, yet
  // the destructor gives one back: the caller's reference passes to this object.
  mWrapper = true;
  mWindowRef = window;
  Rect c{};
  GetWindowBounds(window, kWindowContentRgn, &c);
  mNumber = gNextWindowNumber++;
  mContentView = (new NSView)->initWithFrame(NSMakeRect(0, 0, c.right - c.left, c.bottom - c.top));
  mContentView->mContentOf = this;
  mContentView->MoveToWindow(this);
  if (IsWindowVisible(window)) NSApp->WindowOrdered(this, true);
  gWindows.push_back(this);
  return this;
}

NSWindow::~NSWindow() {
  // Taken out of the window list and the application's order first, so that code run by the
  // releases below cannot find the dying window there.
  std::erase(gWindows, this);
  NSApp->WindowGone(this);
  for (NSWindow* child : mChildren) {
    child->mParent = nullptr;
    child->release();
  }
  if (mParent) std::erase(mParent->mChildren, this);
  if (mMouseView) mMouseView->release();
  // Cleared so that MoveToWindow below does not release the same view again.
  mMouseView = nullptr;
  if (mContentView) {
    mContentView->mContentOf = nullptr;
    // The content view may live on through other references, so it and its subviews must forget
    // this window.
    mContentView->MoveToWindow(nullptr);
    mContentView->release();
  }
  if (mHandler) RemoveEventHandler(mHandler);
  if (mWindowRef && !mWrapper) DisposeWindow(mWindowRef);
  // The host may have destroyed its window already; the count is then 0, and releasing would
  // crash.
  if (mWindowRef && mWrapper && GetWindowRetainCount(mWindowRef) > 0) ReleaseWindow(mWindowRef);
}

int NSWindow::LiveWindows() { return static_cast<int>(gWindows.size()); }

NSRect NSWindow::frame() const {
  Rect c{};
  if (mWindowRef) GetWindowBounds(mWindowRef, kWindowContentRgn, &c);
  const int displayHeight = desktop::TheDesktop().displayHeight;
  // The title bar adds to the height only, since it lies above the content and y runs up. With a
  // display 1000 high, a content bottom at 800 gives y 200.
  const CGFloat titleBar = (mWrapper || (mStyle & NSTitledWindowMask)) ? kWindowTitleBarHeight : 0;
  return NSMakeRect(c.left, displayHeight - c.bottom, c.right - c.left, c.bottom - c.top + titleBar);
}

bool NSWindow::makeFirstResponder(NSResponder* responder) {
  if (responder == mFirstResponder) return true;
  if (mFirstResponder && !mFirstResponder->resignFirstResponder()) return false;
  // Cleared before the new responder is asked, so if that one declines, the window is left with no
  // first responder.
  mFirstResponder = nullptr;
  if (!responder) return true;
  if (!responder->acceptsFirstResponder() || !responder->becomeFirstResponder()) return false;
  mFirstResponder = responder;
  return true;
}

bool NSWindow::canBecomeKeyWindow() { return mWrapper || (mStyle & NSTitledWindowMask); }
bool NSWindow::canBecomeMainWindow() { return mWrapper || (mStyle & NSTitledWindowMask); }
void NSWindow::makeKeyWindow() {
  if (canBecomeKeyWindow()) NSApp->SetKeyWindow(this);
}
void NSWindow::makeKeyAndOrderFront() {
  orderFront();
  makeKeyWindow();
}
void NSWindow::orderFront() {
  mVisible = true;
  if (mWindowRef) ShowWindow(mWindowRef);
  NSApp->WindowOrdered(this, true);
}
void NSWindow::orderOut() {
  mVisible = false;
  if (mWindowRef) HideWindow(mWindowRef);
  NSApp->WindowOrdered(this, false);
}
bool NSWindow::isVisible() const {
  // The Carbon window is asked because the host may show or hide it itself. The count comes first,
  // as IsWindowVisible crashes on a window that is gone.
  if (mWrapper) return GetWindowRetainCount(mWindowRef) > 0 && IsWindowVisible(mWindowRef);
  return mVisible;
}
bool NSWindow::isKeyWindow() const { return NSApp->keyWindow() == this; }

void NSWindow::close() {
  orderOut();
  mClosed = true;
  if (mReleasedWhenClosed) release();
}

void NSWindow::display() {
  if (mWrapper || !mContentView) return;
  // Drawing code may close the window; the reference keeps it until the views are done.
  retain();
  mContentView->displayIfNeeded();
  release();
}

void NSWindow::addChildWindow_ordered(NSWindow* child, NSWindowOrderingMode) {
  if (!child || child == this || child->mParent == this) return;
  child->retain();
  if (child->mParent) child->mParent->removeChildWindow(child);
  mChildren.push_back(child);
  child->mParent = this;
}

void NSWindow::removeChildWindow(NSWindow* child) {
  auto it = std::find(mChildren.begin(), mChildren.end(), child);
  if (it == mChildren.end()) return;
  mChildren.erase(it);
  child->mParent = nullptr;
  child->release();
}

bool NSWindow::performAction(const std::string& selector, NSObject* sender) {
  if (selector == "orderFront:") {
    orderFront();
    return true;
  }
  if (selector == "close:") {
    close();
    return true;
  }
  return NSResponder::performAction(selector, sender);
}

NSView* NSWindow::ViewAt(NSPoint base) { return mContentView ? mContentView->hitTest(base) : nullptr; }

void NSWindow::sendEvent(NSEvent* e) {
  // A handler may close the window, and the last other reference could go with it.
  retain();
  switch (e->type()) {
    case NSLeftMouseDown:
    case NSRightMouseDown:
      if (NSView* v = ViewAt(e->locationInWindow())) {
        if (v != mFirstResponder && v->acceptsFirstResponder()) makeFirstResponder(v);
        // The view pressed is kept as the mouse view, so that drags and the button's release go to
        // it even outside its area. Retaining comes before releasing the old one because both may
        // be the same view.
        v->retain();
        if (mMouseView) mMouseView->release();
        mMouseView = v;
        if (e->type() == NSLeftMouseDown)
          v->mouseDown(e);
        else
          v->rightMouseDown(e);
      }
      break;
    case NSLeftMouseDragged:
    case NSRightMouseDragged:
    case NSLeftMouseUp:
    case NSRightMouseUp: {
      NSView* v = mMouseView ? mMouseView : ViewAt(e->locationInWindow());
      if (!v) break;
      v->retain();
      switch (e->type()) {
        case NSLeftMouseDragged: v->mouseDragged(e); break;
        case NSRightMouseDragged: v->rightMouseDragged(e); break;
        case NSLeftMouseUp: v->mouseUp(e); break;
        default: v->rightMouseUp(e); break;
      }
      // The handler may have removed the view from the window, in which case MoveToWindow has
      // already cleared mMouseView and released it; the check prevents a second release.
      if ((e->type() == NSLeftMouseUp || e->type() == NSRightMouseUp) && mMouseView == v) {
        mMouseView = nullptr;
        v->release();
      }
      v->release();
      break;
    }
    case NSMouseMoved:
      // Moves go to the first responder, not to the view under the pointer, and only if
      // mMouseMoved is set.
      if (mMouseMoved && mFirstResponder) mFirstResponder->mouseMoved(e);
      break;
    case NSScrollWheel:
      if (NSView* v = ViewAt(e->locationInWindow())) v->scrollWheel(e);
      break;
    case NSKeyDown:
      if (mFirstResponder)
        mFirstResponder->keyDown(e);
      else
        keyDown(e);
      break;
    default: break;
  }
  release();
}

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

// ---- Timers ----
NSTimer* NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(double interval, NSObject* target,
                                                                         const std::string& selector, void*,
                                                                         bool repeats) {
  auto* t = new NSTimer;
  t->mInterval = interval;
  t->mTarget = target;
  if (target) target->retain();
  t->mSelector = selector;
  t->mRepeats = repeats;
  // The caller gets no reference of its own: a timer that is neither retained nor added to the run
  // loop goes with the pool.
  t->autorelease();
  return t;
}

NSTimer::~NSTimer() {
  if (mTarget) mTarget->release();
}

void NSTimer::Fire() {
  if (!mValid) return;
  NSAutoreleasePool pool;  // each firing drains what it autoreleased
  // The action may invalidate the timer, which drops the run loop's reference to the timer and the
  // timer's to its target; both are held until the action returns.
  retain();
  NSObject* target = mTarget;
  if (target) {
    target->retain();
    target->performAction(mSelector, this);
    target->release();
  }
  // One-shot timers are scheduled with a period like the others and stopped here. Nothing happens
  // if the action has already invalidated the timer.
  if (!mRepeats) invalidate();
  release();
}

void NSTimer::invalidate() {
  if (!mValid) return;
  // The state is settled before anything is released, since a release can run code that calls
  // invalidate again.
  mValid = false;
  NSObject* target = mTarget;
  mTarget = nullptr;
  const bool scheduled = mScheduled != 0;
  if (scheduled) {
    desktop::TheDesktop().Cancel(mScheduled);
    mScheduled = 0;
    --gLiveTimers;
  }
  if (target) target->release();
  if (scheduled) release();  // the run loop lets the timer go
}

int NSTimer::LiveTimers() { return gLiveTimers; }

NSRunLoop* NSRunLoop::currentRunLoop() {
  static NSRunLoop loop;
  return &loop;
}

void NSRunLoop::addTimer_forMode(NSTimer* timer, const std::string& mode) {
  // A timer already on the clock is not scheduled twice, and an invalidated one cannot be revived.
  if (!timer || !timer->mValid || timer->mScheduled) return;
  timer->retain();  // the run loop's, until invalidate
  timer->mMode = mode;
  const desktop::Nanos period = std::max<desktop::Nanos>(desktop::SecondsToNanos(timer->mInterval), 1);
  // The callback holds the bare pointer; the reference taken above keeps it good until invalidate
  // cancels the schedule.
  timer->mScheduled = desktop::TheDesktop().Schedule(period, period, [timer] { timer->Fire(); });
  ++gLiveTimers;
}

// ---- Menus ----
NSMenuItem::~NSMenuItem() {
  if (mSubmenu) mSubmenu->release();
}
NSMenuItem* NSMenuItem::separatorItem() {
  auto* item = new NSMenuItem;
  item->mSeparator = true;
  item->autorelease();
  return item;
}
std::string NSMenuItem::description() const {
  const std::string base = NSObject::description();
  // The closing bracket is cut off so that the title, or the word separator, goes inside it.
  // NSObject::release stores this text for reports about dead items.
  return base.substr(0, base.size() - 1) + (mSeparator ? " separator>" : " \"" + mTitle + "\">");
}
void NSMenuItem::setSubmenu(NSMenu* menu) {
  if (menu) menu->retain();
  if (mSubmenu) mSubmenu->release();
  mSubmenu = menu;
}

NSMenu::~NSMenu() {
  for (NSMenuItem* item : mItems) {
    item->mMenu = nullptr;
    item->release();
  }
}
NSMenu* NSMenu::initWithTitle(const NSStringRef& title) {
  mTitle = title ? title->str() : std::string();
  return this;
}
NSMenuItem* NSMenu::addItemWithTitle_action_keyEquivalent(const NSStringRef& title, const std::string& action,
                                                          const NSStringRef& keyEquivalent) {
  // The menu keeps the reference from new, so the caller must not release the item returned;
  // addItem instead takes a reference of its own.
  auto* item = new NSMenuItem;
  item->mTitle = title ? title->str() : std::string();
  item->mAction = action;
  item->mKeyEquivalent = keyEquivalent ? keyEquivalent->str() : std::string();
  item->mMenu = this;
  mItems.push_back(item);
  return item;
}
void NSMenu::addItem(NSMenuItem* item) {
  if (!item) return;
  item->retain();
  item->mMenu = this;
  mItems.push_back(item);
}
NSInteger NSMenu::indexOfItem(NSMenuItem* item) const {
  auto it = std::find(mItems.begin(), mItems.end(), item);
  return it == mItems.end() ? -1 : static_cast<NSInteger>(it - mItems.begin());
}

namespace {
void DescribeMenu(const NSMenu* menu, int depth, std::vector<std::string>* lines) {
  for (const NSMenuItem* item : menu->itemArray()) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    if (item->isSeparatorItem()) {
      line += "-";
    } else {
      line += item->state() == NSOnState ? "[x] " : "[ ] ";
      line += item->title()->str();
      if (!item->isEnabled()) line += " (disabled)";
      if (item->indentationLevel() > 0) line += " (indented)";
    }
    lines->push_back(line);
    if (item->submenu()) DescribeMenu(item->submenu(), depth + 1, lines);
  }
}
}  // namespace

// Records the menu as shown and takes the choice from the desktop's queue of answers, without
// waiting. If no answer is queued, the menu is recorded as unanswered and no action runs.
void NSMenu::popUpContextMenu_withEvent_forView(NSMenu* menu, NSEvent* event, NSView* view) {
  if (!menu || !event || !view) return;
  menu->retain();
  view->retain();
  desktop::Desktop& desk = desktop::TheDesktop();
  desktop::ShownMenu shown;
  if (NSWindow* w = NSApp->WindowWithNumber(event->windowNumber())) {
    const NSRect f = w->frame();
    shown.left = static_cast<int>(f.origin.x + event->locationInWindow().x);
    // Turns a height above the display's bottom into a distance from its top: display height 1000,
    // window y 200 and click y 40 give 760.
    shown.top = static_cast<int>(desk.displayHeight - (f.origin.y + event->locationInWindow().y));
  }
  DescribeMenu(menu, 0, &shown.lines);
  NSMenuItem* chosen = nullptr;
  if (!desk.menuAnswers.empty()) {
    shown.answered = true;
    const std::vector<int> path = desk.menuAnswers.front().itemPath;
    desk.menuAnswers.pop_front();
    NSMenu* at = menu;
    // Each number in the path picks an item, and those before the last open its submenu: {2, 0} is
    // the first item in the third item's submenu. An empty path, an index out of range or a
    // missing submenu on the way leaves nothing chosen.
    for (size_t level = 0; level < path.size() && at; ++level) {
      if (path[level] < 0 || path[level] >= at->numberOfItems()) break;
      NSMenuItem* item = at->itemArray()[static_cast<size_t>(path[level])];
      if (level + 1 < path.size()) {
        at = item->submenu();
        continue;
      }
      if (!item->isSeparatorItem() && item->isEnabled() && !item->submenu() && !item->action().empty()) chosen = item;
    }
  }
  // Recorded before the action runs, so a menu opened by the action is listed after this one.
  desk.shownMenus.push_back(std::move(shown));
  if (chosen) {
    // The action can change or release the menu, so the item is held during the walk up from the
    // view, which ends at the first responder that accepts.
    chosen->retain();
    for (NSResponder* r = view; r; r = r->nextResponder())
      if (r->performAction(chosen->action(), chosen)) break;
    chosen->release();
  }
  view->release();
  menu->release();
}

// ---- Images and cursors ----
NSBitmapImageRep* NSBitmapImageRep::initWithBitmapDataPlanes(unsigned char** planes, NSInteger width, NSInteger height,
                                                             NSInteger bitsPerSample, NSInteger samplesPerPixel, bool,
                                                             bool isPlanar, const std::string& colorSpaceName,
                                                             NSInteger bytesPerRow, NSInteger bitsPerPixel) {
  // Only interleaved 8-bit samples are accepted. With 4 samples a pixel has 32 bits, so a width of
  // 10 needs rows of at least 40 bytes.
  if (width <= 0 || height <= 0 || bitsPerSample != 8 || samplesPerPixel < 1 || samplesPerPixel > 5 || isPlanar ||
      bitsPerPixel != bitsPerSample * samplesPerPixel || bytesPerRow < width * bitsPerPixel / 8) {
    // A failed initialiser gives up the object itself, so the caller must use only the returned
    // pointer.
    release();
    return nullptr;
  }
  mWidth = width;
  mHeight = height;
  mSamples = samplesPerPixel;
  mRowBytes = bytesPerRow;
  mSpace = colorSpaceName;
  if (planes && planes[0]) {
    // The caller's pixels are used in place, not copied, so they must outlive this object.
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
  // Retained first, as this may be the current cursor already.
  retain();
  if (gCurrentCursor) gCurrentCursor->release();
  gCurrentCursor = this;
}

// ---- NSApplication ----
NSApplication* NSApplication::sharedApplication() {
  static NSApplication app;
  return &app;
}

NSWindow* NSApplication::mainWindow() const {
  for (NSWindow* w : mOrder)
    if (w->isVisible() && w->canBecomeMainWindow()) return w;
  return nullptr;
}

void NSApplication::postEvent_atStart(NSEvent* event, bool atStart) {
  if (!event) return;
  // The event being handled is queued itself, any other as a copy, so a caller's event need not
  // outlive the call.
  NSEventRef e = mCurrent && mCurrent.get() == event ? mCurrent : std::make_shared<NSEvent>(*event);
  if (atStart)
    mQueue.insert(mQueue.begin(), e);
  else
    mQueue.push_back(e);
}

void NSApplication::sendEvent(const NSEventRef& event) {
  if (!event) return;
  // Saved here and restored at the end, as a handler can send another event from within.
  NSEventRef previous = mCurrent;
  mCurrent = event;
  // Keys go to the key window whatever number they carry; without one, and for other events, the
  // number decides.
  NSWindow* target = event->type() == NSKeyDown && mKeyWindow ? mKeyWindow : WindowWithNumber(event->windowNumber());
  if (target && target->IsWrapper()) {
    // The host's own window: its Carbon handlers take the event.
    if (event->type() == NSKeyDown)
      carbon::SendKeyToWindow(target->windowRef(), NSEventCarbonEvent(event.get()));
    else
      SendEventToEventTarget(NSEventCarbonEvent(event.get()), GetWindowEventTarget(target->windowRef()));
  } else if (target) {
    target->sendEvent(event.get());
  }
  mCurrent = previous;
}

void NSApplication::DeliverEvent(const NSEventRef& event, NSWindow* window) {
  NSAutoreleasePool pool;  // one event, one turn of the event loop
  NSEventRef previous = mCurrent;
  mCurrent = event;
  window->sendEvent(event.get());
  mCurrent = previous;
}

int NSApplication::DispatchQueuedEvents(int limit) {
  int n = 0;
  while (!mQueue.empty() && n < limit) {
    NSEventRef e = mQueue.front();
    // Taken off before it is sent, because a handler may post a new event at the front. Events
    // posted meanwhile count towards the limit in this same run.
    mQueue.erase(mQueue.begin());
    sendEvent(e);
    ++n;
  }
  return n;
}

void NSApplication::WindowOrdered(NSWindow* w, bool front) {
  // Removing first keeps a window in the order once at most. Ordering out also ends key status,
  // with no successor chosen.
  std::erase(mOrder, w);
  if (front)
    mOrder.insert(mOrder.begin(), w);
  else if (mKeyWindow == w)
    mKeyWindow = nullptr;
}

void NSApplication::WindowGone(NSWindow* w) {
  std::erase(mOrder, w);
  if (mKeyWindow == w) mKeyWindow = nullptr;
}

NSWindow* NSApplication::WindowWithNumber(NSInteger number) const {
  for (NSWindow* w : gWindows)
    if (w->windowNumber() == number) return w;
  return nullptr;
}

void NSApplication::Reset() {
  mOrder.clear();
  mKeyWindow = nullptr;
  mQueue.clear();
  mCurrent.reset();
}

// ---- Events ----
NSEventRef NSMouseEvent(NSEventType type, NSPoint location, NSUInteger modifiers, NSInteger windowNumber,
                        NSInteger clicks) {
  auto e = std::make_shared<NSEvent>();
  e->mType = type;
  e->mLocation = location;
  e->mModifiers = modifiers;
  e->mWindowNumber = windowNumber;
  e->mClicks = clicks;
  return e;
}

NSEventRef NSKeyEvent(unsigned short keyCode, const std::string& characters, NSUInteger modifiers,
                      NSInteger windowNumber) {
  auto e = std::make_shared<NSEvent>();
  e->mType = NSKeyDown;
  e->mKeyCode = keyCode;
  e->mCharacters = std::make_shared<NSString>(characters);
  e->mModifiers = modifiers;
  e->mWindowNumber = windowNumber;
  return e;
}

NSEventRef NSWheelEvent(NSPoint location, CGFloat deltaX, CGFloat deltaY, NSUInteger modifiers,
                        NSInteger windowNumber) {
  auto e = NSMouseEvent(NSScrollWheel, location, modifiers, windowNumber, 0);
  e->mDeltaX = deltaX;
  e->mDeltaY = deltaY;
  return e;
}

NSEventRef NSOtherEvent(NSEventType type, NSPoint location, NSUInteger modifiers, double timestamp,
                        NSInteger windowNumber, const void* context, short subtype, NSInteger data1, NSInteger data2) {
  auto e = NSMouseEvent(type, location, modifiers, windowNumber, 0);
  e->mTimestamp = timestamp;
  e->mContext = context;
  e->mSubtype = subtype;
  e->mData1 = data1;
  e->mData2 = data2;
  return e;
}

EventRef NSEventCarbonEvent(NSEvent* event) {
  if (!event) return nullptr;
  // An event that came from Carbon gives back the original, and one converted before gives the
  // same result again. The event keeps the reference, so the caller must not release it.
  if (event->mCarbonEvent) return static_cast<EventRef>(event->mCarbonEvent.get());
  const bool key = event->type() == NSKeyDown;
  UInt32 kind = kEventMouseDown;
  switch (event->type()) {
    case NSLeftMouseUp:
    case NSRightMouseUp: kind = kEventMouseUp; break;
    case NSLeftMouseDragged:
    case NSRightMouseDragged: kind = kEventMouseDragged; break;
    case NSMouseMoved: kind = kEventMouseMoved; break;
    case NSScrollWheel: kind = kEventMouseWheelMoved; break;
    case NSKeyDown: kind = kEventRawKeyDown; break;
    default: break;
  }
  EventRef e = nullptr;
  CreateEvent(nullptr, key ? kEventClassKeyboard : kEventClassMouse, kind, 0, 0, &e);
  const UInt32 mods = CarbonModifiers(event->modifierFlags());
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof mods, &mods);
  if (key) {
    const UInt32 code = event->keyCode();
    const std::string text = event->characters()->str();
    SetEventParameter(e, kEventParamKeyCode, typeUInt32, sizeof code, &code);
    // The one-byte character code can only carry a single-byte text; longer text gets 0 there and
    // travels in the Unicode parameter.
    const char ch = text.size() == 1 ? text[0] : 0;
    SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &ch);
    if (!text.empty()) SetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, text.size(), text.data());
  } else {
    NSWindow* w = NSApp->WindowWithNumber(event->windowNumber());
    const CGFloat h = w ? w->contentView()->frame().size.height : 0;
    // Reverses the flip made in WindowEvents: height 200 and y 170 give 30 plus the title bar.
    const HIPoint p = CGPointMake(event->locationInWindow().x, h - event->locationInWindow().y + kWindowTitleBarHeight);
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof p, &p);
  }
  event->mCarbonEvent = std::shared_ptr<void>(e, [](void* p) { ReleaseEvent(static_cast<EventRef>(p)); });
  return e;
}

namespace cocoa {
void DisplayAllWindows() {
  // Drawing may destroy windows. The copy keeps the loop valid, and the search comes before the
  // first use of each pointer.
  for (NSWindow* w : std::vector<NSWindow*>(gWindows))
    if (std::find(gWindows.begin(), gWindows.end(), w) != gWindows.end() && w->isVisible()) w->display();
}

std::vector<NSWindow*> WindowsOnScreen() {
  std::vector<NSWindow*> out;
  for (NSWindow* w : gWindows)
    if (w->isVisible()) out.push_back(w);
  return out;
}

bool DragFiles(NSWindow* window, NSPoint location, const std::vector<std::string>& paths) {
  if (!window || !window->contentView()) return false;
  // The view under the point may not take files itself, so the search climbs from it until a view
  // has registered for them.
  NSView* v = window->contentView()->hitTest(location);
  auto registered = [](NSView* view) {
    const auto& t = view->RegisteredDraggedTypes();
    return std::find(t.begin(), t.end(), NSFilenamesPboardType) != t.end();
  };
  while (v && !registered(v)) v = v->superview();
  if (!v) return false;
  NSDraggingInfo info;
  info.mPasteboard.mFileNames = paths;
  info.mLocation = location;
  // The view can refuse on entry, and then no drop is performed. The dragging info is local, so
  // the view must not keep the pointer.
  if (v->draggingEntered(&info) == NSDragOperationNone) return false;
  return v->performDragOperation(&info);
}
}  // namespace cocoa
