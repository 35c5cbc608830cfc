// Cocoa stand-in: reference-counted objects, the responder chain, views and windows (a window
// of this stand-in is a window of the Carbon stand-in underneath, so the scripted user and the
// window's pixels work on it as on any host window), timers on the desktop's clock, menus,
// text fields with formatters, cursors, tooltips and file drags.
//
// Objects follow the Cocoa rules: a new object holds one reference, retain and release count,
// the last release deallocates it. What a call other than new (or a copy) hands out is not the
// caller's: it is autoreleased, and the pool that holds it drains at the end of the event
// loop's turn or timer firing at the latest (Foundation.h). A deallocated object stays behind
// as a zombie: a message to it (a release too many, a use after the last release) stops the
// process, naming the object, as the system would crash there. Receiving an action is performAction(selector, sender): the
// selectors are the Cocoa names ("onTimer:", "orderFront:", ...). A window's Carbon events are
// turned into NSEvents and go through NSApp's sendEvent, as the window server hands them out.
//
// Coordinates: screen frames in points with y up from the bottom of the main display; a
// window's base coordinates and an unflipped view's coordinates with y up from the bottom.
//
// Threads: main thread only.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppKit.h"
#include "Carbon.h"
#include "CoreGraphics.h"
#include "Foundation.h"

typedef CGRect NSRect;
typedef CGPoint NSPoint;
typedef CGSize NSSize;
inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) { return CGRectMake(x, y, w, h); }
inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { return CGPointMake(x, y); }
inline NSSize NSMakeSize(CGFloat w, CGFloat h) { return CGSizeMake(w, h); }
NSRect NSUnionRect(NSRect a, NSRect b);  // an empty rectangle counts as none
bool NSIsEmptyRect(NSRect r);
bool NSPointInRect(NSPoint p, NSRect r);

class NSObject {
public:
  NSObject();
  virtual ~NSObject();
  NSObject(const NSObject&) = delete;
  NSObject& operator=(const NSObject&) = delete;
  NSObject* retain();
  void release();
  // Hands the caller's reference to the innermost autorelease pool; answers this.
  NSObject* autorelease();
  int retainCount() const;
  // "<Class: address>", with what tells the object apart where its class says more.
  virtual std::string description() const;
  // Receives an action or a timer's message; false when the object does not answer it.
  virtual bool performAction(const std::string& selector, NSObject* sender);
  // Sends selector with the object to this object after delay seconds of the desktop's clock;
  // the request retains both until it is performed or cancelled.
  void performSelector_withObject_afterDelay(const std::string& selector, NSObject* object, double delay);
  // Cancels the requests of performSelector_withObject_afterDelay made to target with that
  // selector and object (or, in the second form, every request made to target).
  static void cancelPreviousPerformRequestsWithTarget_selector_object(NSObject* target, const std::string& selector,
                                                                      NSObject* object);
  static void cancelPreviousPerformRequestsWithTarget(NSObject* target);
  // Objects alive in the process.
  static int LiveObjects();
  // Whether the object is alive: made and not yet deallocated (its memory is not touched).
  static bool IsAlive(const NSObject* object);
  // The memory of a deallocated object is kept for a while, so that a late message finds a
  // zombie rather than another object.
  static void* operator new(size_t size);
  static void operator delete(void* memory) noexcept;

private:
  // Stops the process, naming the object, when it is not alive.
  void CheckAlive(const char* message) const;
  static void CheckAlive(const void* object, const char* message);
  static void PoolRelease(void* object);
  int mRefs = 1;
};

// ---- Strings of characters, fonts, colours ----
class NSCharacterSet : public NSObject {
public:
  bool characterIsMember(char32_t c) const { return mChars.count(c) != 0; }
  const std::set<char32_t>& Characters() const { return mChars; }

protected:
  std::set<char32_t> mChars;
};
class NSMutableCharacterSet : public NSCharacterSet {
public:
  void addCharactersInString(const NSStringRef& text);
};

struct NSFont {
  std::string fontName;
  CGFloat pointSize = 0;
  static std::shared_ptr<NSFont> fontWithName_size(const NSStringRef& name, CGFloat size);
};
using NSFontRef = std::shared_ptr<NSFont>;

