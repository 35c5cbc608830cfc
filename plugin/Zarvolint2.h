#pragma once
// The gain rider: measures the loudness of the track (and of the side-chain key), computes the gain
// that brings the track to the target level, limits, holds and smooths it, and applies it to the
// pre-delayed audio with the output volume. It can write that gain as CurrentGain automation or
// play it back from there.
#include <atomic>
#include <memory>
#include <string>

#include "Biquad.h"
#include "IPlugPathes.h"
#include "IPlugRTAS.h"
#include "LoudnessMeter.h"
#include "SampleDelayLine.h"
#include "Zarvolint2Params.h"

class ILoudnessScope;
class IGraphics;

// The twelve filter sections: high-pass then low-pass, left and right, for the detector signal
// (Main), the key (Key) and the output meter's input (Output).
enum FilterSlot : int {
  kMainHighPassL = 0,
  kMainHighPassR,
  kMainLowPassL,
  kMainLowPassR,
  kKeyHighPassL,
  kKeyHighPassR,
  kKeyLowPassL,
  kKeyLowPassR,
  kOutputHighPassL,
  kOutputHighPassR,
  kOutputLowPassL,
  kOutputLowPassR,
  kFilterSlotCount
};

// The six delay lines, all of the pre-delay's length: the audio, the detector meter's input, the
// smoothed gain factor shown as the current gain, and the riding flag.
enum DelaySlot : int {
  kAudioDelayL = 0,
  kAudioDelayR,
  kDetectorDelayL,
  kDetectorDelayR,
  kGainDelay,
  kRidingDelay,
  kDelaySlotCount
};

class Zarvolint2 : public IPlugRTAS, public IPlugPathes {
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
  // Replaces the editor the constructor built (deleting it, its tick thread stopped first, and
  // dropping the links into its control list); the same editor again changes nothing.
  void AttachEditor(IGraphics* editor) override;
  // Editor index of the hidden CurrentGain control and of the scope; -1 without them.
  int CurrentGainControl() const { return mCurrentGainControl; }
  int ScopeControl() const { return mScopeControl; }
  ILoudnessScope* Scope() const { return mScope; }

  // One host block through the rider; the caller holds the plug-in lock. in and out are the
  // framework's channel arrays, nInConnected and nOutConnected the connected slot counts.
  void RideBlock(double** in, double** out, int nFrames, int nInConnected, int nOutConnected);
  void PrepareDsp();
  void ReportLatencyToHost(int samples);

  // The preset dump: the 27 lines of a factory preset with the current values of 23 parameters,
  // numbers in the "C" locale. ComposePresetDump takes the plug-in lock for the values only.
  static constexpr char kPresetDumpFile[] = "preset.txt";
  std::string ComposePresetDump();
  // Writes the dump to kPresetDumpFile in the editor's bundle folder: a temporary file there,
  // renamed into place (what was at the name, a symbolic link included, is replaced, never
  // followed). Call it without the plug-in lock (it takes it only to read the values). False when
  // there is no bundle folder or the file cannot be written: the editor shows an alert, the
  // reason stays in LastPresetDumpError, and an existing file is left as it was.
  bool WritePresetDump(IGraphics* editor);
  const std::string& LastPresetDumpError() const { return mLastPresetDumpError; }
  // Samples the delay lines can hold: the longest pre-delay at the highest rate they grew for.
  int DelayCapacity() const { return mDelays[kAudioDelayL].capacity; }

  // What the scope shows after the last block, all aligned with the delayed audio. Read on the
  // audio thread or under the plug-in lock.
  struct ShownValues {
    double outputLevelDb;
    double detectorLevelDb;
    double currentGainDb;
    int riding;
  };
  ShownValues Shown() const {
    return {mOutputLevelDb, mDetectorLevelDb, mCurrentGainDb.load(std::memory_order_relaxed), mRiding};
  }

