#pragma once
// The gain rider's parameters in one place: their indices, the values of Mode and Automation, one
// row per parameter (name, kind, default, range, step, unit, shape) and the "Reset" preset's list.
// The plug-in defines its parameters from the rows; the layout's geometry, the image generator,
// the preset dump and the tests read them from here. Plain values only: no framework type, so the
// image generator builds without the framework.

enum ParamIndex : int {
  kCurrentGain = 0,
  kFiltermode = 1,
  kLowCut = 2,
  kHighCut = 3,
  kInputmode = 4,
  kTargetLevel = 5,
  kSensitivityMode = 6,
  kPreDelay = 7,
  kNoiseLevel = 8,
  kRangeMin = 9,
  kRangeMax = 10,
  kIdleGain = 11,
  kVolume = 12,
  kAB = 13,
  kAutomation = 14,
  kSync = 15,
  kXScale = 16,
  kXOffset = 17,
  kYScale = 18,
  kYOffset = 19,
  kInputOnOff = 20,
  kOutputOnOff = 21,
  kGainOnOff = 22,
  kRideOnOff = 23,
  kPauseOnOff = 24,
  kScopeReset = 25,
  kScreenOn = 26,
  kGainHold = 27,
  kEnableNoiseDetection = 28,
  kNoiseDetectionTiming = 29,
  // Indices 30 to 37 are declared but never defined: they travel in the state as 0.0.
  kParamCount = 38,
  // Not a parameter: the command the hidden click area passes to HandleParamChange.
  kPresetDumpCommand = 39
};

// Values of the Mode parameter: where the gate and the target come from.
enum class InputMode : int {
  Internal = 0,    // the track alone
  SideChain1 = 1,  // the key drives the gate
  SideChain2 = 2   // the key's level is the target
};

// Values of the Automation parameter.
enum class AutomationMode : int {
  Off = 0,
  Write = 1,  // the rider's gain is written as CurrentGain automation
  Read = 2    // CurrentGain automation is played back as the gain
};

