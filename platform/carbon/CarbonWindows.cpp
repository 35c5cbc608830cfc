// Windows: bounds, ports, attributes, the user focus, and the host's part of a window's chain.
#include "CarbonInternal.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace carbonimpl;

namespace carbonimpl {
// Windows alive, in order of creation. CheckWindow, GetWindowRetainCount and
// SendEventToEventTarget decide by this list whether a pointer may be used, so a window must leave
// it before it is deleted.
std::vector<WindowRef> gWindows;
}  // namespace carbonimpl

namespace {

// Null stands for the automatic choice; ReleaseWindow clears it when the chosen window goes.
WindowRef gUserFocusWindow = nullptr;

// Searches depth first with the last child first, so the control added last wins where siblings
// overlap. A hidden view hides its whole subtree, and the containers themselves are not hits.
// Right and bottom edges are outside: x 10 with width 20 takes 10 up to, but not including, 30.
ControlRef HitControl(ControlRef v, CGPoint contentPoint) {
  if (!v->visible) return nullptr;
  for (auto it = v->children.rbegin(); it != v->children.rend(); ++it)
    if (ControlRef hit = HitControl(*it, contentPoint)) return hit;
  if (v->kind == ViewKind::Root || v->kind == ViewKind::Content || v->kind == ViewKind::RootControl) return nullptr;
  const CGPoint o = ContentOrigin(v);
  const HIRect f = CGRectMake(o.x, o.y, v->frame.size.width, v->frame.size.height);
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
    // The event's point is measured from the structure's corner and HitControl's from the
    // content's, hence the subtraction.
    ControlRef hit = HitControl(w->root, CGPointMake(p.x, p.y - kWindowTitleBarHeight));
    if (hit && hit->kind == ViewKind::EditText) {
      if (w->focus) Redisplay(w->focus);
      w->focus = hit;
      hit->selStart = hit->selEnd = static_cast<int>(hit->text.size());
      Redisplay(hit);
    }
  }
  // Each event that gets this far counts as handled.
  return noErr;
}

}  // namespace

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow) {
  // An empty content area is allowed, a negative one is not.
  if (!contentBounds || !outWindow || Width(*contentBounds) < 0 || Height(*contentBounds) < 0) return paramErr;
  auto* w = new OpaqueWindowPtr;
  w->windowClass = windowClass;
  w->attributes = attributes;
  w->content = *contentBounds;
  w->port.window = w;
  w->target->standard = [w](EventRef e) { return StandardWindowHandler(w, e); };
  // Only composited windows get a view tree here. The root starts at minus the title bar's height
  // so that it covers the structure, and the content view's origin inside it leads back to 0;
  // ContentOrigin relies on this by adding neither.
  if (w->Composited()) {
    w->root = NewControl(
        w, ViewKind::Root,
        CGRectMake(0, -kWindowTitleBarHeight, Width(w->content), Height(w->content) + kWindowTitleBarHeight));
    w->contentView =
        NewControl(w, ViewKind::Content, CGRectMake(0, kWindowTitleBarHeight, Width(w->content), Height(w->content)));
    w->contentView->parent = w->root;
    w->root->children.push_back(w->contentView);
  }
  w->scale = -1;  // the surface is made at the display's scale on first use
  EnsureSurface(w);
  gWindows.push_back(w);
  *outWindow = w;
  return noErr;
}

namespace {
// Crashes, naming the window, unless it is alive; the window's memory is not touched first.
void CheckWindow(WindowRef window, const char* call) {
  if (std::find(gWindows.begin(), gWindows.end(), window) != gWindows.end()) return;
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(window));
  CFCrash(std::string(call) + " called with a window that is gone: " + address);
}
}  // namespace

OSStatus RetainWindow(WindowRef window) {
  CheckWindow(window, "RetainWindow");
  ++window->refs;
  return noErr;
}

OSStatus ReleaseWindow(WindowRef window) {
  CheckWindow(window, "ReleaseWindow");
  if (--window->refs > 0) return noErr;
  // The last reference takes the window out of the list and marks its target and its controls'
  // targets dead before the memory goes, since a dispatch may still hold those targets.
  std::erase(gWindows, window);
  if (gUserFocusWindow == window) gUserFocusWindow = nullptr;
  window->target->alive = false;
  for (auto& c : window->controls) c->target->alive = false;
  delete window;
  return noErr;
}

void DisposeWindow(WindowRef window) {
  // Null is ignored here, whereas ReleaseWindow would crash on it as a window not in the list.
  if (window) ReleaseWindow(window);
}

ItemCount GetWindowRetainCount(WindowRef window) {
  // Compares the address only, so it can be asked about a window that is gone; the answer is then
  // 0.
  return std::find(gWindows.begin(), gWindows.end(), window) != gWindows.end() ? window->refs : 0;
}

void ShowWindow(WindowRef window) {
  CheckWindow(window, "ShowWindow");
  window->visible = true;
}

void HideWindow(WindowRef window) {
  CheckWindow(window, "HideWindow");
  window->visible = false;
}

Boolean IsWindowVisible(WindowRef window) {
  CheckWindow(window, "IsWindowVisible");
  return window->visible;
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes) {
  if (!window || !outAttributes) return errInvalidWindowRef;
  *outAttributes = window->attributes;
  return noErr;
}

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
  if (region != kWindowContentRgn) return paramErr;
  window->content = *bounds;
  // Only the size changes; the content view's origin stays just below the title bar.
  if (window->contentView) window->contentView->frame.size = CGSizeMake(Width(*bounds), Height(*bounds));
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
  for (WindowRef w : gWindows) {
    if (w->target.get() == target) held = w->target;
    for (auto& c : w->controls)
      if (c->target.get() == target) held = c->target;
  }
  // A target owned by no live window or control is refused without being read.
  if (!held) return paramErr;
  return Dispatch(held, event);
}
