// Screens and windows: a window of this stand-in is a Carbon window beneath, whose events the
// window system turns into NSEvents; wrappers of host windows; the window system's drivers.
#include <algorithm>

#include "CocoaInternal.h"
#include "Desktop.h"

namespace {

// Numbers start at 1 and are not given out twice; an event carries its window's number, not a
// pointer to it.
NSInteger gNextWindowNumber = 1;
// When false, the screen denies having a scale factor and backingScaleFactor gives 0, so callers
// can be run through the path without one.
bool gScreenAnswersScale = true;
using cocoa::detail::EncodeUtf8;
using cocoa::detail::kDownArrowKey;
using cocoa::detail::kLeftArrowKey;
using cocoa::detail::kRightArrowKey;
using cocoa::detail::kUpArrowKey;

NSUInteger CocoaModifiers(UInt32 carbon) {
  return ((carbon & shiftKey) ? NSShiftKeyMask : 0) | ((carbon & controlKey) ? NSControlKeyMask : 0) |
         ((carbon & optionKey) ? NSAlternateKeyMask : 0) | ((carbon & cmdKey) ? NSCommandKeyMask : 0);
}

// Retains the Carbon event and ties its release to the last copy of the pointer, so an NSEvent may
// be kept after the handler returns.
std::shared_ptr<void> HoldCarbonEvent(EventRef e) {
  return std::shared_ptr<void>(RetainEvent(e), [](void* p) { ReleaseEvent(static_cast<EventRef>(p)); });
}

// The window system's side of a window of this stand-in: its Carbon events become NSEvents.
OSStatus WindowEvents(EventHandlerCallRef, EventRef e, void* data) {
  // The pointer given to InstallEventHandler; the window's destructor removes the handler before
  // the window is gone.
  auto* window = static_cast<NSWindow*>(data);
  auto ev = std::make_shared<NSEvent>();
  ev->mWindowNumber = window->windowNumber();
  ev->mCarbonEvent = HoldCarbonEvent(e);
  // Preset because the result of the read below is not checked; the other parameters read this way
  // are preset too.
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
    // Asked for twice: first for the size alone, then for that many bytes.
    if (GetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, nullptr, 0, &size, nullptr) == noErr && size) {
      text.resize(size);
      GetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, nullptr, size, nullptr, text.data());
    } else {
      // Without Unicode text, the arrows are told by their key codes and turned into Cocoa's
      // function key characters; another key gives its single character, or empty text if that is
      // 0.
      char ch = 0;
      GetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &ch);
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
  // The mouse position counts down from the top of the title bar, Cocoa's up from the bottom of
  // the content: 40 below the title bar, in content 300 high, is y 260.
  ev->mLocation = NSMakePoint(p.x, height - (p.y - kWindowTitleBarHeight));
  EventMouseButton button = kEventMouseButtonPrimary;
  GetEventParameter(e, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr, &button);
  // Any button but the secondary one is treated as the left.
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
      // An event reports one axis at a time; the other delta keeps its initial value.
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

}  // namespace

std::vector<NSWindow*>& cocoa::detail::Windows() {
  // Built on first use. The pointers are not retained: both inits add a window and the destructor
  // takes it out.
  static std::vector<NSWindow*> windows;
  return windows;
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
  // Carbon's bounds run top, left, bottom, right, with y counted down from the top of the display.
  // With a display height of 768, a content rectangle at (100, 200) sized 300 by 150 becomes 418,
  // 100, 568, 400.
  const Rect bounds{static_cast<short>(displayHeight - (r.origin.y + r.size.height)), static_cast<short>(r.origin.x),
                    static_cast<short>(displayHeight - r.origin.y), static_cast<short>(r.origin.x + r.size.width)};
  // A failure does not end the init: the window goes on with a null mWindowRef, which the other
  // methods test before using it.
  if (CreateNewWindow(kDocumentWindowClass, 0, &bounds, &mWindowRef) != noErr) mWindowRef = nullptr;
  if (mWindowRef) {
    const EventTypeSpec kinds[] = {{kEventClassMouse, kEventMouseDown},       {kEventClassMouse, kEventMouseUp},
                                   {kEventClassMouse, kEventMouseDragged},    {kEventClassMouse, kEventMouseMoved},
                                   {kEventClassMouse, kEventMouseWheelMoved}, {kEventClassKeyboard, kEventRawKeyDown}};
    InstallEventHandler(GetWindowEventTarget(mWindowRef), NewEventHandlerUPP(WindowEvents),
                        sizeof kinds / sizeof kinds[0], kinds, this, &mHandler);
  }
  mNumber = gNextWindowNumber++;
  mContentView = (new NSView)->initWithFrame(NSMakeRect(0, 0, r.size.width, r.size.height));
  // Marks this view as the content view: coordinate sums stop at it, and its next responder is the
  // window.
  mContentView->mContentOf = this;
  mContentView->MoveToWindow(this);
  cocoa::detail::Windows().push_back(this);
  return this;
}

