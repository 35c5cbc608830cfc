// The application: the event queue and the window order; making events, and their Carbon
// forms; the event loop's turn between timer firings.
#include <algorithm>

#include "CocoaInternal.h"
#include "Desktop.h"

namespace {

constexpr int kEventsPerTurn = 64;  // bounded, so a run of re-posted events cannot stall the clock

UInt32 CarbonModifiers(NSUInteger flags) {
  return ((flags & NSShiftKeyMask) ? shiftKey : 0) | ((flags & NSControlKeyMask) ? controlKey : 0) |
         ((flags & NSAlternateKeyMask) ? optionKey : 0) | ((flags & NSCommandKeyMask) ? cmdKey : 0);
}

// The constructor of gRegistration installs both callbacks during static initialisation. The
// lambdas capture nothing and touch NSApp only when they are later called, so no application
// object is needed at that point.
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

// ---- NSApplication ----
NSApplication* NSApplication::sharedApplication() {
  // Built on the first call, so code that runs during static initialisation can use it too, and
  // the pointer is never null.
  static NSApplication app;
  return &app;
}

// mOrder runs front to back, so the first match is the frontmost window that is visible and can be
// main.
NSWindow* NSApplication::mainWindow() const {
  for (NSWindow* w : mOrder)
    if (w->isVisible() && w->canBecomeMainWindow()) return w;
  return nullptr;
}

void NSApplication::postEvent_atStart(NSEvent* event, bool atStart) {
  if (!event) return;
  // A raw pointer carries no ownership. The event now being dispatched is queued again as the same
  // object through mCurrent; one from elsewhere is copied, so the queue does not depend on the
  // caller's object staying alive.
  NSEventRef e = mCurrent && mCurrent.get() == event ? mCurrent : std::make_shared<NSEvent>(*event);
  if (atStart)
    mQueue.insert(mQueue.begin(), e);
  else
    mQueue.push_back(e);
}

void NSApplication::sendEvent(const NSEventRef& event) {
  if (!event) return;
  // Handlers can send further events from inside this call, so the outer event is saved here and
  // put back at the end.
  NSEventRef previous = mCurrent;
  mCurrent = event;
  // Keys follow the key window, whatever window number they carry: a key event numbered 7 goes to
  // key window 3. Other events, and keys while there is no key window, are routed by number. If no
  // window matches, the event is dropped.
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

// Goes straight to the given window, with none of sendEvent's routing by key window, number or
// wrapper. The window must not be null.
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
    // Taken off before it is sent, because a handler may post at the start or clear the queue.
    // Events posted by handlers join the same pass and count towards the limit: with 70 queued and
    // a limit of 64, 6 wait for the next call.
    mQueue.erase(mQueue.begin());
    sendEvent(e);
    ++n;
  }
  return n;
}

void NSApplication::WindowOrdered(NSWindow* w, bool front) {
  // Erasing first keeps each window in the list at most once: bringing C forward in A, B, C gives
  // C, A, B. Coming to the front does not make a window key, but being ordered out takes that
  // status away.
  std::erase(mOrder, w);
  if (front)
    mOrder.insert(mOrder.begin(), w);
  else if (mKeyWindow == w)
    mKeyWindow = nullptr;
}

// mOrder and mKeyWindow hold plain pointers, so both must forget a window before it is destroyed.
void NSApplication::WindowGone(NSWindow* w) {
  std::erase(mOrder, w);
  if (mKeyWindow == w) mKeyWindow = nullptr;
}

NSWindow* NSApplication::WindowWithNumber(NSInteger number) const {
  // Looks beyond mOrder, so a window need not be ordered in to be found.
  for (NSWindow* w : cocoa::detail::Windows())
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
  // NSEventCarbonEvent dereferences the characters of a key event, so the string is set even when
  // it is empty.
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
  return NSEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
      type, location, modifiers, timestamp, windowNumber, context, subtype, data1, data2);
}

// Built on first use and then kept in the event, so later calls return the same EventRef and later
// changes to the event's fields do not reach it. The event owns the reference: callers must not
// release it, and must retain it to keep it longer than the event.
EventRef NSEventCarbonEvent(NSEvent* event) {
  if (!event) return nullptr;
  if (event->mCarbonEvent) return static_cast<EventRef>(event->mCarbonEvent.get());
  const bool key = event->type() == NSKeyDown;
  // Button presses have no case below and keep this value.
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
    // Only a single-byte text fits the char parameter: "a" gives 'a', while "é", two bytes in
    // UTF-8, gives 0 and is carried whole by the Unicode parameter.
    const char ch = text.size() == 1 ? text[0] : 0;
    SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &ch);
    if (!text.empty()) SetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, text.size(), text.data());
  } else {
    NSWindow* w = NSApp->WindowWithNumber(event->windowNumber());
    const CGFloat h = w ? w->contentView()->frame().size.height : 0;
    // Cocoa measures y up from the bottom of the content, Carbon down from the top of the window,
    // title bar included. With content 300 high, y = 290 becomes 10 plus the title bar height.
    const HIPoint p = CGPointMake(event->locationInWindow().x, h - event->locationInWindow().y + kWindowTitleBarHeight);
    SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof p, &p);
  }
  // Takes over the reference from CreateEvent; the deleter releases it when the last holder of
  // this pointer goes.
  event->mCarbonEvent = std::shared_ptr<void>(e, [](void* p) { ReleaseEvent(static_cast<EventRef>(p)); });
  return e;
}
