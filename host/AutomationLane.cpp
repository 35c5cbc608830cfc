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

AutomationLane ParseAutomation(const std::string& text, const std::string& source) {
  AutomationLane lane;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::string raw;
  int line = 0;
  long long last = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::istringstream words(raw);
    words.imbue(std::locale::classic());
    std::string kind;
    if (!(words >> kind) || kind[0] == '#') continue;
    if (kind == "rate") {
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

std::string FormatAutomation(const AutomationLane& lane) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "# Zarvolint2 CurrentGain automation: times in frames, values in dB\n";
  out << "rate " << lane.sampleRate << "\n";
  char value[64];
  for (const AutomationEvent& e : lane.events) {
    switch (e.kind) {
      case AutomationEvent::Touch: out << "touch " << e.frame << "\n"; break;
      case AutomationEvent::Release: out << "release " << e.frame << "\n"; break;
      case AutomationEvent::Value:
        std::snprintf(value, sizeof value, "%.6f", e.value);  // the program keeps the "C" locale
        out << "value " << e.frame << " " << value << "\n";
        break;
    }
  }
  return out.str();
}

int FindHostControl(IHostProcess* p, const char* name) {
  int count = 0;
  p->CountControls(&count);
  for (int i = 1; i <= count; ++i) {
    HostControlInfo info{};
    if (p->GetControlInfo(i, &info) != kFicNoErr) continue;
    const char* end = std::strchr(info.name, '\n');
    const size_t n = end ? static_cast<size_t>(end - info.name) : std::strlen(info.name);
    if (n == std::strlen(name) && std::strncmp(info.name, name, n) == 0) return i;
  }
  return 0;
}

AutomationSession::AutomationSession(IHostProcess* p, int control, int sampleRate, BetweenBlocks* editor, bool record,
                                     AutomationLane playback)
    : mProcess(p), mControl(control), mEditor(editor), mRecord(record), mPlayback(std::move(playback)) {
  mRecorded.sampleRate = sampleRate;
  // What the host had before the render (a touch made while the settings were applied) counts
  // from frame 0.
  if (mRecord) Poll(0);
}

long long AutomationSession::NextStopFrame() {
  long long next = mEditor ? mEditor->NextStopFrame() : -1;
  auto earlier = [&](long long f) {
    if (f >= 0 && (next < 0 || f < next)) next = f;
  };
  if (mRecord) earlier(mLastFrame + 1);  // every block
  if (mNext < mPlayback.events.size()) earlier(std::max<long long>(mPlayback.events[mNext].frame, 1));
  return next;
}

void AutomationSession::RunUntilFrame(long long frames) {
  if (mEditor) mEditor->RunUntilFrame(frames);
  for (; mNext < mPlayback.events.size() && mPlayback.events[mNext].frame <= frames; ++mNext) {
    const AutomationEvent& e = mPlayback.events[mNext];
    if (e.kind != AutomationEvent::Value) continue;
    int code = 0;
    if (mProcess->PlainToControl(mControl, e.value, &code) == kFicNoErr) mProcess->SetControlValue(mControl, code);
  }
  if (mRecord) Poll(frames);
  mLastFrame = frames;
}

void AutomationSession::Poll(long long frames) {
  HostControlRecord now{};
  if (mProcess->GetControlRecord(mControl, &now) != kFicNoErr) return;
  for (int i = mSeen.touchCount; i < now.touchCount; ++i)
    mRecorded.events.push_back({AutomationEvent::Touch, frames, 0});
  for (int i = mSeen.automationCount; i < now.automationCount; ++i) {
    HostAutomationPoint point{};
    double plain = 0;
    if (mProcess->GetAutomationPoint(mControl, i, &point) != kFicNoErr ||
        mProcess->ControlToPlain(mControl, point.value, &plain) != kFicNoErr)
      continue;
    mRecorded.events.push_back({AutomationEvent::Value, frames, plain});
  }
  for (int i = mSeen.releaseCount; i < now.releaseCount; ++i)
    mRecorded.events.push_back({AutomationEvent::Release, frames, 0});
  mSeen = now;
}

const AutomationLane& AutomationSession::Finish(long long frames) {
  RunUntilFrame(frames);
  if (mRecord && mSeen.touchDepth > 0) mRecorded.events.push_back({AutomationEvent::Release, frames, 0});
  return mRecorded;
}