// Wraps a window the host made. No event handler is installed, and no reference is taken although
// the destructor releases one, so the caller hands over a reference of its own.
NSWindow* NSWindow::initWithWindowRef(WindowRef window) {
  mWrapper = true;
  mWindowRef = window;
  Rect c{};
  GetWindowBounds(window, kWindowContentRgn, &c);
  mNumber = gNextWindowNumber++;
  mContentView = (new NSView)->initWithFrame(NSMakeRect(0, 0, c.right - c.left, c.bottom - c.top));
  mContentView->mContentOf = this;
  mContentView->MoveToWindow(this);
  if (IsWindowVisible(window)) NSApp->WindowOrdered(this, true);
  cocoa::detail::Windows().push_back(this);
  return this;
}

NSWindow::~NSWindow() {
  // Taken out of the list and the application first, so the teardown below cannot find the window
  // through them.
  std::erase(cocoa::detail::Windows(), this);
  NSApp->WindowGone(this);
  for (NSWindow* child : mChildren) {
    child->mParent = nullptr;
    child->release();
  }
  if (mParent) std::erase(mParent->mChildren, this);
  if (mMouseView) mMouseView->release();
  // Cleared before the content view is detached, since MoveToWindow would otherwise release the
  // same reference a second time.
  mMouseView = nullptr;
  if (mContentView) {
    // The content view may be retained elsewhere and outlive the window, so it must stop pointing
    // to it.
    mContentView->mContentOf = nullptr;
    mContentView->MoveToWindow(nullptr);
    mContentView->release();
  }
  // The handler was installed with this window as its data, so it must not be called any more.
  if (mHandler) RemoveEventHandler(mHandler);
  // A window created here is disposed of; a wrapped one only loses a reference, and only if the
  // host has left it any.
  if (mWindowRef && !mWrapper) DisposeWindow(mWindowRef);
  if (mWindowRef && mWrapper && GetWindowRetainCount(mWindowRef) > 0) ReleaseWindow(mWindowRef);
}

int NSWindow::LiveWindows() { return static_cast<int>(cocoa::detail::Windows().size()); }

NSRect NSWindow::frame() const {
  Rect c{};
  if (mWindowRef) GetWindowBounds(mWindowRef, kWindowContentRgn, &c);
  const int displayHeight = desktop::TheDesktop().displayHeight;
  const CGFloat titleBar = (mWrapper || (mStyle & NSTitledWindowMask)) ? kWindowTitleBarHeight : 0;
  // The Carbon rectangle covers the content alone. The title bar sits above it, so it adds to the
  // height and leaves the origin as it is: content from 418 to 568 on a display 768 high gives y
  // 200 and height 150 plus the title bar.
  return NSMakeRect(c.left, displayHeight - c.bottom, c.right - c.left, c.bottom - c.top + titleBar);
}

bool NSWindow::makeFirstResponder(NSResponder* responder) {
  if (responder == mFirstResponder) return true;
  // The old responder may refuse, and then nothing changes. Once it has resigned, a refusal by the
  // new one returns false and leaves the window without a first responder.
  if (mFirstResponder && !mFirstResponder->resignFirstResponder()) return false;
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
  // The host can hide or give up a wrapped window by itself, so Carbon is asked each time, and the
  // retain count before the window.
  if (mWrapper) return GetWindowRetainCount(mWindowRef) > 0 && IsWindowVisible(mWindowRef);
  return mVisible;
}
bool NSWindow::isKeyWindow() const { return NSApp->keyWindow() == this; }

void NSWindow::close() {
  orderOut();
  mClosed = true;
  // May delete the window, so it comes last.
  if (mReleasedWhenClosed) release();
}

void NSWindow::display() {
  // What a wrapped window shows is not drawn through its content view here.
  if (mWrapper || !mContentView) return;
  // Drawing runs view code that may close the window.
  retain();
  mContentView->displayIfNeeded();
  release();
}

