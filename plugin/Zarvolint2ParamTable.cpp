// The parameter table and the factory presets of the gain rider.
#include "Zarvolint2.h"

namespace defaults = zv2::defaults;

// Defines the 30 used parameters in the order of the editor layout; the mirrors hold the defaults.
void Zarvolint2::DefineParameters() {
  GetParam(kCurrentGain)
      ->DefineDouble("CurrentGain", mCurrentGainDb.load(std::memory_order_relaxed), -24.0, 24.0, 0.1, "dB", "", 1.0);
  GetParam(kAB)->DefineInt("AB", mAB, 0, 1, "", "");
  GetParam(kSync)->DefineInt("Sync", mSync, 0, 1, "", "");
  GetParam(kAutomation)->DefineInt("Automation", static_cast<int>(mAutomationMode), 0, 2, "", "");
  GetParam(kFiltermode)->DefineInt("FilterMode", mFilterMode, 0, 1, "", "");
  GetParam(kLowCut)->DefineDouble("LowCut", mLowCut, 10.0, 22000.0, 1.0, "Hz", "", 1.0);
  GetParam(kLowCut)->ChangeShape(2.0);
  GetParam(kHighCut)->DefineDouble("HighCut", mHighCut, 10.0, 22000.0, 1.0, "Hz", "", 1.0);
  GetParam(kHighCut)->ChangeShape(2.0);
  IParam* mode = GetParam(kInputmode);
  mode->DefineEnum("Mode", static_cast<int>(mInputMode), 3, "", "");
  mode->AppendDisplayText(0, "Internal");
  mode->AppendDisplayText(1, "SideChain1");
  mode->AppendDisplayText(2, "SideChain2");
  GetParam(kTargetLevel)->DefineDouble("TargetLevel", mTargetLevel, -90.0, 0.0, 1.0, "dB", "", 1.0);
  GetParam(kSensitivityMode)->DefineDouble("Sensitivity", mSensitivity, 10.0, 3000.0, 1.0, "ms", "", 1.0);
  GetParam(kSensitivityMode)->ChangeShape(2.0);
  GetParam(kPreDelay)->DefineDouble("PreDelay", mPreDelay, 0.0, 3000.0, 1.0, "ms", "", 1.0);
  GetParam(kPreDelay)->ChangeShape(2.0);
  GetParam(kNoiseLevel)->DefineDouble("NoiseLevel", mNoiseLevel, -90.0, 0.0, 1.0, "dB", "", 1.0);
  GetParam(kRangeMin)->DefineDouble("RangeMin", mRangeMin, -24.0, 24.0, 1.0, "dB", "", 1.0);
  GetParam(kRangeMax)->DefineDouble("RangeMax", mRangeMax, -24.0, 24.0, 1.0, "dB", "", 1.0);
  GetParam(kIdleGain)->DefineDouble("IdleGain", mIdleGain, -24.0, 24.0, 1.0, "dB", "", 1.0);
  GetParam(kVolume)->DefineDouble("Volume", mVolume, -24.0, 24.0, 1.0, "dB", "", 1.0);
  GetParam(kGainHold)->DefineInt("GainHold", mGainHold, 0, 1, "", "");
  GetParam(kEnableNoiseDetection)->DefineInt("EnableNoiseDetection", mNoiseDetection, 0, 1, "", "");
  GetParam(kNoiseDetectionTiming)
      ->DefineDouble("NoiseDetectionTiming", mNoiseDetectionTiming, 1.0, 3000.0, 1.0, "ms", "", 1.0);
  GetParam(kNoiseDetectionTiming)->ChangeShape(2.0);
  // The scope's view and display settings; the engine only forwards them.
  GetParam(kXScale)->DefineDouble("ScopeXScale", defaults::kScopeXScale, 0.0, 1.0, 0.1, "%", "", 1.0);
  GetParam(kXOffset)->DefineDouble("ScopeXOffset", defaults::kScopeXOffset, 0.0, 1.0, 0.1, "%", "", 1.0);
  GetParam(kYScale)->DefineDouble("ScopeYScale", defaults::kScopeYScale, 0.0, 1.0, 0.1, "%", "", 1.0);
  GetParam(kYOffset)->DefineDouble("ScopeYOffset", defaults::kScopeYOffset, 0.0, 1.0, 0.1, "%", "", 1.0);
  GetParam(kInputOnOff)->DefineInt("ScopeInputOnOff", defaults::kScopeInputOn, 0, 1, "", "");
  GetParam(kOutputOnOff)->DefineInt("ScopeOutputOnOff", defaults::kScopeOutputOn, 0, 1, "", "");
  GetParam(kGainOnOff)->DefineInt("ScopeGainOnOff", defaults::kScopeGainOn, 0, 1, "", "");
  GetParam(kRideOnOff)->DefineInt("ScopeRideOnOff", defaults::kScopeRideOn, 0, 1, "", "");
  GetParam(kPauseOnOff)->DefineInt("ScopePauseOnOff", defaults::kScopePaused, 0, 1, "", "");
  // A maximum of 0 is raised to 1 by the definer.
  GetParam(kScopeReset)->DefineInt("ScopeReset", defaults::kScopeReset, 0, 0, "", "");
  GetParam(kScreenOn)->DefineInt("ScopeScreenOn", defaults::kScopeScreenOn, 0, 1, "", "");
}

// Both presets hold every parameter at its default; the values of Int and Enum parameters are
// passed as ints, those of Double parameters as doubles.
void Zarvolint2::MakeFactoryPresets() {
  MakePresetFromNamedParams("Default", 0);
  MakePresetFromNamedParams(
      "Reset", 23, kFiltermode, defaults::kFilterMode, kLowCut, defaults::kLowCutHz, kHighCut, defaults::kHighCutHz,
      kInputmode, static_cast<int>(defaults::kInputMode), kTargetLevel, defaults::kTargetLevelDb, kSensitivityMode,
      defaults::kSensitivityMs, kPreDelay, defaults::kPreDelayMs, kRangeMin, defaults::kRangeMinDb, kRangeMax,
      defaults::kRangeMaxDb, kVolume, defaults::kVolumeDb, kAB, defaults::kAB, kAutomation,
      static_cast<int>(defaults::kAutomation), kSync, defaults::kSync, kXScale, defaults::kScopeXScale, kXOffset,
      defaults::kScopeXOffset, kYScale, defaults::kScopeYScale, kYOffset, defaults::kScopeYOffset, kInputOnOff,
      defaults::kScopeInputOn, kOutputOnOff, defaults::kScopeOutputOn, kGainOnOff, defaults::kScopeGainOn, kRideOnOff,
      defaults::kScopeRideOn, kPauseOnOff, defaults::kScopePaused, kScreenOn, defaults::kScopeScreenOn);
}
