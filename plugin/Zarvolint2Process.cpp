// The block processor, the processing driver and the preparation of the DSP.
#include <algorithm>
#include <cmath>

#include "Zarvolint2.h"
#include "Zarvolint2Units.h"
#include "graphics/IGraphics.h"

using namespace zv2;

// ---------------------------------------------------------------- block processor

namespace {

// A sample that is not finite is silence to the detectors, the gain and the audio alike.
inline double Audible(double x) { return std::isfinite(x) ? x : 0.0; }

// One meter's level and its gate reading, rounded to 0.1 dB with halves upward, from one logarithm.
struct MeterReading {
  double levelDb;
  double gateDb;
};

inline MeterReading Read(const LoudnessMeter& m) {
  const double v = std::fabs(std::sqrt(m.ms) * m.calibration);
  if (!(v > kFloorAmplitude)) return {kFloorDb, kFloorDb};
  const double db = std::log(v) * kDbPerNeper;
  return {db, std::floor(db * 10.0 + 0.5) / 10.0};
}

inline double GateLevel(const LoudnessMeter& m) { return Read(m).gateDb; }

}  // namespace

void Zarvolint2::RideBlock(double** in, double** out, int nFrames, int nInConnected, int nOutConnected) {
  if (nFrames <= 0) return;

  // Routing, fixed for the block: which input feeds the main right channel and the key.
  int mainRight = 0, keyLeft = 0, keyRight = 0;
  const int nIn = nInConnected, nOut = nOutConnected;
  if (mInputMode == 0) {
    if (nIn >= 2 && nIn <= 4 && nOut == 2) mainRight = 1, keyLeft = 0, keyRight = 1;
  } else if (nIn == 1 && nOut == 1) {
  } else if (nIn == 2 && nOut == 1) {
    keyLeft = keyRight = 1;
  } else if (nIn == 3 && nOut == 2) {
    mainRight = 1, keyLeft = keyRight = 2;
  } else if (nIn == 4 && nOut == 2) {
    mainRight = 1, keyLeft = 2, keyRight = 3;
  } else {
    mainRight = 1, keyRight = 1;
  }
  const int slots = NInChannels();
  const double* inL = in[0];
  const double* inR = in[mainRight < slots ? mainRight : 0];
  const double* keyL = in[keyLeft < slots ? keyLeft : 0];
  const double* keyR = in[keyRight < slots ? keyRight : 0];
  double* outL = out[0];
  double* outR = nOut == 1 || NOutChannels() < 2 ? out[0] : out[1];

  const int mode = mInputMode;
  const bool filtered = mFilterMode == 1;
  const bool readMode = mAutomationMode == 2;
  const bool unity = mAB != 0;
  const bool hold = mGainHold == 1;
  const double volume = DbToFactor(mVolume);
  const double readGain = DbToFactor(mCurrentGainDb.load(std::memory_order_relaxed));
  const LoudnessMeter& gateMeter = mNoiseDetection ? mNoiseMeter : mode == 1 ? mSideChainMeter : mMainMeter;
  const bool gateIsMain = &gateMeter == &mMainMeter;

  double smoothed = mSmoothedGainDb;
  double lastGain = mLastGainDb;
  double delayedGain = 0.0;
  int riding = mRiding;

  for (int i = 0; i < nFrames; ++i) {
    double g = Audible(inL[i]), h = Audible(inR[i]);
    double l = Audible(keyL[i]), m = Audible(keyR[i]);
    riding = 0;

    double t = g, u = h;
    if (filtered) {
      t = mFilters[2].FilterSample(mFilters[0].FilterSample(g));
      u = mFilters[3].FilterSample(mFilters[1].FilterSample(h));
      l = mFilters[6].FilterSample(mFilters[4].FilterSample(l));
      m = mFilters[7].FilterSample(mFilters[5].FilterSample(m));
    }

    if (mode == 0) {
      mSideChainMeter.ProcessSample(t, u);
      mMainMeter.ProcessSample(t, u);
      mNoiseMeter.ProcessSample(t, u);
    } else if (mode == 1) {
      mMainMeter.ProcessSample(t, u);
      mSideChainMeter.ProcessSample(l, m);
      mNoiseMeter.ProcessSample(l, m);
    } else {
      mMainMeter.ProcessSample(t, u);
      mNoiseMeter.ProcessSample(t, u);
      mSideChainMeter.ProcessSample(l, m);
    }

    // Gate and gain computer; the main meter's one logarithm serves both when it is the gate.
    MeterReading main{0.0, 0.0};
    double gateDb;
    if (gateIsMain) {
      main = Read(mMainMeter);
      gateDb = main.gateDb;
    } else {
      gateDb = GateLevel(gateMeter);
    }
    double gain;
    if (mNoiseLevel > gateDb) {
      gain = hold ? lastGain : mIdleGain;
    } else {
      riding = 1;
      if (!gateIsMain) main = Read(mMainMeter);
      gain = mode == 2 ? Read(mSideChainMeter).levelDb - main.levelDb : mTargetLevel - main.levelDb;
      gain = std::min(std::max(gain, mRangeMin), mRangeMax);
      // What a closed gate holds is the gain as it was applied, inside the range.
      lastGain = gain;
    }
    smoothed = (smoothed - gain) * mSmoothingCoef + gain;

    g = mDelays[0].Push(g);
    h = mDelays[1].Push(h);
    const double smoothedFactor = readMode ? 0.0 : DbToFactor(smoothed);
    const double factor = unity ? 1.0 : readMode ? readGain : smoothedFactor;
    outL[i] = (g * factor) * volume;
    outR[i] = (h * factor) * volume;

    double gOut = g, hOut = h;
    if (filtered) {
      gOut = mFilters[10].FilterSample(mFilters[8].FilterSample(g));
      hOut = mFilters[11].FilterSample(mFilters[9].FilterSample(h));
    }
    mOutputMeter.ProcessSample(gOut * (factor * volume), (factor * volume) * hOut);
    if (mode == 0)
      mDetectorMeter.ProcessSample(mDelays[2].Push(t), mDelays[3].Push(u));
    else
      mDetectorMeter.ProcessSample(mDelays[2].Push(l), mDelays[3].Push(m));

    if (readMode) {
      riding = 0;
    } else {
      delayedGain = mDelays[4].Push(smoothedFactor);
      riding = static_cast<int>(mDelays[5].Push(static_cast<double>(riding)));
    }
  }

  // The levels and the current gain are only read after the block, so they are taken once, from
  // the state its last sample left.
  mSmoothedGainDb = smoothed;
  mLastGainDb = lastGain;
  mRiding = riding;
  mOutputLevelDb = mOutputMeter.LevelDb();
  mDetectorLevelDb = mDetectorMeter.LevelDb();
  if (!readMode) mCurrentGainDb.store(FactorToDb(delayedGain), std::memory_order_relaxed);
}