void NSWindow::addChildWindow_ordered(NSWindow* child, NSWindowOrderingMode) {
  if (!child || child == this || child->mParent == this) return;
  // The parent owns its children. The reference is taken before the old parent releases its own,
  // which could be the last.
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
  // A selector not known here gets the base's answer, so a caller climbing the responder chain can
  // go on when that is false.
  return NSResponder::performAction(selector, sender);
}

NSView* NSWindow::ViewAt(NSPoint base) { return mContentView ? mContentView->hitTest(base) : nullptr; }

void NSWindow::sendEvent(NSEvent* e) {
  // A handler may close the window, which can release it in the middle of the dispatch.
  retain();
  switch (e->type()) {
    case NSLeftMouseDown:
    case NSRightMouseDown:
      if (NSView* v = ViewAt(e->locationInWindow())) {
        // Focus moves before the view sees the click, so a field being edited reports its end
        // first. If the old responder refuses, the click is still delivered.
        if (v != mFirstResponder && v->acceptsFirstResponder()) makeFirstResponder(v);
        // The pressed view is kept so that drags and the release reach it even when the pointer
        // has left it. Retained before the old one is released, as both may be the same view.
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
      // Without a remembered press, the view under the pointer gets the event.
      NSView* v = mMouseView ? mMouseView : ViewAt(e->locationInWindow());
      if (!v) break;
      // A reference for this call alone, since the handler may remove the view and so clear
      // mMouseView.
      v->retain();
      switch (e->type()) {
        case NSLeftMouseDragged: v->mouseDragged(e); break;
        case NSRightMouseDragged: v->rightMouseDragged(e); break;
        case NSLeftMouseUp: v->mouseUp(e); break;
        default: v->rightMouseUp(e); break;
      }
      // Compared again after the handler: if the view left the window meanwhile, MoveToWindow has
      // already released that reference.
      if ((e->type() == NSLeftMouseUp || e->type() == NSRightMouseUp) && mMouseView == v) {
        mMouseView = nullptr;
        v->release();
      }
      v->release();
      break;
    }
    case NSMouseMoved:
      // Moves go to the first responder, not the view under the pointer, and only while
      // mMouseMoved is set.
      if (mMouseMoved && mFirstResponder) mFirstResponder->mouseMoved(e);
      break;
    case NSScrollWheel:
      // The wheel goes to the view under the pointer, whichever view has the focus.
      if (NSView* v = ViewAt(e->locationInWindow())) v->scrollWheel(e);
      break;
    case NSKeyDown:
      // With no first responder, the key starts at the window itself and is counted as unanswered
      // if its chain has no taker.
      if (mFirstResponder)
        mFirstResponder->keyDown(e);
      else
        keyDown(e);
      break;
    default: break;
  }
  release();
}

namespace cocoa {
void DisplayAllWindows() {
  // Drawing can create or destroy windows, so a copy is walked and each pointer is looked up in
  // the current list before it is used.
  for (NSWindow* w : std::vector<NSWindow*>(cocoa::detail::Windows()))
    if (std::find(cocoa::detail::Windows().begin(), cocoa::detail::Windows().end(), w) !=
            cocoa::detail::Windows().end() &&
        w->isVisible())
      w->display();
}

// Listed in the order the windows were made, not front to back.
std::vector<NSWindow*> WindowsOnScreen() {
  std::vector<NSWindow*> out;
  for (NSWindow* w : cocoa::detail::Windows())
    if (w->isVisible()) out.push_back(w);
  return out;
}

bool DragFiles(NSWindow* window, NSPoint location, const std::vector<std::string>& paths) {
  if (!window || !window->contentView()) return false;
  NSView* v = window->contentView()->hitTest(location);
  // The drop goes to the view under the location or its nearest superview registered for file
  // names; if none is, the drag is refused.
  auto registered = [](NSView* view) {
    const auto& t = view->RegisteredDraggedTypes();
    return std::find(t.begin(), t.end(), NSFilenamesPboardType) != t.end();
  };
  while (v && !registered(v)) v = v->superview();
  if (!v) return false;
  NSDraggingInfo info;
  info.mPasteboard.mFileNames = paths;
  info.mLocation = location;
  // The view decides on entry: if it offers no operation, performDragOperation is not called.
  if (v->draggingEntered(&info) == NSDragOperationNone) return false;
  return v->performDragOperation(&info);
}
}  // namespace cocoa