struct NSColor {
  CGFloat red = 0, green = 0, blue = 0, alpha = 1;
  static std::shared_ptr<NSColor> colorWithCalibratedRed_green_blue_alpha(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
};
using NSColorRef = std::shared_ptr<NSColor>;

// ---- Responders, views, windows ----
class NSWindow;
class NSView;
class NSMenu;

class NSResponder : public NSObject {
public:
  virtual NSResponder* nextResponder() const { return nullptr; }
  virtual bool acceptsFirstResponder() { return false; }
  virtual bool becomeFirstResponder() { return true; }
  virtual bool resignFirstResponder() { return true; }
  // Unanswered events go on to the next responder, as in Cocoa.
  virtual void mouseDown(NSEvent* e);
  virtual void mouseUp(NSEvent* e);
  virtual void mouseDragged(NSEvent* e);
  virtual void rightMouseDown(NSEvent* e);
  virtual void rightMouseUp(NSEvent* e);
  virtual void rightMouseDragged(NSEvent* e);
  virtual void mouseMoved(NSEvent* e);
  virtual void scrollWheel(NSEvent* e);
  virtual void keyDown(NSEvent* e);
  // Keys that reached the end of the chain (the system's beep), for checks.
  static int UnansweredKeys();
};

// Whoever answers a view's tooltip rectangles.
class NSToolTipOwner {
public:
  virtual ~NSToolTipOwner() = default;
  virtual NSStringRef view_stringForToolTip_point_userData(NSView* view, NSInteger tag, NSPoint point, void* data) = 0;
};
struct NSToolTipRect {
  NSInteger tag;
  NSRect rect;
  NSToolTipOwner* owner;
  void* userData;
};

// Drag and drop of file names.
inline const char NSFilenamesPboardType[] = "NSFilenamesPboardType";
typedef NSUInteger NSDragOperation;
inline constexpr NSDragOperation NSDragOperationNone = 0;
inline constexpr NSDragOperation NSDragOperationGeneric = 4;
class NSPasteboard {
public:
  std::vector<std::string> types() const;
  // The file names when the type is NSFilenamesPboardType and names are there, else empty.
  std::vector<std::string> propertyListForType(const std::string& type) const;
  std::vector<std::string> mFileNames;
};
class NSDraggingInfo {
public:
  NSPasteboard* draggingPasteboard() { return &mPasteboard; }
  NSPoint draggingLocation() const { return mLocation; }  // window base coordinates
  NSPasteboard mPasteboard;
  NSPoint mLocation{0, 0};
};

class NSView : public NSResponder {
public:
  NSView();
  ~NSView() override;
  // Returns this.
  virtual NSView* initWithFrame(NSRect frame);
  NSRect frame() const { return mFrame; }
  NSRect bounds() const { return NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height); }
  void setFrame(NSRect frame) { mFrame = frame; }
  void setFrameSize(NSSize size) { mFrame.size = size; }
  NSView* superview() const { return mSuperview; }
  NSWindow* window() const { return mWindow; }
  const std::vector<NSView*>& subviews() const { return mSubviews; }
  // Retains the view (taking it from its old superview first) and moves it into this view's window.
  void addSubview(NSView* view);
  // Leaves the superview, which releases the view: the last reference may go here, so an
  // override does nothing after calling it.
  virtual void removeFromSuperview();
  virtual bool isOpaque() { return false; }
  virtual bool acceptsFirstMouse(NSEvent*) { return false; }
  virtual void viewDidMoveToWindow() {}
  virtual void drawRect(NSRect) {}
  NSResponder* nextResponder() const override;

  void setNeedsDisplay(bool needs);
  void setNeedsDisplayInRect(NSRect rect);
  NSRect NeedsDisplayRect() const { return mDirty; }  // empty when nothing is due
  // Draws what is due now (the window's display does it for every view).
  void displayIfNeeded();

