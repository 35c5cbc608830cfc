// The block processor and the processing driver.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Zarvolint2.h"
#include "GainMath.h"
#include "ILoudnessScope.h"
#include "RideKernels.h"
#include "Zarvolint2Units.h"
#include "IGraphics.h"

using namespace zv2;

namespace {

// A sample that is not finite is silence to the detectors, the gain and the audio alike.
inline double Audible(double x) { return std::isfinite(x) ? x : 0.0; }

// The gate's reading: the level rounded to 0.1 dB, halves upward. A mean square that is not finite
// (huge finite input overflows it) reads as silence.
inline double GateDb(double meanSquare, double calibration) {
  if (!std::isfinite(meanSquare)) return kFloorDb;
  const double v = std::fabs(std::sqrt(meanSquare) * calibration);
  return v > kFloorAmplitude ? std::floor(std::log(v) * kDbPerNeper * 10.0 + 0.5) / 10.0 : kFloorDb;
}

}  // namespace

// The rounded level never falls as the mean square grows, so for a given NoiseLevel the gate is
// shut exactly below one mean square. Bisection over the ordered bit patterns of the non-negative
// doubles finds it; a margin far wider than any rounding of the logarithm around it is left to
// the exact reading.
const Zarvolint2::GateWindow& Zarvolint2::GateWindowFor(double noiseLevel, double calibration) {
  GateWindow& w = mGateWindow;
  if (w.noiseLevel == noiseLevel && w.calibration == calibration) return w;
  const auto opens = [&](std::uint64_t bits) {
    double ms;
    std::memcpy(&ms, &bits, sizeof ms);
    return !(noiseLevel > GateDb(ms, calibration));
  };
  std::uint64_t lo = 0, hi = 0x7ff0000000000000ULL;  // +0 .. +inf
  if (opens(lo)) {
    hi = lo;
  } else {
    while (hi - lo > 1) {
      const std::uint64_t mid = lo + (hi - lo) / 2;
      (opens(mid) ? hi : lo) = mid;
    }
  }
  double threshold;
  std::memcpy(&threshold, &hi, sizeof threshold);
  w = {noiseLevel, calibration, threshold * (1.0 - 1e-9), threshold * (1.0 + 1e-9)};
  return w;
}

// Channel pointers for the block, chosen once from the mode and the connected counts.
struct Zarvolint2::Routing {
  const double* in[4];  // main left, main right, key left, key right
  double* out[2];       // left, right; the same buffer for a single output
};

