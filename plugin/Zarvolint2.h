#pragma once
// The gain rider: measures the loudness of the track (and of the side-chain key), computes the gain
// that brings the track to the target level, limits, holds and smooths it, and applies it to the
// pre-delayed audio with the output volume. It can write that gain as CurrentGain automation or
// play it back from there.
#include <atomic>
#include <memory>

#include "Biquad.h"
#include "IPlugRTAS.h"
#include "LoudnessMeter.h"
#include "SampleDelayLine.h"

class ILoudnessScope;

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
  kParamCount = 38,
  // Not a parameter: the command the hidden click area passes to HandleParamChange.
  kPresetDumpCommand = 39
};

class Zarvolint2 : public IPlugRTAS {
public:
  // Delay lines grow with the sample rate up to three seconds at this rate; above it the
  // pre-delay, and with it the latency, is cut to what the lines hold.
  static constexpr double kMaxDelayRateHz = 768000.0;

  Zarvolint2();
  ~Zarvolint2() override;

  void ResetProcessing() override;
  void HandleParamChange(int paramIdx) override;
  void ProcessDoubles(double** inputs, double** outputs, int nFrames) override;
  void HandleIdle() override;
  void HandleEditorTick() override;
  void HandleActiveChange(bool active) override;

  // One host block through the rider; the caller holds the plug-in lock. in and out are the
  // framework's channel arrays, nInConnected and nOutConnected the connected slot counts.
  void RideBlock(double** in, double** out, int nFrames, int nInConnected, int nOutConnected);
  void PrepareDsp();
  void ReportLatencyToHost(int samples);

private:
  void DefineParameters();
  void MakeFactoryPresets();
  void ConfigureMeters();
  void DesignHighPassFilters();
  void DesignLowPassFilters();
  void ApplyPreDelay();
  bool GrowDelayLines(double fs);
  void DetectorReset();
  void ApplyCrossLimit(int paramIdx, int partnerIdx, bool isLower);
  void SwitchAutomation(int mode);
  void RunTicks(int nFrames);
  void MarkScopeChanged();
  struct Routing;
  void RideChunk(const Routing& r, int offset, int n);

  // Editor links; without an editor the indices stay -1 and the scope stays null.
  int mCurrentGainControl = -1;
  int mScopeControl = -1;
  ILoudnessScope* mScope = nullptr;

  // Parameter mirrors: the engine reads only these.
  int mAB = 0;
  int mAutomationMode = 0;
  int mSync = 0;
  int mFilterMode = 0;
  double mLowCut = 300.0;
  double mHighCut = 3400.0;
  int mInputMode = 0;
  double mTargetLevel = -18.0;
  double mSensitivity = 400.0;
  double mPreDelay = 0.0;
  double mNoiseLevel = -48.0;
  double mRangeMin = -9.0;
  double mRangeMax = 9.0;
  double mIdleGain = 0.0;
  double mVolume = 0.0;
  int mGainHold = 0;
  int mNoiseDetection = 0;
  double mNoiseDetectionTiming = 100.0;

  // Meter configuration: main and side chain; output and detector; noise.
  double mMeterTime = 400.0;
  int mMeterKinds[3] = {2, 2, 4};

  // Level and gain state. mCurrentGainDb is read by the editor timer without the lock.
  std::atomic<double> mCurrentGainDb{0.0};
  double mOutputLevelDb = -144.0;
  double mDetectorLevelDb = -140.0;
  int mRiding = 0;
  double mLastGainDb = 0.0;
  double mMaxPreDelay = 3000.0;

  // Tick periods in samples.
  int mScopePeriod = 0;
  int mScopeCounter = 0;
  int mAutomationPeriod = 0;
  int mAutomationCounter = 0;
  double mScopeIntervalMs = 100.0;
  double mAutomationIntervalMs = 10.0;
  bool mRunning = false;
  // Raised by the audio thread, taken by the editor timer.
  std::atomic<bool> mAutomationDue{false};

  double mPreparedSampleRate;
  int mPreparedBlockSize;
  // The pre-delay in samples: the delay lines' length and the latency reported to the host.
  int mPreDelaySamples = 0;

  Biquad mFilters[12];
  SampleDelayLine mDelays[6];
  std::unique_ptr<double[]> mDelayStorage;  // the six lines' buffers, one after another
  LoudnessMeter mMainMeter;
  LoudnessMeter mOutputMeter;
  LoudnessMeter mSideChainMeter;
  LoudnessMeter mDetectorMeter;
  LoudnessMeter mNoiseMeter;
  double mSmoothedGainDb = 0.0;
  double mSmoothingCoef = 0.0;

  // Per-sample intermediates of one chunk of a block; allocated with the instance.
  static constexpr int kChunk = 256;
  struct Scratch {
    double main[2][kChunk];      // main input, then the detector signal when filtered
    double key[2][kChunk];       // key input, filtered in place
    double detector[2][kChunk];  // filtered main input
    double delayed[2][kChunk];   // pre-delayed audio, then the output meter's input
    double meanSquare[3][kChunk];  // main, side-chain and noise meter after each sample
    double factor[kChunk];       // gain factor applied to each sample
    double smoothedFactor[kChunk];
    double riding[kChunk];
  };
  std::unique_ptr<Scratch> mScratch;

  // Mean squares below `shut` close the gate and those from `open` on open it, for this NoiseLevel
  // and meter calibration; the few between are decided by the rounded level itself.
  struct GateWindow {
    double noiseLevel = -1.0, calibration = -1.0;
    double shut = 0.0, open = 0.0;
  };
  GateWindow mGateWindow;
  const GateWindow& GateWindowFor(double noiseLevel, double calibration);
};

// The factory the host adapter's process object calls once per insert.
IPlugBase* CreatePlugInstance();
