/*
 * Puts the editor inside an NSView. Cocoa events are converted to editor coordinates and modifier
 * flags and passed to IGraphicsMac's Dispatch calls, while each timer tick lets the editor run,
 * asks it for its dirty area and invalidates that part, which returns later through drawRect.
 * Popup menus are built as a native copy of the model, and the choice comes back through a
 * receiver view that holds the picked item. A value prompt is one text field at a time: it commits
 * when editing ends and is discarded by endUserInput. All paths test mGraphics or the open field
 * first, since the view can outlive its binding to the editor.
 */
#include "IGraphicsCocoa.h"

#include <algorithm>
#include <cstdlib>

#include "CoreFoundation.h"
#include "IControl.h"
#include "IGraphicsMac.h"
#include "IParam.h"
#include "IPopupMenu.h"

namespace {

// Selectors travel as plain strings: the same constant is given to the timer or menu item and
// compared in performAction, so both uses must stay on one constant.
constexpr char kTimerSelector[] = "onTimer:";
constexpr char kMenuSelector[] = "OnMenuSelection:";
// Characters a double parameter's field accepts: "-1.5k" passes, "1e3" is refused at the "e".
constexpr char kDoubleChars[] = "0123456789.-+kK";
constexpr char kStepChars[] = "0123456789-+";
// The popup's application-defined event: all four modifier flags, as the system's own menus.
constexpr NSUInteger kMenuEventFlags = 15;
constexpr double kOpaqueAlpha = 255.0;

// Editor keys of the key codes and characters the view maps.
constexpr unsigned short kSpaceCode = 49, kUpCode = 126, kDownCode = 125, kLeftCode = 123, kRightCode = 124;

// Decodes to code points, so callers can count and compare characters rather than UTF-8 bytes. A
// null string gives an empty result.
std::u32string Characters(const NSStringRef& s) { return s ? CFDecodeUTF8(s->str()) : std::u32string(); }

// Command fills the second flag, the one RightMods sets for a real right press, so a Command+click
// reaches the editor with both the first and second flags on.
IMouseMod LeftMods(NSEvent* e) {
  const NSUInteger f = e->modifierFlags();
  return IMouseMod(true, (f & NSCommandKeyMask) != 0, (f & NSShiftKeyMask) != 0, (f & NSControlKeyMask) != 0,
                   (f & NSAlternateKeyMask) != 0, false);
}

// Command is not passed on here, because the flag it would set is already on for a right press.
IMouseMod RightMods(NSEvent* e) {
  const NSUInteger f = e->modifierFlags();
  return IMouseMod(false, true, (f & NSShiftKeyMask) != 0, (f & NSControlKeyMask) != 0, (f & NSAlternateKeyMask) != 0,
                   false);
}

// Scales 0..255 levels to the 0..1 range Cocoa expects; a level of 51 becomes 0.2.
NSColorRef Calibrated(const IColor& c) {
  return NSColor::colorWithCalibratedRed_green_blue_alpha(c.mRedLevel / 255.0, c.mGreenLevel / 255.0,
                                                          c.mBlueLevel / 255.0, c.mOpacity / 255.0);
}

}  // namespace

// ---- The view ----
IGraphicsCocoa_vZarvolint2_rtas* IGraphicsCocoa_vZarvolint2_rtas::init() {
  // A view made this way is unbound: it has no timer, draws nothing and ignores the pointer, as
  // each of those paths tests mGraphics.
  mGraphics = nullptr;
  mTimer = nullptr;
  mPrevX = mPrevY = 0;
  return this;
}

IGraphicsCocoa_vZarvolint2_rtas* IGraphicsCocoa_vZarvolint2_rtas::initWithIGraphics(IGraphicsMac* graphics) {
  // graphics must not be null, and its frame rate must be at least 1, because the rate becomes the
  // divisor of the timer interval.
  mGraphics = graphics;
  initWithFrame(NSMakeRect(0, 0, graphics->Width(), graphics->Height()));
  StartTimer(graphics->mFrameRate);
  if (graphics->mAcceptDrops) registerForDraggedTypes({NSFilenamesPboardType});
  return this;
}

IGraphicsCocoa_vZarvolint2_rtas::~IGraphicsCocoa_vZarvolint2_rtas() = default;

