#pragma once
// CurrentGain automation as a text file: recorded from the host control during a render
// (--automation-out) and played back into it (--automation-in). Main thread only.
//
// The file, one event a line, times in frames of the input's audio, values in dB ("C" locale):
//   # comment lines and blank lines are skipped
//   rate 48000              the sample rate the times count in (first line that is not a comment)
//   touch 0                 the plug-in touched CurrentGain (Automation switched to write)
//   value 512 3.250000      CurrentGain took this value at this time
//   release 96000           the touch ended (or the recording ended with the touch still held)
// Times never decrease. Anything else is an error naming the line.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HostInterface.h"
#include "StreamRender.h"

struct AutomationEvent {
  enum Kind { Touch, Value, Release };
  Kind kind = Value;
  long long frame = 0;
  double value = 0;  // dB, Value only
};

struct AutomationLane {
  int sampleRate = 0;
  std::vector<AutomationEvent> events;
};

// The largest value magnitude a file may hold, in dB: far past any gain, and written back exactly.
inline constexpr double kMaxAutomationDb = 1e6;

// Throws HostFailure (Usage) naming source and the line for a malformed file.
AutomationLane ParseAutomation(const std::string& text, const std::string& source);
// A file larger than this is refused: over a day of the editor's 25 values a second.
inline constexpr size_t kMaxAutomationFileBytes = 128 << 20;
// HostFailure (Input) when the file cannot be read, is no regular file or is larger than
// kMaxAutomationFileBytes.
AutomationLane LoadAutomation(const std::string& path);
std::string FormatAutomation(const AutomationLane& lane);
// The file's first lines, and one event's line, as FormatAutomation writes them.
std::string AutomationHeader(int sampleRate);
void AppendAutomationLine(const AutomationEvent& e, std::string* text);

// Writes a recording as it is made: lines gather in a buffer of bounded size on the main thread,
// and full buffers are written by a thread of its own, so memory stays the same at any length and
// the thread that renders the audio waits for the file only when both buffers are full. write is
// called on that thread, one call at a time.
class AutomationWriter {
public:
  using Sink = std::function<bool(const char* bytes, size_t size)>;
  AutomationWriter(int sampleRate, Sink write);
  ~AutomationWriter();
  AutomationWriter(const AutomationWriter&) = delete;
  AutomationWriter& operator=(const AutomationWriter&) = delete;

  void Add(const AutomationEvent& e);
  // Writes what is left and stops the thread; false when any write failed.
  bool Finish();

private:
  static constexpr size_t kBufferBytes = 64 * 1024;
  void Hand();  // main thread: the filled buffer to the thread, once it is free
  void WriteLoop();

  Sink mWrite;
  std::string mFilling;  // main thread only
  std::mutex mLock;
  std::condition_variable mChanged;
  std::string mHanded;  // under mLock: written by the thread, empty when it is free
  bool mClosing = false;
  bool mFailed = false;
  bool mFinished = false;
  std::thread mThread;
};

// The host control named name (its full name), 0 when there is none.
int FindHostControl(IHostProcess* p, const char* name);

// Between blocks: runs the editor (when there is one), then records what the host control
// received (into recorder, when not null) or plays the lane's values into it at their frames.
// With a lane to play, a value is applied after the block that reaches its frame, before the
// next block renders.
class AutomationSession : public BetweenBlocks {
public:
  AutomationSession(IHostProcess* p, int control, BetweenBlocks* editor, AutomationWriter* recorder,
                    AutomationLane playback);
  long long NextStopFrame() override;
  void RunUntilFrame(long long frames) override;
  // Ends the recording at frames: a touch still held is released there.
  void Finish(long long frames);

private:
  void Poll(long long frames);

  IHostProcess* mProcess;
  int mControl;
  BetweenBlocks* mEditor;
  AutomationWriter* mRecorder;
  AutomationLane mPlayback;
  size_t mNext = 0;
  HostControlRecord mSeen{};
  long long mLastFrame = 0;
};
