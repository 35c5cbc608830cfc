/*
 * Turns a text script of user actions into a time-ordered list and plays it into a plug-in's
 * editor as audio is rendered. The parser throws on a bad line, so Act works on arguments already
 * checked. NextStopFrame names the frame by which something is due; RunUntilFrame then moves the
 * shared desktop clock there, running the actions on the way. The desktop asks WindowSeen whether
 * to draw, and a skipped drawing stays owed until a snapshot needs it. Finish comes last, since
 * only there does a failed picture become an exception.
 */
#include "EditorSession.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "Desktop.h"
#include "HostFailure.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "ScriptedUser.h"

namespace {

constexpr double kDisplayFrameSeconds = 1.0 / 60;

// Never returns, so the parser can read its arguments straight after a check. A message looks like
// demo.txt:12: unknown action 'jump'.
[[noreturn]] void ScriptError(const std::string& source, int line, const std::string& what) {
  throw HostFailure{ExitCode::Usage, source + ":" + std::to_string(line) + ": " + what};
}

// The whole word must be a number within ±100000: "12px" fails because stol stops after two
// characters, and a word that is no number, or too large for a long, arrives as an exception. *out
// is written only on success.
bool Whole(const std::string& s, int* out) {
  if (s.empty()) return false;
  size_t used = 0;
  try {
    const long v = std::stol(s, &used);
    if (used != s.size() || v < -100000 || v > 100000) return false;
    *out = static_cast<int>(v);
  } catch (...) {
    return false;
  }
  return true;
}

struct KeyName {
  const char* name;
  UInt32 code;
  char ch;
};
// KnownKey and Act both read this table, so a name added here is accepted and played, but the
// parser's error text lists the names separately. The arrows carry no character.
constexpr KeyName kKeys[] = {{"space", 49, ' '}, {"up", 126, 0},     {"down", 125, 0},    {"left", 123, 0},
                             {"right", 124, 0},  {"return", 36, 13}, {"backspace", 51, 8}};

bool KnownKey(const std::string& k) {
  if (k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0]))) return true;
  return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const KeyName& n) { return k == n.name; });
}

}  // namespace

