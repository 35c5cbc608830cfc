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
  id = desk.Schedule(0, SecondsToNanos(0.01), [&] {
    if (++ticks == 3) desk.Cancel(id);
  });
  desk.AddAfterTimersHook([&] { ++hooks; });
  desk.AdvanceSeconds(1);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(hooks, 3);
  EXPECT_EQ(desk.TimerCount(), 0);
}
