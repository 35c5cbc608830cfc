#include "ILoudnessScope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "IGraphics.h"
#include "ThreadRole.h"

namespace {

constexpr IColor kScopePalette[ILoudnessScope::kPaletteSize] = {
    {255, 255, 255, 255},  // labels
    {255, 63, 63, 63},     // 3-dB grid
    {255, 127, 127, 127},  // 6-dB grid
    {255, 255, 255, 255},  // 0-dB line and time ticks
    {255, 255, 255, 255},  // upper row of every reference line
    {255, 0, 255, 0},      // target level
    {255, 255, 255, 255},  // noise level
    {255, 255, 0, 0},      // range minimum
    {255, 0, 0, 255},      // range maximum
    {255, 255, 255, 0},    // idle gain
    {255, 255, 127, 127},  // output loudness
    {255, 127, 127, 255},  // detector loudness
    {255, 127, 255, 127},  // gain
    {255, 255, 255, 127},  // ride
};

constexpr int kGridLabelStepDb = 12;
constexpr int kTimeTickMs = 1000;
constexpr int kTimeLabelMs = 5000;
constexpr int kTickHalfLength = 5;
constexpr int kLabelBoxSize = 10;

// Truncation toward zero of a pixel coordinate, saturated so that no value leaves the int range.
int TruncToPixel(double v) {
  if (!(v > -1.0e9)) return -1000000000;
  if (v > 1.0e9) return 1000000000;
  return static_cast<int>(v);
}

bool IsMultiple(int n, int step) { return n % step == 0; }

}  // namespace

void ScopeAxis::UpdateShownRange() {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  double visible = mMinSpan + (mFullSpan - mMinSpan) * mZoom;
  if (!(visible > 0.0)) visible = mMinSpan;
  const double lead = (mFullSpan - visible) * mOffset;
  mShownMin = mFullMin + lead;
  mShownMax = mFullMin + lead + visible;
}

ILoudnessScope::ILoudnessScope(IPlugBase* plug, int x, int y, IImageStrip* plane, double pointIntervalMs)
    : IBitmapControl(plug, x, y, -1, plane ? *plane : IImageStrip(), IChannelBlend(IChannelBlend::kBlendNone, 1.0f)),
      mPlaneImage(plane ? *plane : IImageStrip()),
      mPointIntervalMs(pointIntervalMs) {
  mPlotArea = IRECT(mBounds.mLeftEdge + kPlotInsetX, mBounds.mTopEdge + kPlotInsetY, mBounds.mRightEdge - kPlotInsetX,
                    mBounds.mBottomEdge - kPlotInsetY);
  mPlotHeight = mPlotArea.mBottomEdge - mPlotArea.mTopEdge;
  mPlotWidth = mPlotArea.mRightEdge - mPlotArea.mLeftEdge;
  // A plot needs a column and a row; a smaller plane gives a scope without history.
  const bool usable = mPlotWidth > 0 && mPlotHeight > 0 && std::isfinite(pointIntervalMs) && pointIntervalMs > 0.0;
  mCapacity = usable ? mPlotWidth : 0;
  mLastIndex = mCapacity - 1;

  mLevelAxis.mFullMax = kLevelTop;
  mLevelAxis.mFullMin = kLevelBottom;
  mLevelAxis.mFullSpan = kLevelTop - kLevelBottom;
  mLevelAxis.mMinSpan = kLevelMinSpan;
  mLevelAxis.UpdateShownRange();
  const double fullTime = usable ? (mCapacity - 1) * mPointIntervalMs : 0.0;
  mTimeAxis.mFullMax = fullTime;
  mTimeAxis.mFullMin = 0.0;
  mTimeAxis.mFullSpan = fullTime;
  mTimeAxis.mMinSpan = kTimeMinSpan;
  mTimeAxis.UpdateShownRange();

  std::copy(std::begin(kScopePalette), std::end(kScopePalette), mPalette);

  if (mCapacity > 0) {
    // Four histories for the writer, then three published copies of four histories each.
    const size_t cap = static_cast<size_t>(mCapacity);
    mStorage.reset(new double[cap * 16]());
    double* p = mStorage.get();
    mOutputLevelHistory = p;
    mInputLevelHistory = p + cap;
    mGainHistory = p + 2 * cap;
    mRideHistory = p + 3 * cap;
    for (int s = 0; s < 3; ++s) {
      double* q = p + (4 + 4 * static_cast<size_t>(s)) * cap;
      mSlots[s] = Snapshot{q, q + cap, q + 2 * cap, q + 3 * cap, 0};
    }
  }
}