  // From the window's base coordinates (view nil) into this view's, and back.
  NSPoint convertPoint_fromView(NSPoint p, NSView* view) const;
  NSPoint convertPoint_toView(NSPoint p, NSView* view) const;
  // The deepest visible subview under a point of the superview's coordinates (or this view).
  NSView* hitTest(NSPoint pointInSuperview);

  NSInteger addToolTipRect_owner_userData(NSRect rect, NSToolTipOwner* owner, void* data);
  void removeAllToolTips() { mToolTips.clear(); }
  const std::vector<NSToolTipRect>& ToolTipRects() const { return mToolTips; }
  // The text the system shows when the pointer rests at a point of the view (nil outside every rectangle).
  NSStringRef ToolTipAt(NSPoint point);

  void registerForDraggedTypes(const std::vector<std::string>& types) { mDragTypes = types; }
  const std::vector<std::string>& RegisteredDraggedTypes() const { return mDragTypes; }
  virtual NSDragOperation draggingEntered(NSDraggingInfo*) { return NSDragOperationNone; }
  virtual bool performDragOperation(NSDraggingInfo*) { return false; }

  // Views alive in the process.
  static int LiveViews();

protected:
  void MoveToWindow(NSWindow* window);
  NSRect mFrame{{0, 0}, {0, 0}};
  NSView* mSuperview = nullptr;
  NSWindow* mWindow = nullptr;
  NSWindow* mContentOf = nullptr;  // the window whose content view this is
  std::vector<NSView*> mSubviews;
  NSRect mDirty{{0, 0}, {0, 0}};
  std::vector<NSToolTipRect> mToolTips;
  NSInteger mNextTag = 1;
  std::vector<std::string> mDragTypes;
  friend class NSWindow;
};

// A text cell's settings.
enum NSLineBreakMode { NSLineBreakByWordWrapping = 0, NSLineBreakByTruncatingTail = 4 };
enum NSTextAlignment {
  NSLeftTextAlignment = 0,
  NSRightTextAlignment = 1,
  NSCenterTextAlignment = 2,
  NSNaturalTextAlignment = 4
};
enum NSFocusRingType { NSFocusRingTypeDefault = 0, NSFocusRingTypeNone = 1 };
struct NSCell {
  NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping;
  bool allowsEditingTextAttributes = true;
  void setLineBreakMode(NSLineBreakMode mode) { lineBreakMode = mode; }
  void setAllowsEditingTextAttributes(bool allows) { allowsEditingTextAttributes = allows; }
};

class NSFormatter : public NSObject {
public:
  // Whether the proposed text may stand in the field; false keeps the previous text.
  virtual bool isPartialStringValid_newEditingString_errorDescription(const NSStringRef& partial,
                                                                      NSStringRef* newString, NSStringRef* error) = 0;
  virtual NSStringRef stringForObjectValue(const std::any& object) = 0;
  virtual bool getObjectValue_forString_errorDescription(std::any* object, const NSStringRef& text,
                                                         NSStringRef* error) = 0;
};

class NSTextField;
// What the field's delegate hears when editing ends by itself (Return, Tab, loss of focus).
class NSTextFieldDelegate {
public:
  virtual ~NSTextFieldDelegate() = default;
  virtual void controlTextDidEndEditing(NSTextField* field) = 0;
};

class NSTextField : public NSView {
public:
  ~NSTextField() override;
  NSStringRef stringValue() const { return std::make_shared<NSString>(mText); }
  void setStringValue(const NSStringRef& text) { mText = text ? text->str() : std::string(); }
  void setFont(const NSFontRef& font) { mFont = font; }
  NSFontRef font() const { return mFont; }
  void setAlignment(NSTextAlignment a) { mAlignment = a; }
  NSTextAlignment alignment() const { return mAlignment; }
  void setFormatter(NSFormatter* formatter);  // retained
  NSFormatter* formatter() const { return mFormatter; }
  void setTextColor(const NSColorRef& c) { mTextColor = c; }
  NSColorRef textColor() const { return mTextColor; }
  void setBackgroundColor(const NSColorRef& c) { mBackground = c; }
  NSColorRef backgroundColor() const { return mBackground; }
  void setBordered(bool b) { mBordered = b; }
  bool isBordered() const { return mBordered; }
  void setFocusRingType(NSFocusRingType t) { mFocusRing = t; }
  NSFocusRingType focusRingType() const { return mFocusRing; }
  void setDelegate(NSTextFieldDelegate* d) { mDelegate = d; }  // not retained
  NSTextFieldDelegate* delegate() const { return mDelegate; }
  NSCell* cell() { return &mCell; }

