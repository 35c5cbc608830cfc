/*
 * Models Carbon's events, windows, views, timers and menus in memory on top of the simulated
 * desktop. An event runs through its target's handlers, newest first, then the standard handling,
 * then moves from a control to its window. Views only mark areas as invalid; a hook on the desktop
 * later draws composited windows into their pixel surfaces, while other windows wait for
 * UpdateControls. Menus and the colour picker take queued answers and record what was shown.
 * Windows own their controls, handles are raw pointers, and the global lists have no lock, so
 * calls must not overlap.
 */
#include "Carbon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "Desktop.h"

// ---- Events ----
struct OpaqueEventRef : CFObject {
  // Class and kind together decide which handlers see the event; see Wants.
  UInt32 eventClass = 0, kind = 0;
  // The value is held as copied bytes with its type, so it does not depend on the sender's buffer.
  struct Param {
    EventParamType type;
    std::vector<uint8_t> bytes;
  };
  // One value per name; setting a name again replaces both type and bytes.
  std::map<EventParamName, Param> params;
};

// An installed handler. Its target's list owns it, and a running dispatch shares it, while
// EventHandlerRef is only a raw pointer to it.
struct OpaqueEventHandlerRef {
  EventHandlerUPP proc = nullptr;
  std::vector<EventTypeSpec> types;
  void* userData = nullptr;
  // The way back to the owning list, needed by RemoveEventHandler.
  OpaqueEventTargetRef* target = nullptr;
  bool removed = false;
  // Both class and kind must match, so a handler installed with no types gets no events.
  bool Wants(EventRef e) const {
    return std::any_of(types.begin(), types.end(),
                       [e](const EventTypeSpec& t) { return t.eventClass == e->eventClass && t.eventKind == e->kind; });
  }
};

// Shared by its owner, by controls that pass events on to it and by running dispatches, so it can
// outlast the owner. The standard handler captures the owner as a raw pointer and may therefore
// run only while alive is set.
struct OpaqueEventTargetRef {
  std::vector<std::shared_ptr<OpaqueEventHandlerRef>> handlers;  // in installation order
  std::function<OSStatus(EventRef)> standard;                    // the system's own handling
  std::shared_ptr<OpaqueEventTargetRef> next;                    // where unhandled events go on
  bool alive = true;                                             // its owner still exists
};

// The progress of one event through one target. It lives on the stack of Dispatch, so the
// reference a handler receives is good only until that handler returns.
struct OpaqueEventHandlerCallRef {
  std::shared_ptr<OpaqueEventTargetRef> target;
  std::vector<std::shared_ptr<OpaqueEventHandlerRef>> chain;
  size_t next = 0;
  bool standardTried = false;
};

namespace {

// A handler that answers eventNotHandledErr passes the event on to the next one, as does
// CallNextEventHandler; the target's standard handler is tried once, last.
OSStatus RunChain(OpaqueEventHandlerCallRef& call, EventRef event) {
  while (call.next < call.chain.size()) {
    // The position moves on before the call, so a handler that uses CallNextEventHandler reaches
    // the one after it and not itself again.
    auto handler = call.chain[call.next++];
    // An earlier handler of this same event may have removed it after the chain was built.
    if (handler->removed) continue;
    const OSStatus result = handler->proc(&call, event, handler->userData);
    if (result != eventNotHandledErr) return result;
  }
  // Whether the owner still lives is tested only now, since a handler above may have disposed of
  // it.
  if (call.standardTried || !call.target->alive || !call.target->standard) return eventNotHandledErr;
  // Set before the call: a handler may reach the standard handling through CallNextEventHandler
  // and then answer eventNotHandledErr, which must not run it a second time.
  call.standardTried = true;
  return call.target->standard(event);
}

// The target is held by value: a handler may dispose of the target's owner.
OSStatus Dispatch(std::shared_ptr<OpaqueEventTargetRef> target, EventRef event) {
  OpaqueEventHandlerCallRef call;
  call.target = target;
  // The chain is a snapshot, newest handler first. A handler installed while the event is being
  // delivered waits for the next event.
  for (auto it = target->handlers.rbegin(); it != target->handlers.rend(); ++it)
    if ((*it)->Wants(event)) call.chain.push_back(*it);
  // The delivery holds its own reference, so the event stays valid until the end even if a handler
  // releases one.
  RetainEvent(event);
  OSStatus result = RunChain(call, event);
  // An event that nothing here handled goes on to the next target, which NewControl sets to the
  // window's. A disposed owner ends the journey.
  if (result == eventNotHandledErr && target->next && target->next->alive) result = Dispatch(target->next, event);
  ReleaseEvent(event);
  return result;
}

// The bytes of the value itself are stored, so for a control or a context it is the pointer that
// travels, not the object.
template <typename T>
void SetParam(EventRef e, EventParamName name, EventParamType type, const T& value) {
  SetEventParameter(e, name, type, sizeof(T), &value);
}
// When the parameter is missing or has another type, out keeps its value; callers set a default
// first.
template <typename T>
bool GetParam(EventRef e, EventParamName name, EventParamType type, T* out) {
  return GetEventParameter(e, name, type, nullptr, sizeof(T), nullptr, out) == noErr;
}

}  // namespace

// Time and attributes are ignored. The caller owns the new event and gives it up with
// ReleaseEvent.
OSStatus CreateEvent(CFAllocatorRef, UInt32 eventClass, UInt32 kind, EventTime, EventAttributes, EventRef* outEvent) {
  if (!outEvent) return paramErr;
  auto* e = new OpaqueEventRef;
  e->eventClass = eventClass;
  e->kind = kind;
  *outEvent = e;
  return noErr;
}
EventRef RetainEvent(EventRef event) {
  CFRetain(event);
  return event;
}
void ReleaseEvent(EventRef event) { CFRelease(event); }
UInt32 GetEventClass(EventRef event) { return event->eventClass; }
UInt32 GetEventKind(EventRef event) { return event->kind; }

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size, const void* data) {
  // Null data is allowed together with size 0, which stores an empty value.
  if (!event || (size && !data)) return paramErr;
  auto& p = event->params[name];
  p.type = type;
  p.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  return noErr;
}

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType, EventParamType* actualType,
                           ByteCount bufferSize, ByteCount* actualSize, void* data) {
  if (!event) return paramErr;
  auto it = event->params.find(name);
  if (it == event->params.end()) return eventParameterNotFoundErr;
  // A wrong type is reported like a missing parameter; typeWildCard accepts whatever type is
  // stored.
  if (desiredType != typeWildCard && desiredType != it->second.type) return eventParameterNotFoundErr;
  if (actualType) *actualType = it->second.type;
  // A buffer that is too small gets the first bytes and still noErr. The full size goes to
  // actualSize, so a caller can ask with size 0, allocate and ask again, as StandardEditKey does.
  const ByteCount n = std::min<ByteCount>(bufferSize, it->second.bytes.size());
  if (data && n) std::memcpy(data, it->second.bytes.data(), n);
  if (actualSize) *actualSize = it->second.bytes.size();
  return noErr;
}