// Overwrites mTimer without stopping an earlier timer, so killTimer has to run first when one
// exists. The interval is in seconds: 25 fps gives 0.04.
void IGraphicsCocoa_vZarvolint2_rtas::StartTimer(int fps) {
  // Common modes: the frame clock keeps running while menus track or windows resize.
  mTimer =
      NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(1.0 / fps, this, kTimerSelector, nullptr, true);
  // The run loop keeps the timer alive from here on; mTimer is only a plain pointer used to
  // recognise and stop it.
  NSRunLoop::currentRunLoop()->addTimer_forMode(mTimer, NSRunLoopCommonModes);
}

// After unbinding, the frame height stands in for the editor height, so the coordinate conversions
// still have a value to flip with.
int IGraphicsCocoa_vZarvolint2_rtas::Height() const {
  return mGraphics ? mGraphics->Height() : static_cast<int>(frame().size.height);
}

// Editor edges are inclusive, hence the + 1 in the sizes and the - 1 in y. With a height of 100,
// {10, 20, 29, 39} becomes x 10, y 60, 20 wide and 20 high.
NSRect IGraphicsCocoa_vZarvolint2_rtas::ToViewRect(const IRECT& r) const {
  const int h = Height();
  return NSMakeRect(r.mLeftEdge, h - r.mBottomEdge - 1, r.mRightEdge - r.mLeftEdge + 1, r.mBottomEdge - r.mTopEdge + 1);
}

// Right and bottom come out one past the last pixel, so this is not the exact inverse of
// ToViewRect: x 10, y 60, 20 by 20 at height 100 gives {10, 20, 30, 40}, not {10, 20, 29, 39}.
// Fractions are cut off.
IRECT IGraphicsCocoa_vZarvolint2_rtas::ToEditorRect(NSRect r) const {
  const int h = Height();
  const int x = static_cast<int>(r.origin.x), y = static_cast<int>(r.origin.y);
  const int w = static_cast<int>(r.size.width), rh = static_cast<int>(r.size.height);
  return IRECT(x, h - y - rh, x + w, h - y);
}

// Also called with no window when the view is taken out, hence the test. Windows do not deliver
// mouse-moved events by default, so without the second call mouseMoved would not run and hovering
// would stop working.
void IGraphicsCocoa_vZarvolint2_rtas::viewDidMoveToWindow() {
  if (NSWindow* w = window()) {
    w->makeFirstResponder(this);
    w->setAcceptsMouseMovedEvents(true);
  }
}

void IGraphicsCocoa_vZarvolint2_rtas::drawRect(NSRect rect) {
  if (!mGraphics) return;
  IRECT r = ToEditorRect(rect);
  mGraphics->Repaint(&r);
}

bool IGraphicsCocoa_vZarvolint2_rtas::performAction(const std::string& selector, NSObject* sender) {
  if (selector == kTimerSelector) {
    // A sender that is not a timer becomes null in the cast, and onTimer ignores null.
    onTimer(dynamic_cast<NSTimer*>(sender));
    return true;
  }
  return NSView::performAction(selector, sender);
}

void IGraphicsCocoa_vZarvolint2_rtas::onTimer(NSTimer* timer) {
  // A late tick from a timer already replaced or killed no longer matches mTimer and is dropped.
  if (!timer || timer != mTimer) return;
  if (mGraphics) {
    mGraphics->TickPlug();
    if (timer != mTimer) return;  // the tick changed the frame rate
  }
  IRECT dirty;
  // mGraphics is tested a second time because the tick above runs editor code, which may have
  // unbound the view.
  if (mGraphics && mGraphics->CollectDirtyArea(&dirty)) setNeedsDisplayInRect(ToViewRect(dirty));
}

// Also records the position in mPrevX and mPrevY, which keyDown uses as the place of a key press.
// With a height of 200, a view point of (52.7, 150.2) gives x = 52 - 2 = 50 and y = 200 - 150 - 3
// = 47.
bool IGraphicsCocoa_vZarvolint2_rtas::getMouseXY(NSEvent* e, int* x, int* y) {
  if (!mGraphics || !e) return false;
  const NSPoint p = convertPoint_fromView(e->locationInWindow(), nullptr);
  mPrevX = *x = static_cast<int>(p.x) - kPointerOffsetX;
  mPrevY = *y = Height() - static_cast<int>(p.y) - kPointerOffsetY;
  return true;
}

