// Targets for what the host program reads: the --ui script, the --automation-in file, --set
// values and the audio files' headers and samples (WAV, AIFF, FLAC from memory).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "AutomationLane.h"
#include "EditorSession.h"
#include "FuzzTargets.h"
#include "HostFailure.h"
#include "HostOptions.h"

namespace {

std::string TextOf(const uint8_t* data, size_t size) {
  return size ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

// A refusal names the source and the line: "fuzz.ui:N: ..." with N within the text's lines.
void CheckRefusal(const char* target, const HostFailure& f, const std::string& source, const std::string& text) {
  FUZZ_CHECK(target, f.code == ExitCode::Usage);
  FUZZ_CHECK(target, f.message.compare(0, source.size() + 1, source + ":") == 0);
  const long line = std::strtol(f.message.c_str() + source.size() + 1, nullptr, 10);
  const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
  FUZZ_CHECK(target, line >= 0 && line <= lines);
}

}  // namespace

void FuzzUiScript(const uint8_t* data, size_t size) {
  constexpr const char* kName = "ui_script";
  const std::string text = TextOf(data, size);
  std::vector<UiAction> actions;
  try {
    actions = ParseUiScript(text, "fuzz.ui");
  } catch (const HostFailure& f) {
    CheckRefusal(kName, f, "fuzz.ui", text);
    return;
  }
  zvfuzz::NoteAccepted();
  for (size_t i = 0; i < actions.size(); ++i) {
    const UiAction& a = actions[i];
    FUZZ_CHECK(kName, a.time >= 0 && a.time <= kMaxUiScriptSeconds);
    FUZZ_CHECK(kName, i == 0 || actions[i - 1].time <= a.time);
    // Equal times keep the file's order.
    FUZZ_CHECK(kName, i == 0 || actions[i - 1].time < a.time || actions[i - 1].line < a.line);
    FUZZ_CHECK(kName, a.line >= 1);
    FUZZ_CHECK(kName, a.kind != UiAction::Menu || !a.path.empty());
    for (int item : a.path) FUZZ_CHECK(kName, item >= 0);
    FUZZ_CHECK(kName, (a.kind != UiAction::Type && a.kind != UiAction::Snapshot) || !a.text.empty());
  }
}

void FuzzAutomation(const uint8_t* data, size_t size) {
  constexpr const char* kName = "automation";
  const std::string text = TextOf(data, size);
  AutomationLane lane;
  try {
    lane = ParseAutomation(text, "fuzz.txt");
  } catch (const HostFailure& f) {
    FUZZ_CHECK(kName, f.code == ExitCode::Usage);
    FUZZ_CHECK(kName, f.message.compare(0, 9, "fuzz.txt:") == 0);
    return;
  }
  zvfuzz::NoteAccepted();
  FUZZ_CHECK(kName, lane.sampleRate > 0);
  for (size_t i = 0; i < lane.events.size(); ++i) {
    FUZZ_CHECK(kName, lane.events[i].frame >= 0);
    FUZZ_CHECK(kName, i == 0 || lane.events[i - 1].frame <= lane.events[i].frame);
    FUZZ_CHECK(kName, std::isfinite(lane.events[i].value));
  }
  // What is written reads back to the same events, and writes again to the same text.
  const std::string written = FormatAutomation(lane);
  const AutomationLane again = ParseAutomation(written, "written");
  FUZZ_CHECK(kName, again.sampleRate == lane.sampleRate && again.events.size() == lane.events.size());
  for (size_t i = 0; i < lane.events.size(); ++i)
    FUZZ_CHECK(kName, again.events[i].kind == lane.events[i].kind && again.events[i].frame == lane.events[i].frame);
  FUZZ_CHECK(kName, FormatAutomation(again) == written);
}

void FuzzSetting(const uint8_t* data, size_t size) {
  constexpr const char* kName = "set";
  const std::string text = TextOf(data, size);
  Setting s;
  try {
    s = ParseSetting(text);
  } catch (const HostFailure& f) {
    FUZZ_CHECK(kName, f.code == ExitCode::Usage);
    FUZZ_CHECK(kName, text.find('=') == std::string::npos || text[0] == '=' ||
                          text.find_first_not_of(" \t", text.find('=') + 1) == std::string::npos);
    return;
  }
  FUZZ_CHECK(kName, !s.name.empty() && s.name.find('=') == std::string::npos && !s.value.empty());
  FUZZ_CHECK(kName, s.name + "=" == text.substr(0, s.name.size() + 1));
  double v = 0;
  if (!ParseDecimal(s.value, &v)) return;
  zvfuzz::NoteAccepted();
  FUZZ_CHECK(kName, std::isfinite(v));
  // The decimal grammar: an optional sign, digits with one optional point, an optional exponent.
  FUZZ_CHECK(kName, s.value.find_first_not_of("+-.0123456789eE") == std::string::npos);
  char* end = nullptr;
  FUZZ_CHECK(kName, std::strtod(s.value.c_str(), &end) == v && *end == '\0');
}

void FuzzAudio(const uint8_t* data, size_t size) {
  constexpr const char* kName = "audio";
  AudioReader r;
  std::string error;
  if (!r.OpenMemory(data, size, "fuzz", &error)) {
    FUZZ_CHECK(kName, !error.empty());
    return;
  }
  FUZZ_CHECK(kName, r.Channels() > 0 && r.Frames() > 0);
  FUZZ_CHECK(kName, r.SampleRate() >= kMinInputRate && r.SampleRate() <= kMaxInputRate);
  zvfuzz::NoteAccepted();
  // Read in pieces as the render does; a file either gives all it declares or fails.
  constexpr long long kPiece = 1024;
  // Past these a run tests the decoder's speed: a few bytes of FLAC can declare hours of silence.
  constexpr int kMaxChannels = 64;
  constexpr long long kMaxFrames = 1 << 20;
  if (r.Channels() > kMaxChannels) return;
  std::vector<float> buffer(static_cast<size_t>(kPiece * r.Channels()));
  long long total = 0;
  for (;;) {
    const long long got = r.Read(buffer.data(), kPiece);
    if (got < 0) {
      FUZZ_CHECK(kName, !r.ReadError().empty());
      return;
    }
    FUZZ_CHECK(kName, got <= kPiece);
    total += got;
    FUZZ_CHECK(kName, total <= r.Frames());
    if (got == 0) break;
    if (total > kMaxFrames) return;
  }
  // A header without a length (a FLAC streamed with an unknown count) is read to its end.
  FUZZ_CHECK(kName, total == r.Frames() || r.Frames() == SF_COUNT_MAX);
}