// The type list is copied, so the caller's array need not last. The target owns the handler, and
// the reference handed out ends with RemoveEventHandler or with the target.
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, UInt32 numTypes,
                             const EventTypeSpec* types, void* userData, EventHandlerRef* outRef) {
  if (!target || !handler || (numTypes && !types)) return paramErr;
  auto h = std::make_shared<OpaqueEventHandlerRef>();
  h->proc = handler;
  h->types.assign(types, types + numTypes);
  h->userData = userData;
  h->target = target;
  target->handlers.push_back(h);
  if (outRef) *outRef = h.get();
  return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler) {
  if (!handler || handler->removed) return paramErr;
  // A dispatch under way may still hold this handler in its chain; the mark makes RunChain skip
  // it.
  handler->removed = true;
  auto& list = handler->target->handlers;
  std::erase_if(list, [handler](const auto& h) { return h.get() == handler; });  // may free the handler
  return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event) {
  if (!callRef) return paramErr;
  // Continues the same chain, standard handling included. If the calling handler then answers
  // eventNotHandledErr, the outer loop goes on where this one stopped, so no handler runs twice.
  return RunChain(*callRef, event);
}

// ---- Views ----
enum class ViewKind { Root, Content, RootControl, UserPane, EditText };

// A view or control. The window's controls list owns it for its whole life, embedded or not;
// parent and children are plain links that say nothing about ownership.
struct OpaqueControlRef {
  ViewKind kind;
  WindowRef window = nullptr;
  ControlRef parent = nullptr;
  // Back to front: later children are drawn over earlier ones and are hit first.
  std::vector<ControlRef> children;
  HIRect frame{};  // in the parent's coordinates
  bool visible = true;
  // Only the opaque bit is read here, by UpdateWindow, to leave out views that are hidden beneath
  // this one.
  UInt32 features = 0;
  std::shared_ptr<OpaqueEventTargetRef> target = std::make_shared<OpaqueEventTargetRef>();
  // Edit text.
  std::u32string text;
  // The selection in characters of text, end not included; equal values are a caret.
  int selStart = 0, selEnd = 0;
  bool singleLine = false;
  ControlFontStyleRec font{};
};

// A port is part of its window and only leads back to it, so it must not be used after the window
// is disposed of.
struct OpaqueGrafPtr {
  WindowRef window;
};

struct OpaqueWindowPtr {
  WindowClass windowClass = kDocumentWindowClass;
  WindowAttributes attributes = 0;
  // In global points, without the title bar, which lies above it.
  Rect content{0, 0, 0, 0};
  // Surface pixels per point, as of the last EnsureSurface.
  double scale = 1.0;
  CGPixelSurface surface;
  std::shared_ptr<OpaqueEventTargetRef> target = std::make_shared<OpaqueEventTargetRef>();
  OpaqueGrafPtr port{nullptr};
  std::vector<std::unique_ptr<OpaqueControlRef>> controls;  // every control of the window
  ControlRef root = nullptr;                                // composited root view, or the root control
  ControlRef contentView = nullptr;                         // composited only
  std::vector<HIRect> invalid;                              // content coordinates
  // Where SendKeyToWindow sends keys; not owned, and cleared when the control is disposed of.
  ControlRef focus = nullptr;
  // Events that reached the window's standard handler, which means that no installed handler took
  // them.
  std::vector<carbon::HostEventRecord> hostEvents;
  bool Composited() const { return (attributes & kWindowCompositingAttribute) != 0; }
};