  bool acceptsFirstResponder() override { return true; }
  bool becomeFirstResponder() override;
  // Losing the keyboard ends editing, which the delegate hears.
  bool resignFirstResponder() override;
  // Typed characters go through the formatter; Return and Tab end editing; Backspace deletes.
  void keyDown(NSEvent* e) override;
  void mouseDown(NSEvent*) override {}
  // A field that is being edited ends editing (its delegate hears it) before it leaves.
  void removeFromSuperview() override;
  bool IsEditing() const { return mEditing; }
  // Characters the formatter refused.
  int RejectedEdits() const { return mRejected; }

private:
  void EndEditing();
  std::string mText;
  NSFontRef mFont;
  NSTextAlignment mAlignment = NSNaturalTextAlignment;
  NSFormatter* mFormatter = nullptr;
  NSColorRef mTextColor, mBackground;
  bool mBordered = true;
  NSFocusRingType mFocusRing = NSFocusRingTypeDefault;
  NSTextFieldDelegate* mDelegate = nullptr;
  NSCell mCell;
  bool mEditing = false;
  int mRejected = 0;
};

class NSScreen {
public:
  // The desktop's backing scale; 0 when the screen is told not to answer (as screens of
  // systems before 10.7 do not).
  CGFloat backingScaleFactor() const;
  bool RespondsToBackingScaleFactor() const;
  static NSScreen* mainScreen();
  static void SetAnswersBackingScale(bool answers);
};

enum NSWindowStyleMask : NSUInteger { NSBorderlessWindowMask = 0, NSTitledWindowMask = 1 };
enum NSBackingStoreType { NSBackingStoreRetained = 0, NSBackingStoreNonretained = 1, NSBackingStoreBuffered = 2 };
enum NSWindowOrderingMode { NSWindowBelow = -1, NSWindowOut = 0, NSWindowAbove = 1 };

class NSWindow : public NSResponder {
public:
  NSWindow() = default;
  ~NSWindow() override;
  // A window of its own, with a Carbon window beneath. contentRect in screen points.
  virtual NSWindow* initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSUInteger style,
                                                                NSBackingStoreType backing, bool defer);
  // The Cocoa wrapper of a Carbon window another program owns: its frame and visibility are
  // the Carbon window's; keys sent to it go to that window's Carbon handlers. As documented, it
  // does not retain the Carbon window, but releases it when the wrapper is deallocated (when the
  // Carbon window is still there): a caller that keeps the window retains it first.
  NSWindow* initWithWindowRef(WindowRef window);
  WindowRef windowRef() const { return mWindowRef; }
  bool IsWrapper() const { return mWrapper; }

  NSRect frame() const;  // screen points, title bar included
  NSView* contentView() const { return mContentView; }
  NSInteger windowNumber() const { return mNumber; }
  NSScreen* screen() const { return NSScreen::mainScreen(); }

  NSResponder* firstResponder() const { return mFirstResponder; }
  bool makeFirstResponder(NSResponder* responder);  // nil makes the window itself first responder
  void setAcceptsMouseMovedEvents(bool accepts) { mMouseMoved = accepts; }
  bool acceptsMouseMovedEvents() const { return mMouseMoved; }
  void setAlphaValue(CGFloat alpha) { mAlpha = alpha; }
  CGFloat alphaValue() const { return mAlpha; }
  void setOpaque(bool opaque) { mOpaque = opaque; }
  bool isOpaque() const { return mOpaque; }
  void setHasShadow(bool shadow) { mShadow = shadow; }
  bool hasShadow() const { return mShadow; }
  void setCanHide(bool can) { mCanHide = can; }
  bool canHide() const { return mCanHide; }
  void setReleasedWhenClosed(bool released) { mReleasedWhenClosed = released; }
  bool isReleasedWhenClosed() const { return mReleasedWhenClosed; }

  virtual bool canBecomeKeyWindow();   // titled windows and wrappers
  virtual bool canBecomeMainWindow();  // titled windows and wrappers
  void makeKeyWindow();
  void makeKeyAndOrderFront();
  void orderFront();
  void orderOut();
  // A wrapper answers for the Carbon window it wraps.
  bool isVisible() const;
  bool isKeyWindow() const;
  // Orders the window out; a window released when closed is released (the call may delete it).
  // A closed window that is still held comes back on screen when ordered front again.
  void close();
  bool IsClosed() const { return mClosed; }
  void display();  // draws every view that needs it into the window's pixels

  void addChildWindow_ordered(NSWindow* child, NSWindowOrderingMode order);  // the child is retained
  void removeChildWindow(NSWindow* child);
  const std::vector<NSWindow*>& childWindows() const { return mChildren; }
  NSWindow* parentWindow() const { return mParent; }

  bool performAction(const std::string& selector, NSObject* sender) override;
  // Hands the event to the view under the pointer or to the first responder, as the
  // application's sendEvent does.
  void sendEvent(NSEvent* e);
  NSResponder* nextResponder() const override { return nullptr; }

  // Windows alive in the process.
  static int LiveWindows();