void IGraphicsCocoa_vZarvolint2_rtas::mouseDown(NSEvent* e) {
  int x, y;
  if (!getMouseXY(e, &x, &y)) return;
  IMouseMod mods = LeftMods(e);
  const NSUInteger f = e->modifierFlags();
  // NoteHostClickParam is asked only when both keys are down; a negative answer lets the click go
  // on as an ordinary press.
  if ((f & NSCommandKeyMask) && (f & NSControlKeyMask) && mGraphics->NoteHostClickParam(x, y) >= 0) {
    // The host's own Command+Control click (its automation shortcuts): its window gets the event.
    NSWindow* host = window() ? window()->parentWindow() : nullptr;
    if (host && host->windowRef())
      SendEventToEventTarget(static_cast<EventRef>(const_cast<void*>(e->eventRef())),
                             GetWindowEventTarget(host->windowRef()));
    // Returns even when there is no host window to send to, so the editor does not treat this
    // click as a press.
    return;
  }
  // The count keeps rising in a fast series, so a triple click arrives as one press followed by
  // two double clicks.
  if (e->clickCount() < 2)
    mGraphics->DispatchPointerDown(x, y, &mods);
  else
    mGraphics->DispatchDoubleClick(x, y, &mods);
}

void IGraphicsCocoa_vZarvolint2_rtas::mouseUp(NSEvent* e) {
  int x, y;
  if (!getMouseXY(e, &x, &y)) return;
  IMouseMod mods = LeftMods(e);
  mGraphics->DispatchPointerUp(x, y, &mods);
}

void IGraphicsCocoa_vZarvolint2_rtas::mouseDragged(NSEvent* e) {
  int x, y;
  // getMouseXY runs before the field test, so the remembered pointer position stays current even
  // while an open text field blocks the drag.
  if (!getMouseXY(e, &x, &y) || mTextFieldView) return;
  IMouseMod mods = LeftMods(e);
  mGraphics->DispatchPointerDrag(x, y, &mods);
}

void IGraphicsCocoa_vZarvolint2_rtas::rightMouseDown(NSEvent* e) {
  int x, y;
  if (!getMouseXY(e, &x, &y)) return;
  IMouseMod mods = RightMods(e);
  mGraphics->DispatchPointerDown(x, y, &mods);
}

void IGraphicsCocoa_vZarvolint2_rtas::rightMouseUp(NSEvent* e) {
  int x, y;
  if (!getMouseXY(e, &x, &y)) return;
  IMouseMod mods = RightMods(e);
  mGraphics->DispatchPointerUp(x, y, &mods);
}

void IGraphicsCocoa_vZarvolint2_rtas::rightMouseDragged(NSEvent* e) {
  int x, y;
  if (!getMouseXY(e, &x, &y) || mTextFieldView) return;
  IMouseMod mods = RightMods(e);
  mGraphics->DispatchPointerDrag(x, y, &mods);
}

void IGraphicsCocoa_vZarvolint2_rtas::mouseMoved(NSEvent* e) {
  int x, y;
  if (!getMouseXY(e, &x, &y)) return;
  IMouseMod mods = LeftMods(e);
  mGraphics->DispatchHover(x, y, &mods);
}

// Space and the arrows are matched by key code; digits and letters by character, so they follow
// the user's keyboard layout. Case is folded: both 'c' and 'C' give kKeyLetterA + 2.
int IGraphicsCocoa_vZarvolint2_rtas::EditorKey(unsigned short keyCode, char32_t c) {
  switch (keyCode) {
    case kSpaceCode: return kKeySpace;
    case kUpCode: return kKeyUp;
    case kDownCode: return kKeyDown;
    case kLeftCode: return kKeyLeft;
    case kRightCode: return kKeyRight;
    default: break;
  }
  if (c >= '0' && c <= '9') return kKeyDigit0 + static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'Z') return kKeyLetterA + static_cast<int>(c - 'A');
  if (c >= 'a' && c <= 'z') return kKeyLetterA + static_cast<int>(c - 'a');
  return -1;
}