namespace {

// StandardViewDraw fills the root and content views with the same grey, so a fresh surface and a
// drawn one match.
constexpr uint32_t kWindowBackground = CGPixelRGBA(232, 232, 232);
// The open windows. Being in this list is the test of whether a window pointer may still be
// followed.
std::vector<WindowRef> gWindows;
// Null stands for kUserFocusAuto, and also for a focus window that has been disposed of.
WindowRef gUserFocusWindow = nullptr;

short Width(const Rect& r) { return static_cast<short>(r.right - r.left); }
short Height(const Rect& r) { return static_cast<short>(r.bottom - r.top); }

// An empty a yields b, so an empty rectangle can start a union. (0, 0) sized 10 by 10 with (20, 5)
// sized 10 by 10 gives (0, 0) sized 30 by 15.
HIRect Unite(const HIRect& a, const HIRect& b) {
  if (a.size.width <= 0 || a.size.height <= 0) return b;
  const CGFloat l = std::min(a.origin.x, b.origin.x), t = std::min(a.origin.y, b.origin.y);
  const CGFloat r = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat bt = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return CGRectMake(l, t, r - l, bt - t);
}
// The comparisons are strict: rectangles that only share an edge do not meet.
bool Meets(const HIRect& a, const HIRect& b) {
  return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
         a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

// Rectangles apart give a size of 0 and not a negative one: spans 0 to 10 and 20 to 30 would give
// a width of -10 without the max.
HIRect Intersection(const HIRect& a, const HIRect& b) {
  const CGFloat l = std::max(a.origin.x, b.origin.x), t = std::max(a.origin.y, b.origin.y);
  const CGFloat r = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat bt = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return CGRectMake(l, t, std::max<CGFloat>(r - l, 0), std::max<CGFloat>(bt - t, 0));
}
// Shared edges are allowed, so a rectangle contains itself.
bool Contains(const HIRect& outer, const HIRect& inner) {
  return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
         inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
         inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
}

// A detached view, or one below it, ends its climb at a view that is not the window's root. Such
// views must not invalidate anything.
bool InTree(ControlRef v) {
  while (v && v->parent) v = v->parent;
  return v && v->window && v == v->window->root;
}

// The view's origin in the window's content coordinates (composited root views
// cover the whole structure, so the content view sits below the title bar at 0).
CGPoint ContentOrigin(ControlRef v) {
  // Adds up the frames on the way up and stops before a root or content view, which stand for the
  // content's origin. A field at (5, 5) in a pane at (10, 20) gives (15, 25).
  CGPoint p{0, 0};
  for (ControlRef c = v; c && c->kind != ViewKind::Root && c->kind != ViewKind::Content; c = c->parent) {
    p.x += c->frame.origin.x;
    p.y += c->frame.origin.y;
  }
  return p;
}

// Drawing takes the union of what was invalidated, in order, so it is gathered as it comes: a
// window that waits long to be drawn holds one rectangle, not one for every invalidation.
void Invalidate(WindowRef w, const HIRect& contentRect) {
  if (w->invalid.empty())
    w->invalid.push_back(contentRect);
  else
    w->invalid.front() = Unite(w->invalid.front(), contentRect);
}

// One hidden ancestor is enough to hide a view, whatever its own flag says.
bool Visible(ControlRef v) {
  for (ControlRef c = v; c; c = c->parent)
    if (!c->visible) return false;
  return true;
}

// Without a context the parameter is left out, not sent as null. This is what controls of a window
// that is not composited receive.
void SendDraw(ControlRef v, CGContextRef context) {
  EventRef e;
  CreateEvent(nullptr, kEventClassControl, kEventControlDraw, 0, 0, &e);
  SetParam(e, kEventParamDirectObject, typeControlRef, v);
  if (context) SetParam(e, kEventParamCGContextRef, typeCGContextRef, context);
  Dispatch(v->target, e);
  // Gives back the reference from CreateEvent; Dispatch has balanced its own.
  ReleaseEvent(e);
}

// Each parent comes before its children, so children are painted over it. A hidden view takes its
// whole subtree out of the list.
void DrawOrder(ControlRef v, std::vector<ControlRef>* order) {
  if (!v->visible) return;
  order->push_back(v);
  for (ControlRef c : v->children) DrawOrder(c, order);
}

// Fits the pixel surface to the content size and the display's scale: 300 by 200 points at scale 2
// need 600 by 400 pixels.
void EnsureSurface(WindowRef w) {
  const double scale = desktop::TheDesktop().backingScale;
  const int pw = static_cast<int>(std::lround(Width(w->content) * scale));
  const int ph = static_cast<int>(std::lround(Height(w->content) * scale));
  if (w->scale != scale || w->surface.width != pw || w->surface.height != ph) {
    w->scale = scale;
    // Resizing repaints the background, so earlier drawing is gone and the whole content has to be
    // marked as invalid.
    w->surface.Resize(pw, ph, kWindowBackground);
    w->invalid.assign(1, CGRectMake(0, 0, Width(w->content), Height(w->content)));
  }
}

void UpdateWindow(WindowRef w, bool everything) {
  // This comes before the test of the invalid list, because a new surface invalidates everything.
  EnsureSurface(w);
  if (!w->root || (w->invalid.empty() && !everything)) return;
  // Starts empty for a partial update, so that Unite takes the first invalid rectangle as it is.
  HIRect area = everything ? CGRectMake(0, 0, Width(w->content), Height(w->content)) : HIRect{};
  for (const HIRect& r : w->invalid) area = Unite(area, r);
  // Emptied before the drawing starts: what a draw handler invalidates is then kept for the next
  // update instead of being wiped out.
  w->invalid.clear();
  std::vector<ControlRef> order;
  DrawOrder(w->root, &order);
  // Root and content views both count as the whole content here, since their own frames allow for
  // the title bar.
  auto frameOf = [w](ControlRef v) {
    if (v->kind == ViewKind::Root || v->kind == ViewKind::Content)
      return CGRectMake(0, 0, Width(w->content), Height(w->content));
    return carbon::ContentFrame(v);
  };
  for (size_t i = 0; i < order.size(); ++i) {
    ControlRef v = order[i];
    if (!Visible(v)) continue;  // an earlier draw may have hidden it
    const HIRect frame = frameOf(v);
    if (!Meets(frame, area)) continue;
    // A view whose invalid part an opaque view above covers whole is not drawn.
    const HIRect part = Intersection(frame, area);
    // Views later in the list are painted on top, so only those can cover this one. A single
    // opaque view must contain the whole part; several that cover it together do not count.
    bool covered = false;
    for (size_t j = i + 1; j < order.size() && !covered; ++j)
      covered = (order[j]->features & kHIViewFeatureIsOpaque) && Visible(order[j]) && Contains(frameOf(order[j]), part);
    if (covered) continue;
    CGContextRef ctx = nullptr;
    if (w->Composited()) {
      const double s = w->scale;
      // The matrix takes view points to surface pixels: at scale 2 with the view at (10, 20), its
      // point (5, 5) lands on pixel (30, 50). The clip is already in pixels.
      ctx = CGPixelSurfaceCreateContext(
          &w->surface, CGAffineTransform{s, 0, 0, s, s * frame.origin.x, s * frame.origin.y},
          CGRectMake(part.origin.x * s, part.origin.y * s, part.size.width * s, part.size.height * s));
    }
    SendDraw(v, ctx);
    CGContextRelease(ctx);
    // The pointer is only compared, not followed, because a draw handler may have disposed of the
    // window. Nothing of w may be touched before this test.
    if (std::find(gWindows.begin(), gWindows.end(), w) == gWindows.end()) return;  // disposed while drawing
  }
}

OSStatus StandardViewDraw(ControlRef v, EventRef e) {
  CGContextRef ctx = nullptr;
  // A draw event without a context counts as handled although nothing is painted;
  // eventNotHandledErr would send it on to the window.
  if (!GetParam(e, kEventParamCGContextRef, typeCGContextRef, &ctx) || !ctx) return noErr;
  const HIRect bounds = CGRectMake(0, 0, v->frame.size.width, v->frame.size.height);
  if (v->kind == ViewKind::Content || v->kind == ViewKind::Root) {
    CGContextSetRGBFillColor(ctx, 232 / 255.0, 232 / 255.0, 232 / 255.0, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, Width(v->window->content), Height(v->window->content)));
  } else if (v->kind == ViewKind::EditText) {
    CGContextSetRGBFillColor(ctx, 1, 1, 1, 1);
    CGContextFillRect(ctx, bounds);
    CGContextSetRGBFillColor(ctx, 0.4, 0.4, 0.4, 1);
    CGContextStrokeRect(ctx, bounds);
  }
  return noErr;
}

// Decodes UTF-8; a malformed or cut sequence gives U+FFFD for its first byte.
std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes the lead byte announces: 0xC3 gives 1, 0xE2 gives 2. A byte
    // that cannot start a sequence gives -1.
    const int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    // The last byte of the sequence must lie inside the text; for plain ASCII this holds from the
    // start.
    bool ok = n >= 0 && i + static_cast<size_t>(n) < s.size() + (n == 0 ? 1 : 0);
    for (int k = 1; ok && k <= n; ++k) {
      const auto cont = static_cast<unsigned char>(s[i + k]);
      ok = (cont & 0xC0) == 0x80;
      // Each continuation byte adds six bits: 0xC3 0xA9 gives 3 shifted by six plus 0x29, which is
      // 0xE9.
      c = (c << 6) | (cont & 0x3F);
    }
    if (ok) {
      out += c;
      i += static_cast<size_t>(n) + 1;
    } else {
      out += U'\uFFFD';
      // Only one byte is skipped, so decoding picks up again at once: 0xC3 followed by "A" gives
      // U+FFFD and then "A".
      ++i;
    }
  }
  return out;
}

std::string EncodeUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) CFAppendUTF8(out, c);
  return out;
}

// The edit-text control's own typing: arrows move the caret, backspace and
// delete remove, anything printable replaces the selection.
OSStatus StandardEditKey(ControlRef v, EventRef e) {
  UInt32 keyCode = 0;
  char ch = 0;
  GetParam(e, kEventParamKeyCode, typeUInt32, &keyCode);
  GetParam(e, kEventParamKeyMacCharCodes, typeChar, &ch);
  const int n = static_cast<int>(v->text.size());
  // The selection is brought inside the text, start first, because the end is then held at or
  // after it. The erase and insert below rely on this.
  v->selStart = std::clamp(v->selStart, 0, n);
  v->selEnd = std::clamp(v->selEnd, v->selStart, n);
  auto eraseSelection = [v] {
    v->text.erase(v->selStart, v->selEnd - v->selStart);
    v->selEnd = v->selStart;
  };
  if (keyCode == 123 || keyCode == 126) {  // left, up
    // A selection collapses to its start without a step, so 2 to 5 gives 2; a caret at 2 goes to 1
    // and one at 0 stays.
    v->selStart = v->selEnd = std::max(v->selStart - (v->selStart == v->selEnd ? 1 : 0), 0);
    return noErr;
  }
  if (keyCode == 124 || keyCode == 125) {  // right, down
    // The mirror case: a selection of 2 to 5 gives 5, while a caret moves one to the right and
    // stops at the end of the text.
    v->selStart = v->selEnd = std::min(v->selEnd + (v->selStart == v->selEnd ? 1 : 0), n);
    return noErr;
  }
  if (ch == 8 || ch == 127) {
    // With a bare caret the selection is first widened by one character, back for 8 and forward
    // for 127, so the one erase below serves both cases. At the edge of the text it stays empty.
    if (v->selStart == v->selEnd) {
      if (ch == 8 && v->selStart > 0) --v->selStart;
      if (ch == 127 && v->selEnd < n) ++v->selEnd;
    }
    eraseSelection();
    return noErr;
  }
  // Return and enter are not typed; as unhandled events they go on to the window, whose handlers
  // can act on them.
  if (ch == 13 || ch == 3) return eventNotHandledErr;
  std::u32string typed;
  ByteCount size = 0;
  // The first call only asks for the size; the second fetches the text. Unicode text is preferred
  // over the single character code.
  if (GetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, nullptr, 0, &size, nullptr) == noErr && size) {
    std::string utf8(size, '\0');
    GetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, nullptr, size, nullptr, utf8.data());
    typed = DecodeUtf8(utf8);
  } else if (static_cast<unsigned char>(ch) >= 32) {
    // Without Unicode text, the one-byte code is read as Mac Roman. The unsigned cast in the test
    // above lets codes over 127 through, which would be negative as plain char.
    const char macRoman[2] = {ch, 0};
    CFStringRef s = CFStringCreateWithCString(nullptr, macRoman, kCFStringEncodingMacRoman);
    typed = DecodeUtf8(s->utf8);
    CFRelease(s);
  }
  // Checked before anything is erased, so a key that types nothing leaves the selection as it was
  // and goes on to the window.
  if (typed.empty()) return eventNotHandledErr;
  eraseSelection();
  v->text.insert(v->selStart, typed);
  // The caret ends up behind the new text; several characters typed by one event count one by one.
  v->selStart = v->selEnd = v->selStart + static_cast<int>(typed.size());
  return noErr;
}

