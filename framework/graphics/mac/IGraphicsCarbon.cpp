/*
 * Hosts the editor as a pane in a Carbon window. The constructor installs a draw handler on the
 * pane, an input handler on the window and a repeating timer, each given this object as its data.
 * Input is turned into editor coordinates and key codes and dispatched to the owner; the timer
 * collects the dirty area and asks for a redraw, which comes back as a draw event. An open text
 * field takes keys away from the editor until EndTextEntry closes it, and a popup menu runs to its
 * end inside one call.
 */
#include "IGraphicsCarbon.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "IControl.h"
#include "IGraphicsMac.h"
#include "IParam.h"
#include "IPopupMenu.h"

namespace {

constexpr WindowAttributes kCompositingBit = 1u << 19;
constexpr UInt32 kCommandMask = cmdKey;
constexpr EventTypeSpec kPaneEvents[] = {{kEventClassControl, kEventControlDraw}};
constexpr EventTypeSpec kWindowEvents[] = {
    {kEventClassMouse, kEventMouseDown},         {kEventClassMouse, kEventMouseUp},
    {kEventClassMouse, kEventMouseMoved},        {kEventClassMouse, kEventMouseDragged},
    {kEventClassMouse, kEventMouseWheelMoved},   {kEventClassKeyboard, kEventRawKeyDown},
    {kEventClassWindow, kEventWindowDeactivated}};
// Repeats are listed too, so that a held key passes the same filter as a first press.
constexpr EventTypeSpec kTextEvents[] = {{kEventClassKeyboard, kEventRawKeyDown},
                                         {kEventClassKeyboard, kEventRawKeyRepeat}};
constexpr char kReturnChar = 13, kEnterChar = 3, kBackspaceChar = 8, kDeleteChar = 127;
constexpr UInt32 kFirstArrowKey = 123, kLastArrowKey = 126;

template <typename T>
bool Param(EventRef e, EventParamName name, EventParamType type, T* out) {
  // Callers that ignore the result give *out a default first, which stands when the event lacks
  // the parameter.
  return GetEventParameter(e, name, type, nullptr, sizeof(T), nullptr, out) == noErr;
}

IMouseMod ModsOf(EventRef e) {
  UInt32 keys = 0;
  EventMouseButton button = 0;  // moved and wheel events carry none: no right button
  Param(e, kEventParamKeyModifiers, typeUInt32, &keys);
  Param(e, kEventParamMouseButton, typeMouseButton, &button);
  const bool right =
      (button == kEventMouseButtonPrimary && (keys & kCommandMask)) || button == kEventMouseButtonSecondary;
  // The left flag is set for each event that comes through here, a plain move or a right click
  // included, so it does not tell whether a button is down.
  return IMouseMod(true, right, keys & shiftKey, keys & controlKey, keys & optionKey, false);
}

// The field's whole text as UTF-8.
std::string FieldText(ControlRef field) {
  CFStringRef text = nullptr;
  // The field hands out a string that the caller must release, hence the CFRelease below.
  if (GetControlData(field, kControlEditTextPart, kControlEditTextCFStringTag, sizeof text, &text, nullptr) != noErr ||
      !text)
    return std::string();
  // This is the worst case for the encoding plus the terminating zero; the resize below trims the
  // buffer to the real length.
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
  std::string out(static_cast<size_t>(size), '\0');
  if (!CFStringGetCString(text, out.data(), size, kCFStringEncodingUTF8)) out.clear();
  out.resize(std::strlen(out.c_str()));
  CFRelease(text);
  return out;
}

// At most maxBytes of text, cut before a UTF-8 character that would not fit whole.
std::string CutUtf8(std::string text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a byte that starts
  // one. The bytes 61 C3 A9 with a limit of 2 would split the second character, so the cut goes
  // from 2 to 1 and only 61 is left.
  size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

// Judges one character without its position, so "1-2" can be typed into a number field and is left
// to the parser. Without a parameter the entry is free text.
bool AllowedCharacter(IParam* param, char c) {
  if (!param) return true;
  const bool digit = c >= '0' && c <= '9';
  switch (param->Kind()) {
    case kTypeDouble: return digit || c == '+' || c == '-' || c == '.';
    case kTypeBool:
    case kTypeInt:
    case kTypeEnum: return digit || c == '+' || c == '-';
    default: return true;
  }
}

}  // namespace

// Space and arrows are known by their key code, digits and letters by their character. The offsets
// land on the EditorKey ranges: '0' is 48 and gives 5, 'A' is 65 and 'a' is 97, and both give 15.
// -1 tells the caller to leave the key to the host.
int MapCarbonKey(UInt32 keyCode, char character) {
  switch (keyCode) {
    case 49: return kKeySpace;
    case 126: return kKeyUp;
    case 125: return kKeyDown;
    case 123: return kKeyLeft;
    case 124: return kKeyRight;
    default: break;
  }
  if (character >= '0' && character <= '9') return character - 43;
  if (character >= 'A' && character <= 'Z') return character - 50;
  if (character >= 'a' && character <= 'z') return character - 82;
  return -1;
}

IGraphicsCarbon::IGraphicsCarbon(IGraphicsMac* owner, WindowRef window, ControlRef parent, short x, short y)
    : mOwner(owner), mWindow(window), mPaneOffsetX(x), mPaneOffsetY(y) {
  if (!owner || !window) return;
  WindowAttributes attributes = 0;
  GetWindowAttributes(window, &attributes);
  // This choice decides the pane's features, how it is put into the window, how it is redrawn and
  // whether text entry can open.
  mComposited = (attributes & kCompositingBit) != 0;
  // A QuickDraw Rect lists top, left, bottom, right, so the height comes before the width.
  const Rect bounds{0, 0, static_cast<short>(owner->mEditorHeight), static_cast<short>(owner->mEditorWidth)};
  if (CreateUserPaneControl(window, &bounds, mComposited ? kCompositedPaneFeatures : kPaneFeatures, &mPaneView) !=
      noErr) {
    mPaneView = nullptr;
    return;
  }
  // The 1 is the number of entries in kPaneEvents and has to follow that table.
  InstallEventHandler(GetControlEventTarget(mPaneView), NewEventHandlerUPP(HandleCarbonEvent), 1, kPaneEvents, this,
                      &mPaneHandler);
  InstallEventHandler(GetWindowEventTarget(window), NewEventHandlerUPP(HandleCarbonEvent),
                      sizeof kWindowEvents / sizeof kWindowEvents[0], kWindowEvents, this, &mWindowHandler);
  // The interval is in seconds, so a frame rate of 30 ticks about every 33 ms. Help tag delays are
  // counted in these ticks.
  InstallEventLoopTimer(GetMainEventLoop(), 0, 1.0 / owner->mFrameRate, NewEventLoopTimerUPP(HandleTimer), this,
                        &mLoopTimer);
  OSStatus inserted;
  if (mComposited) {
    // A host that names no parent gets the pane in the window's content view.
    if (!parent) HIViewFindByID(HIViewGetRoot(window), kHIViewWindowContentID, &parent);
    inserted = parent ? HIViewAddSubview(parent, mPaneView) : paramErr;
  } else {
    // Embedding needs a root control, so one is created when the window has none.
    if (!parent && GetRootControl(window, &parent) != noErr) CreateRootControl(window, &parent);
    inserted = parent ? EmbedControl(mPaneView, parent) : paramErr;
  }
  if (inserted != noErr) return;
  // The frame is relative to the parent view. PointerPosition takes the same x and y off again.
  const HIRect frame = CGRectMake(x, y, owner->mEditorWidth, owner->mEditorHeight);
  HIViewSetFrame(mPaneView, &frame);
}

IGraphicsCarbon::~IGraphicsCarbon() {
  // An entry still open is dropped without a commit, so the owner is not called while the editor
  // is being taken down.
  if (mTextControl) {
    RemoveTextField();
    mEditControl = nullptr;
    mEditParam = nullptr;
  }
  mTagCountdown = 0;
  HideTag();
  // The timer and the handlers hold a plain pointer to this object, so they must be gone before it
  // is.
  if (mLoopTimer) RemoveEventLoopTimer(mLoopTimer);
  if (mPaneHandler) RemoveEventHandler(mPaneHandler);
  if (mWindowHandler) RemoveEventHandler(mWindowHandler);
  mLoopTimer = nullptr;
  // The pane leaves the window with its handlers, so that showing the editor again and again
  // does not pile dead panes up in the host's window.
  if (mPaneView) DisposeControl(mPaneView);
  mPaneView = nullptr;
  mDrawContext = nullptr;
}

// The window keeps its top left corner and grows or shrinks to the right and downward; the pane is
// then placed at its parent's origin. False means there is no pane or its frame was refused.
bool IGraphicsCarbon::ResizePane(int w, int h) {
  if (!mWindow || !mPaneView) return false;
  Rect bounds;
  GetWindowBounds(mWindow, kWindowContentRgn, &bounds);
  bounds.right = static_cast<short>(bounds.left + w);
  bounds.bottom = static_cast<short>(bounds.top + h);
  SetWindowBounds(mWindow, kWindowContentRgn, &bounds);
  const HIRect frame = CGRectMake(0, 0, w, h);
  return HIViewSetFrame(mPaneView, &frame) == noErr;
}

// The event's position counts from the window's top left corner, title bar included. With a title
// bar of 22 and a pane offset of 10, a window y of 132 is editor y 100.
void IGraphicsCarbon::PointerPosition(EventRef event, int* x, int* y) const {
  HIPoint p{0, 0};
  Param(event, kEventParamWindowMouseLocation, typeHIPoint, &p);
  Rect title{0, 0, 0, 0};
  GetWindowBounds(mWindow, kWindowTitleBarRgn, &title);
  const float titleHeight = static_cast<float>(title.bottom - title.top);
  *x = static_cast<int>(static_cast<float>(p.x) - mPaneOffsetX);
  *y = static_cast<int>(static_cast<float>(p.y) - mPaneOffsetY - titleHeight);
}

// Serves both the pane and the window handler. Returning eventNotHandledErr lets the event travel
// on to the next handler; noErr ends it here.
OSStatus IGraphicsCarbon::HandleCarbonEvent(EventHandlerCallRef call, EventRef event, void* data) {
  auto* self = static_cast<IGraphicsCarbon*>(data);
  IGraphicsMac* g = self->mOwner;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);

