#pragma once
// The live loudness and gain scope: output loudness, detector loudness, applied gain and ride state
// scrolling right to left over a dB grid with a 0-dB line, one-second ticks and five reference
// lines (target level, noise threshold, range minimum and maximum, idle gain).
//
// Threads. PushPoint, ResetHistory and SetReferenceLines run under the plug-in lock (the audio
// thread for pushes and the reference lines; the user-interface thread for resets). Paint runs on
// the editor's thread without the plug-in lock and never reads the histories the writer shifts:
// every push or reset publishes a copy of the points through a three-slot exchange, and the paint
// takes the newest complete copy. The writer never waits, allocates or locks; MarkChanged only
// sets the atomic dirty flag. The switches and the reference lines are atomics, so any thread may
// write them. The axes (zoom, offset, shown window) are plain: the parameter handler writes them on
// the user-interface thread, which must be the editor's thread, since the paint reads them unlocked.
//
// A plane image too small for a plot (width 40 or less, or height 10 or less) gives a scope with
// no history that paints nothing.
#include <atomic>
#include <memory>

#include "IControl.h"
#include "Zarvolint2Geometry.h"

// One axis of the scope. The visible window is [mShownMin, mShownMax]; zoom 1 shows the full
// range whatever the offset, zoom 0 the minimum span.
struct ScopeAxis {
  double mFullMax = 0.0;
  double mFullMin = 0.0;
  double mFullSpan = 0.0;
  double mMinSpan = 0.0;
  double mZoom = 1.0;
  double mOffset = 0.0;
  double mShownMax = 0.0;
  double mShownMin = 0.0;

  // Recomputes the shown window from the other fields. A window that would have no extent (a full
  // span of zero at zoom 1) takes the minimum span instead, so no one divides by it.
  void UpdateShownRange();
};

class ILoudnessScope : public IBitmapControl {
public:
  // Palette slots.
  enum PaletteSlot : int {
    kLabelInk = 0,
    kGrid3Db,
    kGrid6Db,
    kZeroLine,
    kReferenceEdge,
    kTargetLine,
    kNoiseLine,
    kRangeMinLine,
    kRangeMaxLine,
    kIdleGainLine,
    kOutputCurve,
    kDetectorCurve,
    kGainCurve,
    kRideCurve,
    kPaletteSize
  };
  // Margins of the plot inside the control rectangle.
  static constexpr int kPlotInsetX = zv2geom::kScopePlotInsetX;
  static constexpr int kPlotInsetY = zv2geom::kScopePlotInsetY;
  static constexpr int kLabelTextSize = 11;
  // The level axis in dB and the shortest time window in ms.
  static constexpr double kLevelTop = 30.0;
  static constexpr double kLevelBottom = -90.0;
  static constexpr double kLevelMinSpan = 9.0;
  static constexpr double kTimeMinSpan = 1000.0;
  // The ride curve shows riding as this many dB, not riding as 0 dB.
  static constexpr double kRideCurveDb = 10.0;

  // Reference values the owner copies every processed block.
  struct ReferenceLines {
    double targetLevel = 0.0;
    double noiseLevel = 0.0;
    double rangeMin = 0.0;
    double rangeMax = 0.0;
    double idleGain = 0.0;
    int inputMode = 0;  // 0 Internal, 1 SideChain1, 2 SideChain2 (no target line)
  };

  // The control rectangle is the plane image's size placed at (x, y); pointIntervalMs is the time
  // between two points. Throws std::bad_alloc when the histories cannot be allocated.
  ILoudnessScope(IPlugBase* plug, int x, int y, IImageStrip* plane, double pointIntervalMs);
  ~ILoudnessScope() override;

  bool Paint(IGraphics* g) override;

  // Appends one point; once the history is full every push scrolls it one column left.
  void PushPoint(double outputDb, double detectorDb, double gainDb, int riding);
  // Empties the history; the next point is written at slot 0.
  void ResetHistory();
  void SetReferenceLines(double targetLevel, double noiseLevel, double rangeMin, double rangeMax, double idleGain,
                         int inputMode);
  ReferenceLines CurrentReferenceLines() const;

  // The repaint mark, also from the audio thread: the scope has no parameter and no value to
  // clamp, so marking it changed is one atomic store of its dirty flag, whatever pushToPlug says.
  void MarkChanged(bool pushToPlug) override;

  enum HistoryCurve : int { kOutputHistory = 0, kDetectorHistory, kGainHistory, kRideHistory };
  // The writer's history slot i (0 <= i < PointCount()); for the owner's thread.
  double HistoryAt(HistoryCurve curve, int i) const;

  bool HasPlot() const { return mCapacity > 0; }
  int Capacity() const { return mCapacity; }
  int PointCount() const { return mPointCount; }

  IImageStrip mPlaneImage;
  double mPointIntervalMs;
  IRECT mPlotArea;
  int mPlotHeight = 0;
  int mPlotWidth = 0;
  ScopeAxis mLevelAxis;
  ScopeAxis mTimeAxis;
  std::atomic<int> mShowInput{1};   // the output loudness curve
  std::atomic<int> mShowOutput{1};  // the detector loudness curve
  std::atomic<int> mShowGain{1};
  std::atomic<int> mShowRide{1};
  int mPaused = 0;  // read by the owner under the plug-in lock: no pushes while set
  std::atomic<int> mScreenOn{1};
  int mLabelTextSize = kLabelTextSize;
  IColor mPalette[kPaletteSize];

private:
  // One published copy of the history.
  struct Snapshot {
    double* output = nullptr;
    double* detector = nullptr;
    double* gain = nullptr;
    double* ride = nullptr;
    int count = 0;
  };
  static constexpr int kSlotMask = 3;
  static constexpr int kFresh = 4;

  void Publish();
  const Snapshot& TakeSnapshot();
  void PaintGrid(IGraphics* g, IText* style);
  void PaintTimeTicks(IGraphics* g, IText* style, int y0);
  void PaintReferenceLines(IGraphics* g, IText* style);
  void PaintCurves(IGraphics* g, const Snapshot& s);
  void PaintRow(IGraphics* g, int colour, int y);
  int LevelY(double v) const;
  int TimeX(double t) const;

  double mLevelScale = 1.0;  // 1 / shown level span, set at the start of every paint
  double mTimeScale = 1.0;   // 1 / shown time span
  int mCapacity = 0;
  int mWriteIndex = 0;
  int mLastIndex = -1;
  int mPointCount = 0;
  std::unique_ptr<double[]> mStorage;  // the four histories, then the three snapshot slots
  double* mOutputLevelHistory = nullptr;
  double* mInputLevelHistory = nullptr;
  double* mGainHistory = nullptr;
  double* mRideHistory = nullptr;
  Snapshot mSlots[3];
  int mWriterSlot = 0;
  int mReaderSlot = 1;
  std::atomic<int> mReadySlot{2};  // slot index, plus kFresh when the writer published since

  std::atomic<double> mTargetLevel{0.0};
  std::atomic<double> mNoiseLevel{0.0};
  std::atomic<double> mRangeMin{0.0};
  std::atomic<double> mRangeMax{0.0};
  std::atomic<double> mIdleGain{0.0};
  std::atomic<int> mInputMode{0};
};