ILoudnessScope::~ILoudnessScope() = default;

void ILoudnessScope::PushPoint(double outputDb, double detectorDb, double gainDb, int riding) {
  if (mCapacity <= 0) return;
  const int w = mWriteIndex;
  mOutputLevelHistory[w] = outputDb;
  mInputLevelHistory[w] = detectorDb;
  mGainHistory[w] = gainDb;
  mRideHistory[w] = riding ? 1.0 : 0.0;
  if (w == mLastIndex) {
    // Full: everything moves one slot left; the newest value stays in the last slot as well.
    const size_t n = static_cast<size_t>(mCapacity - 1);
    std::memmove(mOutputLevelHistory, mOutputLevelHistory + 1, n * sizeof(double));
    std::memmove(mInputLevelHistory, mInputLevelHistory + 1, n * sizeof(double));
    std::memmove(mGainHistory, mGainHistory + 1, n * sizeof(double));
    std::memmove(mRideHistory, mRideHistory + 1, n * sizeof(double));
  } else {
    mWriteIndex = w + 1;
  }
  if (mPointCount < mCapacity) ++mPointCount;
  Publish();
}

void ILoudnessScope::ResetHistory() {
  mWriteIndex = 0;
  mPointCount = 0;
  if (mCapacity > 0) Publish();
}

// Copies the valid points into the writer's slot and hands it over; the slot the painter released
// last becomes the writer's next one. One exchange, no waiting.
void ILoudnessScope::Publish() {
  Snapshot& s = mSlots[mWriterSlot];
  const size_t bytes = static_cast<size_t>(mPointCount) * sizeof(double);
  std::memcpy(s.output, mOutputLevelHistory, bytes);
  std::memcpy(s.detector, mInputLevelHistory, bytes);
  std::memcpy(s.gain, mGainHistory, bytes);
  std::memcpy(s.ride, mRideHistory, bytes);
  s.count = mPointCount;
  mWriterSlot = mReadySlot.exchange(mWriterSlot | kFresh, std::memory_order_acq_rel) & kSlotMask;
}

const ILoudnessScope::Snapshot& ILoudnessScope::TakeSnapshot() {
  if (mReadySlot.load(std::memory_order_acquire) & kFresh)
    mReaderSlot = mReadySlot.exchange(mReaderSlot, std::memory_order_acq_rel) & kSlotMask;
  return mSlots[mReaderSlot];
}

double ILoudnessScope::HistoryAt(HistoryCurve curve, int i) const {
  if (i < 0 || i >= mPointCount) return 0.0;
  const double* histories[] = {mOutputLevelHistory, mInputLevelHistory, mGainHistory, mRideHistory};
  return histories[curve][i];
}

void ILoudnessScope::SetReferenceLines(double targetLevel, double noiseLevel, double rangeMin, double rangeMax,
                                       double idleGain, int inputMode) {
  mTargetLevel.store(targetLevel, std::memory_order_relaxed);
  mNoiseLevel.store(noiseLevel, std::memory_order_relaxed);
  mRangeMin.store(rangeMin, std::memory_order_relaxed);
  mRangeMax.store(rangeMax, std::memory_order_relaxed);
  mIdleGain.store(idleGain, std::memory_order_relaxed);
  mInputMode.store(inputMode, std::memory_order_relaxed);
}

ILoudnessScope::ReferenceLines ILoudnessScope::CurrentReferenceLines() const {
  return ReferenceLines{mTargetLevel.load(std::memory_order_relaxed), mNoiseLevel.load(std::memory_order_relaxed),
                        mRangeMin.load(std::memory_order_relaxed),    mRangeMax.load(std::memory_order_relaxed),
                        mIdleGain.load(std::memory_order_relaxed),    mInputMode.load(std::memory_order_relaxed)};
}

void ILoudnessScope::MarkChanged(bool) { mNeedsPaint.store(true, std::memory_order_relaxed); }

// A line across the plot at row y, both ends included. A horizontal line between whole pixels
// covers exactly its row, with or without antialiasing, so it is filled as a one-row box: the same
// pixels at a fraction of the cost of walking it.
void ILoudnessScope::PaintRow(IGraphics* g, int colour, int y) {
  IRECT row(mPlotArea.mLeftEdge, y, mPlotArea.mLeftEdge + mPlotWidth + 1, y + 1);
  g->PaintBox(&mPalette[colour], &row, &mBlendSpec);
}