  if (cls == kEventClassWindow && kind == kEventWindowDeactivated) {
    WindowRef named = nullptr;
    // Leaving the window drops the typed text. The event is still passed on, since others may need
    // to know of it.
    if (Param(event, kEventParamDirectObject, typeWindowRef, &named) && named && self->mTextControl)
      self->EndTextEntry(false);
    return eventNotHandledErr;
  }
  if (cls == kEventClassControl && kind == kEventControlDraw) {
    if (!self->mComposited) return noErr;
    CGContextRef ctx = nullptr;
    if (!Param(event, kEventParamCGContextRef, typeCGContextRef, &ctx) || !ctx) return noErr;
    self->mDrawContext = ctx;
    // The two steps turn the y axis over: in a pane 400 high, y 100 lands at 300. The shift has to
    // come before the flip, or it would move the drawing out of the pane.
    CGContextTranslateCTM(ctx, 0, g->mEditorHeight);
    CGContextScaleCTM(ctx, 1, -1);
    IRECT all(0, 0, g->mEditorWidth, g->mEditorHeight);
    g->Repaint(&all);
    // The context belongs to this draw event only.
    self->mDrawContext = nullptr;
    return noErr;
  }
  if (cls == kEventClassKeyboard && kind == kEventRawKeyDown) {
    // While a field is open the key is passed on, so that the field gets it and no control reacts.
    if (self->mTextControl) return eventNotHandledErr;
    UInt32 keyCode = 0;
    char ch = 0;
    Param(event, kEventParamKeyCode, typeUInt32, &keyCode);
    Param(event, kEventParamKeyMacCharCodes, typeChar, &ch);
    const int key = MapCarbonKey(keyCode, ch);
    if (key < 0) return eventNotHandledErr;
    // The key is dispatched at the last hover position kept from mouse moves.
    return g->DispatchKey(self->mHoverX, self->mHoverY, key) ? noErr : eventNotHandledErr;
  }
  if (cls != kEventClassMouse) return eventNotHandledErr;