void IGraphicsCocoa_vZarvolint2_rtas::keyDown(NSEvent* e) {
  const std::u32string chars = Characters(e->charactersIgnoringModifiers());
  // Key events that carry no character or several are dropped here, without reaching the editor or
  // the host.
  if (chars.size() != 1) return;
  const int key = EditorKey(e->keyCode(), chars[0]);
  // The key goes to the last known pointer position, so the editor can pick the control under the
  // pointer. A false answer means the key was not used and it passes on to the host.
  if (key >= 0 && mGraphics && mGraphics->DispatchKey(mPrevX, mPrevY, key)) return;
  // Unhandled keys belong to the host. Re-posting is only safe into another window: posted to
  // the view's own window the event would come straight back here, for ever.
  NSWindow* own = window();
  // Focus moves to the main window before the key window is read below, so the re-posted event,
  // and the keys typed after it, land there.
  if (NSWindow* main = NSApp->mainWindow(); main && main != own) main->makeKeyWindow();
  NSWindow* keyWindow = NSApp->keyWindow();
  if (keyWindow && keyWindow != own) {
    NSEvent* current = NSApp->currentEvent();
    // Posted at the front of the queue, so this key stays ahead of events already waiting.
    NSApp->postEvent_atStart(current ? current : e, true);
  } else {
    NSView::keyDown(e);  // up the responder chain: the host's views and window
  }
}

void IGraphicsCocoa_vZarvolint2_rtas::scrollWheel(NSEvent* e) {
  if (!mGraphics) return;
  // Scrolling discards a pending entry: the field closes without committing its text.
  if (mTextFieldView) endUserInput();
  int x, y;
  getMouseXY(e, &x, &y);
  // Truncates toward zero, so 1.7 counts as 1 and 0.6 as 0. The horizontal delta is used only when
  // the vertical one comes to 0, and nothing is dispatched when both do.
  int delta = static_cast<int>(static_cast<float>(e->deltaY()));
  if (delta == 0) delta = static_cast<int>(static_cast<float>(e->deltaX()));
  IMouseMod mods = LeftMods(e);
  if (delta != 0) mGraphics->DispatchWheel(x, y, &mods, delta);
}

void IGraphicsCocoa_vZarvolint2_rtas::killTimer() {
  NSTimer* t = mTimer;
  // Cleared before invalidate, which drops the timer's hold on the view; if that was the last one
  // the view is gone, so no member may be touched afterwards.
  mTimer = nullptr;
  if (t) t->invalidate();
}

void IGraphicsCocoa_vZarvolint2_rtas::removeFromSuperview() {
  // The superview's reference may be the last one, so the view holds itself until the final line.
  retain();
  endUserInput();
  if (IGraphicsMac* g = mGraphics) {
    // Cleared before DetachView, so a call back into this method finds no editor and does not
    // detach a second time.
    mGraphics = nullptr;
    g->DetachView();
  }
  NSView::removeFromSuperview();
  release();
}

void IGraphicsCocoa_vZarvolint2_rtas::controlTextDidEndEditing(NSTextField* field) {
  // Ignores fields other than the open one, including a field endUserInput has already let go.
  if (!field || field != mTextFieldView) return;
  retain();
  // Text, control and parameter are copied out before the commit, because the commit runs editor
  // code that may close the field and clear these members.
  const std::string text = field->stringValue()->str();
  IControl* control = mEdControl;
  IParam* param = mEdParam;
  if (mGraphics)
    mGraphics->CommitTextEntry(control, param, text.c_str());
  else if (control)
    control->ReceiveEnteredText(text.c_str());
  // Runs after the commit and does no harm if the commit already closed the field: it then only
  // returns the focus to the view.
  endUserInput();
  setNeedsDisplay(true);
  release();
}