// ---------------------------------------------------------------- driver

void Zarvolint2::ProcessDoubles(double** inputs, double** outputs, int nFrames) {
  if (mPreDelaySamples != mLatencyFrames) ChangeLatency(mPreDelaySamples);

  int nIn = 0, nOut = 0;
  for (int i = 0; i < NInChannels(); ++i) nIn += InputIsConnected(i) ? 1 : 0;
  for (int i = 0; i < NOutChannels(); ++i) nOut += OutputIsConnected(i) ? 1 : 0;

  bool ride = true;
  if (mSync != 0) {
    TransportSnapshot transport;
    QueryHostTransport(&transport);
    if (transport.tempo != -1.0 && !transport.playing) ride = false;
    // Playback starting: the detectors and the scope begin afresh with it.
    if (ride && transport.tempo != -1.0 && !mRunning) DetectorReset();
  }
  mRunning = ride;
  if (ride) {
    RideBlock(inputs, outputs, nFrames, nIn, nOut);
    RunTicks(nFrames);
  } else {
    // Transport stopped: the input passes undelayed and unmeasured, with non-finite samples silenced.
    CopyChannelBlock(inputs, outputs, nFrames, nOut, 0);
    for (int c = 0; c < nOut && outputs; ++c)
      if (double* o = outputs[c])
        for (int i = 0; i < nFrames; ++i) o[i] = Audible(o[i]);
  }
  MarkScopeChanged();
}

void Zarvolint2::RunTicks(int nFrames) {
  mScopeCounter += nFrames;
  if (mScopeCounter >= mScopePeriod) {
    mScopeCounter %= mScopePeriod;
    MarkScopeChanged();
  }
  mAutomationCounter += nFrames;
  if (mAutomationCounter >= mAutomationPeriod) {
    mAutomationCounter %= mAutomationPeriod;
    if (mAutomationMode != 0) mAutomationDue.store(true, std::memory_order_relaxed);
  }
}

// The scope's history, reference lines and repaint arrive with the editor; until then only the
// control's repaint mark is set, and only when there is a control to mark.
void Zarvolint2::MarkScopeChanged() {
  if (mEditor && mScopeControl >= 0) mEditor->MarkControlChanged(mScopeControl, false);
}

// ---------------------------------------------------------------- preparation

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
  if (needed <= mDelays[0].capacity) return true;
  if (!ReserveLatency(needed)) return false;
  std::unique_ptr<double[]> storage(new (std::nothrow) double[6 * static_cast<size_t>(needed)]);
  if (!storage) return false;
  for (int k = 0; k < 6; ++k) mDelays[k].Attach(storage.get() + static_cast<size_t>(k) * needed, needed);
  mDelayStorage = std::move(storage);
  return true;
}

// One number serves the six delay lines and the latency, so the reported latency is the delay the
// audio gets. A changed length starts the lines from silence.
void Zarvolint2::ApplyPreDelay() {
  const int n = DelaySamples(mPreDelay, mPreparedSampleRate);
  for (SampleDelayLine& line : mDelays) line.SetLength(n);
  mPreDelaySamples = mDelays[0].length;
}

void Zarvolint2::DesignHighPassFilters() {
  for (int k : {0, 1, 4, 5, 8, 9}) mFilters[k].DesignHighPass(mLowCut, mPreparedSampleRate);
}

void Zarvolint2::DesignLowPassFilters() {
  for (int k : {2, 3, 6, 7, 10, 11}) mFilters[k].DesignLowPass(mHighCut, mPreparedSampleRate);
}

// The four level meters, the gain smoothing and the noise meter for the prepared rate.
void Zarvolint2::ConfigureMeters() {
  const double fs = mPreparedSampleRate;
  mMainMeter.Configure(mMeterTime / 1000.0, fs, mMeterKinds[0]);
  mSideChainMeter.Configure(mMeterTime / 1000.0, fs, mMeterKinds[0]);
  mOutputMeter.Configure(mMeterTime / 1000.0, fs, mMeterKinds[1]);
  mDetectorMeter.Configure(mMeterTime / 1000.0, fs, mMeterKinds[1]);
  mSmoothingCoef = std::pow(10.0, -1.0 / (mSensitivity / 1000.0 * fs));
  mSmoothedGainDb = 0.0;
  mNoiseMeter.Configure(mNoiseDetectionTiming / 1000.0, fs, mMeterKinds[2]);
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
