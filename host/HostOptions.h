#pragma once
// The host program's command line: commands, the table of options (which commands take each, its
// value, its help line) and the checks that can be made without the bundle. Parsing is pure: no
// file is touched, so it can be tested without a process. A bad command line throws HostFailure
// with ExitCode::Usage.
#include <optional>
#include <string>
#include <vector>

#include "AudioFile.h"

enum class Command { Help, Info, Render };
enum class EffectChoice { ByInput, Mono, Stereo };

// One --set, NAME=VALUE as given: the name exact, the value without its surrounding spaces.
struct Setting {
  std::string name;
  std::string value;
};

struct HostOptions {
  Command command = Command::Help;
  bool helpToStdout = false;  // asked for (--help), rather than shown for a missing command
  std::string in, out, key, stateIn, stateOut, bundle;
  std::vector<Setting> sets;
  int block = 0;  // 0: the engine's block size
  bool bypass = false;
  bool compensate = true;
  bool playing = true;
  bool quiet = false;
  EffectChoice type = EffectChoice::ByInput;
  bool formatGiven = false;
  SampleFormat format = SampleFormat::Float;  // the output's, defaulted by its container
  Container container = Container::Wav;       // by OUT's extension; WAV for a device without one
  bool outHasExtension = true;                // only a device or FIFO may do without (checked later)
  bool editor = false;                        // open the editor in a host window during the render
  std::string editorPng;                      // the window as a PNG at the end (implies editor)
  std::string uiScript;                       // user actions at audio times (implies editor)
  std::string automationOut;                  // CurrentGain automation recorded during the render (implies editor)
  std::string automationIn;                   // CurrentGain automation played during the render (sets Automation=2)
  // Not on the command line: the editor's window drawn at most this often in wall-clock seconds
  // besides the snapshots and the end (0: after every tick); unset, once an editor tick.
  std::optional<double> editorFrameSeconds;
};

// Parses the arguments after the program name. defaultBundle is taken unless --bundle names one.
HostOptions ParseOptions(const std::vector<std::string>& args, const std::string& defaultBundle);

// NAME=VALUE; throws HostFailure (Usage) when there is no name or no value.
Setting ParseSetting(const std::string& text);

// A decimal number: optional sign, digits with an optional fraction, optional exponent; no
// hexadecimal, infinity or NaN; spaces around it ignored. False when text is not one.
bool ParseDecimal(const std::string& text, double* value);

// The usage text, built from the option table.
std::string UsageText();