private:
  friend class NSView;
  NSView* ViewAt(NSPoint base);
  WindowRef mWindowRef = nullptr;
  bool mWrapper = false;
  EventHandlerRef mHandler = nullptr;
  NSUInteger mStyle = NSTitledWindowMask;
  NSView* mContentView = nullptr;
  NSResponder* mFirstResponder = nullptr;
  NSView* mMouseView = nullptr;  // the view that took the press, until the release
  NSInteger mNumber = 0;
  bool mMouseMoved = false, mOpaque = true, mShadow = true, mCanHide = true, mReleasedWhenClosed = true;
  bool mVisible = false, mClosed = false;
  CGFloat mAlpha = 1.0;
  std::vector<NSWindow*> mChildren;
  NSWindow* mParent = nullptr;
};

// ---- Graphics contexts ----
class NSGraphicsContext {
public:
  static NSGraphicsContext* currentContext();  // nil outside a view's drawing
  static std::shared_ptr<NSGraphicsContext> graphicsContextWithGraphicsPort_flipped(void* port, bool flipped);
  void* graphicsPort() const { return mPort; }
  bool isFlipped() const { return mFlipped; }
  static void SetCurrent(NSGraphicsContext* c);

  void* mPort = nullptr;
  bool mFlipped = false;
};

// ---- Timers and the run loop ----
inline const char NSDefaultRunLoopMode[] = "kCFRunLoopDefaultMode";
inline const char NSRunLoopCommonModes[] = "kCFRunLoopCommonModes";

class NSTimer : public NSObject {
public:
  // Autoreleased and not yet scheduled: a run loop's addTimer starts it and retains it until it
  // is invalidated (the caller keeps a plain pointer, good until then). The target is retained
  // until the timer is invalidated.
  static NSTimer* timerWithTimeInterval_target_selector_userInfo_repeats(double interval, NSObject* target,
                                                                         const std::string& selector, void* info,
                                                                         bool repeats);
  ~NSTimer() override;
  void invalidate();
  bool isValid() const { return mValid; }
  double timeInterval() const { return mInterval; }
  const std::string& Mode() const { return mMode; }
  bool IsScheduled() const { return mScheduled != 0; }
  // Timers scheduled and valid in the process.
  static int LiveTimers();

private:
  friend class NSRunLoop;
  void Fire();
  double mInterval = 0;
  NSObject* mTarget = nullptr;
  std::string mSelector, mMode;
  bool mRepeats = true, mValid = true;
  uint64_t mScheduled = 0;
};

class NSRunLoop {
public:
  static NSRunLoop* currentRunLoop();
  // The run loop retains the timer while it is valid; it fires on the desktop's clock.
  void addTimer_forMode(NSTimer* timer, const std::string& mode);
};