std::vector<UiAction> ParseUiScript(const std::string& text, const std::string& source) {
  std::vector<UiAction> out;
  std::istringstream lines(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(lines, raw)) {
    ++lineNo;
    // Lines ending in CR LF keep their carriage return after getline; left in, it would become
    // part of the text of 'type'.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos || raw[first] == '#') continue;
    std::istringstream words(raw);
    std::string timeText, verb;
    words >> timeText >> verb;
    UiAction a;
    a.line = lineNo;
    char* end = nullptr;
    // end must reach the end of the word, which refuses "1.5s". The range test is negated as a
    // whole so that NaN, which fails every comparison, is refused too.
    a.time = std::strtod(timeText.c_str(), &end);
    // The window system's clock counts nanoseconds in 64 bits: a later time could not be reached.
    if (timeText.empty() || *end != '\0' || !(a.time >= 0 && a.time <= kMaxUiScriptSeconds))
      ScriptError(source, lineNo,
                  "expected a time in seconds (0 to " + std::to_string(static_cast<long long>(kMaxUiScriptSeconds)) +
                      ") first, got '" + timeText + "'");
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    auto need = [&](size_t n, const char* form) {
      if (args.size() < n) ScriptError(source, lineNo, std::string("'") + verb + "' expects " + form);
    };
    // need runs first, so both words exist before they are indexed.
    auto coords = [&](size_t at, const char* form) {
      need(at + 2, form);
      if (!Whole(args[at], &a.x) || !Whole(args[at + 1], &a.y))
        ScriptError(source, lineNo, std::string("'") + verb + "' expects " + form);
    };
    // Reads every word from index from on, in any order, repeats allowed. Surplus arguments are
    // caught here too: "click 10 20 30" fails with 30 as an unknown modifier.
    auto mods = [&](size_t from) {
      for (size_t i = from; i < args.size(); ++i) {
        const std::string& m = args[i];
        if (m == "shift")
          a.shift = true;
        else if (m == "control")
          a.control = true;
        else if (m == "option")
          a.option = true;
        else if (m == "command")
          a.command = true;
        else if (m == "right")
          a.right = true;
        else
          ScriptError(source, lineNo, "unknown modifier '" + m + "' (shift, control, option, command, right)");
      }
    };
    if (verb == "press" || verb == "drag" || verb == "release" || verb == "click") {
      a.kind = verb == "press"     ? UiAction::Press
               : verb == "drag"    ? UiAction::Drag
               : verb == "release" ? UiAction::Release
                                   : UiAction::Click;
      coords(0, "X Y [MODS]");
      mods(2);
    } else if (verb == "move") {
      a.kind = UiAction::Move;
      coords(0, "X Y");
      if (args.size() > 2) ScriptError(source, lineNo, "'move' expects X Y");
    } else if (verb == "wheel") {
      a.kind = UiAction::Wheel;
      coords(0, "X Y DELTA [MODS]");
      need(3, "X Y DELTA [MODS]");
      if (!Whole(args[2], &a.delta)) ScriptError(source, lineNo, "'wheel' expects X Y DELTA [MODS]");
      mods(3);
    } else if (verb == "key") {
      a.kind = UiAction::Key;
      if (args.size() != 1 || !KnownKey(args[0]))
        ScriptError(source, lineNo,
                    "'key' expects a letter, a digit, space, up, down, left, right, return or backspace");
      a.text = args[0];
    } else if (verb == "type") {
      a.kind = UiAction::Type;
      // Cut from the raw line because splitting into words would lose the spacing. The search
      // starts behind the time, and at + 5 skips the verb and one separator: "2 type a  b" gives
      // "a  b", while a bare "2 type" gives nothing and is refused.
      const size_t at = raw.find("type", raw.find(timeText) + timeText.size());
      a.text = at + 5 <= raw.size() ? raw.substr(at + 5) : "";
      if (a.text.empty()) ScriptError(source, lineNo, "'type' expects the text to type");
    } else if (verb == "menu") {
      need(1, "I[/J...] or cancel");
      if (args.size() != 1) ScriptError(source, lineNo, "'menu' expects I[/J...] or cancel");
      if (args[0] == "cancel") {
        a.kind = UiAction::MenuCancel;
      } else {
        a.kind = UiAction::Menu;
        // "2/0" becomes the path {2, 0}. An empty part, as in "1//2", fails in Whole.
        std::istringstream parts(args[0]);
        for (std::string part; std::getline(parts, part, '/');) {
          int i = 0;
          if (!Whole(part, &i) || i < 0) ScriptError(source, lineNo, "'menu' expects item numbers from 0, as I/J");
          a.path.push_back(i);
        }
      }
    } else if (verb == "alert") {
      a.kind = UiAction::Alert;
      if (args.size() != 1 || (args[0] != "default" && args[0] != "alternate" && args[0] != "other"))
        ScriptError(source, lineNo, "'alert' expects default, alternate or other");
      a.text = args[0];
    } else if (verb == "snapshot") {
      a.kind = UiAction::Snapshot;
      if (args.size() != 1) ScriptError(source, lineNo, "'snapshot' expects one file name");
      a.text = args[0];
    } else {
      ScriptError(source, lineNo, "unknown action '" + verb + "'");
    }
    out.push_back(std::move(a));
  }
  // RunUntilFrame stops at the first action later than its time, so an unsorted list would hold
  // back earlier actions behind a later one.
  std::stable_sort(out.begin(), out.end(), [](const UiAction& l, const UiAction& r) { return l.time < r.time; });
  return out;
}

std::vector<UiAction> LoadUiScript(const std::string& path) {
  return ParseUiScript(ReadInputFile(path, kMaxUiScriptBytes, "the ui script"), path);
}

