// The stand-in's own views of its state, for drivers and checks, and the user's mouse.
#include "CarbonInternal.h"
#include "Desktop.h"

using namespace carbonimpl;

namespace carbon {
const CGPixelSurface* WindowSurface(WindowRef window) { return window ? &window->surface : nullptr; }
const std::vector<HostEventRecord>& HostEvents(WindowRef window) { return window->hostEvents; }
void ClearHostEvents(WindowRef window) { window->hostEvents.clear(); }
int LiveControlCount(WindowRef window) { return window ? static_cast<int>(window->controls.size()) : 0; }
void UpdateAllWindows() {
  // Drawing sends events whose handlers may make or dispose of windows, so the loop runs over a
  // copy and checks that each window is still listed before touching it.
  for (WindowRef w : std::vector<WindowRef>(gWindows))
    if (std::find(gWindows.begin(), gWindows.end(), w) != gWindows.end() && w->Composited()) UpdateWindow(w, false);
}
OSStatus SendKeyToWindow(WindowRef window, EventRef event) {
  if (!window || !event) return paramErr;
  // The focused control gets the key first; what it leaves unhandled follows its target's next
  // link.
  return Dispatch(window->focus ? window->focus->target : window->target, event);
}
std::string EditText(ControlRef control) { return control ? EncodeUtf8(control->text) : std::string(); }
OSStatus PostMouseEvent(WindowRef window, EventRef event) {
  if (!window || !event || event->eventClass != kEventClassMouse) return paramErr;
  desktop::Desktop& desk = desktop::TheDesktop();
  switch (event->kind) {
    case kEventMouseDown:
      desk.buttonHeld = true;
      // A new press starts untracked; PopUpMenuSelect sets the flag if a menu opens while the
      // button is held.
      desk.pressTrackedByMenu = false;
      break;
    case kEventMouseDragged:
      if (desk.pressTrackedByMenu) {
        // The menu owns this press, so the drag is counted and answered noErr without reaching a
        // handler.
        ++desk.eventsTakenByMenus;
        return noErr;
      }
      break;
    case kEventMouseUp: {
      // Read before the reset below, which would otherwise lose whether this release belongs to
      // the menu.
      const bool taken = desk.pressTrackedByMenu;
      desk.buttonHeld = false;
      desk.pressTrackedByMenu = false;
      if (taken) {
        ++desk.eventsTakenByMenus;
        return noErr;
      }
      break;
    }
    default: break;
  }
  return Dispatch(window->target, event);
}
int EventsTakenByMenus() { return desktop::TheDesktop().eventsTakenByMenus; }
}  // namespace carbon
