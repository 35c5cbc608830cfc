// Event-loop timers on the desktop clock.
#include "CarbonInternal.h"
#include "Desktop.h"

struct OpaqueEventLoopRef {
  int unused = 0;
};
struct OpaqueEventLoopTimerRef {
  desktop::TimerId id = 0;
};

namespace {
std::vector<EventLoopTimerRef> gLiveTimers;
}  // namespace

EventLoopRef GetMainEventLoop() {
  static OpaqueEventLoopRef mainLoop;
  return &mainLoop;
}

OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval firstFire, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer) {
  if (!loop || !proc || !outTimer || firstFire < 0 || interval < 0) return paramErr;
  auto* t = new OpaqueEventLoopTimerRef;
  t->id = desktop::TheDesktop().Schedule(desktop::SecondsToNanos(firstFire), desktop::SecondsToNanos(interval),
                                         [t, proc, userData] { proc(t, userData); });
  gLiveTimers.push_back(t);
  *outTimer = t;
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer) {
  if (!timer) return paramErr;
  desktop::TheDesktop().Cancel(timer->id);
  std::erase(gLiveTimers, timer);
  delete timer;
  return noErr;
}

// The stand-in's hook on the desktop, and the timers still alive when it is unloaded.
namespace carbon {
namespace {
// The desktop may outlive this library (a bundle that brought it in is unloaded): its hook
// and timers leave with it.
struct Registration {
  Registration() : hook(desktop::TheDesktop().AddWindowDrawingHook([] { UpdateAllWindows(); })) {}
  ~Registration() {
    desktop::TheDesktop().RemoveAfterTimersHook(hook);
    for (EventLoopTimerRef t : gLiveTimers) {
      desktop::TheDesktop().Cancel(t->id);
      delete t;
    }
    gLiveTimers.clear();
  }
  int hook;
};
Registration gRegistration;
}  // namespace
}  // namespace carbon