// Children are tried from last to first, the topmost first, and before the view itself. A hidden
// view hides its children from clicks as well.
ControlRef HitControl(ControlRef v, CGPoint contentPoint) {
  if (!v->visible) return nullptr;
  for (auto it = v->children.rbegin(); it != v->children.rend(); ++it)
    if (ControlRef hit = HitControl(*it, contentPoint)) return hit;
  // Root and content views only hold others; a click on bare background hits nothing.
  if (v->kind == ViewKind::Root || v->kind == ViewKind::Content || v->kind == ViewKind::RootControl) return nullptr;
  const CGPoint o = ContentOrigin(v);
  const HIRect f = CGRectMake(o.x, o.y, v->frame.size.width, v->frame.size.height);
  // Right and bottom edges do not belong to the view, so a point on the border between two
  // neighbours hits just one of them.
  return contentPoint.x >= f.origin.x && contentPoint.x < f.origin.x + f.size.width && contentPoint.y >= f.origin.y &&
                 contentPoint.y < f.origin.y + f.size.height
             ? v
             : nullptr;
}

// The host's part of a window's chain: it logs what reached it; a click on an
// edit-text control puts the caret at its end.
OSStatus StandardWindowHandler(WindowRef w, EventRef e) {
  w->hostEvents.push_back({e->eventClass, e->kind});
  if (e->eventClass == kEventClassMouse && e->kind == kEventMouseDown && w->root) {
    HIPoint p{};
    GetParam(e, kEventParamWindowMouseLocation, typeHIPoint, &p);
    // The window location counts from the top of the title bar, views from the top of the content,
    // hence the subtraction.
    ControlRef hit = HitControl(w->root, CGPointMake(p.x, p.y - kWindowTitleBarHeight));
    if (hit && hit->kind == ViewKind::EditText) {
      w->focus = hit;
      hit->selStart = hit->selEnd = static_cast<int>(hit->text.size());
    }
  }
  // The window is the end of the journey and takes what arrives, so an event that no handler
  // wanted still ends with noErr.
  return noErr;
}

// The control belongs to the window at once but has no parent; it takes part in drawing and hit
// tests only after it is embedded or made the root.
ControlRef NewControl(WindowRef w, ViewKind kind, const HIRect& frame) {
  auto c = std::make_unique<OpaqueControlRef>();
  c->kind = kind;
  c->window = w;
  c->frame = frame;
  ControlRef raw = c.get();
  // What the control leaves unhandled goes on to the window.
  raw->target->next = w->target;
  if (kind == ViewKind::EditText) {
    // The raw capture holds because disposal clears the target's alive flag, which RunChain tests
    // before this call.
    raw->target->standard = [raw](EventRef e) {
      if (e->eventClass == kEventClassKeyboard && (e->kind == kEventRawKeyDown || e->kind == kEventRawKeyRepeat))
        return StandardEditKey(raw, e);
      if (e->eventClass == kEventClassControl && e->kind == kEventControlDraw) return StandardViewDraw(raw, e);
      return eventNotHandledErr;
    };
  } else {
    raw->target->standard = [raw](EventRef e) {
      if (e->eventClass == kEventClassControl && e->kind == kEventControlDraw) return StandardViewDraw(raw, e);
      return eventNotHandledErr;
    };
  }
  w->controls.push_back(std::move(c));
  return raw;
}

HIRect RectToFrame(const Rect* r) { return CGRectMake(r->left, r->top, r->right - r->left, r->bottom - r->top); }

// Only the links are cut. The window still owns the view, and the view keeps its own children.
void Detach(ControlRef v) {
  if (!v->parent) return;
  auto& siblings = v->parent->children;
  std::erase(siblings, v);
  v->parent = nullptr;
}

void CollectTree(ControlRef v, std::vector<ControlRef>* out) {
  out->push_back(v);
  for (ControlRef c : v->children) CollectTree(c, out);
}

}  // namespace

// ---- Windows ----
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow) {
  if (!contentBounds || !outWindow || Width(*contentBounds) < 0 || Height(*contentBounds) < 0) return paramErr;
  auto* w = new OpaqueWindowPtr;
  w->windowClass = windowClass;
  w->attributes = attributes;
  w->content = *contentBounds;
  w->port.window = w;
  w->target->standard = [w](EventRef e) { return StandardWindowHandler(w, e); };
  if (w->Composited()) {
    // The root covers the title bar too, so it starts that much above the content; the content
    // view's offset inside it leads back to 0.
    w->root = NewControl(
        w, ViewKind::Root,
        CGRectMake(0, -kWindowTitleBarHeight, Width(w->content), Height(w->content) + kWindowTitleBarHeight));
    w->contentView =
        NewControl(w, ViewKind::Content, CGRectMake(0, kWindowTitleBarHeight, Width(w->content), Height(w->content)));
    // Linked by hand, not through HIViewAddSubview: EnsureSurface invalidates the whole content
    // below anyway.
    w->contentView->parent = w->root;
    w->root->children.push_back(w->contentView);
  }
  w->scale = -1;  // the surface is made at the display's scale on first use
  EnsureSurface(w);
  gWindows.push_back(w);
  *outWindow = w;
  return noErr;
}

void DisposeWindow(WindowRef window) {
  if (!window) return;
  // Leaving the list comes first: UpdateWindow and SendEventToEventTarget take a window that is
  // not in it as gone.
  std::erase(gWindows, window);
  if (gUserFocusWindow == window) gUserFocusWindow = nullptr;
  // A dispatch under way can hold these targets beyond the delete. With the flags cleared, it no
  // longer runs standard handlers that point to the window or its controls.
  window->target->alive = false;
  for (auto& c : window->controls) c->target->alive = false;
  delete window;
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes) {
  if (!window || !outAttributes) return errInvalidWindowRef;
  *outAttributes = window->attributes;
  return noErr;
}

