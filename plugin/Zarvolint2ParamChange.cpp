// Parameter changes, the automation writer and latency reporting.
#include <algorithm>
#include <cmath>

#include "Zarvolint2.h"
#include "ILoudnessScope.h"
#include "ThreadRole.h"
#include "IGraphics.h"

void Zarvolint2::HandleParamChange(int paramIdx) {
  if (paramIdx == kPresetDumpCommand) {
    // Only a shift-click in the editor dumps; the file is written after the lock is released, so a
    // slow disk never holds up the audio thread.
    bool dump = false;
    {
      WDL_MutexLock lock(&mLock);
      dump = mEditor && mEditor->mPointerHeld && mEditor->mLastMods.mShiftKey;
      ReportLatencyToHost(mPreDelaySamples);
    }
    if (dump) WritePresetDump(mEditor);
    return;
  }
  WDL_MutexLock lock(&mLock);
  IParam* param = paramIdx >= 0 && paramIdx < NParams() ? GetParam(paramIdx) : nullptr;
  const double v = param ? param->Value() : 0.0;
  switch (paramIdx) {
    case kCurrentGain:
      // Only automation playback sets the gain from outside.
      if (static_cast<AutomationMode>(GetParam(kAutomation)->Value()) == AutomationMode::Read)
        mCurrentGainDb.store(v, std::memory_order_relaxed);
      break;
    case kFiltermode:
      mFilterMode = static_cast<int>(v);
      DetectorReset();
      break;
    case kLowCut:
      ApplyCrossLimit(kLowCut, kHighCut, true);
      mLowCut = param->Value();
      DesignHighPassFilters();
      break;
    case kHighCut:
      ApplyCrossLimit(kHighCut, kLowCut, false);
      mHighCut = param->Value();
      DesignLowPassFilters();
      break;
    case kInputmode:
      mInputMode = static_cast<InputMode>(static_cast<int>(v));
      DetectorReset();
      break;
    case kTargetLevel: mTargetLevel = v; break;
    case kSensitivityMode: {
      // Whole milliseconds only; the same whole value leaves the running detectors alone.
      const double w = static_cast<int>(v);
      if (w == mSensitivity) break;
      mSensitivity = w;
      mMeterTime = w;
      ConfigureMeters();
      DetectorReset();
      break;
    }
    case kPreDelay:
      if (v == mPreDelay) break;
      mPreDelay = v;
      ApplyPreDelay();
      DetectorReset();
      break;
    case kNoiseLevel: mNoiseLevel = v; break;
    case kRangeMin:
      ApplyCrossLimit(kRangeMin, kRangeMax, true);
      mRangeMin = param->Value();
      break;
    case kRangeMax:
      ApplyCrossLimit(kRangeMax, kRangeMin, false);
      mRangeMax = param->Value();
      break;
    case kIdleGain: mIdleGain = v; break;
    case kVolume: mVolume = v; break;
    case kAB: mAB = static_cast<int>(v); break;
    case kAutomation: SwitchAutomation(static_cast<AutomationMode>(static_cast<int>(v))); break;
    case kSync: mSync = static_cast<int>(v); break;
    case kGainHold: mGainHold = static_cast<int>(v); break;
    case kEnableNoiseDetection: mNoiseDetection = static_cast<int>(v); break;
    case kNoiseDetectionTiming:
      mNoiseDetectionTiming = v;
      mNoiseMeter.Configure(v / 1000.0, mPreparedSampleRate, kNoiseMeterKind);
      break;
    case kXScale:
    case kXOffset:
    case kYScale:
    case kYOffset:
    case kInputOnOff:
    case kOutputOnOff:
    case kGainOnOff:
    case kRideOnOff:
    case kPauseOnOff:
    case kScreenOn: ApplyScopeSetting(paramIdx); break;
    case kScopeReset:
      // Only a press in the editor clears the history; host automation and restores do not.
      if (mScope && mEditor && mEditor->mPointerHeld) mScope->ResetHistory();
      break;
    default: break;
  }
  ReportLatencyToHost(mPreDelaySamples);
}

// The scope's view and display settings go to the scope as they are; the engine keeps no mirror.
void Zarvolint2::ApplyScopeSetting(int paramIdx) {
  if (!mScope) return;
  const double v = GetParam(paramIdx)->Value();
  const int on = static_cast<int>(v);
  switch (paramIdx) {
    case kXScale:
      mScope->mTimeAxis.mZoom = v;
      mScope->mTimeAxis.UpdateShownRange();
      break;
    case kXOffset:
      mScope->mTimeAxis.mOffset = v;
      mScope->mTimeAxis.UpdateShownRange();
      break;
    case kYScale:
      mScope->mLevelAxis.mZoom = v;
      mScope->mLevelAxis.UpdateShownRange();
      break;
    case kYOffset:
      mScope->mLevelAxis.mOffset = v;
      mScope->mLevelAxis.UpdateShownRange();
      break;
    // ScopeInputOnOff switches the output-loudness curve, ScopeOutputOnOff the detector's.
    case kInputOnOff: mScope->mShowInput = on; break;
    case kOutputOnOff: mScope->mShowOutput = on; break;
    case kGainOnOff: mScope->mShowGain = on; break;
    case kRideOnOff: mScope->mShowRide = on; break;
    case kPauseOnOff: mScope->mPaused = on; break;
    case kScreenOn: mScope->mScreenOn = on; break;
    default: break;
  }
}