void Zarvolint2::RideBlock(double** in, double** out, int nFrames, int nInConnected, int nOutConnected) {
  if (nFrames <= 0) return;
  int mainRight = 0, keyLeft = 0, keyRight = 0;
  const int nIn = nInConnected, nOut = nOutConnected;
  if (mInputMode == InputMode::Internal) {
    if (nIn >= 2 && nIn <= 4 && nOut == 2) mainRight = 1, keyLeft = 0, keyRight = 1;
  } else if (nIn == 1 && nOut == 1) {
    // every slot reads the main left channel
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
  const Routing r{{in[0], in[mainRight < slots ? mainRight : 0], in[keyLeft < slots ? keyLeft : 0],
                   in[keyRight < slots ? keyRight : 0]},
                  {out[0], nOut == 1 || NOutChannels() < 2 ? out[0] : out[1]}};
  for (int offset = 0; offset < nFrames; offset += kChunk) RideChunk(r, offset, std::min(kChunk, nFrames - offset));
  mOutputLevelDb = mOutputMeter.LevelDb();
  mDetectorLevelDb = mDetectorMeter.LevelDb();
}

// One chunk, stage by stage over all its samples: every DSP object sees its samples in order, so
// the result is that of running the samples one by one through the whole chain.
void Zarvolint2::RideChunk(const Routing& r, int offset, int n) {
  Scratch& s = *mScratch;
  const InputMode mode = mInputMode;
  const bool internal = mode == InputMode::Internal, keyGate = mode == InputMode::SideChain1;
  const bool filtered = mFilterMode == 1;
  const bool readMode = mAutomationMode == AutomationMode::Read;

  // Inputs, all read before any output is written (the host may render in place). In mode
  // Internal without filtering nothing reads the key.
  const bool keyRead = !internal || filtered;
  AudiblePair(r.in[0] + offset, r.in[1] + offset, s.main[0], s.main[1], n);
  if (keyRead) AudiblePair(r.in[2] + offset, r.in[3] + offset, s.key[0], s.key[1], n);

  // Detector filters; the audio itself is never filtered.
  const double* t = s.main[0];
  const double* u = s.main[1];
  if (filtered) {
    Biquad* const mainSections[4] = {&mFilters[kMainHighPassL], &mFilters[kMainHighPassR], &mFilters[kMainLowPassL],
                                     &mFilters[kMainLowPassR]};
    Biquad* const keySections[4] = {&mFilters[kKeyHighPassL], &mFilters[kKeyHighPassR], &mFilters[kKeyLowPassL],
                                    &mFilters[kKeyLowPassR]};
    FilterCascadePairs(mainSections, s.main[0], s.main[1], s.detector[0], s.detector[1], &keySections, s.key[0],
                       s.key[1], s.key[0], s.key[1], n);
    t = s.detector[0];
    u = s.detector[1];
  }
  const double* l = s.key[0];
  const double* m = s.key[1];

  // Meters. In mode Internal the side-chain meter reads what the main meter reads, and so does
  // the detector meter while the pre-delay is 0.
  const bool noiseGate = mNoiseDetection != 0;
  const bool sideLikeMain = internal && mSideChainMeter.SameState(mMainMeter);
  const bool detectorLikeMain = internal && mDelays[kDetectorDelayL].length == 0 &&
                                mDelays[kDetectorDelayR].length == 0 && mDetectorMeter.SameState(mMainMeter);
  // The noise meter reads what the main meter reads, or in mode SideChain1 what the side-chain
  // meter reads: measured beside it, with the weighting run once while the two share it.
  double* const noiseMs = noiseGate ? s.meanSquare[2] : nullptr;
  if (keyGate)
    mMainMeter.ProcessBlock(t, u, n, s.meanSquare[0]);
  else
    LoudnessMeter::ProcessBlockPair(mMainMeter, mNoiseMeter, t, u, n, s.meanSquare[0], noiseMs);
  if (internal) {
    if (sideLikeMain)
      mSideChainMeter = mMainMeter;
    else
      mSideChainMeter.ProcessBlock(t, u, n);
  } else if (keyGate) {
    LoudnessMeter::ProcessBlockPair(mSideChainMeter, mNoiseMeter, l, m, n, s.meanSquare[1], noiseMs);
  } else {
    mSideChainMeter.ProcessBlock(l, m, n, s.meanSquare[1]);
  }

  // Gate, then gain computer and smoothing.
  const int gate = noiseGate ? 2 : keyGate ? 1 : 0;
  const double gateCalibration = (noiseGate ? mNoiseMeter : keyGate ? mSideChainMeter : mMainMeter).calibration;
  const GateWindow& window = GateWindowFor(mNoiseLevel, gateCalibration);
  const double mainCalibration = mMainMeter.calibration, sideCalibration = mSideChainMeter.calibration;
  const bool unity = mAB != 0, hold = mGainHold == 1;
  const double readGain = DbToFactor(mCurrentGainDb.load(std::memory_order_relaxed));
  // The gate, sample by sample; no state carries from one sample to the next. Open at or above
  // the upper bound; between the bounds, and for a mean square that is not finite, the reading
  // itself decides.
  const double* const gateMs = s.meanSquare[gate];
  const bool undecided = GateOpenBlock(gateMs, window.open, window.shut, s.riding, n);
  for (int i = 0; undecided && i < n; ++i)
    if (s.riding[i] == 0.0 && !(gateMs[i] < window.shut))
      s.riding[i] = mNoiseLevel > GateDb(gateMs[i], gateCalibration) ? 0.0 : 1.0;
  // Gain computer and smoothing on the levels of the mean squares, and the smoothed gains as factors;
  // automation playback applies its own gain, so its smoothed gains only advance.
  zv::GainRide ride{
      mTargetLevel,    mRangeMin,  mRangeMax, mIdleGain, mSmoothingCoef, hold, mode == InputMode::SideChain2,
      mSmoothedGainDb, mLastGainDb};
  zv::GainMath::RideGainBlock(ride, s.meanSquare[0], mainCalibration, s.meanSquare[1], sideCalibration, s.riding,
                              readMode ? nullptr : s.smoothedFactor, n);
  // The factors applied: the smoothed ones unless a constant replaces them.
  const double* factor = s.smoothedFactor;
  if (unity || readMode) {
    std::fill(s.factor, s.factor + n, unity ? 1.0 : readGain);
    factor = s.factor;
  }
  mSmoothedGainDb = ride.smoothedDb;
  mLastGainDb = ride.lastGainDb;

  // Pre-delay and output. A line of length 0 passes its input: the audio is read where it is.
  const double volume = DbToFactor(mVolume);
  const double* audio[2] = {s.main[0], s.main[1]};
  for (int c = 0; c < 2; ++c) {
    SampleDelayLine& line = mDelays[c == 0 ? kAudioDelayL : kAudioDelayR];
    if (line.length == 0) continue;
    PushBlock(line, s.main[c], s.delayed[c], n);
    audio[c] = s.delayed[c];
  }
  double* outL = r.out[0] + offset;
  double* outR = r.out[1] + offset;
  ApplyGainPair(audio[0], audio[1], factor, volume, outL, outR, n);

  // Output meter, on the filtered output when FilterMode is on.
  const double* metered[2] = {audio[0], audio[1]};
  if (filtered) {
    FilterCascadePair(mFilters[kOutputHighPassL], mFilters[kOutputHighPassR], mFilters[kOutputLowPassL],
                      mFilters[kOutputLowPassR], audio[0], audio[1], s.delayed[0], s.delayed[1], n);
    metered[0] = s.delayed[0];
    metered[1] = s.delayed[1];
  }
  ScaleByGainPair(metered[0], metered[1], factor, volume, s.delayed[0], s.delayed[1], n);
  mOutputMeter.ProcessBlock(s.delayed[0], s.delayed[1], n);

  // Detector meter on the delayed detector signal.
  if (detectorLikeMain) {
    mDetectorMeter = mMainMeter;
  } else {
    PushBlock(mDelays[kDetectorDelayL], internal ? t : l, s.delayed[0], n);
    PushBlock(mDelays[kDetectorDelayR], internal ? u : m, s.delayed[1], n);
    mDetectorMeter.ProcessBlock(s.delayed[0], s.delayed[1], n);
  }

  // The current gain and the riding flag, delayed like the audio; automation playback sets the
  // gain itself and leaves the flag down.
  if (readMode) {
    mRiding = 0;
  } else {
    mCurrentGainDb.store(FactorToDb(PushBlockKeepLast(mDelays[kGainDelay], s.smoothedFactor, n)),
                         std::memory_order_relaxed);
    mRiding = static_cast<int>(PushBlockKeepLast(mDelays[kRidingDelay], s.riding, n));
  }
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
    if (ride && transport.tempo != -1.0 && !mRunning) {
      DetectorReset();
      if (mScope) mScope->ResetHistory();
    }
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
  FeedScope();
}

void Zarvolint2::RunTicks(int nFrames) {
  mScopeCounter += nFrames;
  if (mScopeCounter >= mScopePeriod) {
    mScopeCounter %= mScopePeriod;
    if (mScope && mScope->mPaused == 0)
      mScope->PushPoint(mOutputLevelDb, mDetectorLevelDb, mCurrentGainDb.load(std::memory_order_relaxed), mRiding);
    MarkScopeChanged();
  }
  mAutomationCounter += nFrames;
  if (mAutomationCounter >= mAutomationPeriod) {
    mAutomationCounter %= mAutomationPeriod;
    if (mAutomationMode != AutomationMode::Off) mAutomationDue.store(true, std::memory_order_relaxed);
  }
}

// Every block: the reference lines as they stand, and a repaint mark.
void Zarvolint2::FeedScope() {
  if (!mScope) return;
  mScope->SetReferenceLines(mTargetLevel, mNoiseLevel, mRangeMin, mRangeMax, mIdleGain, static_cast<int>(mInputMode));
  MarkScopeChanged();
}

// The scope has no parameter: marking it changed only sets its dirty flag, safe from the audio thread.
void Zarvolint2::MarkScopeChanged() {
  if (mScope) mScope->MarkChanged(true);
}