  int x, y;
  self->PointerPosition(event, &x, &y);
  IMouseMod mod = ModsOf(event);
  switch (kind) {
    case kEventMouseDown: return self->OnMouseDown(call, event, x, y, &mod);
    case kEventMouseUp: g->DispatchPointerUp(x, y, &mod); return noErr;
    case kEventMouseMoved:
      // The position is kept for later key presses and for placing the help tag.
      self->mHoverX = x;
      self->mHoverY = y;
      g->DispatchHover(x, y, &mod);
      // This reads the owner's hovered index, so it follows the hover dispatch.
      self->TrackHelpTag();
      return noErr;
    case kEventMouseDragged:
      if (!self->mTextControl) g->DispatchPointerDrag(x, y, &mod);
      return noErr;
    case kEventMouseWheelMoved: {
      EventMouseWheelAxis axis = kEventMouseWheelAxisX;
      Param(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, &axis);
      // Only vertical turns are used. The axis starts as X, so an event that names none is passed
      // on too.
      if (axis != kEventMouseWheelAxisY) return eventNotHandledErr;
      SInt32 delta = 0;
      Param(event, kEventParamMouseWheelDelta, typeSInt32, &delta);
      // Turning the wheel drops the typed text, whereas a click outside the field commits it.
      if (self->mTextControl) self->EndTextEntry(false);
      g->DispatchWheel(x, y, &mod, delta);
      return noErr;
    }
    default: return eventNotHandledErr;
  }
}