// ---- Menus ----
enum NSCellStateValue { NSOffState = 0, NSOnState = 1 };

class NSMenuItem : public NSObject {
public:
  ~NSMenuItem() override;
  // A new separator, autoreleased (addItem takes a reference of its own).
  static NSMenuItem* separatorItem();
  std::string description() const override;
  NSStringRef title() const { return std::make_shared<NSString>(mTitle); }
  const std::string& action() const { return mAction; }
  NSStringRef keyEquivalent() const { return std::make_shared<NSString>(mKeyEquivalent); }
  NSMenu* submenu() const { return mSubmenu; }
  void setSubmenu(NSMenu* menu);  // retained
  NSMenu* menu() const { return mMenu; }
  bool isSeparatorItem() const { return mSeparator; }
  void setIndentationLevel(NSInteger level) { mIndent = level; }
  NSInteger indentationLevel() const { return mIndent; }
  void setState(NSCellStateValue state) { mState = state; }
  NSCellStateValue state() const { return mState; }
  void setEnabled(bool enabled) { mEnabled = enabled; }
  bool isEnabled() const { return mEnabled; }

private:
  friend class NSMenu;
  std::string mTitle, mAction, mKeyEquivalent;
  NSMenu* mSubmenu = nullptr;
  NSMenu* mMenu = nullptr;
  bool mSeparator = false, mEnabled = true;
  NSInteger mIndent = 0;
  NSCellStateValue mState = NSOffState;
};

class NSMenu : public NSObject {
public:
  ~NSMenu() override;
  virtual NSMenu* initWithTitle(const NSStringRef& title);
  void setAutoenablesItems(bool autoenables) { mAutoenables = autoenables; }
  bool autoenablesItems() const { return mAutoenables; }
  // A new item owned by the menu (the returned pointer is not retained for the caller).
  NSMenuItem* addItemWithTitle_action_keyEquivalent(const NSStringRef& title, const std::string& action,
                                                    const NSStringRef& keyEquivalent);
  void addItem(NSMenuItem* item);  // retained
  void setSubmenu_forItem(NSMenu* menu, NSMenuItem* item) {
    if (item) item->setSubmenu(menu);
  }
  const std::vector<NSMenuItem*>& itemArray() const { return mItems; }
  NSInteger numberOfItems() const { return static_cast<NSInteger>(mItems.size()); }
  NSInteger indexOfItem(NSMenuItem* item) const;  // -1 when not in the menu
  // Shows the menu at the event's location in the view's window and tracks it until it closes:
  // the desktop's next menu answer decides; a chosen item's action goes to the view (and up
  // its responder chain) with the item as sender.
  static void popUpContextMenu_withEvent_forView(NSMenu* menu, NSEvent* event, NSView* view);

private:
  std::string mTitle;
  bool mAutoenables = true;
  std::vector<NSMenuItem*> mItems;
};

// ---- Images and cursors ----
inline const char NSCalibratedWhiteColorSpace[] = "NSCalibratedWhiteColorSpace";
class NSBitmapImageRep : public NSObject {
public:
  // With planes, the representation references the caller's bytes (the first plane) without
  // copying them: they must stay as long as the representation. Without planes (null, or a
  // null first plane) it allocates zeroed bytes of its own. Nil for sizes or layouts that do
  // not add up.
  NSBitmapImageRep* initWithBitmapDataPlanes(unsigned char** planes, NSInteger width, NSInteger height,
                                             NSInteger bitsPerSample, NSInteger samplesPerPixel, bool hasAlpha,
                                             bool isPlanar, const std::string& colorSpaceName, NSInteger bytesPerRow,
                                             NSInteger bitsPerPixel);
  NSInteger pixelsWide() const { return mWidth; }
  NSInteger pixelsHigh() const { return mHeight; }
  NSInteger samplesPerPixel() const { return mSamples; }
  NSInteger bytesPerRow() const { return mRowBytes; }
  const std::string& colorSpaceName() const { return mSpace; }
  // The pixel bytes, rows bytesPerRow apart: the caller's plane or the representation's own.
  unsigned char* bitmapData() const { return mData; }

private:
  NSInteger mWidth = 0, mHeight = 0, mSamples = 0, mRowBytes = 0;
  std::string mSpace;
  unsigned char* mData = nullptr;
  std::vector<unsigned char> mOwnBytes;
};
class NSImage : public NSObject {
public:
  ~NSImage() override;
  NSImage* initWithSize(NSSize size);
  void addRepresentation(NSBitmapImageRep* rep);  // retained
  const std::vector<NSBitmapImageRep*>& representations() const { return mReps; }
  NSSize size() const { return mSize; }

private:
  NSSize mSize{0, 0};
  std::vector<NSBitmapImageRep*> mReps;
};
class NSCursor : public NSObject {
public:
  ~NSCursor() override;
  static NSCursor* arrowCursor();
  static NSCursor* currentCursor();
  NSCursor* initWithImage_hotSpot(NSImage* image, NSPoint hotSpot);  // the image is retained
  void set();
  NSImage* image() const { return mImage; }
  NSPoint hotSpot() const { return mHotSpot; }

private:
  NSImage* mImage = nullptr;
  NSPoint mHotSpot{0, 0};
};

