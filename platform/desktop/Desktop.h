// The machine the macOS stand-ins run on: one clock, one main display with its
// pointer, and the user's pending answers to whatever the system will ask next
// (menus, alerts, file panels, colour picker), plus what the system was asked
// to show or open. Shared by every stand-in and by the driver (tests, host
// program) through one shared library, so a plug-in bundle and its host see one
// desktop.
//
// Threads: everything here belongs to the main (user-interface) thread, as the
// services it stands in for do. Nothing advances on wall time: the clock moves
// only when the driver calls AdvanceClock, and timers fire inside that call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

using Nanos = int64_t;
inline constexpr Nanos kNanosPerSecond = 1000000000;
Nanos SecondsToNanos(double seconds);

// A repeating timer of the clock. A callback may cancel or schedule timers.
using TimerId = uint64_t;
using TimerCallback = std::function<void()>;

// One choice the user makes in a popup menu: item indexes from 0, one per menu
// level (top menu first); empty = the menu is dismissed without a choice.
struct MenuAnswer {
  std::vector<int> itemPath;
};

enum class AlertButton { Default, Alternate, Other, Dismiss };

struct ColorAnswer {
  bool chosen = false;
  uint16_t red = 0, green = 0, blue = 0;  // 0..65535
};

// What a popup menu showed: its items, one line each ("text", marks, nesting).
struct ShownMenu {
  int left = 0, top = 0;  // global position asked for
  std::vector<std::string> lines;
  bool answered = false;
};
struct ShownAlert {
  std::string header, message;
  std::vector<std::string> buttons;  // default, alternate, other (present ones)
  bool answered = false;
};
struct ShownPanel {
  bool save = false;
  std::string folder, file;
  std::vector<std::string> types;
  bool answered = false;
};
struct ShownColorPicker {
  std::string prompt;
  uint16_t red = 0, green = 0, blue = 0;
  int x = 0, y = 0;
  bool answered = false;
};
struct OpenedLink {
  std::string url;
  bool opened = false;  // what the workspace answered
};

class Desktop {
public:
  // Clock and timers.
  Nanos Now() const { return mNow; }
  TimerId Schedule(Nanos firstDelay, Nanos interval, TimerCallback callback);
  void Cancel(TimerId id);
  int TimerCount() const;
  // When the next timer falls due; none without timers.
  std::optional<Nanos> NextDue() const;
  // Moves the clock forward, firing every timer that falls due, in time order
  // (timers due at the same instant in the order they were scheduled); after
  // each instant with firings the after-timers hooks run (window updates).
  void AdvanceClock(Nanos delta);
  void AdvanceSeconds(double seconds) { AdvanceClock(SecondsToNanos(seconds)); }
  // Runs after the timers of one instant fired (Carbon redraws invalid windows). A library that
  // adds a hook or schedules timers removes them before it is unloaded: the desktop may outlive it.
  int AddAfterTimersHook(std::function<void()> hook);
  // The same for a hook that draws windows: it runs after an instant only when the windows are
  // seen then (windowsSeen), and at DrawWindows. What was invalidated meanwhile waits for it.
  int AddWindowDrawingHook(std::function<void()> hook);
  void RemoveAfterTimersHook(int id);
  // Asked after each instant with firings, once its timers ran: whether the windows are seen then
  // and so drawn. Unset, they are drawn after every instant. A driver that runs the clock faster
  // than anyone could look (a render faster than real time) answers for the instants it shows.
  std::function<bool()> windowsSeen;
  // Draws the windows now (runs the drawing hooks).
  void DrawWindows();

  // Main display, in pixels of the display (points x scale).
  int displayWidth = 1920;
  int displayHeight = 1080;  // points
  double backingScale = 1.0;
  uint32_t systemVersion = 0x1075;  // Gestalt 'sysv'
  bool displayProfileAvailable = true;

  // Pointer: global position in points, origin top left of the main display, y down.
  double pointerX = 0, pointerY = 0;
  bool cursorVisible = true;
  bool cursorCallsFail = false;  // hiding and showing answer an error
  int cursorHideCalls = 0, cursorShowCalls = 0;
  // The user's mouse button: held between a delivered press and its release; a popup menu
  // tracked during the press takes its drags and release (counted).
  bool buttonHeld = false;
  bool pressTrackedByMenu = false;
  int eventsTakenByMenus = 0;

  // The user's pending answers, taken first in, first out. A question without a
  // pending answer is answered as a user pressing Escape or Return would:
  // menus and panels and the colour picker cancelled, alerts with their default.
  std::deque<MenuAnswer> menuAnswers;
  std::deque<AlertButton> alertAnswers;
  std::deque<std::optional<std::string>> panelAnswers;  // a path, or cancel
  std::deque<ColorAnswer> colorAnswers;

  // What the system showed or opened, in order.
  std::vector<ShownMenu> shownMenus;
  std::vector<ShownAlert> shownAlerts;
  std::vector<ShownPanel> shownPanels;
  std::vector<ShownColorPicker> shownColorPickers;
  std::vector<OpenedLink> openedLinks;
  bool workspaceOpens = true;  // what the workspace answers for a link it is given

  // A fresh desktop: clock at 0, no timers or hooks kept except the built-in ones,
  // default display, no answers or records.
  void Reset();

private:
  struct Timer {
    TimerId id;
    Nanos due;
    Nanos interval;
    TimerCallback callback;
  };
  Nanos mNow = 0;
  TimerId mNextId = 1;
  std::vector<Timer> mTimers;
  struct Hook {
    int id;
    bool draws;  // draws windows
    std::function<void()> run;
  };
  int AddHook(bool draws, std::function<void()> run);
  std::vector<Hook> mAfterTimers;
  int mNextHookId = 1;
};

// The one desktop of the process.
Desktop& TheDesktop();

}  // namespace desktop
