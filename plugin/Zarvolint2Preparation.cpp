// Preparation of the DSP for a sample rate and block size, and the detector reset.
#include <cmath>
#include <memory>
#include <new>

#include "Zarvolint2.h"
#include "Zarvolint2Units.h"

using namespace zv2;

void Zarvolint2::ResetProcessing() {
  WDL_MutexLock lock(&mLock);
  const double rate = mSampleRateHz;
  if (mPreparedSampleRate == rate && mPreparedBlockSize == mFramesPerBlock) return;
  // A rate that is not finite and positive cannot be prepared for; the last preparation stays.
  if (!(std::isfinite(rate) && rate > 0.0)) return;
  mPreparedSampleRate = rate;
  mPreparedBlockSize = mFramesPerBlock;
  PrepareDsp();
}

void Zarvolint2::PrepareDsp() {
  WDL_MutexLock lock(&mLock);
  const double fs = mPreparedSampleRate;
  GrowDelayLines(fs);
  DesignHighPassFilters();
  DesignLowPassFilters();
  ApplyPreDelay();
  ConfigureMeters();
  mScopePeriod = TickPeriod(mScopeIntervalMs, fs);
  mAutomationPeriod = TickPeriod(mAutomationIntervalMs, fs);
  mScopeCounter = 0;
  mAutomationCounter = 0;
}

// Sizes the lines, and the framework's latency ring, for the longest pre-delay at fs. Runs on the
// user-interface thread under the lock, so the audio thread never allocates for a latency change.
bool Zarvolint2::GrowDelayLines(double fs) {
  const int needed = DelaySamples(mMaxPreDelay, fs);
  if (needed <= mDelays[kAudioDelayL].capacity) return true;
  if (!ReserveLatency(needed)) return false;
  std::unique_ptr<double[]> storage(new (std::nothrow) double[kDelaySlotCount * static_cast<size_t>(needed)]);
  if (!storage) return false;
  for (int k = 0; k < kDelaySlotCount; ++k) mDelays[k].Attach(storage.get() + static_cast<size_t>(k) * needed, needed);
  mDelayStorage = std::move(storage);
  return true;
}

// One number serves the six delay lines and the latency, so the reported latency is the delay the
// audio gets. A changed length starts the lines from silence.
void Zarvolint2::ApplyPreDelay() {
  const int n = DelaySamples(mPreDelay, mPreparedSampleRate);
  for (SampleDelayLine& line : mDelays) line.SetLength(n);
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
  if (active && mSync == 1 && QueryHostKind() == static_cast<int>(HostKind::WaveLab)) DetectorReset();
}