OSStatus IGraphicsCarbon::OnMouseDown(EventHandlerCallRef call, EventRef event, int x, int y, IMouseMod* mod) {
  IGraphicsMac* g = mOwner;
  mTagCountdown = 0;
  HideTag();
  if (mTextControl) {
    // A click outside the field commits the text first and then goes on below as an ordinary
    // click.
    if (OnTextField(event)) return eventNotHandledErr;  // the field's own click
    EndTextEntry(true);
  }
  // The owner is asked about a host parameter only for a right click with Control held. If it
  // finds one, the click goes to the next handler and no control sees it.
  if (mod->mRightButton && mod->mControlKey && g->NoteHostClickParam(x, y) >= 0)
    return CallNextEventHandler(call, event);
  // The next handler runs before the dispatch. As it has then had the event, noErr is returned at
  // the end so that it does not get it twice.
  CallNextEventHandler(call, event);
  UInt32 clicks = 1;
  Param(event, kEventParamClickCount, typeUInt32, &clicks);
  // A third or later click in a row counts as a double click as well.
  if (clicks < 2)
    g->DispatchPointerDown(x, y, mod);
  else
    g->DispatchDoubleClick(x, y, mod);
  return noErr;
}

// The pointer is converted from window coordinates to those of the field's parent, in which the
// field's frame is given. If a call fails, the click counts as outside, and the caller then ends
// the entry.
bool IGraphicsCarbon::OnTextField(EventRef event) const {
  HIPoint p{0, 0};
  HIRect frame{};
  if (!Param(event, kEventParamWindowMouseLocation, typeHIPoint, &p) || HIViewGetFrame(mTextControl, &frame) != noErr ||
      HIViewConvertPoint(&p, nullptr, HIViewGetSuperview(mTextControl)) != noErr)
    return false;
  return p.x >= frame.origin.x && p.x < frame.origin.x + frame.size.width && p.y >= frame.origin.y &&
         p.y < frame.origin.y + frame.size.height;
}

void IGraphicsCarbon::HandleTimer(EventLoopTimerRef, void* data) {
  auto* self = static_cast<IGraphicsCarbon*>(data);
  IGraphicsMac* g = self->mOwner;
  // The plug-in's tick runs before the dirty area is collected, so changes it makes can be shown
  // in the same round.
  g->TickPlug();
  IRECT dirty;
  if (g->CollectDirtyArea(&dirty)) {
    if (self->mComposited) {
      const HIRect r = CGRectMake(dirty.mLeftEdge, dirty.mTopEdge, dirty.Width(), dirty.Height());
      // This only marks the area; the drawing follows in a later draw event, which has the
      // context.
      HIViewSetNeedsDisplayInRect(self->mPaneView, &r, true);
    } else {
      UpdateControls(self->mWindow, nullptr);
    }
  }
  self->TickHelpTag();
}

void IGraphicsCarbon::HideTag() {
  // Only a tag put up by this object is taken down.
  if (mTagShown) HMHideTag();
  mTagShown = false;
}