// The title bar lies directly above the content, and the structure is the two together. The window
// has no side or bottom borders, so left, right and bottom are those of the content.
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* out) {
  if (!window || !out) return errInvalidWindowRef;
  const Rect& c = window->content;
  switch (region) {
    case kWindowContentRgn: *out = c; break;
    case kWindowTitleBarRgn:
      *out = Rect{static_cast<short>(c.top - kWindowTitleBarHeight), c.left, c.top, c.right};
      break;
    case kWindowStructureRgn:
      *out = Rect{static_cast<short>(c.top - kWindowTitleBarHeight), c.left, c.bottom, c.right};
      break;
    default: return paramErr;
  }
  return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds) {
  if (!window || !bounds) return errInvalidWindowRef;
  // Only the content can be set, not the structure.
  if (region != kWindowContentRgn) return paramErr;
  window->content = *bounds;
  if (window->contentView) window->contentView->frame.size = CGSizeMake(Width(*bounds), Height(*bounds));
  // A new size gives a new surface and a full redraw; a mere move leaves the surface and what is
  // drawn on it alone.
  EnsureSurface(window);
  return noErr;
}

CGrafPtr GetWindowPort(WindowRef window) { return window ? &window->port : nullptr; }
WindowRef GetWindowFromPort(CGrafPtr port) { return port ? port->window : nullptr; }
EventTargetRef GetWindowEventTarget(WindowRef window) { return window ? window->target.get() : nullptr; }
OSStatus SetUserFocusWindow(WindowRef window) {
  gUserFocusWindow = window == kUserFocusAuto ? nullptr : window;
  return noErr;
}
WindowRef GetUserFocusWindow() { return gUserFocusWindow; }

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target) {
  if (!event || !target) return paramErr;
  // Find the owner's shared handle so the target outlives a handler that disposes of its owner.
  std::shared_ptr<OpaqueEventTargetRef> held;
  // The pointer is only compared with the targets of open windows, so one whose owner is gone is
  // answered with paramErr and not followed.
  for (WindowRef w : gWindows) {
    if (w->target.get() == target) held = w->target;
    for (auto& c : w->controls)
      if (c->target.get() == target) held = c->target;
  }
  if (!held) return paramErr;
  return Dispatch(held, event);
}

// ---- Views ----
HIViewRef HIViewGetRoot(WindowRef window) { return window ? window->root : nullptr; }

// Only the window's content view can be found by its ID, and only in a composited window; other
// IDs give errUnknownControl.
OSStatus HIViewFindByID(HIViewRef start, HIViewID id, HIViewRef* outView) {
  if (!start || !outView) return paramErr;
  if (id.signature == kHIViewWindowContentID.signature && id.id == kHIViewWindowContentID.id &&
      start->window->contentView) {
    *outView = start->window->contentView;
    return noErr;
  }
  return errUnknownControl;
}

OSStatus GetRootControl(WindowRef window, ControlRef* outControl) {
  if (!window || !outControl) return errInvalidWindowRef;
  *outControl = window->root;
  return window->root ? noErr : errNoRootControl;
}

OSStatus CreateRootControl(WindowRef window, ControlRef* outControl) {
  if (!window || !outControl) return errInvalidWindowRef;
  if (window->root) return paramErr;  // a window has one root
  window->root =
      NewControl(window, ViewKind::RootControl, CGRectMake(0, 0, Width(window->content), Height(window->content)));
  *outControl = window->root;
  return noErr;
}

// The new pane has no parent yet; it is drawn only after EmbedControl or HIViewAddSubview.
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl) {
  if (!window || !bounds || !outControl) return paramErr;
  *outControl = NewControl(window, ViewKind::UserPane, RectToFrame(bounds));
  (*outControl)->features = features;
  return noErr;
}

// Like a user pane, the field must be embedded before it shows. The text is copied in, and the
// caret starts at 0 until a click or SetControlData moves it.
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean,
                                      const ControlFontStyleRec* style, ControlRef* outControl) {
  if (!window || !bounds || !outControl) return paramErr;
  ControlRef c = NewControl(window, ViewKind::EditText, RectToFrame(bounds));
  if (text) c->text = DecodeUtf8(text->utf8);
  if (style) c->font = *style;
  *outControl = c;
  return noErr;
}

OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef child) {
  if (!parent || !child || parent->window != child->window || parent == child) return paramErr;
  // A view has one parent at most. As it is then appended, adding it again to the same parent
  // brings it to the front.
  Detach(child);
  child->parent = parent;
  parent->children.push_back(child);
  HIViewSetNeedsDisplay(child, true);
  return noErr;
}

// The arguments are the other way round here: the control first, then its container.
OSStatus EmbedControl(ControlRef control, ControlRef container) { return HIViewAddSubview(container, control); }

OSStatus HIViewRemoveFromSuperview(HIViewRef view) {
  if (!view) return paramErr;
  // This must come before the detaching: afterwards the view is no longer in the tree, and its
  // place in the content can't be worked out.
  if (InTree(view)) Invalidate(view->window, carbon::ContentFrame(view));
  Detach(view);
  return noErr;
}

void DisposeControl(ControlRef control) {
  if (!control) return;
  WindowRef w = control->window;
  // Marks the area for redrawing and cuts the tie to the parent while the control still exists.
  HIViewRemoveFromSuperview(control);
  // The whole subtree goes with the control, so the handles of embedded controls end here too.
  std::vector<ControlRef> doomed;
  CollectTree(control, &doomed);
  // Clears what still points to a doomed control, so that no key, draw or lookup follows it after
  // the erase below frees it.
  for (ControlRef c : doomed) {
    c->target->alive = false;
    if (w->focus == c) w->focus = nullptr;
    if (w->root == c) w->root = nullptr;
    if (w->contentView == c) w->contentView = nullptr;
  }
  std::erase_if(w->controls,
                [&](const auto& c) { return std::find(doomed.begin(), doomed.end(), c.get()) != doomed.end(); });
}

// Direct children only; controls nested deeper are not counted.
OSStatus CountSubControls(ControlRef control, UInt16* outCount) {
  if (!control || !outCount) return paramErr;
  *outCount = static_cast<UInt16>(control->children.size());
  return noErr;
}
HIViewRef HIViewGetSuperview(HIViewRef view) { return view ? view->parent : nullptr; }
WindowRef GetControlOwner(ControlRef control) { return control ? control->window : nullptr; }
EventTargetRef GetControlEventTarget(ControlRef control) { return control ? control->target.get() : nullptr; }

OSStatus HIViewSetFrame(HIViewRef view, const HIRect* frame) {
  if (!view || !frame) return paramErr;
  // Old and new places are both invalidated: what the view uncovers has to be drawn as well as the
  // view itself.
  if (InTree(view)) Invalidate(view->window, carbon::ContentFrame(view));
  view->frame = *frame;
  if (InTree(view)) Invalidate(view->window, carbon::ContentFrame(view));
  return noErr;
}
OSStatus HIViewGetFrame(HIViewRef view, HIRect* outFrame) {
  if (!view || !outFrame) return paramErr;
  *outFrame = view->frame;
  return noErr;
}
void SetControlBounds(ControlRef control, const Rect* bounds) {
  if (!control || !bounds) return;
  const HIRect f = RectToFrame(bounds);
  HIViewSetFrame(control, &f);
}
// Unlike most calls here it tests neither pointer, so both must be valid. Fractions of the frame
// are cut off by the conversion to short.
Rect* GetControlBounds(ControlRef control, Rect* out) {
  const HIRect& f = control->frame;
  *out = Rect{static_cast<short>(f.origin.y), static_cast<short>(f.origin.x),
              static_cast<short>(f.origin.y + f.size.height), static_cast<short>(f.origin.x + f.size.width)};
  return out;
}
// The top left corner stays where it is.
void SizeControl(ControlRef control, SInt16 width, SInt16 height) {
  if (!control) return;
  HIRect f = control->frame;
  f.size = CGSizeMake(width, height);
  HIViewSetFrame(control, &f);
}

OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needsDisplay) {
  if (!view) return paramErr;
  // Passing false does nothing: an area already marked as invalid is not withdrawn.
  if (needsDisplay && InTree(view)) Invalidate(view->window, carbon::ContentFrame(view));
  return noErr;
}

OSStatus HIViewSetNeedsDisplayInRect(HIViewRef view, const HIRect* rect, Boolean needsDisplay) {
  if (!view || !rect) return paramErr;
  if (!needsDisplay || !InTree(view)) return noErr;
  // The rectangle is in the view's coordinates: for a view at (15, 25), an origin of (2, 3)
  // becomes (17, 28) in the content.
  const CGPoint o = ContentOrigin(view);
  Invalidate(view->window, CGRectMake(o.x + rect->origin.x, o.y + rect->origin.y, rect->size.width, rect->size.height));
  return noErr;
}

OSStatus HIViewSetVisible(HIViewRef view, Boolean visible) {
  if (!view) return paramErr;
  // Invalidated whichever way the flag goes, since hiding a view exposes what lies beneath it.
  if (InTree(view)) Invalidate(view->window, carbon::ContentFrame(view));
  view->visible = visible;
  return noErr;
}
void ShowControl(ControlRef control) { HIViewSetVisible(control, true); }
void HideControl(ControlRef control) { HIViewSetVisible(control, false); }
Boolean IsControlVisible(ControlRef control) { return control && control->visible; }

// Draws the invalid area of the whole window and not just this view; with nothing invalid it draws
// nothing.
OSStatus HIViewRender(HIViewRef view) {
  if (!view) return paramErr;
  UpdateWindow(view->window, false);
  return noErr;
}

// Draws the whole content whatever was invalidated. UpdateAllWindows passes over windows that are
// not composited, so they depend on this call.
void UpdateControls(WindowRef window, void*) {
  if (window) UpdateWindow(window, true);
}

OSStatus SetControlData(ControlRef control, ControlPartCode, ResTypeTag tag, ByteCount size, const void* data) {
  if (!control || !data) return paramErr;
  switch (tag) {
    case kControlEditTextCFStringTag: {
      if (size != sizeof(CFStringRef)) return paramErr;
      CFStringRef s;
      std::memcpy(&s, data, sizeof s);
      // The text is copied, so the caller keeps its string; null empties the field. The caret goes
      // to the end, so a selection must be set after the text.
      control->text = s ? DecodeUtf8(s->utf8) : std::u32string();
      control->selStart = control->selEnd = static_cast<int>(control->text.size());
      break;
    }
    case kControlEditTextSelectionTag: {
      if (size != sizeof(ControlEditTextSelectionRec)) return paramErr;
      ControlEditTextSelectionRec sel;
      std::memcpy(&sel, data, sizeof sel);
      // Out-of-range values are clamped, not refused: with five characters, 0 to 32767 selects 0
      // to 5.
      const int n = static_cast<int>(control->text.size());
      control->selStart = std::clamp<int>(sel.selStart, 0, n);
      control->selEnd = std::clamp<int>(sel.selEnd, control->selStart, n);
      break;
    }
    case kControlEditTextSingleLineTag:
      if (size != sizeof(Boolean)) return paramErr;
      control->singleLine = *static_cast<const Boolean*>(data) != 0;
      break;
    case kControlFontStyleTag:
      if (size != sizeof(ControlFontStyleRec)) return paramErr;
      std::memcpy(&control->font, data, sizeof control->font);
      break;
    default: return errUnknownControl;
  }
  return noErr;
}

OSStatus GetControlData(ControlRef control, ControlPartCode, ResTypeTag tag, ByteCount bufferSize, void* buffer,
                        ByteCount* actualSize) {
  if (!control) return paramErr;
  switch (tag) {
    case kControlEditTextCFStringTag: {
      // The size is reported even when the buffer is missing or too small, although the call then
      // answers paramErr.
      if (actualSize) *actualSize = sizeof(CFStringRef);
      if (!buffer || bufferSize < sizeof(CFStringRef)) return paramErr;
      const std::string utf8 = EncodeUtf8(control->text);
      // A new string is made on each call, and the caller has to release it.
      CFStringRef s = CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8);
      std::memcpy(buffer, &s, sizeof s);
      return noErr;
    }
    case kControlEditTextSelectionTag: {
      if (actualSize) *actualSize = sizeof(ControlEditTextSelectionRec);
      if (!buffer || bufferSize < sizeof(ControlEditTextSelectionRec)) return paramErr;
      const ControlEditTextSelectionRec sel{static_cast<SInt16>(control->selStart),
                                            static_cast<SInt16>(control->selEnd)};
      std::memcpy(buffer, &sel, sizeof sel);
      return noErr;
    }
    case kControlFontStyleTag:
      if (actualSize) *actualSize = sizeof(ControlFontStyleRec);
      if (!buffer || bufferSize < sizeof(ControlFontStyleRec)) return paramErr;
      std::memcpy(buffer, &control->font, sizeof control->font);
      return noErr;
    default: return errUnknownControl;
  }
}

OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part) {
  if (!window) return errInvalidWindowRef;
  // kControlFocusNoPart takes the focus away even when a control is given; keys then go to the
  // window.
  window->focus = (control && part != kControlFocusNoPart) ? control : nullptr;
  return noErr;
}
OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl) {
  if (!window || !outControl) return errInvalidWindowRef;
  *outControl = window->focus;
  return noErr;
}

// The name is a Pascal string: its first byte is the length and the characters follow, so the loop
// runs from 1 up to and including that length.
FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name) {
  if (!name || name[0] == 0) return kInvalidFontFamily;
  // A stable family number for a name: a small hash kept positive.
  unsigned h = 0;
  for (int i = 1; i <= name[0]; ++i) h = h * 31 + name[i];
  // The result lies between 1 and 30000 and is the same on every run: "A", code 65, gives 66. Two
  // names can share a number.
  return static_cast<FMFontFamily>(1 + h % 30000);
}

// Only conversions from a view are done; other sources, and destinations not listed, leave the
// rectangle unchanged.
void HIRectConvert(HIRect* rect, HICoordinateSpace source, void* sourceObject, HICoordinateSpace destination, void*) {
  if (!rect || source != kHICoordSpaceView || !sourceObject) return;
  auto* v = static_cast<ControlRef>(sourceObject);
  const CGPoint o = ContentOrigin(v);
  const Rect& c = v->window->content;
  switch (destination) {
    case kHICoordSpaceWindow:
      rect->origin.x += o.x;
      // Window coordinates start at the top of the title bar, so its height is added to the place
      // in the content.
      rect->origin.y += o.y + kWindowTitleBarHeight;
      break;
    case kHICoordSpace72DPIGlobal:
      rect->origin.x += o.x + c.left;
      rect->origin.y += o.y + c.top;
      break;
    case kHICoordSpaceScreenPixel: {
      // Here the size is scaled as well. With the view at (10, 20), the content at left 100 and
      // top 50 and scale 2, a 5 by 5 rectangle at 0 becomes 10 by 10 at (220, 140).
      const double s = v->window->scale;
      *rect = CGRectMake((rect->origin.x + o.x + c.left) * s, (rect->origin.y + o.y + c.top) * s, rect->size.width * s,
                         rect->size.height * s);
      break;
    }
    default: break;
  }
}

// ---- Event-loop timers ----
struct OpaqueEventLoopRef {
  // The loop carries no state; only its address matters, as the non-null value
  // InstallEventLoopTimer asks for.
  int unused = 0;
};
struct OpaqueEventLoopTimerRef {
  desktop::TimerId id = 0;
};