EditorSession::EditorSession(IHostProcess* p, int sampleRate, std::vector<UiAction> script, EditorFrames frames)
    : mProcess(p), mSampleRate(sampleRate), mScript(std::move(script)), mFrames(frames) {
  desktop::TheDesktop().Reset();
  Rect r{0, 0, 0, 0};
  if (p->GetEditorRect(&r) != kFicNoErr || r.right - r.left <= 0 || r.bottom - r.top <= 0)
    throw HostFailure{ExitCode::PlugIn, "the plug-in has no editor to open"};
  if (p->OpenEditor() != kFicNoErr) throw HostFailure{ExitCode::PlugIn, "the plug-in gave no editor view"};
  mOpen = true;
  mWindow = std::make_unique<HostWindow>(r.right - r.left, r.bottom - r.top, true);
  mUser = std::make_unique<ScriptedUser>(mWindow->Window());
  // The destructor does not run when a constructor throws, so the editor opened above is closed
  // here by hand.
  if (p->SetEditorPort(mWindow->Port()) != kFicNoErr) {
    p->CloseEditor();
    mOpen = false;
    throw HostFailure{ExitCode::PlugIn, "the plug-in did not take the editor window"};
  }
  desktop::TheDesktop().windowsSeen = [this] { return WindowSeen(); };
}

// After Finish mOpen is false and the editor is not closed a second time. Otherwise the plug-in
// lets go of the port while the window behind it still exists, and the user goes before the window
// it was built on.
EditorSession::~EditorSession() {
  if (mOpen) {
    mProcess->SetEditorPort(nullptr);
    mProcess->CloseEditor();
  }
  mUser.reset();
  mWindow.reset();
  desktop::TheDesktop().Reset();
}

// Decides by wall time, except that the last tick before a snapshot or a known end picture is
// always drawn. With a tick every 0.04 s and a snapshot at 1.01 s, the tick at 1.00 s counts: it
// is not past 1.01 and the next, at 1.04, is.
bool EditorSession::WindowSeen() {
  const desktop::Desktop& d = desktop::TheDesktop();
  const auto wall = std::chrono::steady_clock::now();
  // The last tick at or before a time: the next falls after it.
  const std::optional<desktop::Nanos> next = d.NextDue();
  auto lastTickBy = [&](desktop::Nanos t) { return d.Now() <= t && (!next || *next > t); };
  // Skips actions already played and those that are no snapshot. The index only moves forward, so
  // the script is scanned once over the whole render.
  while (mNextSnapshot < mScript.size() && (mNextSnapshot < mNext || mScript[mNextSnapshot].kind != UiAction::Snapshot))
    ++mNextSnapshot;
  if (mLastTick >= 0) mTickSeconds = static_cast<double>(d.Now() - mLastTick) / desktop::kNanosPerSecond;
  mLastTick = d.Now();
  // Tick length is audio time, the gap compared with it is wall time. At 25 ticks a second the gap
  // is 0.04 s, so a render at 100 times real time draws about one tick in 100.
  const double frame = mFrames.minSeconds ? *mFrames.minSeconds : std::max(kDisplayFrameSeconds, mTickSeconds);
  bool seen = frame <= 0 || std::chrono::duration<double>(wall - mLastDrawn).count() >= frame ||
              (mNextSnapshot < mScript.size() && lastTickBy(desktop::SecondsToNanos(mScript[mNextSnapshot].time)));
  if (!seen && mFrames.pictureAtEnd)
    seen = mFrames.endFrame < 0 ||
           lastTickBy(static_cast<desktop::Nanos>(mFrames.endFrame) * desktop::kNanosPerSecond / mSampleRate);
  if (seen) mLastDrawn = wall;
  mOwed = !seen;
  return seen;
}

void EditorSession::DrawOwed() {
  if (!mOwed) return;
  desktop::TheDesktop().DrawWindows();
  mOwed = false;
  mLastDrawn = std::chrono::steady_clock::now();
}

// Rounds up, so the frame is not before the time: 0.00001 s at 48000 is 0.48 and gives 1. The
// small subtraction keeps a product just above a whole number through rounding from costing an
// extra frame.
long long EditorSession::FrameOf(double seconds) const {
  return static_cast<long long>(std::ceil(seconds * mSampleRate - 1e-9));
}