void Zarvolint2::AttachScope(ILoudnessScope* scope, int controlIdx) {
  WDL_MutexLock lock(&mLock);
  mScope = scope;
  mScopeControl = scope ? controlIdx : -1;
  if (!mScope) return;
  for (int idx : {kXScale, kXOffset, kYScale, kYOffset, kInputOnOff, kOutputOnOff, kGainOnOff, kRideOnOff, kPauseOnOff,
                  kScreenOn})
    ApplyScopeSetting(idx);
}

// Keeps a lower bound at or below its partner and an upper bound at or above it. The corrected
// value is the partner's value itself, stored exactly and sent to the host. Everything the
// correction sets off for the same parameter (the controls' push back, the host's echo of a
// quantised value) re-enters this handler while the correction runs and only mirrors the value:
// the correction settles once, whatever the host's scale does to the value on the way.
void Zarvolint2::ApplyCrossLimit(int paramIdx, int partnerIdx, bool isLower) {
  if (mCrossLimitParam == paramIdx) return;
  IParam* param = GetParam(paramIdx);
  const double v = param->Value();
  const double partner = GetParam(partnerIdx)->Value();
  const double limit = isLower ? std::min(v, partner) : std::max(v, partner);
  if (limit == v) return;
  const int outer = mCrossLimitParam;
  mCrossLimitParam = paramIdx;
  // With an editor the bound controls take the value as a user edit, which stores it through the
  // normalised scale, informs the host and re-enters this handler.
  if (mEditor) mEditor->ApplyUserValueForParam(paramIdx, param->NormaliseValue(limit), true);
  // Normalising and back can miss the limit by a rounding step: the stored value is the limit.
  if (param->Value() != limit || !mEditor) {
    param->SetValue(limit);
    SendHostAutomation(paramIdx, param->NormaliseValue(limit));
  }
  // The host's echo of its own quantised code does not move the limit either.
  param->SetValue(limit);
  mCrossLimitParam = outer;
}

// Write mode touches CurrentGain at the host, off and read release it. Only entering write mode
// touches and only leaving it releases: the handler runs again for the same value (a host's echo,
// a restore), and every touch must meet one release, never a release without a touch.
void Zarvolint2::SwitchAutomation(AutomationMode mode) {
  if (QueryHostKind() == static_cast<int>(HostKind::Reason)) return;
  switch (mode) {
    case AutomationMode::Off:
    case AutomationMode::Read:
      if (mAutomationMode == AutomationMode::Write) FinishHostAutomation(kCurrentGain);
      mAutomationMode = mode;
      break;
    case AutomationMode::Write:
      if (mAutomationMode != AutomationMode::Write) StartHostAutomation(kCurrentGain);
      mAutomationMode = mode;
      break;
  }
}

// The automation writer, on the editor's frame timer. The plug-in lock covers only the moment
// the mode is read and CurrentGain is stored; the editor update and the host call come after it,
// so a host that answers slowly (or calls back into the plug-in) never keeps a block waiting.
void Zarvolint2::HandleEditorTick() {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  if (!mAutomationDue.load(std::memory_order_relaxed)) return;
  double g = 0.0;
  int control = -1;
  {
    WDL_MutexLock lock(&mLock);
    if (mAutomationMode == AutomationMode::Off || !mAutomationDue.exchange(false, std::memory_order_relaxed)) return;
    g = mCurrentGainDb.load(std::memory_order_relaxed);
    IParam* currentGain = GetParam(kCurrentGain);
    currentGain->SetValue(currentGain->ClampPlain(g));
    control = mCurrentGainControl;
  }
  // CurrentGain's control shows the gain across the parameter's range.
  constexpr const zv2::ParamRow& gainRow = zv2::Row(kCurrentGain);
  if (mEditor && control >= 0)
    mEditor->ApplyPlugValueToControl(control, (g - gainRow.min) / (gainRow.max - gainRow.min));
  SendHostAutomation(kCurrentGain, g);
}

void Zarvolint2::HandleIdle() { MarkScopeChanged(); }

// Hosts that take a latency change only from the parameter handler get it here; every other host
// gets it with the next processed block.
void Zarvolint2::ReportLatencyToHost(int samples) {
  static constexpr HostKind kHosts[] = {HostKind::StudioOne, HostKind::FLStudio, HostKind::Waveform, HostKind::Sadie,
                                        HostKind::Logic};
  const int host = QueryHostKind();
  for (HostKind kind : kHosts)
    if (host == static_cast<int>(kind) && samples != mLatencyFrames) ChangeLatency(samples);
}