namespace {
// The timers not yet removed, kept so that Registration can cancel and free them when the library
// goes.
std::vector<EventLoopTimerRef> gLiveTimers;
}  // namespace

EventLoopRef GetMainEventLoop() {
  static OpaqueEventLoopRef mainLoop;
  return &mainLoop;
}

OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval firstFire, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer) {
  if (!loop || !proc || !outTimer || firstFire < 0 || interval < 0) return paramErr;
  // Created before it is scheduled, because the callback hands this pointer to the timer's
  // procedure.
  auto* t = new OpaqueEventLoopTimerRef;
  t->id = desktop::TheDesktop().Schedule(desktop::SecondsToNanos(firstFire), desktop::SecondsToNanos(interval),
                                         [t, proc, userData] { proc(t, userData); });
  gLiveTimers.push_back(t);
  *outTimer = t;
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer) {
  if (!timer) return paramErr;
  // Cancelled before it is deleted, since the scheduled callback still holds the pointer.
  desktop::TheDesktop().Cancel(timer->id);
  std::erase(gLiveTimers, timer);
  delete timer;
  return noErr;
}

// ---- Menus ----
struct OpaqueMenuRef : CFObject {
  MenuID id = 0;
  MenuAttributes attributes = 0;
  // An item holds one reference to its text and one to its submenu; the menu's destructor gives
  // both back.
  struct Item {
    CFStringRef text = nullptr;
    MenuItemAttributes attributes = 0;
    char mark = noMark;
    MenuRef submenu = nullptr;
    URefCon refCon = 0;
  };
  std::vector<Item> items;
  URefCon refCon = 0;  // item 0: the menu's own
  ~OpaqueMenuRef() override;
};

namespace {
// Each existing menu, not owned by this list: CreateNewMenu adds it and the destructor takes it
// out.
std::vector<MenuRef> gLiveMenus;
// The menus that GetMenuRef can find by number; each entry holds a reference.
std::vector<MenuRef> gMenuList;

// Items count from 1, so item 1 is element 0. The pointer is good only until items are added,
// since the vector may then move.
OpaqueMenuRef::Item* ItemOf(MenuRef menu, MenuItemIndex item) {
  if (!menu || item < 1 || item > menu->items.size()) return nullptr;
  return &menu->items[item - 1];
}

// Gives one line per item, two blanks deeper per level, with a submenu's lines right after its
// item. A checked, disabled item one level down reads "  [x] Name (disabled)".
void DescribeMenu(MenuRef menu, int depth, std::vector<std::string>* lines) {
  for (const auto& item : menu->items) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    if (item.attributes & kMenuItemAttrSeparator) {
      line += "-";
    } else {
      line += item.mark == checkMark ? "[x] " : "[ ] ";
      line += CFStringUTF8(item.text);
      if (item.attributes & kMenuItemAttrDisabled) line += " (disabled)";
      if (item.attributes & kMenuItemAttrSectionHeader) line += " (heading)";
    }
    lines->push_back(line);
    if (item.submenu) DescribeMenu(item.submenu, depth + 1, lines);
  }
}
}  // namespace

OpaqueMenuRef::~OpaqueMenuRef() {
  for (auto& item : items) {
    if (item.text) CFRelease(item.text);
    if (item.submenu) CFRelease(item.submenu);
  }
  std::erase(gLiveMenus, this);
}

// The smallest number from 1 that no existing menu has: with 1, 2 and 4 in use it gives 3. The
// number is not reserved, so two calls without a new menu between them agree.
SInt16 UniqueID(ResType) {
  for (SInt16 id = 1;; ++id)
    if (std::none_of(gLiveMenus.begin(), gLiveMenus.end(), [id](MenuRef m) { return m->id == id; })) return id;
}

// The caller owns the first reference and ends it with ReleaseMenu or DisposeMenu.
OSStatus CreateNewMenu(MenuID id, MenuAttributes attributes, MenuRef* outMenu) {
  if (!outMenu) return paramErr;
  auto* m = new OpaqueMenuRef;
  m->id = id;
  m->attributes = attributes;
  gLiveMenus.push_back(m);
  *outMenu = m;
  return noErr;
}
void ReleaseMenu(MenuRef menu) {
  if (menu) CFRelease(menu);
}
void RetainMenu(MenuRef menu) {
  if (menu) CFRetain(menu);
}
// Gives up one reference only; a menu still in the menu list or attached to an item lives on.
void DisposeMenu(MenuRef menu) { ReleaseMenu(menu); }
MenuID GetMenuID(MenuRef menu) { return menu ? menu->id : 0; }
UInt16 CountMenuItems(MenuRef menu) { return menu ? static_cast<UInt16>(menu->items.size()) : 0; }

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes, MenuCommand,
                                        MenuItemIndex* outIndex) {
  if (!menu) return paramErr;
  menu->items.push_back({text ? static_cast<CFStringRef>(CFRetain(text)) : nullptr, attributes, noMark, nullptr, 0});
  // Items count from 1, so the new size is also the number of the appended item.
  if (outIndex) *outIndex = static_cast<MenuItemIndex>(menu->items.size());
  return noErr;
}

OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand) {
  if (!menu) return paramErr;
  // "After item n" in counting from 1 is position n in counting from 0, so 0 inserts at the top.
  // Numbers beyond the last item append.
  const size_t at = std::min<size_t>(afterItem, menu->items.size());
  menu->items.insert(menu->items.begin() + static_cast<long>(at),
                     {text ? static_cast<CFStringRef>(CFRetain(text)) : nullptr, attributes, noMark, nullptr, 0});
  return noErr;
}

OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText) {
  auto* it = ItemOf(menu, item);
  if (!it || !outText) return paramErr;
  *outText = CFStringCreateWithCString(nullptr, CFStringUTF8(it->text).c_str(), kCFStringEncodingUTF8);
  return noErr;
}
OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* out) {
  auto* it = ItemOf(menu, item);
  if (!it || !out) return paramErr;
  *out = it->attributes;
  return noErr;
}
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked) {
  if (auto* it = ItemOf(menu, item)) it->mark = checked ? checkMark : noMark;
}
void GetItemMark(MenuRef menu, MenuItemIndex item, char* outMark) {
  auto* it = ItemOf(menu, item);
  if (outMark) *outMark = it ? it->mark : noMark;
}
OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu) {
  auto* it = ItemOf(menu, item);
  if (!it) return paramErr;
  // The new submenu is retained before the old one is released; setting the same submenu again
  // would otherwise destroy it.
  if (submenu) CFRetain(submenu);
  if (it->submenu) CFRelease(it->submenu);
  it->submenu = submenu;
  return noErr;
}
// The submenu is lent, not retained, so the caller must not release it.
OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outSubmenu) {
  auto* it = ItemOf(menu, item);
  if (!it || !outSubmenu) return paramErr;
  *outSubmenu = it->submenu;
  return noErr;
}
OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon) {
  // Item 0 stands for the menu itself, in the getter below as well.
  if (menu && item == 0) {
    menu->refCon = refCon;
    return noErr;
  }
  auto* it = ItemOf(menu, item);
  if (!it) return paramErr;
  it->refCon = refCon;
  return noErr;
}
OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* outRefCon) {
  if (menu && item == 0 && outRefCon) {
    *outRefCon = menu->refCon;
    return noErr;
  }
  auto* it = ItemOf(menu, item);
  if (!it || !outRefCon) return paramErr;
  *outRefCon = it->refCon;
  return noErr;
}

