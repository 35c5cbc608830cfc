#pragma once
// The plug-in's editor in a host window during a render (--editor, --editor-png, --ui): opened
// through the host path (rectangle, view, port) before the render and closed after it. The
// window system's clock follows the rendered audio: between blocks the main thread advances it to
// the audio time, so the editor's timer fires once every 1/fps seconds of audio and a user script
// plays its actions at their audio times. Main thread only.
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
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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

class EditorSession : public BetweenBlocks {
public:
  // Opens the editor of p in a window of its size; throws HostFailure (PlugIn) when the plug-in
  // gives no view or an empty editor.
  EditorSession(IHostProcess* p, int sampleRate, std::vector<UiAction> script);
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

  IHostProcess* mProcess;
  int mSampleRate;
  std::vector<UiAction> mScript;
  size_t mNext = 0;
  std::unique_ptr<HostWindow> mWindow;
  std::unique_ptr<ScriptedUser> mUser;
  std::string mError;  // the first failed snapshot
  bool mOpen = false;
};