void IGraphicsCarbon::TickHelpTag() {
  // One countdown serves two waits, first until the tag shows and then until it hides, and
  // mTagShown tells which has run out. 0 means idle; a count of 1 drops to 0 on this tick and
  // acts.
  if (mTagCountdown == 0 || --mTagCountdown != 0) return;
  if (mTagShown) {
    HideTag();
    return;
  }
  // Where the pointer came to rest (the editor's last dispatch position is -1 after a release).
  HIRect hot = CGRectMake(mHoverX, mHoverY + kTagTickOffsetY, 1, 1);
  // The tag's hot rectangle is wanted in screen pixels, while the hover position is in pane
  // coordinates.
  HIRectConvert(&hot, kHICoordSpaceView, mPaneView, kHICoordSpaceScreenPixel, nullptr);
  HMHelpContentRec rec{};
  rec.version = kMacHelpVersion;
  rec.absHotRect.top = static_cast<short>(hot.origin.y);
  rec.absHotRect.left = static_cast<short>(hot.origin.x);
  rec.absHotRect.bottom = static_cast<short>(hot.origin.y + hot.size.height);
  rec.absHotRect.right = static_cast<short>(hot.origin.x + hot.size.width);
  rec.tagSide = kHMOutsideBottomCenterAligned;
  CFStringRef text = CFStringCreateWithCString(nullptr, mTagText ? mTagText : "", kCFStringEncodingUTF8);
  rec.content[0] = {kHMCFStringLocalizedContent, text};
  rec.content[1] = {kHMNoContent, nullptr};
  HMDisplayTag(&rec);
  CFRelease(text);
  mTagShown = true;
  // One second is as many ticks as the frame rate, so the tag goes after kTagHideSeconds.
  mTagCountdown = mOwner->mFrameRate * kTagHideSeconds;
}

void IGraphicsCarbon::TrackHelpTag() {
  if (!mOwner->mTooltipsOn) return;
  const int idx = mOwner->mHoveredIdx;
  // Moving about within one control does not restart the wait. A tag that has timed out or been
  // clicked away therefore stays away until the pointer has been over something else.
  if (idx == mTagControlIdx) return;
  mTagControlIdx = idx;
  mTagCountdown = 0;
  HideTag();
  if (idx < 0) return;
  IControl* c = mOwner->GetControl(idx);
  if (c && c->HelpText() && *c->HelpText()) {
    // Only the pointer is kept, so the control's help text must stay valid until the tag has been
    // shown.
    mTagText = c->HelpText();
    // Multiplying before dividing keeps the fraction from being cut off early.
    mTagCountdown = (kTagShowTicksNum * mOwner->mFrameRate) / kTagShowTicksDen;
  }
}

// Builds submenus by calling itself. The caller owns the returned menu; null or an empty model
// gives null, and a parent then leaves that item without a submenu.
MenuRef IGraphicsCarbon::BuildMenu(IPopupMenu* menu) {
  if (!menu || menu->ItemCount() == 0) return nullptr;
  MenuRef ref = nullptr;
  // Each menu needs its own id, because RunPopupMenu finds the menu chosen from by that id.
  if (CreateNewMenu(UniqueID('MENU'), kMenuAttrCondenseSeparators, &ref) != noErr || !ref) return nullptr;
  for (int i = 0; i < menu->ItemCount(); ++i) {
    IPopupMenuItem* item = menu->ItemAt(i);
    if (item->IsSeparator()) {
      CFStringRef empty = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
      // A separator takes up an item number like any other entry, which keeps Carbon number i + 1
      // in step with model index i.
      AppendMenuItemTextWithCFString(ref, empty, kMenuItemAttrSeparator, 0, nullptr);
      CFRelease(empty);
      continue;
    }
    std::string text = menu->NumberPrefix(i).Get();
    text += item->Label() ? item->Label() : "";
    MenuItemAttributes attrs = kMenuItemAttrIgnoreMeta;
    if (item->IsDisabled()) attrs |= kMenuItemAttrDisabled;
    if (item->IsTitle()) attrs |= kMenuItemAttrSectionHeader;
    CFStringRef label = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    // The position means "after item i", and Carbon counts items from 1, so the new item gets
    // number i + 1.
    InsertMenuItemTextWithCFString(ref, label, static_cast<MenuItemIndex>(i), attrs, 0);
    CFRelease(label);
    const auto number = static_cast<MenuItemIndex>(i + 1);
    if (item->IsChecked()) CheckMenuItem(ref, number, true);
    if (item->ChildMenu()) {
      if (MenuRef sub = BuildMenu(item->ChildMenu())) {
        SetMenuItemHierarchicalMenu(ref, number, sub);
        ReleaseMenu(sub);  // the item keeps it
      }
    }
  }
  // Item 0 is the menu itself: the model rides there.
  SetMenuItemRefCon(ref, 0, reinterpret_cast<URefCon>(menu));
  // PopUpMenuSelect and GetMenuRef work on the menu list, so submenus have to be entered there as
  // well.
  InsertMenu(ref, kInsertHierarchicalMenu);
  return ref;
}