// The earlier of the desktop's next due time and the next script action, or -1 when neither
// exists. An action at time 0 answers 1, never 0.
long long EditorSession::NextStopFrame() {
  const desktop::Desktop& d = desktop::TheDesktop();
  double next = -1;
  if (auto due = d.NextDue()) next = static_cast<double>(*due) / desktop::kNanosPerSecond;
  if (mNext < mScript.size() && (next < 0 || mScript[mNext].time < next)) next = mScript[mNext].time;
  return next < 0 ? -1 : std::max<long long>(FrameOf(next), 1);
}

// Whole seconds are split off so that only a remainder below sampleRate is multiplied: 48001
// frames at 48000 give 1 s plus 20833 ns. sampleRate must not be 0.
desktop::Nanos FramesToNanos(long long frames, int sampleRate) {
  const long long seconds = frames / sampleRate, rest = frames % sampleRate;
  return static_cast<desktop::Nanos>(seconds) * desktop::kNanosPerSecond +
         static_cast<desktop::Nanos>(rest) * desktop::kNanosPerSecond / sampleRate;
}

// The clock is brought to each action's own time before it runs, so the editor has reached that
// moment first. An action exactly at the end time still runs; later ones wait for the next call.
void EditorSession::RunUntilFrame(long long frames) {
  desktop::Desktop& d = desktop::TheDesktop();
  const desktop::Nanos until = FramesToNanos(frames, mSampleRate);
  while (mNext < mScript.size()) {
    const desktop::Nanos at = desktop::SecondsToNanos(mScript[mNext].time);
    if (at > until) break;
    d.AdvanceClock(at - d.Now());
    // mNext moves on before Act runs, so an action counts as played even if the desktop calls
    // WindowSeen during it.
    Act(mScript[mNext++]);
  }
  d.AdvanceClock(until - d.Now());
}

void EditorSession::Act(const UiAction& a) {
  UserMods mods{a.shift, a.control, a.option, a.command};
  const int button = a.right ? 2 : 1;
  switch (a.kind) {
    case UiAction::Press: mUser->Press(a.x, a.y, mods, button); break;
    case UiAction::Drag: mUser->Drag(a.x, a.y, mods, button); break;
    case UiAction::Release: mUser->Release(a.x, a.y, mods, button); break;
    case UiAction::Move: mUser->Move(a.x, a.y); break;
    case UiAction::Click: mUser->Click(a.x, a.y, mods, button); break;
    case UiAction::Wheel: mUser->Wheel(a.x, a.y, a.delta, mods); break;
    case UiAction::Key: {
      UInt32 code = 0;
      char ch = a.text.size() == 1 ? a.text[0] : 0;
      // A letter or digit matches no name here and goes out with code 0 and its own character.
      for (const KeyName& k : kKeys)
        if (a.text == k.name) code = k.code, ch = k.ch;
      mUser->Key(code, ch);
      break;
    }
    case UiAction::Type: mUser->Type(a.text); break;
    case UiAction::Menu: ScriptedUser::AnswerMenu(a.path); break;
    case UiAction::MenuCancel: ScriptedUser::CancelMenu(); break;
    case UiAction::Alert:
      ScriptedUser::AnswerAlert(a.text == "default"     ? desktop::AlertButton::Default
                                : a.text == "alternate" ? desktop::AlertButton::Alternate
                                                        : desktop::AlertButton::Other);
      break;
    case UiAction::Snapshot: Snapshot(a.text); break;
  }
}

void EditorSession::Snapshot(const std::string& path) {
  DrawOwed();  // only when the end or a snapshot came where it was not foreseen
  std::string error;
  // The write comes first in the condition, so later snapshots are still attempted after a
  // failure; only the first error is kept, and the render goes on.
  if (!WritePngOutput(mUser->Pixels(), path, &error) && mError.empty()) mError = error;
}

// The editor is closed before the throw, so a failed picture does not leave it open. Script
// actions later than frames are not run.
void EditorSession::Finish(long long frames, const std::string& png) {
  RunUntilFrame(frames);
  if (!png.empty()) Snapshot(png);
  mProcess->SetEditorPort(nullptr);
  mProcess->CloseEditor();
  mOpen = false;
  if (!mError.empty()) throw HostFailure{ExitCode::Output, "the editor's picture: " + mError};
}