namespace zv2 {

enum class ParamKind { Double, Int, Enum };

struct ParamRow {
  ParamIndex index;
  const char* constant;  // the index's name in source, as the preset dump prints it
  const char* name;
  ParamKind kind;
  double def, min, max;
  double step;       // Double only
  const char* unit;  // Double only
  double shape = 1.0;
  const char* const* texts = nullptr;  // Enum only: the display text of each value
};

// Mode's display texts, by value.
inline constexpr const char* kInputModeTexts[3] = {"Internal", "SideChain1", "SideChain2"};

// The 30 defined parameters, in the order the constructor defines them (that of the layout). A
// maximum of 0 for ScopeReset is raised to 1 by the definer; an Enum's count is max + 1.
// clang-format off
inline constexpr ParamRow kParamRows[] = {
    {kCurrentGain, "kCurrentGain", "CurrentGain", ParamKind::Double, 0.0, -24.0, 24.0, 0.1, "dB"},
    {kAB, "kAB", "AB", ParamKind::Int, 0, 0, 1, 0, ""},
    {kSync, "kSync", "Sync", ParamKind::Int, 0, 0, 1, 0, ""},
    {kAutomation, "kAutomation", "Automation", ParamKind::Int, 0, 0, 2, 0, ""},
    {kFiltermode, "kFiltermode", "FilterMode", ParamKind::Int, 0, 0, 1, 0, ""},
    {kLowCut, "kLowCut", "LowCut", ParamKind::Double, 300.0, 10.0, 22000.0, 1.0, "Hz", 2.0},
    {kHighCut, "kHighCut", "HighCut", ParamKind::Double, 3400.0, 10.0, 22000.0, 1.0, "Hz", 2.0},
    {kInputmode, "kInputmode", "Mode", ParamKind::Enum, 0, 0, 2, 0, "", 1.0, kInputModeTexts},
    {kTargetLevel, "kTargetLevel", "TargetLevel", ParamKind::Double, -18.0, -90.0, 0.0, 1.0, "dB"},
    {kSensitivityMode, "kSensitivityMode", "Sensitivity", ParamKind::Double, 400.0, 10.0, 3000.0, 1.0, "ms", 2.0},
    {kPreDelay, "kPreDelay", "PreDelay", ParamKind::Double, 0.0, 0.0, 3000.0, 1.0, "ms", 2.0},
    {kNoiseLevel, "kNoiseLevel", "NoiseLevel", ParamKind::Double, -48.0, -90.0, 0.0, 1.0, "dB"},
    {kRangeMin, "kRangeMin", "RangeMin", ParamKind::Double, -9.0, -24.0, 24.0, 1.0, "dB"},
    {kRangeMax, "kRangeMax", "RangeMax", ParamKind::Double, 9.0, -24.0, 24.0, 1.0, "dB"},
    {kIdleGain, "kIdleGain", "IdleGain", ParamKind::Double, 0.0, -24.0, 24.0, 1.0, "dB"},
    {kVolume, "kVolume", "Volume", ParamKind::Double, 0.0, -24.0, 24.0, 1.0, "dB"},
    {kGainHold, "kGainHold", "GainHold", ParamKind::Int, 0, 0, 1, 0, ""},
    {kEnableNoiseDetection, "kEnableNoiseDetection", "EnableNoiseDetection", ParamKind::Int, 0, 0, 1, 0, ""},
    {kNoiseDetectionTiming, "kNoiseDetectionTiming", "NoiseDetectionTiming", ParamKind::Double, 100.0, 1.0, 3000.0, 1.0, "ms", 2.0},
    // The scope's view and display settings; the engine only forwards them.
    {kXScale, "kXScale", "ScopeXScale", ParamKind::Double, 1.0, 0.0, 1.0, 0.1, "%"},
    {kXOffset, "kXOffset", "ScopeXOffset", ParamKind::Double, 0.0, 0.0, 1.0, 0.1, "%"},
    {kYScale, "kYScale", "ScopeYScale", ParamKind::Double, 1.0, 0.0, 1.0, 0.1, "%"},
    {kYOffset, "kYOffset", "ScopeYOffset", ParamKind::Double, 1.0, 0.0, 1.0, 0.1, "%"},
    {kInputOnOff, "kInputOnOff", "ScopeInputOnOff", ParamKind::Int, 1, 0, 1, 0, ""},
    {kOutputOnOff, "kOutputOnOff", "ScopeOutputOnOff", ParamKind::Int, 1, 0, 1, 0, ""},
    {kGainOnOff, "kGainOnOff", "ScopeGainOnOff", ParamKind::Int, 1, 0, 1, 0, ""},
    {kRideOnOff, "kRideOnOff", "ScopeRideOnOff", ParamKind::Int, 1, 0, 1, 0, ""},
    {kPauseOnOff, "kPauseOnOff", "ScopePauseOnOff", ParamKind::Int, 0, 0, 1, 0, ""},
    {kScopeReset, "kScopeReset", "ScopeReset", ParamKind::Int, 0, 0, 0, 0, ""},
    {kScreenOn, "kScreenOn", "ScopeScreenOn", ParamKind::Int, 1, 0, 1, 0, ""},
};
// clang-format on

// The row of a defined parameter.
constexpr const ParamRow& Row(ParamIndex index) {
  for (const ParamRow& r : kParamRows)
    if (r.index == index) return r;
  return kParamRows[0];  // never reached for a defined index (the test checks every index has its row)
}

// "Reset" names these parameters, in this order, each at its default; the rest keep theirs. The
// preset dump lists the same parameters in the same order.
inline constexpr ParamIndex kResetPresetParams[] = {
    kFiltermode, kLowCut,     kHighCut,     kInputmode,  kTargetLevel, kSensitivityMode, kPreDelay, kRangeMin,
    kRangeMax,   kVolume,     kAB,          kAutomation, kSync,        kXScale,          kXOffset,  kYScale,
    kYOffset,    kInputOnOff, kOutputOnOff, kGainOnOff,  kRideOnOff,   kPauseOnOff,      kScreenOn};

// Default values of the parameters the engine mirrors.
namespace defaults {
inline constexpr double kCurrentGainDb = Row(kCurrentGain).def;
inline constexpr int kFilterMode = static_cast<int>(Row(kFiltermode).def);
inline constexpr double kLowCutHz = Row(kLowCut).def;
inline constexpr double kHighCutHz = Row(kHighCut).def;
inline constexpr InputMode kInputMode = static_cast<InputMode>(static_cast<int>(Row(kInputmode).def));
inline constexpr double kTargetLevelDb = Row(kTargetLevel).def;
inline constexpr double kSensitivityMs = Row(kSensitivityMode).def;
inline constexpr double kPreDelayMs = Row(kPreDelay).def;
inline constexpr double kNoiseLevelDb = Row(kNoiseLevel).def;
inline constexpr double kRangeMinDb = Row(kRangeMin).def;
inline constexpr double kRangeMaxDb = Row(kRangeMax).def;
inline constexpr double kIdleGainDb = Row(kIdleGain).def;
inline constexpr double kVolumeDb = Row(kVolume).def;
inline constexpr int kAB = static_cast<int>(Row(::kAB).def);
inline constexpr AutomationMode kAutomation = static_cast<AutomationMode>(static_cast<int>(Row(::kAutomation).def));
inline constexpr int kSync = static_cast<int>(Row(::kSync).def);
inline constexpr int kGainHold = static_cast<int>(Row(::kGainHold).def);
inline constexpr int kNoiseDetection = static_cast<int>(Row(kEnableNoiseDetection).def);
inline constexpr double kNoiseDetectionTimingMs = Row(kNoiseDetectionTiming).def;
}  // namespace defaults

}  // namespace zv2