// ---- The application ----
class NSApplication {
public:
  static NSApplication* sharedApplication();
  // The frontmost visible window that can be main (a wrapper of a host window counts).
  NSWindow* mainWindow() const;
  NSWindow* keyWindow() const { return mKeyWindow; }
  NSEvent* currentEvent() const { return mCurrent.get(); }
  // Queues an event (at the head when atStart); the event pump hands it out later.
  void postEvent_atStart(NSEvent* event, bool atStart);
  // Hands an event to its window (key events to the key window), as the event loop does.
  void sendEvent(const NSEventRef& event);
  // The window system hands a window its own event (the current event while it runs).
  void DeliverEvent(const NSEventRef& event, NSWindow* window);
  // The event pump of the stand-in: hands out queued events, at most limit of them; answers
  // how many it handed out.
  int DispatchQueuedEvents(int limit);
  size_t QueuedEvents() const { return mQueue.size(); }

  // Window bookkeeping of the stand-in.
  void SetKeyWindow(NSWindow* w) { mKeyWindow = w; }
  void WindowOrdered(NSWindow* w, bool front);
  void WindowGone(NSWindow* w);
  NSWindow* WindowWithNumber(NSInteger number) const;
  // A fresh application: no windows in order, no key window, empty queue.
  void Reset();

private:
  std::vector<NSWindow*> mOrder;  // front first
  NSWindow* mKeyWindow = nullptr;
  std::vector<NSEventRef> mQueue;
  NSEventRef mCurrent;
};
#define NSApp (NSApplication::sharedApplication())

// ---- Making events (drivers and the window system) ----
NSEventRef NSMouseEvent(NSEventType type, NSPoint location, NSUInteger modifiers, NSInteger windowNumber,
                        NSInteger clicks = 1);
NSEventRef NSKeyEvent(unsigned short keyCode, const std::string& characters, NSUInteger modifiers,
                      NSInteger windowNumber);
NSEventRef NSWheelEvent(NSPoint location, CGFloat deltaX, CGFloat deltaY, NSUInteger modifiers, NSInteger windowNumber);
NSEventRef NSOtherEvent(NSEventType type, NSPoint location, NSUInteger modifiers, double timestamp,
                        NSInteger windowNumber, const void* context, short subtype, NSInteger data1, NSInteger data2);
// The event as a Carbon event (made once from the NSEvent when it did not come from one): what
// the event's eventRef answers.
EventRef NSEventCarbonEvent(NSEvent* event);

namespace cocoa {
// Draws every visible window's due views (also run after each instant of timer firings).
void DisplayAllWindows();
// The windows on screen now, wrappers of host windows included, in the order they were made.
std::vector<NSWindow*> WindowsOnScreen();
// A drag of file names over a window at a point of its base coordinates: the view under it
// that is registered for file names is asked; answers whether it took the drop.
bool DragFiles(NSWindow* window, NSPoint location, const std::vector<std::string>& paths);
}  // namespace cocoa