  // Links the scope the editor layout added at controlIdx (null detaches it): from then on the
  // audio side feeds it and the parameter handler passes it the scope settings, which it takes
  // at once. Under the plug-in lock; the editor owns the scope.
  void AttachScope(ILoudnessScope* scope, int controlIdx);

private:
  void DefineParameters();
  void BuildEditor();
  void BuildLayout(IGraphics* g);
  IImageStrip LoadLayoutStrip(IGraphics* g, int imageId);
  void MakeFactoryPresets();
  void ConfigureMeters();
  void DesignHighPassFilters();
  void DesignLowPassFilters();
  void ApplyPreDelay();
  bool GrowDelayLines(double fs);
  void RestartShownLines();
  void DetectorReset();
  void ApplyCrossLimit(int paramIdx, int partnerIdx, bool isLower);
  void SwitchAutomation(AutomationMode mode);
  void RunTicks(int nFrames);
  void MarkScopeChanged();
  void FeedScope();
  void ApplyScopeSetting(int paramIdx);
  struct Routing;
  void RideChunk(const Routing& r, int offset, int n);

  // Editor links; without an editor the indices stay -1 and the scope stays null.
  int mCurrentGainControl = -1;
  int mScopeControl = -1;
  ILoudnessScope* mScope = nullptr;

  // Parameter mirrors: the engine reads only these.
  int mAB = zv2::defaults::kAB;
  AutomationMode mAutomationMode = zv2::defaults::kAutomation;
  int mSync = zv2::defaults::kSync;
  int mFilterMode = zv2::defaults::kFilterMode;
  double mLowCut = zv2::defaults::kLowCutHz;
  double mHighCut = zv2::defaults::kHighCutHz;
  InputMode mInputMode = zv2::defaults::kInputMode;
  double mTargetLevel = zv2::defaults::kTargetLevelDb;
  double mSensitivity = zv2::defaults::kSensitivityMs;
  double mPreDelay = zv2::defaults::kPreDelayMs;
  double mNoiseLevel = zv2::defaults::kNoiseLevelDb;
  double mRangeMin = zv2::defaults::kRangeMinDb;
  double mRangeMax = zv2::defaults::kRangeMaxDb;
  double mIdleGain = zv2::defaults::kIdleGainDb;
  double mVolume = zv2::defaults::kVolumeDb;
  int mGainHold = zv2::defaults::kGainHold;
  int mNoiseDetection = zv2::defaults::kNoiseDetection;
  double mNoiseDetectionTiming = zv2::defaults::kNoiseDetectionTimingMs;

  // Meter configuration: the main, side-chain, output and detector meters read momentary loudness
  // (which takes no time constant); the noise meter is K-weighted on NoiseDetectionTiming.
  double mMeterTime = zv2::defaults::kSensitivityMs;
  static constexpr int kLevelMeterKind = LoudnessMeter::kMomentary;
  static constexpr int kOutputMeterKind = LoudnessMeter::kMomentary;
  static constexpr int kNoiseMeterKind = LoudnessMeter::kWeighted;

  // Level and gain state. mCurrentGainDb is read by the editor timer without the lock.
  std::atomic<double> mCurrentGainDb{zv2::defaults::kCurrentGainDb};
  double mOutputLevelDb = -144.0;
  double mDetectorLevelDb = -140.0;
  int mRiding = 0;
  double mLastGainDb = 0.0;
  double mMaxPreDelay = zv2::Row(kPreDelay).max;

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

  Biquad mFilters[kFilterSlotCount];
  SampleDelayLine mDelays[kDelaySlotCount];
  std::unique_ptr<double[]> mDelayStorage;  // the lines' buffers, one after another
  LoudnessMeter mMainMeter;
  LoudnessMeter mOutputMeter;
  LoudnessMeter mSideChainMeter;
  LoudnessMeter mDetectorMeter;
  LoudnessMeter mNoiseMeter;
  double mSmoothedGainDb = 0.0;
  double mSmoothingCoef = 0.0;

  // Per-sample intermediates of one chunk of a block; allocated with the instance.
  static constexpr int kChunk = 512;
  struct Scratch {
    double main[2][kChunk];        // main input, then the detector signal when filtered
    double key[2][kChunk];         // key input, filtered in place
    double detector[2][kChunk];    // filtered main input
    double delayed[2][kChunk];     // pre-delayed audio, then the output meter's input
    double meanSquare[3][kChunk];  // main, side-chain and noise meter after each sample
    double factor[kChunk];         // gain factor applied to each sample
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
  std::string mLastPresetDumpError;
  int mCrossLimitParam = -1;  // the bound whose cross-limit correction is running, under the lock
  const GateWindow& GateWindowFor(double noiseLevel, double calibration);
};

// The factory the host adapter's process object calls once per insert.
IPlugBase* CreatePlugInstance();