// Blocks until the menu closes. The receiver and the native menu are owned here and released at
// the end; the returned pointer is the caller's own model, so it outlives both. When nothing is
// chosen, mChosenIndex is left as it was.
IPopupMenu* IGraphicsCocoa_vZarvolint2_rtas::createIPopupMenu(IPopupMenu* menu, NSRect area) {
  if (!menu) return nullptr;
  auto* receiver = new IGraphicsMenuRcvr_vZarvolint2_rtas;
  receiver->initWithFrame(area);
  auto* nsMenu = (new IGraphicsNSMenu_vZarvolint2_rtas)->initWithIPopupMenuAndReciever(menu, receiver);
  // Window base coordinates are points at every backing scale, as the event's location is.
  const NSPoint at = convertPoint_toView(NSMakePoint(area.origin.x, area.origin.y - kMenuDrop), nullptr);
  NSWindow* w = window();
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  NSEventRef event =
      NSEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
          NSApplicationDefined, at, kMenuEventFlags, 0, w ? w->windowNumber() : 0, context, 0, 0, 0);
  NSMenu::popUpContextMenu_withEvent_forView(nsMenu, event.get(), receiver);

  IPopupMenu* result = nullptr;
  // The receiver keeps the item alive, but its menu must be read before nsMenu is released below.
  if (NSMenuItem* item = receiver->MenuItem()) {
    auto* chosenMenu = dynamic_cast<IGraphicsNSMenu_vZarvolint2_rtas*>(item->menu());
    IPopupMenu* model = chosenMenu ? chosenMenu->AssociatedIPopupMenu() : nullptr;
    // The native position equals the model index because the builder adds exactly one native item
    // per model item, separators included: in A, separator, B, choosing B gives 2.
    const NSInteger index = chosenMenu ? chosenMenu->indexOfItem(item) : -1;
    if (model && index >= 0) {
      model->mChosenIndex = static_cast<int>(index);
      result = model;
    }
  }
  receiver->release();
  nsMenu->release();
  return result;
}

void IGraphicsCocoa_vZarvolint2_rtas::createTextEntry(IControl* control, IParam* param, IText* style, const char* text,
                                                      NSRect area) {
  if (!control || mTextFieldView) return;
  const IText plain;
  const IText& s = style ? *style : plain;
  auto* field = new NSTextField;
  field->initWithFrame(area);
  // Scaled down, a small style would come out as size 0, which the system reads as "the default size".
  const int size = std::max(1, static_cast<int>(s.mPointSize * kEntryFontScale));
  field->setFont(NSFont::fontWithName_size(NSString::stringWithUTF8String(s.mFace), size));
  switch (s.mHAlign) {
    case IText::kAlignRight: field->setAlignment(NSRightTextAlignment); break;
    case IText::kAlignCenter: field->setAlignment(NSCenterTextAlignment); break;
    case IText::kAlignLeft: field->setAlignment(NSLeftTextAlignment); break;
    default: break;
  }
  // Only a field for a parameter is filtered. Without one there is no formatter, so neither a
  // character set nor mEntryMaxChars applies.
  if (param) {
    auto* set = new NSMutableCharacterSet;
    const ParamKind kind = param->Kind();
    if (kind == kTypeDouble)
      set->addCharactersInString(NSString::stringWithUTF8String(kDoubleChars));
    else if (kind == kTypeBool || kind == kTypeInt || kind == kTypeEnum)
      set->addCharactersInString(NSString::stringWithUTF8String(kStepChars));
    // Each object made with new starts with one reference held here. The field retains the
    // formatter, which is why it can still be used after the release, and the formatter retains
    // the set.
    auto* formatter = new CocoaFormatter_vZarvolint2_rtas;
    field->setFormatter(formatter);
    formatter->release();
    formatter->setAcceptableCharacterSet(set);
    formatter->setMaximumLength(control->mEntryMaxChars);
    set->release();
  }
  field->cell()->setLineBreakMode(NSLineBreakByTruncatingTail);
  field->cell()->setAllowsEditingTextAttributes(false);
  field->setTextColor(Calibrated(s.mEntryInk));
  field->setBackgroundColor(Calibrated(s.mEntryBackground));
  field->setStringValue(NSString::stringWithUTF8String(text ? text : ""));
  field->setBordered(false);
  field->setFocusRingType(NSFocusRingTypeNone);
  field->setDelegate(this);
  addSubview(field);
  field->release();  // the view keeps it as its subview until endUserInput
  // Set before the field takes the focus, so a second createTextEntry is refused from this point
  // on.
  mTextFieldView = field;
  if (NSWindow* w = window()) {
    w->makeKeyAndOrderFront();
    w->makeFirstResponder(field);
  }
  mEdParam = param;
  mEdControl = control;
}

void IGraphicsCocoa_vZarvolint2_rtas::endUserInput() {
  NSTextField* field = mTextFieldView;
  // Forgotten before it is removed, so an end-of-editing callback set off by the removal no longer
  // matches and cannot commit.
  mTextFieldView = nullptr;
  mEdControl = nullptr;
  mEdParam = nullptr;
  if (field) {
    field->setDelegate(nullptr);  // removing it now commits nothing
    field->removeFromSuperview();
  }
  // Runs even when no field was open, so calling this also takes keyboard focus back to the view.
  if (NSWindow* w = window()) w->makeFirstResponder(this);
}