void InsertMenu(MenuRef menu, MenuID) {
  // A menu is listed once however often it is inserted, so a single DeleteMenu takes it out again.
  if (!menu || std::find(gMenuList.begin(), gMenuList.end(), menu) != gMenuList.end()) return;
  CFRetain(menu);
  gMenuList.push_back(menu);
}
void DeleteMenu(MenuID id) {
  auto it = std::find_if(gMenuList.begin(), gMenuList.end(), [id](MenuRef m) { return m->id == id; });
  if (it == gMenuList.end()) return;
  // The pointer is saved because erasing ends the iterator. The release comes last, as it may
  // destroy the menu.
  MenuRef m = *it;
  gMenuList.erase(it);
  CFRelease(m);
}
MenuRef GetMenuRef(MenuID id) {
  auto it = std::find_if(gMenuList.begin(), gMenuList.end(), [id](MenuRef m) { return m->id == id; });
  return it == gMenuList.end() ? nullptr : *it;
}

// Takes one queued answer and walks its path through the submenus. The result has the menu's
// number in the high 16 bits and the item in the low ones: item 3 of menu 5 gives 327683. Without
// an answer, or when the path leads nowhere, it is 0.
SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short) {
  if (!menu) return 0;
  desktop::Desktop& desk = desktop::TheDesktop();
  desktop::ShownMenu shown;
  shown.left = left;
  shown.top = top;
  DescribeMenu(menu, 0, &shown.lines);
  SInt32 result = 0;
  if (!desk.menuAnswers.empty()) {
    shown.answered = true;
    // Copied, because removing the answer from the queue destroys the original.
    const std::vector<int> path = desk.menuAnswers.front().itemPath;
    desk.menuAnswers.pop_front();
    MenuRef at = menu;
    for (size_t level = 0; level < path.size() && at; ++level) {
      // Answer paths count from 0 and menu items from 1.
      auto* item = ItemOf(at, static_cast<MenuItemIndex>(path[level] + 1));
      if (!item) break;
      const bool last = level + 1 == path.size();
      if (!last) {
        // An item without a submenu sets this to null, which ends the walk with nothing chosen.
        at = item->submenu;
        continue;
      }
      // Separators, headings and disabled items cannot be chosen.
      if (!(item->attributes & (kMenuItemAttrDisabled | kMenuItemAttrSeparator | kMenuItemAttrSectionHeader)) &&
          !item->submenu)
        result = (static_cast<SInt32>(at->id) << 16) | (path[level] + 1);
    }
  }
  desk.shownMenus.push_back(std::move(shown));
  return result;
}

// ---- Help tags, colour picker, cursor, Gestalt ----
namespace {
HelpTagRecord gTag;
ThemeCursor gCursor = kThemeArrowCursor;
}  // namespace

OSStatus HMDisplayTag(const HMHelpContentRec* content) {
  if (!content) return paramErr;
  gTag.shown = true;
  gTag.hotRect = content->absHotRect;
  // Content that is not a string is still shown and counted, but with empty text.
  gTag.text = content->content[0].contentType == kHMCFStringLocalizedContent
                  ? CFStringUTF8(content->content[0].tagCFString)
                  : "";
  ++gTag.displayCount;
  return noErr;
}
OSStatus HMHideTag() {
  // Only the flag is cleared, so the last text, place and count can still be read after the tag is
  // hidden.
  gTag.shown = false;
  return noErr;
}
const HelpTagRecord& CurrentHelpTag() { return gTag; }

Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor) {
  desktop::Desktop& desk = desktop::TheDesktop();
  desktop::ShownColorPicker shown;
  // The prompt is a Pascal string: the length comes first and no terminating zero is relied on.
  if (prompt) shown.prompt.assign(reinterpret_cast<const char*>(prompt + 1), prompt[0]);
  if (inColor) {
    shown.red = inColor->red;
    shown.green = inColor->green;
    shown.blue = inColor->blue;
  }
  shown.x = where.h;
  shown.y = where.v;
  bool chosen = false;
  if (!desk.colorAnswers.empty()) {
    shown.answered = true;
    const desktop::ColorAnswer a = desk.colorAnswers.front();
    desk.colorAnswers.pop_front();
    // A cancelled answer leaves outColor untouched. A choice counts only when there is somewhere
    // to put it.
    if (a.chosen && outColor) {
      *outColor = RGBColor{a.red, a.green, a.blue};
      chosen = true;
    }
  }
  desk.shownColorPickers.push_back(std::move(shown));
  return chosen;
}

OSStatus SetThemeCursor(ThemeCursor cursor) {
  gCursor = cursor;
  return noErr;
}
ThemeCursor CurrentThemeCursor() { return gCursor; }

// Only the system version can be asked for; it comes from the desktop's settings, so a driver can
// pose as another one.
OSErr Gestalt(OSType selector, SInt32* response) {
  if (!response) return paramErr;
  if (selector != gestaltSystemVersion) return gestaltUndefSelectorErr;
  *response = static_cast<SInt32>(desktop::TheDesktop().systemVersion);
  return noErr;
}

// ---- Stand-in views ----
namespace carbon {
namespace {
// The desktop may outlive this library (a bundle that brought it in is unloaded): its hook
// and timers leave with it.
struct Registration {
  // Runs when the library is loaded, so composited windows get drawn without a call from the
  // program.
  Registration() : hook(desktop::TheDesktop().AddWindowDrawingHook([] { UpdateAllWindows(); })) {}
  ~Registration() {
    desktop::TheDesktop().RemoveAfterTimersHook(hook);
    // Cancelled and freed directly, because RemoveEventLoopTimer would change the list while this
    // loop walks it.
    for (EventLoopTimerRef t : gLiveTimers) {
      desktop::TheDesktop().Cancel(t->id);
      delete t;
    }
    gLiveTimers.clear();
  }
  int hook;
};
// Defined after gWindows and gLiveTimers, so it is destroyed before them and its destructor can
// still use the timer list.
Registration gRegistration;
}  // namespace

const CGPixelSurface* WindowSurface(WindowRef window) { return window ? &window->surface : nullptr; }
const std::vector<HostEventRecord>& HostEvents(WindowRef window) { return window->hostEvents; }
void ClearHostEvents(WindowRef window) { window->hostEvents.clear(); }
// Counts what the window owns: its root and content view, and controls that are not embedded.
int LiveControlCount(WindowRef window) { return window ? static_cast<int>(window->controls.size()) : 0; }
int LiveMenuCount() { return static_cast<int>(gLiveMenus.size()); }
int MenuListCount() { return static_cast<int>(gMenuList.size()); }
void UpdateAllWindows() {
  // The loop walks a copy, because draw handlers may open or close windows. Each one is looked up
  // in the real list again before it is followed.
  for (WindowRef w : std::vector<WindowRef>(gWindows))
    if (std::find(gWindows.begin(), gWindows.end(), w) != gWindows.end() && w->Composited()) UpdateWindow(w, false);
}
OSStatus SendKeyToWindow(WindowRef window, EventRef event) {
  if (!window || !event) return paramErr;
  // Without a focus the key goes straight to the window; with one, the window still gets what the
  // control leaves unhandled.
  return Dispatch(window->focus ? window->focus->target : window->target, event);
}
std::string EditText(ControlRef control) { return control ? EncodeUtf8(control->text) : std::string(); }
// The view's place in the window's content with its own size; clipping by its parents is not taken
// into account.
HIRect ContentFrame(HIViewRef view) {
  const CGPoint o = ContentOrigin(view);
  return CGRectMake(o.x, o.y, view->frame.size.width, view->frame.size.height);
}
}  // namespace carbon