void IGraphicsCarbon::ForgetBuiltMenus(MenuRef menu) {
  // Submenus are taken out first, while they can still be reached through their parent. DeleteMenu
  // only removes a menu from the list; the references are released separately.
  for (UInt16 i = 1; i <= CountMenuItems(menu); ++i) {
    MenuRef sub = nullptr;
    if (GetMenuItemHierarchicalMenu(menu, i, &sub) == noErr && sub) ForgetBuiltMenus(sub);
  }
  DeleteMenu(GetMenuID(menu));
}

// Returns the model the user chose from, which may be a submenu of the one passed in, or null when
// the popup was dismissed. The models must outlive the call, since the built menus point to them.
IPopupMenu* IGraphicsCarbon::RunPopupMenu(IPopupMenu* menu, IRECT* area) {
  if (!area) return nullptr;
  Rect content{0, 0, 0, 0};
  GetWindowBounds(mWindow, kWindowContentRgn, &content);
  MenuRef ref = BuildMenu(menu);
  if (!ref) return nullptr;
  // The popup wants screen coordinates: window content origin, pane offset and area are added up,
  // so 100, 10 and 20 give 130.
  const auto left = static_cast<short>(mPaneOffsetX + content.left + area->mLeftEdge);
  const auto top = static_cast<short>(area->mBottomEdge + content.top + mPaneOffsetY + kMenuOffsetBelow);
  // The call takes top before left and returns only once the menu has closed.
  const SInt32 answer = PopUpMenuSelect(ref, top, left, 1);
  IPopupMenu* chosen = nullptr;
  // The answer holds the menu id in its high 16 bits and the item number in its low 16. 0x00850003
  // is item 3 of menu 0x85, stored as index 2; id 0 means no choice.
  const auto chosenId = static_cast<MenuID>(answer >> 16);
  const int itemNumber = answer & 0xFFFF;
  if (chosenId != 0) {
    URefCon model = 0;
    if (MenuRef from = GetMenuRef(chosenId); from && GetMenuItemRefCon(from, 0, &model) == noErr && model) {
      chosen = reinterpret_cast<IPopupMenu*>(model);
      chosen->mChosenIndex = itemNumber - 1;
    }
  }
  // Every menu built for this popup leaves the menu list, and the last reference goes with the top.
  ForgetBuiltMenus(ref);
  ReleaseMenu(ref);
  return chosen;
}