void IGraphicsCocoa_vZarvolint2_rtas::UpdateFPS(int fps) {
  // A rate below 1 would make a timer that never fires: the clock keeps its rate.
  if (!mGraphics || fps < 1 || fps == mGraphics->mFrameRate) return;
  // The old timer must go first, as StartTimer overwrites the only pointer to it. When called from
  // within a tick, the new mTimer is what makes onTimer stop early. Killing the timer also drops
  // its hold on the view, so something else, normally the superview, must be holding it.
  killTimer();
  StartTimer(fps);
  mGraphics->mFrameRate = fps;
}

void IGraphicsCocoa_vZarvolint2_rtas::SetWindowTransparency(int alpha) {
  if (NSWindow* w = window()) {
    // Fades the whole window, not just this view: 255 gives 1.0 and 51 gives 0.2.
    w->setAlphaValue(alpha / kOpaqueAlpha);
    // A window marked opaque tells the system nothing behind it needs drawing, so the mark is
    // taken off; it stays off even if alpha returns to 255.
    w->setOpaque(false);
  }
}

NSStringRef IGraphicsCocoa_vZarvolint2_rtas::view_stringForToolTip_point_userData(NSView*, NSInteger, NSPoint, void*) {
  const char* text = "";
  if (mGraphics) {
    // The text is looked up when the tip is about to show, from the control hovered at that
    // moment. The registered rectangles only trigger the question and carry no text of their own.
    if (IControl* c = mGraphics->GetControl(mGraphics->mHoveredIdx); c && c->HelpText()) text = c->HelpText();
  }
  return NSString::stringWithUTF8String(text);
}

void IGraphicsCocoa_vZarvolint2_rtas::registerToolTip(const IRECT& area) {
  addToolTipRect_owner_userData(ToViewRect(area), this, nullptr);
}

// Only drags that carry file names are accepted; a null info is turned away.
NSDragOperation IGraphicsCocoa_vZarvolint2_rtas::draggingEntered(NSDraggingInfo* info) {
  const auto types = info ? info->draggingPasteboard()->types() : std::vector<std::string>{};
  return std::find(types.begin(), types.end(), NSFilenamesPboardType) != types.end() ? NSDragOperationGeneric
                                                                                     : NSDragOperationNone;
}

bool IGraphicsCocoa_vZarvolint2_rtas::performDragOperation(NSDraggingInfo* info) {
  if (!info || !mGraphics) return true;
  const auto names = info->draggingPasteboard()->propertyListForType(NSFilenamesPboardType);
  if (names.empty()) return true;
  const NSPoint p = convertPoint_fromView(info->draggingLocation(), nullptr);
  // Only the first file of a multiple drop is used. The pointer offsets match getMouseXY, but the
  // remembered pointer position is not updated.
  mGraphics->DispatchFileDrop(names[0].c_str(), static_cast<int>(p.x) - kPointerOffsetX,
                              Height() - static_cast<int>(p.y) - kPointerOffsetY);
  return true;
}

