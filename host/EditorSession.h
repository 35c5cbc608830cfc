#pragma once
// The plug-in's editor in a host window during a render (--editor, --editor-png, --ui): opened
// through the host path (rectangle, view, port) before the render and closed after it. The
// window system's clock follows the rendered audio: between blocks the main thread advances it to
// the audio time, so the editor's timer fires once every 1/fps seconds of audio and a user script
// plays its actions at their audio times. Main thread only.
//
// The timer fires on every tick of audio time, but the window is drawn only where it would be
// seen: at most once per tick of wall-clock time (as often as it changes for a user watching a
// render in real time; never more often than the display shows frames), at the last tick before
// each snapshot and at the last tick before the end. What is painted depends only on the state the
// ticks leave, so every picture is that of a window drawn after every tick.
//
// A --ui script has one action per line, "TIME ACTION ARGUMENTS", TIME in seconds of audio
// (actions run in time order, equal times in file order); blank lines and lines starting with #
// are skipped:
//   T press X Y [MODS]     T drag X Y [MODS]     T release X Y [MODS]     T move X Y
//   T click X Y [MODS]     T wheel X Y DELTA [MODS]
//   T key NAME             (a letter or digit, space, up, down, left, right, return, backspace)
//   T type TEXT            (the rest of the line, typed key by key)
//   T menu I[/J...]        (the next popup menu: item I, in its submenu item J...; from 0)
//   T menu cancel          T alert default|alternate|other
//   T snapshot FILE        (the window as a PNG)
// X and Y are editor pixels; MODS are any of shift, control, option, command, right (the
// secondary button). Anything else is an error with its line number, before the render starts.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Desktop.h"
#include "HostInterface.h"
#include "StreamRender.h"

struct UiAction {
  enum Kind { Press, Drag, Release, Move, Click, Wheel, Key, Type, Menu, MenuCancel, Alert, Snapshot };
  double time = 0;
  Kind kind = Press;
  int x = 0, y = 0, delta = 0;
  bool shift = false, control = false, option = false, command = false, right = false;
  std::vector<int> path;  // menu
  std::string text;       // key name, typed text, alert button, snapshot file
  int line = 0;
};

// The latest time a script may name: the window system's clock holds no later one.
inline constexpr double kMaxUiScriptSeconds = 9223372036.0;  // INT64_MAX nanoseconds, in whole seconds
// A script larger than this is refused.
inline constexpr size_t kMaxUiScriptBytes = 16 << 20;

// Parses a script; throws HostFailure (Usage) naming source and the line for anything unknown.
std::vector<UiAction> ParseUiScript(const std::string& text, const std::string& source);
// Reads and parses a script file; HostFailure (Input) when it cannot be read, is no regular file
// or is larger than kMaxUiScriptBytes.
std::vector<UiAction> LoadUiScript(const std::string& path);

class ScriptedUser;
class HostWindow;

// When the window is drawn besides the snapshots and the end.
struct EditorFrames {
  // Wall-clock seconds at least between two drawings, 0 drawing after every tick; by default the
  // interval of the editor's ticks, and no less than a frame of the display.
  std::optional<double> minSeconds;
  // The frames rendered in all, when known ahead (-1: not known), and whether the window is saved
  // then: with an end picture but no known end, every tick is drawn.
  long long endFrame = -1;
  bool pictureAtEnd = false;
};

// The audio time of a frame count at a sample rate, in the clock's nanoseconds, rounded down;
// exact for any length whose time the clock holds (the product of frames and 10^9 would not fit
// 64 bits past 3.3 hours at 768 kHz).
desktop::Nanos FramesToNanos(long long frames, int sampleRate);

class EditorSession : public BetweenBlocks {
public:
  // Opens the editor of p in a window of its size; throws HostFailure (PlugIn) when the plug-in
  // gives no view or an empty editor.
  EditorSession(IHostProcess* p, int sampleRate, std::vector<UiAction> script, EditorFrames frames = {});
  ~EditorSession() override;
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  long long NextStopFrame() override;
  void RunUntilFrame(long long frames) override;
  // Runs what is left up to the audio time, saves the window (when png is not empty), clears the
  // port and closes the editor. Throws HostFailure (Output) for a snapshot that failed.
  void Finish(long long frames, const std::string& png);

private:
  void Act(const UiAction& a);
  void Snapshot(const std::string& path);
  long long FrameOf(double seconds) const;
  // Asked after every tick: whether the window is drawn now.
  bool WindowSeen();
  // Draws the window when the last tick was not drawn.
  void DrawOwed();

  IHostProcess* mProcess;
  int mSampleRate;
  std::vector<UiAction> mScript;
  size_t mNext = 0;
  EditorFrames mFrames;
  size_t mNextSnapshot = 0;  // the first snapshot at or after mNext, or the end of the script
  std::chrono::steady_clock::time_point mLastDrawn{};
  desktop::Nanos mLastTick = -1;  // clock time of the last tick, -1 before the first
  double mTickSeconds = 0;        // between the last two ticks
  bool mOwed = false;             // the last tick was not drawn
  std::unique_ptr<HostWindow> mWindow;
  std::unique_ptr<ScriptedUser> mUser;
  std::string mError;  // the first failed snapshot
  bool mOpen = false;
};