void IGraphicsCarbon::OpenTextEntry(IControl* control, IText* style, IRECT* area, const char* text, IParam* param) {
  // A second request while a field is open is ignored, so the first entry goes on undisturbed.
  if (!control || !area || mTextControl || !mComposited || !mPaneView) return;
  const Rect bounds{static_cast<short>(area->mTopEdge), static_cast<short>(area->mLeftEdge),
                    static_cast<short>(area->mBottomEdge), static_cast<short>(area->mRightEdge)};
  ControlRef field = nullptr;
  if (CreateEditUnicodeTextControl(mWindow, &bounds, nullptr, false, nullptr, &field) != noErr || !field) return;
  HIViewAddSubview(mPaneView, field);
  // The 2 is the number of entries in kTextEvents.
  InstallEventHandler(GetControlEventTarget(field), NewEventHandlerUPP(HandleTextEntryEvent), 2, kTextEvents, this,
                      &mTextHandler);
  // From here on the entry counts as open, and the event handlers treat keys, drags and clicks
  // differently.
  mTextControl = field;
  if (text && *text) {
    CFStringRef initial = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    SetControlData(field, kControlEditTextPart, kControlEditTextCFStringTag, sizeof initial, &initial);
    CFRelease(initial);
    // The whole text is selected so that typing replaces it. The length is in UTF-8 bytes, which
    // is never less than the number of characters, so the range reaches the end.
    const ControlEditTextSelectionRec all{0, static_cast<SInt16>(std::strlen(text))};
    SetControlData(field, kControlEditTextPart, kControlEditTextSelectionTag, sizeof all, &all);
  }
  ControlFontStyleRec font{};
  font.flags = kControlUseFontMask | kControlUseSizeMask | kControlUseJustMask;
  if (style) {
    Str255 face;
    // A Pascal string keeps its length in the first byte, so it can hold at most 255 characters.
    const size_t n = std::min<size_t>(std::strlen(style->mFace), 255);
    face[0] = static_cast<unsigned char>(n);
    std::memcpy(face + 1, style->mFace, n);
    font.font = FMGetFontFamilyFromName(face);
    font.size = static_cast<SInt16>(style->mPointSize);
    font.just = style->mHAlign == IText::kAlignLeft    ? teFlushDefault
                : style->mHAlign == IText::kAlignRight ? teFlushRight
                                                       : teCenter;
  }
  SetControlData(field, kControlEditTextPart, kControlFontStyleTag, sizeof font, &font);
  const Boolean singleLine = true;
  SetControlData(field, kControlEditTextPart, kControlEditTextSingleLineTag, sizeof singleLine, &singleLine);
  ShowControl(field);
  SetKeyboardFocus(mWindow, field, kControlEditTextPart);
  SetUserFocusWindow(mWindow);
  // Both are kept for the key filter and for the commit. The parameter may be null, and the
  // control then receives the text itself.
  mEditControl = control;
  mEditParam = param;
}

// Sees each key before the field does: noErr swallows it, eventNotHandledErr lets the field have
// it.
OSStatus IGraphicsCarbon::HandleTextEntryEvent(EventHandlerCallRef, EventRef event, void* data) {
  auto* self = static_cast<IGraphicsCarbon*>(data);
  UInt32 keyCode = 0;
  char ch = 0;
  Param(event, kEventParamKeyCode, typeUInt32, &keyCode);
  Param(event, kEventParamKeyMacCharCodes, typeChar, &ch);
  if (ch == kReturnChar || ch == kEnterChar) {
    self->EndTextEntry(true);
    return noErr;
  }
  // Arrows, backspace and delete skip the tests below, or a full field could not be corrected.
  if ((keyCode >= kFirstArrowKey && keyCode <= kLastArrowKey) || ch == kBackspaceChar || ch == kDeleteChar)
    return eventNotHandledErr;
  if (!AllowedCharacter(self->mEditParam, ch)) return noErr;
  // Without a control the limit is 0 and no further character gets in.
  const int limit = self->mEditControl ? self->mEditControl->mEntryMaxChars : 0;
  // The length is taken before this key is added and counts UTF-8 bytes, so an accented letter may
  // use up two.
  if (static_cast<int>(FieldText(self->mTextControl).size()) >= limit) return noErr;
  return eventNotHandledErr;
}

// Needs an open field, which both callers check. It leaves mEditControl and mEditParam for them to
// clear.
void IGraphicsCarbon::RemoveTextField() {
  if (mTextHandler) RemoveEventHandler(mTextHandler);
  mTextHandler = nullptr;
  HideControl(mTextControl);
  DisposeControl(mTextControl);
  mTextControl = nullptr;
}

void IGraphicsCarbon::EndTextEntry(bool commit) {
  if (!mTextControl) return;
  // The filter goes first, so no key passes through it while the text is being applied. Clearing
  // the handler keeps RemoveTextField from removing it again.
  if (mTextHandler) RemoveEventHandler(mTextHandler);
  mTextHandler = nullptr;
  IControl* control = mEditControl;
  IParam* param = mEditParam;
  // The text must be read while the field still exists, so the commit comes before the removal.
  if (commit && control) {
    // The whole text, cut to the buffer's 511 bytes before a character that would not fit whole.
    const std::string text = CutUtf8(FieldText(mTextControl), kTextBufferBytes - 1);
    mOwner->CommitTextEntry(control, param, text.c_str());
  }
  RemoveTextField();
  // The field covered part of the editor, so the pane is drawn afresh.
  if (mPaneView) HIViewSetNeedsDisplay(mPaneView, true);
  SetThemeCursor(kThemeArrowCursor);
  SetUserFocusWindow(kUserFocusAuto);
  mEditControl = nullptr;
  mEditParam = nullptr;
}