// y of a level: plot bottom - trunc(height x (v - bottom) x ry), ry = 1 / span of the paint.
int ILoudnessScope::LevelY(double v) const {
  return mPlotArea.mBottomEdge - TruncToPixel(mPlotHeight * ((v - mLevelAxis.mShownMin) * mLevelScale));
}

int ILoudnessScope::TimeX(double t) const {
  return mPlotArea.mLeftEdge + TruncToPixel(mPlotWidth * ((t - mTimeAxis.mShownMin) * mTimeScale));
}

bool ILoudnessScope::Paint(IGraphics* g) {
  if (mScreenOn.load(std::memory_order_relaxed) == 0 || mCapacity <= 0) return true;
  const Snapshot& points = TakeSnapshot();
  // The reciprocal spans, once per paint (the shown spans are never smaller than the minimum spans).
  mLevelScale = 1.0 / (mLevelAxis.mShownMax - mLevelAxis.mShownMin);
  mTimeScale = 1.0 / (mTimeAxis.mShownMax - mTimeAxis.mShownMin);

  IText style(mLabelTextSize, &mPalette[kLabelInk], "Verdana");
  style.mHAlign = IText::kAlignRight;
  PaintGrid(g, &style);
  PaintReferenceLines(g, &style);
  PaintCurves(g, points);
  g->PaintBitmap(&mPlaneImage, &mBounds, 0, 0, &mBlendSpec);
  return true;
}

void ILoudnessScope::PaintGrid(IGraphics* g, IText* style) {
  const double bottom = mLevelAxis.mShownMin, top = mLevelAxis.mShownMax;
  const int size = mLabelTextSize;
  char text[32];
  if (top >= bottom) {
    for (double u = bottom; u <= top; u += 1.0) {
      const int v = static_cast<int>(u);
      const int y = LevelY(u);
      if (IsMultiple(v, 3)) PaintRow(g, kGrid3Db, y);
      if (IsMultiple(v, 6)) PaintRow(g, kGrid6Db, y);
      if (IsMultiple(v, kGridLabelStepDb) && v != 0) {
        std::snprintf(text, sizeof text, "%d", v);
        IRECT r(mPlotArea.mLeftEdge - size, y - size / 2, mPlotArea.mLeftEdge - size + kLabelBoxSize,
                y - size / 2 + kLabelBoxSize);
        g->RenderText(style, text, &r);
      }
    }
  }
  if (bottom < 0.0 && 0.0 < top) {
    const int y0 = LevelY(0.0);
    PaintRow(g, kZeroLine, y0);
    std::snprintf(text, sizeof text, "%.0f", 0.0);
    IRECT r(mPlotArea.mLeftEdge - size, y0 - size / 2, mPlotArea.mLeftEdge - size + kLabelBoxSize,
            y0 - size / 2 + kLabelBoxSize);
    g->RenderText(style, text, &r);
    PaintTimeTicks(g, style, y0);
  }
}

// A tick stands at every step t = start + k (k = 0, 1, ...) whose truncation is a multiple of a
// second. Only the steps next to each whole second can truncate to it, so the loop visits the
// seconds of the window instead of its milliseconds.
void ILoudnessScope::PaintTimeTicks(IGraphics* g, IText* style, int y0) {
  const double start = mTimeAxis.mShownMin, end = mTimeAxis.mShownMax;
  if (!(end >= start)) return;
  const int size = mLabelTextSize;
  const int savedAlign = style->mHAlign;
  style->mHAlign = IText::kAlignCenter;
  char text[32];
  const double steps = std::floor(end - start);  // the last step k still inside the window
  const double firstSecond = std::floor(std::trunc(start) / kTimeTickMs) * kTimeTickMs - kTimeTickMs;
  for (double second = firstSecond; second <= end + kTimeTickMs; second += kTimeTickMs) {
    const double kc = std::ceil(second - start);
    for (double k = kc - 1.0; k <= kc + 1.0; k += 1.0) {
      if (k < 0.0 || k > steps) continue;
      const double t = start + k;
      if (t > end || std::trunc(t) != second) continue;
      const int n = static_cast<int>(second);
      const int x = TimeX(t);
      const float fx = static_cast<float>(x);
      g->PaintLine(&mPalette[kZeroLine], fx, static_cast<float>(y0 - kTickHalfLength), fx,
                   static_cast<float>(y0 + kTickHalfLength), &mBlendSpec, true);
      if (IsMultiple(n, kTimeLabelMs)) {
        std::snprintf(text, sizeof text, "%.0f", t / 1000.0);
        IRECT r(x - size / 3, y0 - kTickHalfLength - size, x - size / 3 + kLabelBoxSize,
                y0 - kTickHalfLength - size + kLabelBoxSize);
        g->RenderText(style, text, &r);
      }
    }
  }
  style->mHAlign = savedAlign;
}

