/*
 * Simulates time by jumping from one due instant to the next up to the requested end. At each
 * instant the due timers fire first, then the hooks run in the order they were added, the drawing
 * ones only if the windows are seen. DrawWindows runs the drawing hooks on demand and leaves the
 * clock alone.
 */
#include "Desktop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace desktop {

Nanos SecondsToNanos(double seconds) {
  return static_cast<Nanos>(std::llround(seconds * static_cast<double>(kNanosPerSecond)));
}

TimerId Desktop::Schedule(Nanos firstDelay, Nanos interval, TimerCallback callback) {
  const TimerId id = mNextId++;
  // A negative delay counts as zero, so a new timer is never due before the current time.
  mTimers.push_back(Timer{id, mNow + std::max<Nanos>(firstDelay, 0), interval, std::move(callback)});
  return id;
}

void Desktop::Cancel(TimerId id) {
  std::erase_if(mTimers, [id](const Timer& t) { return t.id == id; });
}

int Desktop::TimerCount() const { return static_cast<int>(mTimers.size()); }

std::optional<Nanos> Desktop::NextDue() const {
  if (mTimers.empty()) return std::nullopt;
  Nanos next = mTimers.front().due;
  for (const Timer& t : mTimers) next = std::min(next, t.due);
  return next;
}

int Desktop::AddHook(bool draws, std::function<void()> run) {
  mAfterTimers.push_back(Hook{mNextHookId, draws, std::move(run)});
  return mNextHookId++;
}

int Desktop::AddAfterTimersHook(std::function<void()> hook) { return AddHook(false, std::move(hook)); }

int Desktop::AddWindowDrawingHook(std::function<void()> hook) { return AddHook(true, std::move(hook)); }

void Desktop::RemoveAfterTimersHook(int id) {
  std::erase_if(mAfterTimers, [id](const Hook& h) { return h.id == id; });
}

void Desktop::DrawWindows() {
  // Iterates over a copy because a hook may add or remove hooks; one removed during the pass still
  // runs in it.
  for (const Hook& hook : std::vector<Hook>(mAfterTimers))
    if (hook.draws) hook.run();
}

void Desktop::AdvanceClock(Nanos delta) {
  const Nanos end = mNow + std::max<Nanos>(delta, 0);
  for (;;) {
    Nanos next = std::numeric_limits<Nanos>::max();
    for (const Timer& t : mTimers) next = std::min(next, t.due);
    // A timer due exactly at the end still fires, so a delta of 0 fires what is due now.
    if (next > end) break;
    mNow = next;
    // Fire the timers due now in scheduling order; a callback may change the list,
    // so each is looked up again by id.
    std::vector<TimerId> due;
    for (const Timer& t : mTimers)
      if (t.due == next) due.push_back(t.id);
    for (TimerId id : due) {
      auto it = std::find_if(mTimers.begin(), mTimers.end(), [id](const Timer& t) { return t.id == id; });
      if (it == mTimers.end()) continue;
      TimerCallback callback = it->callback;  // the callback may cancel its own timer
      // Rescheduled or erased before the callback runs, since the callback may change mTimers and
      // invalidate the iterator. With interval 10 and due 10, advancing from 0 to 25 fires at 10
      // and 20 and leaves due at 30.
      if (it->interval > 0)
        it->due += it->interval;
      else
        mTimers.erase(it);
      callback();
    }
    const bool seen = !windowsSeen || windowsSeen();
    for (const Hook& hook : std::vector<Hook>(mAfterTimers))
      if (seen || !hook.draws) hook.run();
  }
  mNow = end;
}

void Desktop::Reset() {
  mNow = 0;
  mTimers.clear();
  // Moved out first because the assignment below replaces every member; the hook counter is
  // carried over so new ids cannot collide with kept hooks.
  auto hooks = std::move(mAfterTimers);  // the stand-ins' own hooks stay
  const int nextHook = mNextHookId;
  *this = Desktop{};
  mAfterTimers = std::move(hooks);
  mNextHookId = nextHook;
}

Desktop& TheDesktop() {
  static Desktop desk;
  return desk;
}

}  // namespace desktop
