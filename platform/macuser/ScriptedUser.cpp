/*
 * Turns scripted actions into Carbon events for one window, and queues the replies that menus,
 * alerts, panels and colour pickers will pick up. Pointer actions share Mouse, which also moves
 * the desktop's pointer, and key actions share KeyEvent; wheel and deactivation events go straight
 * to the window's event target. Each event is created, filled, sent and released within one call,
 * so the result is known on return. Replies, display scale and pointer position live in the shared
 * desktop object, not in the user, so a reply has to be queued before the action that asks for it.
 */
#include "ScriptedUser.h"

#include <stdexcept>

// Rect holds 16-bit edges in the order top, left, bottom, right, so sizes become far edges: left
// 100 and width 400 give right 500. If creation fails the constructor throws, and the destructor,
// which disposes of the window, doesn't run.
HostWindow::HostWindow(int width, int height, bool composited, int left, int top) {
  const Rect bounds{static_cast<short>(top), static_cast<short>(left), static_cast<short>(top + height),
                    static_cast<short>(left + width)};
  if (CreateNewWindow(kDocumentWindowClass, composited ? kWindowCompositingAttribute : 0, &bounds, &mWindow) != noErr)
    throw std::runtime_error("the window could not be made");
  ShowWindow(mWindow);
}

HostWindow::~HostWindow() { DisposeWindow(mWindow); }

// Each held key adds its own Carbon bit, so combinations are the sum of their keys.
UInt32 UserMods::Bits() const {
  return (shift ? shiftKey : 0) | (control ? controlKey : 0) | (option ? optionKey : 0) | (command ? cmdKey : 0);
}

// Keeps the window reference without owning it; the window must outlive this object.
ScriptedUser::ScriptedUser(WindowRef window, CGPoint editorOrigin) : mWindow(window), mOrigin(editorOrigin) {}

OSStatus ScriptedUser::Mouse(UInt32 kind, int x, int y, UserMods mods, int button, int clicks) {
  Rect content;
  GetWindowBounds(mWindow, kWindowContentRgn, &content);
  // The window location counts from the top of the title bar, so its height is added. The global
  // one starts at the content area, already below the title bar. With the content at (100, 100)
  // and origin (5, 5), editor point (10, 20) is global (115, 125) and window (15, 25 + title bar).
  const HIPoint inWindow = CGPointMake(x + mOrigin.x, y + mOrigin.y + kWindowTitleBarHeight);
  const HIPoint global = CGPointMake(content.left + x + mOrigin.x, content.top + y + mOrigin.y);
  // Set before the event is posted, so a handler that asks for the pointer sees the position the
  // event carries.
  desktop::TheDesktop().pointerX = global.x;
  desktop::TheDesktop().pointerY = global.y;
  EventRef e;
  CreateEvent(nullptr, kEventClassMouse, kind, 0, 0, &e);
  const UInt32 bits = mods.Bits();
  const auto btn = static_cast<EventMouseButton>(button);
  const auto count = static_cast<UInt32>(clicks);
  SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof inWindow, &inWindow);
  SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof global, &global);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof bits, &bits);
  SetEventParameter(e, kEventParamWindowRef, typeWindowRef, sizeof mWindow, &mWindow);
  // A plain move has no button, so the 0 that Move passes is never sent.
  if (kind != kEventMouseMoved && kind != kEventMouseWheelMoved)
    SetEventParameter(e, kEventParamMouseButton, typeMouseButton, sizeof btn, &btn);
  // Only presses and releases carry a click count; the 0 that Drag passes is left out.
  if (kind == kEventMouseDown || kind == kEventMouseUp)
    SetEventParameter(e, kEventParamClickCount, typeUInt32, sizeof count, &count);
  const OSStatus result = carbon::PostMouseEvent(mWindow, e);
  ReleaseEvent(e);
  return result;
}

OSStatus ScriptedUser::Press(int x, int y, UserMods mods, int button, int clicks) {
  return Mouse(kEventMouseDown, x, y, mods, button, clicks);
}
OSStatus ScriptedUser::Drag(int x, int y, UserMods mods, int button) {
  return Mouse(kEventMouseDragged, x, y, mods, button, 0);
}
OSStatus ScriptedUser::Release(int x, int y, UserMods mods, int button) {
  return Mouse(kEventMouseUp, x, y, mods, button, 1);
}
OSStatus ScriptedUser::Move(int x, int y, UserMods mods) { return Mouse(kEventMouseMoved, x, y, mods, 0, 0); }
OSStatus ScriptedUser::Click(int x, int y, UserMods mods, int button) {
  // The result of the press is dropped; the caller gets that of the release. A double click needs
  // Press with clicks set to 2.
  Press(x, y, mods, button);
  return Release(x, y, mods, button);
}

