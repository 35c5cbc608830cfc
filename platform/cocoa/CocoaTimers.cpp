// Timers on the desktop's clock and the run loop that holds them.
#include <algorithm>

#include "CocoaInternal.h"
#include "Desktop.h"

namespace {
// Counts timers scheduled on the run loop, not NSTimer objects: addTimer_forMode adds one and
// invalidate takes it away.
int gLiveTimers = 0;
}  // namespace

// ---- Timers ----
NSTimer* NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(double interval, NSObject* target,
                                                                         const std::string& selector, void*,
                                                                         bool repeats) {
  auto* t = new NSTimer;
  t->mInterval = interval;
  t->mTarget = target;
  if (target) target->retain();
  t->mSelector = selector;
  t->mRepeats = repeats;
  t->autorelease();
  return t;
}

NSTimer::~NSTimer() {
  if (mTarget) mTarget->release();
}

void NSTimer::Fire() {
  if (!mValid) return;
  NSAutoreleasePool pool;  // each firing drains what it autoreleased
  // The action may invalidate this timer, which gives up the run loop's reference and the one on
  // the target; both objects are held until the call is over.
  retain();
  NSObject* target = mTarget;
  if (target) {
    target->retain();
    target->performAction(mSelector, this);
    target->release();
  }
  // The clock repeats every timer, so a one-shot has to be cancelled here; it stays valid while
  // its action runs.
  if (!mRepeats) invalidate();
  release();
}

void NSTimer::invalidate() {
  if (!mValid) return;
  mValid = false;
  // Fields are cleared before anything is released, so a call arriving again through those
  // releases finds nothing left to do.
  NSObject* target = mTarget;
  mTarget = nullptr;
  const bool scheduled = mScheduled != 0;
  if (scheduled) {
    desktop::TheDesktop().Cancel(mScheduled);
    mScheduled = 0;
    --gLiveTimers;
  }
  if (target) target->release();
  if (scheduled) release();  // the run loop lets the timer go
}

int NSTimer::LiveTimers() { return gLiveTimers; }

NSRunLoop* NSRunLoop::currentRunLoop() {
  static NSRunLoop loop;
  return &loop;
}

void NSRunLoop::addTimer_forMode(NSTimer* timer, const std::string& mode) {
  if (!timer || !timer->mValid || timer->mScheduled) return;
  timer->retain();  // the run loop's, until invalidate
  timer->mMode = mode;
  // An interval of 0 or less becomes 1 nanosecond, since the period must not be zero.
  const desktop::Nanos period = std::max<desktop::Nanos>(desktop::SecondsToNanos(timer->mInterval), 1);
  // The callback holds a bare pointer; the retain above keeps it good until invalidate cancels the
  // callback.
  timer->mScheduled = desktop::TheDesktop().Schedule(period, period, [timer] { timer->Fire(); });
  ++gLiveTimers;
}
