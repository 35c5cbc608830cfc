// Preparation of the DSP for a sample rate and block size, and the detector reset.
#include <cmath>
#include <memory>
#include <new>

#include "TextUtil.h"
#include "Zarvolint2.h"
#include "ILoudnessScope.h"
#include "Zarvolint2Units.h"

using namespace zv2;

// The host adapter calls this without holding the plug-in lock, so that the delay lines can grow
// while the render goes on.
void Zarvolint2::ResetProcessing() {
  double rate;
  {
    WDL_MutexLock lock(&mLock);
    rate = mSampleRateHz;
    if (mPreparedSampleRate == rate && mPreparedBlockSize == mFramesPerBlock) return;
    // A rate that is not finite and positive cannot be prepared for; the last preparation stays.
    if (!(std::isfinite(rate) && rate > 0.0)) return;
  }
  if (!GrowDelayLines(rate))
    EmitTrace("ResetProcessing", "delay lines stay at %d samples", mDelays[kAudioDelayL].capacity);
  WDL_MutexLock lock(&mLock);
  mPreparedSampleRate = rate;
  mPreparedBlockSize = mFramesPerBlock;
  PrepareDsp();
}

void Zarvolint2::PrepareDsp() {
  WDL_MutexLock lock(&mLock);
  const double fs = mPreparedSampleRate;
  DesignHighPassFilters();
  DesignLowPassFilters();
  ApplyPreDelay();
  ConfigureMeters();
  mScopePeriod = TickPeriod(mScopeIntervalMs, fs);
  mAutomationPeriod = TickPeriod(mAutomationIntervalMs, fs);
  mScopeCounter = 0;
  mAutomationCounter = 0;
}

// Sizes the lines, and the framework's latency ring, for the longest pre-delay at fs, on the
// user-interface thread. Up to 100 MB are allocated before the plug-in lock is taken and swapped in
// under it, so the render never waits for the allocation; the old storage is freed after the lock is
// released. On failure the lines keep their capacity and the pre-delay, and with it the latency, is
// cut to it (DelayCapacity tells).
bool Zarvolint2::GrowDelayLines(double fs) {
  const int needed = DelaySamples(mMaxPreDelay, fs);
  {
    WDL_MutexLock lock(&mLock);
    if (needed <= mDelays[kAudioDelayL].capacity) return true;
  }
  if (!ReserveLatency(needed)) return false;
  // Left uninitialised: a restarted line reads no slot before writing it.
  std::unique_ptr<double[]> storage(new (std::nothrow) double[kDelaySlotCount * static_cast<size_t>(needed)]);
  if (!storage) return false;
  WDL_MutexLock lock(&mLock);
  for (int k = 0; k < kDelaySlotCount; ++k) mDelays[k].Attach(storage.get() + static_cast<size_t>(k) * needed, needed);
  RestartShownLines();
  std::swap(mDelayStorage, storage);
  return true;
}

// The current gain and the riding flag carry on from where they are while the lines refill, so the
// shown gain, and the CurrentGain automation written from it, do not dip to -144 dB (-24 dB on the
// parameter's scale) for the length of the delay.
void Zarvolint2::RestartShownLines() {
  mDelays[kGainDelay].Restart(DbToFactor(mCurrentGainDb.load(std::memory_order_relaxed)));
  mDelays[kRidingDelay].Restart(mRiding);
}

// One number serves the six delay lines and the latency, so the reported latency is the delay the
// audio gets. A changed length starts the audio and detector lines from silence and the shown ones
// from the current gain and riding state.
void Zarvolint2::ApplyPreDelay() {
  const int n = DelaySamples(mPreDelay, mPreparedSampleRate);
  const bool changed = n != mDelays[kAudioDelayL].length;
  for (SampleDelayLine& line : mDelays) line.SetLength(n);
  if (changed) RestartShownLines();
  mPreDelaySamples = mDelays[kAudioDelayL].length;
}

void Zarvolint2::DesignHighPassFilters() {
  for (int k : {kMainHighPassL, kMainHighPassR, kKeyHighPassL, kKeyHighPassR, kOutputHighPassL, kOutputHighPassR})
    mFilters[k].DesignHighPass(mLowCut, mPreparedSampleRate);
}

void Zarvolint2::DesignLowPassFilters() {
  for (int k : {kMainLowPassL, kMainLowPassR, kKeyLowPassL, kKeyLowPassR, kOutputLowPassL, kOutputLowPassR})
    mFilters[k].DesignLowPass(mHighCut, mPreparedSampleRate);
}

// The four level meters, the gain smoothing and the noise meter for the prepared rate.
void Zarvolint2::ConfigureMeters() {
  const double fs = mPreparedSampleRate;
  mMainMeter.Configure(mMeterTime / 1000.0, fs, kLevelMeterKind);
  mSideChainMeter.Configure(mMeterTime / 1000.0, fs, kLevelMeterKind);
  mOutputMeter.Configure(mMeterTime / 1000.0, fs, kOutputMeterKind);
  mDetectorMeter.Configure(mMeterTime / 1000.0, fs, kOutputMeterKind);
  mSmoothingCoef = std::pow(10.0, -1.0 / (mSensitivity / 1000.0 * fs));
  mSmoothedGainDb = 0.0;
  mNoiseMeter.Configure(mNoiseDetectionTiming / 1000.0, fs, kNoiseMeterKind);
}

void Zarvolint2::DetectorReset() {
  mMainMeter.Clear();
  mOutputMeter.Clear();
  mSideChainMeter.Clear();
  mDetectorMeter.Clear();
  mSmoothedGainDb = 0.0;
}

void Zarvolint2::HandleActiveChange(bool active) {
  WDL_MutexLock lock(&mLock);
  if (active && mSync == 1 && QueryHostKind() == static_cast<int>(HostKind::WaveLab)) {
    DetectorReset();
    if (mScope) mScope->ResetHistory();
  }
}