// Builds its own event because a wheel turn needs an axis and a delta. Unlike Mouse, it leaves the
// desktop's pointer where it was.
OSStatus ScriptedUser::Wheel(int x, int y, int delta, UserMods mods, bool vertical) {
  Rect content;
  GetWindowBounds(mWindow, kWindowContentRgn, &content);
  const HIPoint inWindow = CGPointMake(x + mOrigin.x, y + mOrigin.y + kWindowTitleBarHeight);
  EventRef e;
  CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, 0, 0, &e);
  const UInt32 bits = mods.Bits();
  const EventMouseWheelAxis axis = vertical ? kEventMouseWheelAxisY : kEventMouseWheelAxisX;
  const SInt32 d = delta;
  SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof inWindow, &inWindow);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof bits, &bits);
  SetEventParameter(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof axis, &axis);
  SetEventParameter(e, kEventParamMouseWheelDelta, typeSInt32, sizeof d, &d);
  const OSStatus result = SendEventToEventTarget(e, GetWindowEventTarget(mWindow));
  ReleaseEvent(e);
  return result;
}

// Sends the key-down alone; HoldKey is the one that also sends the release.
OSStatus ScriptedUser::Key(UInt32 keyCode, char character, UserMods mods, const std::string& text) {
  return KeyEvent(kEventRawKeyDown, keyCode, character, mods, text);
}

// With repeats 3 the focus gets five events: one press, three repeats, one release. With 0 it is a
// plain press and release.
void ScriptedUser::HoldKey(UInt32 keyCode, char character, int repeats, UserMods mods) {
  KeyEvent(kEventRawKeyDown, keyCode, character, mods, "");
  for (int i = 0; i < repeats; ++i) KeyEvent(kEventRawKeyRepeat, keyCode, character, mods, "");
  KeyEvent(kEventRawKeyUp, keyCode, character, mods, "");
}

OSStatus ScriptedUser::KeyEvent(UInt32 kind, UInt32 keyCode, char character, UserMods mods, const std::string& text) {
  EventRef e;
  CreateEvent(nullptr, kEventClassKeyboard, kind, 0, 0, &e);
  const UInt32 bits = mods.Bits();
  SetEventParameter(e, kEventParamKeyCode, typeUInt32, sizeof keyCode, &keyCode);
  SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &character);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof bits, &bits);
  // Without text the parameter is left out altogether, so a handler finds it missing rather than
  // empty. The size is in bytes, not characters.
  if (!text.empty()) SetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, text.size(), text.data());
  const OSStatus result = carbon::SendKeyToWindow(mWindow, e);
  ReleaseEvent(e);
  return result;
}

void ScriptedUser::Type(const std::string& utf8) {
  // Goes by code point, not by byte: é is one key with character 0 and two bytes of text. Every
  // key uses key code 0, so handlers must go by the character or text.
  for (char32_t c : CFDecodeUTF8(utf8)) {
    std::string ch;
    CFAppendUTF8(ch, c);
    // Characters beyond ASCII have no single Mac character code here; the Unicode text carries them.
    Key(0, c < 0x80 ? static_cast<char>(c) : 0, {}, ch);
  }
}

OSStatus ScriptedUser::Deactivate() {
  EventRef e;
  CreateEvent(nullptr, kEventClassWindow, kEventWindowDeactivated, 0, 0, &e);
  SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof mWindow, &mWindow);
  const OSStatus result = SendEventToEventTarget(e, GetWindowEventTarget(mWindow));
  ReleaseEvent(e);
  return result;
}

void ScriptedUser::AnswerMenu(std::vector<int> itemPath) {
  desktop::TheDesktop().menuAnswers.push_back({std::move(itemPath)});
}
// An answer with no item path stands for closing the menu without a choice.
void ScriptedUser::CancelMenu() { desktop::TheDesktop().menuAnswers.push_back({}); }
void ScriptedUser::AnswerAlert(desktop::AlertButton button) { desktop::TheDesktop().alertAnswers.push_back(button); }
void ScriptedUser::AnswerPanel(std::optional<std::string> path) {
  desktop::TheDesktop().panelAnswers.push_back(std::move(path));
}
void ScriptedUser::AnswerColor(std::optional<RGBColor> color) {
  desktop::ColorAnswer a;
  // The leading true marks a colour as chosen; without one the default answer is queued as the
  // cancel.
  if (color) a = {true, color->red, color->green, color->blue};
  desktop::TheDesktop().colorAnswers.push_back(a);
}
const std::vector<desktop::OpenedLink>& ScriptedUser::OpenedLinks() { return desktop::TheDesktop().openedLinks; }

// Pending redraws run first, so the pixels show the effect of the events sent so far. The result
// refers to the window's own surface, so it must not be used after the window is gone.
const CGPixelSurface& ScriptedUser::Pixels() const {
  carbon::UpdateAllWindows();
  return *carbon::WindowSurface(mWindow);
}

bool ScriptedUser::SavePng(const std::string& path, std::string* error) const {
  return CGPixelSurfaceWritePNG(Pixels(), path, error);
}

void ScriptedUser::SetDisplayScale(double scale) { desktop::TheDesktop().backingScale = scale; }