void ILoudnessScope::PaintReferenceLines(IGraphics* g, IText* style) {
  const ReferenceLines refs = CurrentReferenceLines();
  const double bottom = mLevelAxis.mShownMin, top = mLevelAxis.mShownMax;
  const int size = mLabelTextSize;
  struct Line {
    double value;
    int colour;
    bool shown;
  };
  const Line lines[] = {
      {refs.targetLevel, kTargetLine, refs.inputMode != 2},
      {refs.noiseLevel, kNoiseLine, true},
      {refs.rangeMin, kRangeMinLine, true},
      {refs.rangeMax, kRangeMaxLine, true},
      {refs.idleGain, kIdleGainLine, true},
  };
  char text[32];
  for (const Line& line : lines) {
    if (!line.shown || !(bottom < line.value && line.value < top)) continue;
    const int y = LevelY(line.value);
    PaintRow(g, kReferenceEdge, y);
    PaintRow(g, line.colour, y + 1);
    std::snprintf(text, sizeof text, "%.0f", line.value);
    IRECT r(mPlotArea.mRightEdge + size / 2, y - size / 2, mPlotArea.mRightEdge + size / 2 + kLabelBoxSize,
            y - size / 2 + kLabelBoxSize);
    g->RenderText(style, text, &r);
  }
}

void ILoudnessScope::PaintCurves(IGraphics* g, const Snapshot& s) {
  if (s.count < 2) return;
  const double bottom = mLevelAxis.mShownMin, top = mLevelAxis.mShownMax;
  const double start = mTimeAxis.mShownMin, end = mTimeAxis.mShownMax;
  struct Curve {
    const double* values;
    int shown;
    int colour;
    double scale;
  };
  const Curve curves[] = {
      {s.output, mShowInput.load(std::memory_order_relaxed), kOutputCurve, 1.0},
      {s.detector, mShowOutput.load(std::memory_order_relaxed), kDetectorCurve, 1.0},
      {s.gain, mShowGain.load(std::memory_order_relaxed), kGainCurve, 1.0},
      {s.ride, mShowRide.load(std::memory_order_relaxed), kRideCurve, kRideCurveDb},
  };
  auto inWindow = [&](double t) { return start <= t && t <= end; };
  // A value that is not a number sits on the bottom edge like one below it.
  auto clampLevel = [&](double v) { return std::isnan(v) ? bottom : std::max(std::min(v, top), bottom); };
  // The level at time t on the straight segment from (t0, p) to (t1, q).
  auto levelAt = [](double t, double t0, double p, double t1, double q) { return p + (q - p) * (t - t0) / (t1 - t0); };
  for (const Curve& c : curves) {
    if (c.shown == 0) continue;
    // Each point's position is computed once and serves the segments on both sides of it.
    double t0 = 0.0, p = clampLevel(c.values[0] * c.scale);
    int x0 = TimeX(t0), y0 = LevelY(p);
    for (int i = 1; i < s.count; ++i) {
      const double t1 = i * mPointIntervalMs, q = clampLevel(c.values[i] * c.scale);
      const int x1 = TimeX(t1), y1 = LevelY(q);
      if (inWindow(t0) && inWindow(t1)) {
        g->PaintLine(&mPalette[c.colour], static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                     static_cast<float>(y1), &mBlendSpec, true);
      } else if (t0 <= end && t1 >= start) {
        // A segment that crosses an edge of the time window is cut there, so that no curve runs
        // into the label margins beside the plot.
        const double a = std::max(t0, start), b = std::min(t1, end);
        g->PaintLine(&mPalette[c.colour], static_cast<float>(TimeX(a)),
                     static_cast<float>(LevelY(levelAt(a, t0, p, t1, q))), static_cast<float>(TimeX(b)),
                     static_cast<float>(LevelY(levelAt(b, t0, p, t1, q))), &mBlendSpec, true);
      }
      t0 = t1;
      p = q;
      x0 = x1;
      y0 = y1;
    }
  }
}
