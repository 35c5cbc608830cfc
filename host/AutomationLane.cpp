/*
 * Turns automation between text and events, and plays it into or records it from one host control
 * while a render runs. ParseAutomation yields events in time order, which the session relies on as
 * it steps through them with a single index. AutomationSession acts between blocks: the caller
 * asks NextStopFrame, renders up to there and calls RunUntilFrame, which plays what is due and
 * then polls the host for what to record. Recorded events go to AutomationWriter, which formats
 * them on the calling thread and hands full buffers to its own thread for writing. Its Finish must
 * be called, or the text still gathered is dropped.
 */
#include "AutomationLane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "HostFailure.h"
#include "InputFile.h"

namespace {

[[noreturn]] void BadLine(const std::string& source, int line, const std::string& what) {
  Fail(ExitCode::Usage, source + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

// Accepts text such as "rate 48000", "touch 0", "value 4800 -3.5", "release 9600", one entry a
// line. Any bad line ends the parse through BadLine, which does not return, so the code after each
// check can count on it.
AutomationLane ParseAutomation(const std::string& text, const std::string& source) {
  AutomationLane lane;
  std::istringstream in(text);
  // The classic locale makes the decimal sign a point whatever the global locale is.
  in.imbue(std::locale::classic());
  std::string raw;
  int line = 0;
  long long last = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::istringstream words(raw);
    words.imbue(std::locale::classic());
    std::string kind;
    // Blank lines and comments are skipped but still counted, so messages give the true line
    // number.
    if (!(words >> kind) || kind[0] == '#') continue;
    if (kind == "rate") {
      // A non-zero rate also serves as the sign that the rate line was seen, which is why a second
      // one is refused and zero is not allowed.
      if (lane.sampleRate || !(words >> lane.sampleRate) || lane.sampleRate <= 0)
        BadLine(source, line, "bad rate line");
    } else {
      if (!lane.sampleRate) BadLine(source, line, "the rate line must come first");
      AutomationEvent e;
      if (kind == "touch")
        e.kind = AutomationEvent::Touch;
      else if (kind == "value")
        e.kind = AutomationEvent::Value;
      else if (kind == "release")
        e.kind = AutomationEvent::Release;
      else
        BadLine(source, line, "unknown event '" + kind + "'");
      if (!(words >> e.frame) || e.frame < 0) BadLine(source, line, "bad time");
      if (e.kind == AutomationEvent::Value && (!(words >> e.value) || std::fabs(e.value) > kMaxAutomationDb))
        BadLine(source, line, "bad value");
      // Equal times pass, so a touch and its first value may share a frame.
      if (e.frame < last) BadLine(source, line, "time goes back");
      last = e.frame;
      lane.events.push_back(e);
    }
    std::string extra;
    if (words >> extra) BadLine(source, line, "unexpected '" + extra + "'");
  }
  if (!lane.sampleRate) Fail(ExitCode::Usage, source + ": no rate line");
  return lane;
}

AutomationLane LoadAutomation(const std::string& path) {
  return ParseAutomation(ReadInputFile(path, kMaxAutomationFileBytes, "the automation file"), path);
}

std::string AutomationHeader(int sampleRate) {
  return "# Zarvolint2 CurrentGain automation: times in frames, values in dB\nrate " + std::to_string(sampleRate) +
         "\n";
}

void AppendAutomationLine(const AutomationEvent& e, std::string* text) {
  char line[400];  // the longest line a double can make in %f, so nothing is ever cut
  int n = 0;
  switch (e.kind) {
    case AutomationEvent::Touch: n = std::snprintf(line, sizeof line, "touch %lld\n", e.frame); break;
    case AutomationEvent::Release: n = std::snprintf(line, sizeof line, "release %lld\n", e.frame); break;
    case AutomationEvent::Value:  // the program keeps the "C" locale
      n = std::snprintf(line, sizeof line, "value %lld %.6f\n", e.frame, e.value);
      break;
  }
  // A negative n is a formatting error and adds nothing. snprintf reports the length it wanted, so
  // the copy is held to what the buffer can contain before its terminator.
  if (n > 0) text->append(line, std::min(static_cast<size_t>(n), sizeof line - 1));
}

std::string FormatAutomation(const AutomationLane& lane) {
  std::string text = AutomationHeader(lane.sampleRate);
  for (const AutomationEvent& e : lane.events) AppendAutomationLine(e, &text);
  return text;
}

AutomationWriter::AutomationWriter(int sampleRate, Sink write) : mWrite(std::move(write)) {
  mFilling.reserve(kBufferBytes);
  mHanded.reserve(kBufferBytes);
  mFilling = AutomationHeader(sampleRate);
  // Started last, because the loop looks at the buffers at once.
  mThread = std::thread([this] { WriteLoop(); });
}

// Without Finish (a render that failed) what is still gathered is dropped with the file.
AutomationWriter::~AutomationWriter() {
  mFilling.clear();
  Finish();
}

void AutomationWriter::Add(const AutomationEvent& e) {
  AppendAutomationLine(e, &mFilling);
  // Handing over 128 bytes early leaves room for an ordinary line, so the reserved storage need
  // not grow.
  if (mFilling.size() >= kBufferBytes - 128) Hand();
}

void AutomationWriter::Hand() {
  std::unique_lock<std::mutex> lock(mLock);
  // Waits while the previous buffer is still being written. A slow sink thus holds up the caller
  // instead of letting the text pile up: there are never more than two buffers.
  mChanged.wait(lock, [this] { return mHanded.empty(); });
  // The swap gives back the emptied string with its storage, ready to be filled again.
  mHanded.swap(mFilling);
  mChanged.notify_all();
}

void AutomationWriter::WriteLoop() {
  std::unique_lock<std::mutex> lock(mLock);
  for (;;) {
    mChanged.wait(lock, [this] { return !mHanded.empty() || mClosing; });
    // Empty here means closing. Text handed over before the close is therefore written before the
    // thread ends.
    if (mHanded.empty()) return;
    // Written without the lock: the main thread fills the other buffer meanwhile.
    lock.unlock();
    // After a failure later buffers are discarded but still cleared below; otherwise Hand would
    // wait for ever. Only this thread sets mFailed, so it may read it without the lock.
    const bool ok = mFailed || mWrite(mHanded.data(), mHanded.size());
    lock.lock();
    if (!ok) mFailed = true;
    mHanded.clear();
    mChanged.notify_all();
  }
}

bool AutomationWriter::Finish() {
  if (!mFinished) {
    mFinished = true;
    // The last text goes out before mClosing is set, while the thread is sure to be still taking
    // buffers.
    if (!mFilling.empty()) Hand();
    {
      std::lock_guard<std::mutex> lock(mLock);
      // Set under the lock so that the change cannot fall between the thread's test and its sleep
      // and be missed.
      mClosing = true;
    }
    mChanged.notify_all();
    mThread.join();
  }
  // The join above makes this read safe from a concurrent write by the thread.
  return !mFailed;
}

int FindHostControl(IHostProcess* p, const char* name) {
  int count = 0;
  p->CountControls(&count);
  for (int i = 1; i <= count; ++i) {
    HostControlInfo info{};
    if (p->GetControlInfo(i, &info) != kFicNoErr) continue;
    // Only the part before a line break is compared, and in full: "Gain\nGn" matches "Gain", but
    // "Gain 2" does not. Controls count from 1, which leaves 0 free to mean not found.
    const char* end = std::strchr(info.name, '\n');
    const size_t n = end ? static_cast<size_t>(end - info.name) : std::strlen(info.name);
    if (n == std::strlen(name) && std::strncmp(info.name, name, n) == 0) return i;
  }
  return 0;
}

AutomationSession::AutomationSession(IHostProcess* p, int control, BetweenBlocks* editor, AutomationWriter* recorder,
                                     AutomationLane playback)
    : mProcess(p), mControl(control), mEditor(editor), mRecorder(recorder), mPlayback(std::move(playback)) {
  // What the host had before the render (a touch made while the settings were applied) counts
  // from frame 0.
  if (mRecorder) Poll(0);
}

long long AutomationSession::NextStopFrame() {
  long long next = mEditor ? mEditor->NextStopFrame() : -1;
  // Keeps the smallest non-negative frame; -1 stands for no stop wanted.
  auto earlier = [&](long long f) {
    if (f >= 0 && (next < 0 || f < next)) next = f;
  };
  if (mRecorder) earlier(mLastFrame + 1);  // every block
  // An event at frame 0 asks for a stop at 1, so the answer always moves the render forward.
  if (mNext < mPlayback.events.size()) earlier(std::max<long long>(mPlayback.events[mNext].frame, 1));
  return next;
}

void AutomationSession::RunUntilFrame(long long frames) {
  if (mEditor) mEditor->RunUntilFrame(frames);
  // Plays everything due by now in order, so of several values passed in one block the last one
  // stands.
  for (; mNext < mPlayback.events.size() && mPlayback.events[mNext].frame <= frames; ++mNext) {
    const AutomationEvent& e = mPlayback.events[mNext];
    // Touch and release are not played; only values reach the control.
    if (e.kind != AutomationEvent::Value) continue;
    int code = 0;
    if (mProcess->PlainToControl(mControl, e.value, &code) == kFicNoErr) mProcess->SetControlValue(mControl, code);
  }
  // Polled after the editor and the playback, so what they have just caused is recorded at this
  // same frame.
  if (mRecorder) Poll(frames);
  mLastFrame = frames;
}

void AutomationSession::Poll(long long frames) {
  HostControlRecord now{};
  if (mProcess->GetControlRecord(mControl, &now) != kFicNoErr) return;
  for (int i = mSeen.touchCount; i < now.touchCount; ++i) mRecorder->Add({AutomationEvent::Touch, frames, 0});
  // Only entries beyond the counts already seen are new: with 3 seen and 5 now, points 3 and 4 are
  // read. All of them get the frame of this poll. A point that cannot be read or converted is left
  // out.
  for (int i = mSeen.automationCount; i < now.automationCount; ++i) {
    HostAutomationPoint point{};
    double plain = 0;
    if (mProcess->GetAutomationPoint(mControl, i, &point) != kFicNoErr ||
        mProcess->ControlToPlain(mControl, point.value, &plain) != kFicNoErr)
      continue;
    mRecorder->Add({AutomationEvent::Value, frames, plain});
  }
  for (int i = mSeen.releaseCount; i < now.releaseCount; ++i) mRecorder->Add({AutomationEvent::Release, frames, 0});
  mSeen = now;
  // What was read is let go, so the host's log does not grow with the length of the render; a
  // touch held stays held.
  if ((now.touchCount | now.automationCount | now.releaseCount) != 0 && mProcess->ClearHostRecords() == kFicNoErr) {
    // The cleared log counts from 0 again, so the seen counts must too. If the clear fails, mSeen
    // keeps the present counts and nothing is recorded twice.
    mSeen = HostControlRecord{};
    mSeen.touchDepth = now.touchDepth;
  }
}

void AutomationSession::Finish(long long frames) {
  RunUntilFrame(frames);
  // A touch still held at the end gets its release here, so the recorded lane does not end in an
  // open gesture.
  if (mRecorder && mSeen.touchDepth > 0) mRecorder->Add({AutomationEvent::Release, frames, 0});
}