// ---- The menu ----
IGraphicsNSMenu_vZarvolint2_rtas* IGraphicsNSMenu_vZarvolint2_rtas::initWithIPopupMenuAndReciever(IPopupMenu* menu,
                                                                                                  NSView* receiver) {
  initWithTitle(NSString::stringWithUTF8String(""));
  // With auto-enabling on, Cocoa would decide by itself which items are enabled and override the
  // setEnabled calls below.
  setAutoenablesItems(false);
  // A null model gives an empty native menu.
  const int n = menu ? menu->ItemCount() : 0;
  // Each pass must add exactly one native item, since createIPopupMenu uses the native position as
  // the model index.
  for (int i = 0; i < n; ++i) {
    const IPopupMenuItem* item = menu->ItemAt(i);
    std::string title = menu->NumberPrefix(i).Get();
    title += item->Label() ? item->Label() : "";
    const NSStringRef nsTitle = NSString::stringWithUTF8String(title.c_str());
    // Tested first, so an item with a submenu gets no action, check mark or disabled state. The
    // submenu shares the receiver and remembers its own model, which is how a choice made there is
    // traced back to it.
    if (IPopupMenu* child = item->ChildMenu()) {
      NSMenuItem* entry = addItemWithTitle_action_keyEquivalent(nsTitle, "", NSString::stringWithUTF8String(""));
      auto* sub = (new IGraphicsNSMenu_vZarvolint2_rtas)->initWithIPopupMenuAndReciever(child, receiver);
      setSubmenu_forItem(sub, entry);
      // The parent menu holds the submenu now, so the builder's reference is given up.
      sub->release();
    } else if (item->IsSeparator()) {
      addItem(NSMenuItem::separatorItem());  // autoreleased: the menu's reference is the one that stays
    } else {
      NSMenuItem* entry =
          addItemWithTitle_action_keyEquivalent(nsTitle, kMenuSelector, NSString::stringWithUTF8String(""));
      if (item->IsTitle()) entry->setIndentationLevel(1);
      entry->setState(item->IsChecked() ? NSOnState : NSOffState);
      entry->setEnabled(!item->IsDisabled());
    }
  }
  mIPopupMenu = menu;
  return this;
}

// ---- The menu receiver ----
IGraphicsMenuRcvr_vZarvolint2_rtas::~IGraphicsMenuRcvr_vZarvolint2_rtas() {
  if (nsMenuItem) nsMenuItem->release();
}

bool IGraphicsMenuRcvr_vZarvolint2_rtas::performAction(const std::string& selector, NSObject* sender) {
  if (selector == kMenuSelector) {
    OnMenuSelection(dynamic_cast<NSMenuItem*>(sender));
    return true;
  }
  return NSView::performAction(selector, sender);
}

// The new item is retained before the old one is released, so receiving the same item twice cannot
// free it in between.
void IGraphicsMenuRcvr_vZarvolint2_rtas::OnMenuSelection(NSMenuItem* sender) {
  if (sender) sender->retain();
  if (nsMenuItem) nsMenuItem->release();
  nsMenuItem = sender;
}

// ---- The formatter ----
CocoaFormatter_vZarvolint2_rtas::~CocoaFormatter_vZarvolint2_rtas() {
  if (filterCharacterSet) filterCharacterSet->release();
}

void CocoaFormatter_vZarvolint2_rtas::setAcceptableCharacterSet(NSCharacterSet* set) {
  // Retaining first matters when the same set is passed again: releasing it first could destroy
  // it.
  if (set) set->retain();
  if (filterCharacterSet) filterCharacterSet->release();
  filterCharacterSet = set;
}

// Judges the whole text as it would stand after the edit, not just the typed character, so pasted
// text is checked too. A limit of 0 means no limit, and length counts code points, not bytes. An
// empty text passes, so the field can be cleared.
bool CocoaFormatter_vZarvolint2_rtas::isPartialStringValid_newEditingString_errorDescription(const NSStringRef& partial,
                                                                                             NSStringRef*,
                                                                                             NSStringRef*) {
  const std::u32string chars = Characters(partial);
  if (filterCharacterSet)
    for (char32_t c : chars)
      if (!filterCharacterSet->characterIsMember(c)) return false;
  if (maxLength && static_cast<int>(chars.size()) > maxLength) return false;
  // Reads the leading number only; with a limit of 100, "250" is refused and "99" passes. There is
  // no lower bound, so negative numbers pass.
  if (maxValue && partial && std::strtol(partial->UTF8String(), nullptr, 10) > maxValue) return false;
  return true;
}

// The field's values are strings, so they are returned unchanged; a value of another type gives
// null.
NSStringRef CocoaFormatter_vZarvolint2_rtas::stringForObjectValue(const std::any& object) {
  if (const auto* s = std::any_cast<NSStringRef>(&object)) return *s;
  return nullptr;
}

// Conversion reports success every time, because the characters were already filtered during
// typing; the object is written only when both it and the text exist.
bool CocoaFormatter_vZarvolint2_rtas::getObjectValue_forString_errorDescription(std::any* object,
                                                                                const NSStringRef& text, NSStringRef*) {
  if (object && text) *object = std::make_shared<NSString>(text->str());
  return true;
}

// ---- The child window ----
bool CustomCocoaWindow_vZarvolint2_rtas::canBecomeKeyWindow() { return true; }
