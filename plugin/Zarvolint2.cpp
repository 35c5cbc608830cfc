// Factory, construction, parameter table and factory presets of the gain rider.
#include "Zarvolint2.h"

#include "PlugIdentity.h"
#include "graphics/IGraphics.h"

#include <mutex>
#include <new>

IPlugBase* CreatePlugInstance() {
  // One lock for the whole process, independent of every instance's own lock; the function-local
  // static is created once, thread-safely, and destroyed at exit.
  static std::recursive_mutex factoryLock;
  std::lock_guard<std::recursive_mutex> hold(factoryLock);
  return new Zarvolint2;
}

Zarvolint2::Zarvolint2()
    : IPlugRTAS(32, kParamCount, kPlugChannelIO, 2, kPlugProductName, "", kPlugMakerName, kPlugVersionCode,
                static_cast<int>(kPlugProductId), static_cast<int>(kPlugMakerId), 0, true, false, false, 1),
      mPreparedSampleRate(GetSampleRate()),
      mPreparedBlockSize(GetBlockSize()),
      mScratch(new Scratch) {
  PrepareDsp();
  if (mDelays[0].capacity == 0) throw std::bad_alloc();
  DefineParameters();
  MakeFactoryPresets();
  RefreshEditorFromParams();
}

Zarvolint2::~Zarvolint2() {
  // The editor's tick thread calls into this object: it stops before any member goes.
  if (mEditor) mEditor->StopIdleThread();
}

// Defines the 30 used parameters in the order of the editor layout; the mirrors hold the defaults.
void Zarvolint2::DefineParameters() {
  GetParam(kCurrentGain)->DefineDouble("CurrentGain", mCurrentGainDb.load(std::memory_order_relaxed), -24.0, 24.0,
                                       0.1, "dB", "", 1.0);
  GetParam(kAB)->DefineInt("AB", mAB, 0, 1, "", "");
  GetParam(kSync)->DefineInt("Sync", mSync, 0, 1, "", "");
  GetParam(kAutomation)->DefineInt("Automation", mAutomationMode, 0, 2, "", "");
  GetParam(kFiltermode)->DefineInt("FilterMode", mFilterMode, 0, 1, "", "");
  GetParam(kLowCut)->DefineDouble("LowCut", mLowCut, 10.0, 22000.0, 1.0, "Hz", "", 1.0);
  GetParam(kLowCut)->ChangeShape(2.0);
  GetParam(kHighCut)->DefineDouble("HighCut", mHighCut, 10.0, 22000.0, 1.0, "Hz", "", 1.0);
  GetParam(kHighCut)->ChangeShape(2.0);
  IParam* mode = GetParam(kInputmode);
  mode->DefineEnum("Mode", mInputMode, 3, "", "");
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
  GetParam(kXScale)->DefineDouble("ScopeXScale", 1.0, 0.0, 1.0, 0.1, "%", "", 1.0);
  GetParam(kXOffset)->DefineDouble("ScopeXOffset", 0.0, 0.0, 1.0, 0.1, "%", "", 1.0);
  GetParam(kYScale)->DefineDouble("ScopeYScale", 1.0, 0.0, 1.0, 0.1, "%", "", 1.0);
  GetParam(kYOffset)->DefineDouble("ScopeYOffset", 1.0, 0.0, 1.0, 0.1, "%", "", 1.0);
  GetParam(kInputOnOff)->DefineInt("ScopeInputOnOff", 1, 0, 1, "", "");
  GetParam(kOutputOnOff)->DefineInt("ScopeOutputOnOff", 1, 0, 1, "", "");
  GetParam(kGainOnOff)->DefineInt("ScopeGainOnOff", 1, 0, 1, "", "");
  GetParam(kRideOnOff)->DefineInt("ScopeRideOnOff", 1, 0, 1, "", "");
  GetParam(kPauseOnOff)->DefineInt("ScopePauseOnOff", 0, 0, 1, "", "");
  // A maximum of 0 is raised to 1 by the definer.
  GetParam(kScopeReset)->DefineInt("ScopeReset", 0, 0, 0, "", "");
  GetParam(kScreenOn)->DefineInt("ScopeScreenOn", 1, 0, 1, "", "");
}

// Both presets hold every parameter at its default; the values of Int and Enum parameters are
// passed as ints, those of Double parameters as doubles.
void Zarvolint2::MakeFactoryPresets() {
  MakePresetFromNamedParams("Default", 0);
  MakePresetFromNamedParams("Reset", 23,
                            kFiltermode, 0, kLowCut, 300.0, kHighCut, 3400.0, kInputmode, 0, kTargetLevel, -18.0,
                            kSensitivityMode, 400.0, kPreDelay, 0.0, kRangeMin, -9.0, kRangeMax, 9.0, kVolume, 0.0,
                            kAB, 0, kAutomation, 0, kSync, 0, kXScale, 1.0, kXOffset, 0.0, kYScale, 1.0, kYOffset,
                            1.0, kInputOnOff, 1, kOutputOnOff, 1, kGainOnOff, 1, kRideOnOff, 1, kPauseOnOff, 0,
                            kScreenOn, 1);
}
