#pragma once
// The Carbon stand-in's own objects and the helpers its sources share; not for its users, who
// have Carbon.h.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Carbon.h"

// ---- Events ----
struct OpaqueEventRef : CFObject {
  UInt32 eventClass = 0, kind = 0;
  struct Param {
    EventParamType type;
    std::vector<uint8_t> bytes;
  };
  std::map<EventParamName, Param> params;
};

struct OpaqueEventHandlerRef {
  EventHandlerUPP proc = nullptr;
  std::vector<EventTypeSpec> types;
  void* userData = nullptr;
  OpaqueEventTargetRef* target = nullptr;
  bool removed = false;
  bool Wants(EventRef e) const {
    return std::any_of(types.begin(), types.end(),
                       [e](const EventTypeSpec& t) { return t.eventClass == e->eventClass && t.eventKind == e->kind; });
  }
};

struct OpaqueEventTargetRef {
  std::vector<std::shared_ptr<OpaqueEventHandlerRef>> handlers;  // in installation order
  std::function<OSStatus(EventRef)> standard;                    // the system's own handling
  std::shared_ptr<OpaqueEventTargetRef> next;                    // where unhandled events go on
  bool alive = true;                                             // its owner still exists
};

struct OpaqueEventHandlerCallRef {
  std::shared_ptr<OpaqueEventTargetRef> target;
  std::vector<std::shared_ptr<OpaqueEventHandlerRef>> chain;
  size_t next = 0;
  bool standardTried = false;
};

// ---- Windows and views ----
enum class ViewKind { Root, Content, RootControl, UserPane, EditText };

struct OpaqueControlRef {
  ViewKind kind;
  WindowRef window = nullptr;
  ControlRef parent = nullptr;
  std::vector<ControlRef> children;
  HIRect frame{};  // in the parent's coordinates
  bool visible = true;
  UInt32 features = 0;
  std::shared_ptr<OpaqueEventTargetRef> target = std::make_shared<OpaqueEventTargetRef>();
  // Edit text.
  std::u32string text;
  int selStart = 0, selEnd = 0;
  bool singleLine = false;
  ControlFontStyleRec font{};
};

struct OpaqueGrafPtr {
  WindowRef window;
};

struct OpaqueWindowPtr {
  WindowClass windowClass = kDocumentWindowClass;
  WindowAttributes attributes = 0;
  Rect content{0, 0, 0, 0};
  double scale = 1.0;
  CGPixelSurface surface;
  std::shared_ptr<OpaqueEventTargetRef> target = std::make_shared<OpaqueEventTargetRef>();
  OpaqueGrafPtr port{nullptr};
  std::vector<std::unique_ptr<OpaqueControlRef>> controls;  // every control of the window
  ControlRef root = nullptr;                                // composited root view, or the root control
  ControlRef contentView = nullptr;                         // composited only
  std::vector<HIRect> invalid;                              // content coordinates
  ControlRef focus = nullptr;
  std::vector<carbon::HostEventRecord> hostEvents;
  ItemCount refs = 1;
  bool visible = false;
  bool Composited() const { return (attributes & kWindowCompositingAttribute) != 0; }
};

namespace carbonimpl {

inline short Width(const Rect& r) { return static_cast<short>(r.right - r.left); }
inline short Height(const Rect& r) { return static_cast<short>(r.bottom - r.top); }

// ---- Events ----
template <typename T>
void SetParam(EventRef e, EventParamName name, EventParamType type, const T& value) {
  SetEventParameter(e, name, type, sizeof(T), &value);
}
template <typename T>
bool GetParam(EventRef e, EventParamName name, EventParamType type, T* out) {
  return GetEventParameter(e, name, type, nullptr, sizeof(T), nullptr, out) == noErr;
}

// Runs the target's handlers for the event, then its standard handler, then the target it
// passes unhandled events on to. The target is held by value: a handler may dispose of the
// target's owner.
OSStatus Dispatch(std::shared_ptr<OpaqueEventTargetRef> target, EventRef event);

// ---- Windows ----
extern std::vector<WindowRef> gWindows;  // every window made and not disposed
// The window's surface at the display's scale (made anew, and all invalid, when that changed).
void EnsureSurface(WindowRef w);
// Draws the window's invalid area (or everything) view by view, sending draw events.
void UpdateWindow(WindowRef w, bool everything);
// The system's drawing of a view: the window's background, or the edit-text control.
OSStatus StandardViewDraw(ControlRef v, EventRef e);

// ---- Views ----
bool InTree(ControlRef v);
// The view's origin in the window's content coordinates (composited root views cover the whole
// structure, so the content view sits below the title bar at 0).
CGPoint ContentOrigin(ControlRef v);
// The frame of a view in the window's content coordinates.
HIRect ContentFrame(ControlRef v);
// The view's origin in the window's coordinates (the structure's top-left corner).
CGPoint WindowOrigin(ControlRef v);
void Invalidate(WindowRef w, const HIRect& contentRect);
// The smallest rectangle holding both; an empty a gives b.
HIRect Unite(const HIRect& a, const HIRect& b);
// The view's area is drawn again at the next update.
void Redisplay(ControlRef v);
// A control of the window, in no parent yet, with the system's standard handling of its kind.
ControlRef NewControl(WindowRef w, ViewKind kind, const HIRect& frame);

// ---- Edit text ----
// Font families by number, as FMGetFontFamilyFromName handed them out.
std::map<FMFontFamily, std::string>& FontFamilies();
// Decodes UTF-8; a malformed or cut sequence gives U+FFFD for its first byte.
std::string EncodeUtf8(const std::u32string& s);
void DrawEditText(ControlRef v, CGContextRef ctx);
// The edit-text control's own typing; what the key changed is drawn at the next update.
OSStatus StandardEditKey(ControlRef v, EventRef e);

}  // namespace carbonimpl
