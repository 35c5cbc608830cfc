/*
 * Drives a simulated clock by hand and records which callbacks run and at what time. Timers fire
 * inside AdvanceSeconds, in time order, and Now() gives the due time while a callback runs. After
 * the timers of an instant come the hooks, where the drawing hooks also depend on windowsSeen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Desktop.h"

using desktop::Desktop;
using desktop::SecondsToNanos;

TEST(DesktopClock, TimersFireInTimeOrderOnlyWhenTheClockMoves) {
  Desktop desk;
  std::vector<std::string> fired;
  desk.Schedule(0, SecondsToNanos(0.04), [&] { fired.push_back("a@" + std::to_string(desk.Now())); });
  // A period of 0 makes a one-shot timer, here between the second and third firing of the
  // repeating one.
  desk.Schedule(SecondsToNanos(0.05), 0, [&] { fired.push_back("b@" + std::to_string(desk.Now())); });
  EXPECT_TRUE(fired.empty());
  desk.AdvanceSeconds(0.1);
  const std::vector<std::string> expected{"a@0", "a@40000000", "b@50000000", "a@80000000"};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(desk.Now(), SecondsToNanos(0.1));
  EXPECT_EQ(desk.TimerCount(), 1);  // the one-shot is gone
}

TEST(DesktopClock, ACallbackMayCancelItsOwnTimerAndHooksRunPerInstant) {
  Desktop desk;
  int ticks = 0, hooks = 0;
  desktop::TimerId id = 0;
  // The callback reads id by reference, which works because nothing fires before the clock moves,
  // after Schedule has returned.
  id = desk.Schedule(0, SecondsToNanos(0.01), [&] {
    if (++ticks == 3) desk.Cancel(id);
  });
  desk.AddAfterTimersHook([&] { ++hooks; });
  desk.AdvanceSeconds(1);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(hooks, 3);
  EXPECT_EQ(desk.TimerCount(), 0);
}

TEST(DesktopClock, WindowsAreDrawnOnlyAfterTheInstantsTheyAreSeenAndOnRequest) {
  Desktop desk;
  int ticks = 0, drawings = 0, others = 0;
  std::vector<desktop::Nanos> drawnAt;
  desk.Schedule(0, SecondsToNanos(0.01), [&] { ++ticks; });
  desk.AddWindowDrawingHook([&] {
    ++drawings;
    drawnAt.push_back(desk.Now());
  });
  desk.AddAfterTimersHook([&] { ++others; });
  // Unasked, the windows are drawn after every instant.
  desk.AdvanceSeconds(0.025);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(drawings, 3);
  // Seen after every third tick only; the other hooks still run after every instant.
  desk.windowsSeen = [&] { return ticks % 3 == 0; };
  desk.AdvanceSeconds(0.1);
  EXPECT_EQ(ticks, 13);
  EXPECT_EQ(others, 13);
  EXPECT_EQ(drawings, 6);
  const std::vector<desktop::Nanos> expected{
      0, SecondsToNanos(0.01), SecondsToNanos(0.02), SecondsToNanos(0.05), SecondsToNanos(0.08), SecondsToNanos(0.11)};
  EXPECT_EQ(drawnAt, expected);
  // On request the drawing hooks run, and only they.
  desk.DrawWindows();
  EXPECT_EQ(drawings, 7);
  EXPECT_EQ(others, 13);
  EXPECT_EQ(ticks, 13);
}
