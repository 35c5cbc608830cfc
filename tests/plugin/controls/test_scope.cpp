// The loudness and gain scope on its own: view rule, history, and the pixels of its grid, 0-dB
// line, time ticks, reference lines and curves.
#include <gtest/gtest.h>

#include <set>

#include "ScopeFixture.h"

namespace {

TEST(ScopeAxisTest, ViewRule) {
  struct Case {
    double zoom, offset, shownMin, shownMax;
  } cases[] = {{1.0, 0.0, -90.0, 30.0},
               {1.0, 0.7, -90.0, 30.0},
               {0.0, 1.0, 21.0, 30.0},
               {0.0, 0.0, -90.0, -81.0},
               {0.5, 0.5, -90.0 + (120.0 - 64.5) * 0.5, -90.0 + (120.0 - 64.5) * 0.5 + 64.5}};
  for (const Case& c : cases) {
    ScopeAxis a{30.0, -90.0, 120.0, 9.0, c.zoom, c.offset, 0.0, 0.0};
    a.UpdateShownRange();
    EXPECT_DOUBLE_EQ(a.mShownMin, c.shownMin) << c.zoom << " " << c.offset;
    EXPECT_DOUBLE_EQ(a.mShownMax, c.shownMax);
  }
  // A full span of nothing at zoom 1 takes the minimum span: no window without extent.
  ScopeAxis empty{0.0, 0.0, 0.0, 1000.0, 1.0, 0.0, 0.0, 0.0};
  empty.UpdateShownRange();
  EXPECT_GT(empty.mShownMax - empty.mShownMin, 0.0);
}

class ScopeTest : public ScopeFixture {};

TEST_F(ScopeTest, GeometryFollowsThePlaneImage) {
  AddScope();
  EXPECT_EQ(scope->Bounds(), IRECT(kScopeX, kScopeY, kScopeX + kPlaneW, kScopeY + kPlaneH));
  EXPECT_EQ(scope->mPlotArea, IRECT(kScopeX + 20, kScopeY + 5, kScopeX + kPlaneW - 20, kScopeY + kPlaneH - 5));
  EXPECT_EQ(scope->Capacity(), kPlaneW - 40);
  EXPECT_DOUBLE_EQ(scope->mTimeAxis.mShownMax, (kPlaneW - 41) * 100.0);
  EXPECT_DOUBLE_EQ(scope->mLevelAxis.mShownMin, -90.0);
  EXPECT_EQ(scope->BoundParam(), -1);
}

TEST_F(ScopeTest, HistoryFillsFromTheLeftThenScrolls) {
  AddScope();
  const int cap = scope->Capacity();
  for (int i = 0; i < cap - 1; ++i) scope->PushPoint(i, -i, 0.5 * i, i % 2);
  EXPECT_EQ(scope->PointCount(), cap - 1);
  EXPECT_DOUBLE_EQ(scope->HistoryAt(ILoudnessScope::kOutputHistory, 0), 0.0);
  EXPECT_DOUBLE_EQ(scope->HistoryAt(ILoudnessScope::kOutputHistory, cap - 2), cap - 2);
  // The push into the last slot fills the history and already scrolls it.
  scope->PushPoint(cap - 1, 1 - cap, 0.5 * (cap - 1), 1);
  EXPECT_EQ(scope->PointCount(), cap);
  EXPECT_DOUBLE_EQ(scope->HistoryAt(ILoudnessScope::kOutputHistory, 0), 1.0) << "the oldest went";
  scope->PushPoint(1000.0, -1000.0, 7.0, 1);
  EXPECT_EQ(scope->PointCount(), cap);
  EXPECT_DOUBLE_EQ(scope->HistoryAt(ILoudnessScope::kOutputHistory, 0), 2.0);
  for (auto curve : {ILoudnessScope::kOutputHistory, ILoudnessScope::kDetectorHistory, ILoudnessScope::kGainHistory,
                     ILoudnessScope::kRideHistory})
    EXPECT_DOUBLE_EQ(scope->HistoryAt(curve, cap - 1), scope->HistoryAt(curve, cap - 2)) << "last two equal";
  EXPECT_DOUBLE_EQ(scope->HistoryAt(ILoudnessScope::kOutputHistory, cap - 1), 1000.0);
  EXPECT_DOUBLE_EQ(scope->HistoryAt(ILoudnessScope::kRideHistory, cap - 1), 1.0);
  scope->ResetHistory();
  EXPECT_EQ(scope->PointCount(), 0);
  scope->PushPoint(-5.0, -6.0, 1.0, 0);
  EXPECT_EQ(scope->PointCount(), 1);
  EXPECT_DOUBLE_EQ(scope->HistoryAt(ILoudnessScope::kOutputHistory, 0), -5.0) << "slot 0 after a reset";
}

// Level grid: 3-dB lines, 6-dB lines over them, labels every 12 dB but 0, which has its own line.
TEST_F(ScopeTest, GridZeroLineAndLabelsAtTheFullRange) {
  AddScope();
  QuietReferences();
  Repaint();
  SaveSnapshot(editor->Screen(), "scope_grid.png");
  const int x = X(2500.0);  // between two time labels
  const LICE_pixel grid3 = PixelOf(scope->mPalette[ILoudnessScope::kGrid3Db]);
  const LICE_pixel grid6 = PixelOf(scope->mPalette[ILoudnessScope::kGrid6Db]);
  const LICE_pixel zero = PixelOf(scope->mPalette[ILoudnessScope::kZeroLine]);
  int checked = 0;
  for (int v = -90; v <= 30; v += 3) {
    if (v == -87) continue;  // the quiet reference lines
    const LICE_pixel expected = v == 0 ? zero : v % 6 == 0 ? grid6 : grid3;
    const int y = Y(v);
    if (y >= scope->mPlotArea.mBottomEdge + 1) continue;
    EXPECT_EQ(At(x, y), expected) << v << " dB at row " << y;
    EXPECT_EQ(At(x, y + 1), PixelOf(kBlackColor)) << "between grid lines";
    ++checked;
  }
  EXPECT_GT(checked, 35);
  SKIP_WITHOUT_GLYPHS();
  Repaint();
  // Labels: ink left of the plot at -84, -72, ..., 24 and at 0; none at -90 or 30 (not multiples of 12... -90 is not).
  const int size = scope->mLabelTextSize;
  auto labelInk = [&](int v) {
    int ink = 0;
    const int y = Y(v);
    for (int yy = y - size / 2; yy < y - size / 2 + 10; ++yy)
      for (int xx = scope->mPlotArea.mLeftEdge - size - 12; xx < scope->mPlotArea.mLeftEdge; ++xx)
        ink += LICE_GETR(At(xx, yy)) > 128 ? 1 : 0;
    return ink;
  };
  for (int v : {-84, -72, -60, -48, -36, -24, -12, 0, 12, 24}) EXPECT_GT(labelInk(v), 3) << "label " << v;
  for (int v : {-78, -66, -6, 18}) EXPECT_EQ(labelInk(v), 0) << "no label at " << v;
}

// Ticks at every whole second of the window, counted by the per-millisecond walk of the window,
// land on the same pixels as the scope's second-by-second walk.
TEST_F(ScopeTest, TimeTicksMatchTheMillisecondWalk) {
  AddScope();
  QuietReferences();
  struct View {
    double zoom, offset;
  } views[] = {{1.0, 0.0}, {0.0, 0.37}, {0.13, 0.61}, {0.02, 1.0}};
  const bool glyphs = GlyphsDraw();
  for (const View& v : views) {
    scope->mTimeAxis.mZoom = v.zoom;
    scope->mTimeAxis.mOffset = v.offset;
    scope->mTimeAxis.UpdateShownRange();
    Repaint();
    const int y0 = Y(0.0);
    std::set<int> expected, labels;
    const double start = scope->mTimeAxis.mShownMin, end = scope->mTimeAxis.mShownMax;
    for (double t = start; t <= end; t += 1.0) {
      const int n = static_cast<int>(t);
      if (n % 1000 == 0) expected.insert(X(t));
      if (n % 5000 == 0) labels.insert(X(t));
    }
    std::set<int> painted;
    for (int x = scope->mPlotArea.mLeftEdge - 2; x <= scope->mPlotArea.mRightEdge + 2; ++x)
      if (At(x, y0 + 4) == PixelOf(scope->mPalette[ILoudnessScope::kZeroLine])) painted.insert(x);
    EXPECT_EQ(painted, expected) << "zoom " << v.zoom << " offset " << v.offset;
    EXPECT_FALSE(expected.empty());
    // A label above every fifth second.
    if (!glyphs) continue;
    for (int x : labels) {
      int ink = 0;
      for (int yy = y0 - 5 - scope->mLabelTextSize; yy < y0 - 5; ++yy)
        for (int xx = x - 8; xx < x + 12; ++xx) ink += LICE_GETR(At(xx, yy)) > 128 ? 1 : 0;
      EXPECT_GT(ink, 3) << "label at x " << x;
    }
  }
  if (!glyphs) GTEST_SKIP() << "ticks checked; the labels need glyphs from the raster services";
}

TEST_F(ScopeTest, NoZeroLineNoTicksWhenZeroIsOutsideTheWindow) {
  AddScope();
  QuietReferences();
  scope->mLevelAxis.mZoom = 0.0;
  scope->mLevelAxis.mOffset = 1.0;  // 21 .. 30 dB
  scope->mLevelAxis.UpdateShownRange();
  EXPECT_DOUBLE_EQ(scope->mLevelAxis.mShownMin, 21.0);
  Repaint();
  const LICE_pixel white = PixelOf(scope->mPalette[ILoudnessScope::kZeroLine]);
  int whiteInPlot = 0;
  const IRECT& p = scope->mPlotArea;
  for (int y = p.mTopEdge + 1; y < p.mBottomEdge; ++y)
    for (int x = p.mLeftEdge + 1; x < p.mRightEdge; ++x) whiteInPlot += At(x, y) == white ? 1 : 0;
  EXPECT_EQ(whiteInPlot, 0);
  // 9 dB over the plot's height: the 24- and 27-dB grid lines sit at their rows.
  EXPECT_EQ(At(PlotMidX(), Y(24.0)), PixelOf(scope->mPalette[ILoudnessScope::kGrid6Db]));
  EXPECT_EQ(At(PlotMidX(), Y(27.0)), PixelOf(scope->mPalette[ILoudnessScope::kGrid3Db]));
}

// Each reference line: a white upper row and a row in its own colour just below.
TEST_F(ScopeTest, ReferenceLinesAtTheirRows) {
  AddScope();
  struct Line {
    double value;
    int colour;
  } lines[] = {{-20.0, ILoudnessScope::kTargetLine},
               {-50.0, ILoudnessScope::kNoiseLine},
               {-11.0, ILoudnessScope::kRangeMinLine},
               {7.0, ILoudnessScope::kRangeMaxLine},
               {-4.0, ILoudnessScope::kIdleGainLine}};
  scope->SetReferenceLines(-20.0, -50.0, -11.0, 7.0, -4.0, 0);
  Repaint();
  SaveSnapshot(editor->Screen(), "scope_reference_lines.png");
  const int x = PlotMidX() + 1;
  for (const Line& l : lines) {
    EXPECT_EQ(At(x, Y(l.value)), PixelOf(scope->mPalette[ILoudnessScope::kReferenceEdge])) << l.value;
    EXPECT_EQ(At(x, Y(l.value) + 1), PixelOf(scope->mPalette[l.colour])) << l.value;
    // The value's label right of the plot.
    int ink = 0;
    for (int yy = Y(l.value) - 5; yy < Y(l.value) + 5; ++yy)
      for (int xx = scope->mPlotArea.mRightEdge + 5; xx < scope->mPlotArea.mRightEdge + 20; ++xx)
        ink += LICE_GETR(At(xx, yy)) > 128 || LICE_GETG(At(xx, yy)) > 128 || LICE_GETB(At(xx, yy)) > 128 ? 1 : 0;
    EXPECT_GT(ink, 3) << "label " << l.value;
  }
  // SideChain2 has no target line; values on the window's edges are not drawn.
  scope->SetReferenceLines(-20.0, 30.0, -90.0, 7.0, -4.0, 2);
  Repaint();
  EXPECT_EQ(At(x, Y(-20.0) + 1), PixelOf(kBlackColor));
  EXPECT_EQ(At(x, Y(-90.0) + 1), PixelOf(kBlackColor)) << "bottom edge";
  EXPECT_NE(At(x, Y(7.0) + 1), PixelOf(kBlackColor));
}

// Constant curves: each at the row of its value, riding at 10 dB; values beyond the window on its edge.
TEST_F(ScopeTest, CurvesSitAtTheRowsOfTheirValues) {
  AddScope();
  QuietReferences();
  for (int i = 0; i < 60; ++i) scope->PushPoint(-20.0, -40.0, 6.5, 1);
  Repaint();
  SaveSnapshot(editor->Screen(), "scope_curves.png");
  const int x = X(30 * 100.0) + 1;
  EXPECT_EQ(At(x, Y(-20.0)), PixelOf(scope->mPalette[ILoudnessScope::kOutputCurve]));
  EXPECT_EQ(At(x, Y(-40.0)), PixelOf(scope->mPalette[ILoudnessScope::kDetectorCurve]));
  EXPECT_EQ(At(x, Y(6.5)), PixelOf(scope->mPalette[ILoudnessScope::kGainCurve]));
  EXPECT_EQ(At(x, Y(10.0)), PixelOf(scope->mPalette[ILoudnessScope::kRideCurve]));
  // The curves grow from the left edge and stop at the newest point.
  EXPECT_EQ(At(X(0.0) + 1, Y(-20.0)), PixelOf(scope->mPalette[ILoudnessScope::kOutputCurve]));
  EXPECT_NE(At(X(59 * 100.0) + 3, Y(-20.0)), PixelOf(scope->mPalette[ILoudnessScope::kOutputCurve]));

  // Switched off one by one: ScopeInputOnOff shows the output curve, ScopeOutputOnOff the detector.
  scope->mShowInput = 0;
  Repaint();
  EXPECT_NE(At(x, Y(-20.0)), PixelOf(scope->mPalette[ILoudnessScope::kOutputCurve]));
  EXPECT_EQ(At(x, Y(-40.0)), PixelOf(scope->mPalette[ILoudnessScope::kDetectorCurve]));
  scope->mShowOutput = 0;
  scope->mShowGain = 0;
  scope->mShowRide = 0;
  Repaint();
  for (double v : {-40.0, 6.5, 10.0}) EXPECT_EQ(At(x, Y(v)), PixelOf(kBlackColor)) << v;

  // Beyond the window: drawn on the edge rows.
  scope->mShowInput = 1;
  scope->ResetHistory();
  for (int i = 0; i < 10; ++i) scope->PushPoint(i % 2 ? 80.0 : -200.0, -40.0, 0.0, 0);
  Repaint();
  const int top = Y(30.0), bottom = Y(-90.0);
  int onEdges = 0;
  for (int xx = X(0.0); xx <= X(900.0); ++xx)
    onEdges += (At(xx, top) == PixelOf(scope->mPalette[ILoudnessScope::kOutputCurve])) +
               (At(xx, bottom) == PixelOf(scope->mPalette[ILoudnessScope::kOutputCurve]));
  EXPECT_GT(onEdges, 2);
}

TEST_F(ScopeTest, FewerThanTwoPointsDrawNoCurves) {
  AddScope();
  QuietReferences();
  scope->PushPoint(-20.0, -40.0, 6.0, 1);
  Repaint();
  const LICE_pixel curve = PixelOf(scope->mPalette[ILoudnessScope::kOutputCurve]);
  int curvePixels = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) curvePixels += At(x, y) == curve;
  EXPECT_EQ(curvePixels, 0);
  // The grid and the 0-dB line are still there.
  EXPECT_EQ(At(PlotMidX() + 1, Y(0.0)), PixelOf(scope->mPalette[ILoudnessScope::kZeroLine]));
}

// Off: nothing at all, not even the plane image; the backdrop shows.
TEST_F(ScopeTest, ScreenOffPaintsNothing) {
  AddScope();
  for (int i = 0; i < 20; ++i) scope->PushPoint(-20.0, -40.0, 6.0, 1);
  Repaint();
  EXPECT_EQ(At(kScopeX, kScopeY + 10), kPlaneEdge);
  scope->mScreenOn = 0;
  Repaint();
  for (int y = kScopeY; y < kScopeY + kPlaneH; ++y)
    for (int x = kScopeX; x < kScopeX + kPlaneW; ++x) ASSERT_EQ(At(x, y), PixelOf(kBlackColor)) << x << "," << y;
}

// A plane too small for a plot gives a scope without history that paints nothing.
TEST_F(ScopeTest, APlaneTooSmallForAPlotDrawsNothing) {
  struct Size {
    int w, h;
  } sizes[] = {{40, 100}, {30, 100}, {100, 10}, {100, 4}};
  for (const Size& s : sizes) {
    AddScope(s.w, s.h);
    EXPECT_FALSE(scope->HasPlot()) << s.w << "x" << s.h;
    EXPECT_EQ(scope->Capacity(), 0);
    scope->PushPoint(-20.0, -40.0, 6.0, 1);
    scope->PushPoint(-20.0, -40.0, 6.0, 1);
    scope->ResetHistory();
    EXPECT_EQ(scope->PointCount(), 0);
    Repaint();
    EXPECT_EQ(At(kScopeX, kScopeY + 1), PixelOf(kBlackColor));
    TearDown();
    SetUp();
  }
  // One column more is a plot.
  AddScope(41, 100);
  EXPECT_TRUE(scope->HasPlot());
  for (int i = 0; i < 3; ++i) scope->PushPoint(-20.0, -40.0, 6.0, 1);
  Repaint();
  EXPECT_EQ(At(kScopeX, kScopeY + 1), kPlaneEdge);
}

// The scope has no parameter: marking it changed only sets its dirty flag.
TEST_F(ScopeTest, MarkingChangedOnlySetsTheDirtyFlag) {
  AddScope();
  PaintDirty();
  PaintDirty();
  IRECT area;
  EXPECT_FALSE(editor->CollectDirtyArea(&area));
  plug->events.clear();
  scope->MarkChanged(true);
  EXPECT_TRUE(editor->CollectDirtyArea(&area));
  EXPECT_EQ(area, scope->Bounds());
  EXPECT_TRUE(plug->events.empty());
}

// A zoomed time window whose edges fall between two points: the segments across each edge are
// cut there, so every curve reaches the plot's first and last column at the level of its line
// there, and nothing of any curve lands in the label margins left and right of the plot (they
// look exactly as with every curve switched off).
TEST_F(ScopeTest, CurvesAreCutAtTheEdgesOfTheTimeWindowAndStayOutOfTheMargins) {
  AddScope();
  QuietReferences();
  // A slow ramp for the output curve, constants for the others; the history is full.
  auto ramp = [](double t) { return -70.0 + 0.5 * t / 100.0; };
  for (int i = 0; i < scope->Capacity(); ++i) scope->PushPoint(ramp(i * 100.0), -40.0, 6.0, 1);
  auto isOutputInk = [](LICE_pixel p) { return LICE_GETR(p) > 60 && LICE_GETR(p) >= LICE_GETG(p) + 40; };
  const int left = scope->mPlotArea.mLeftEdge, right = left + scope->mPlotWidth;
  for (double offset : {0.5, 0.25, 0.77, 0.0}) {
    scope->mTimeAxis.mZoom = 0.0;
    scope->mTimeAxis.mOffset = offset;
    scope->mTimeAxis.UpdateShownRange();
    const double start = scope->mTimeAxis.mShownMin, end = scope->mTimeAxis.mShownMax;
    auto showCurves = [&](int on) {
      scope->mShowInput = on;
      scope->mShowOutput = on;
      scope->mShowGain = on;
      scope->mShowRide = on;
    };
    showCurves(0);
    Repaint();
    std::vector<LICE_pixel> bare;
    auto margins = [&](auto&& visit) {
      for (int y = kScopeY; y < kScopeY + kPlaneH; ++y) {
        for (int x = kScopeX; x < left; ++x) visit(x, y);
        for (int x = right + 1; x < kScopeX + kPlaneW; ++x) visit(x, y);
      }
    };
    margins([&](int x, int y) { bare.push_back(At(x, y)); });
    showCurves(1);
    Repaint();
    size_t k = 0;
    int differ = 0;
    margins([&](int x, int y) { differ += At(x, y) != bare[k++]; });
    EXPECT_EQ(differ, 0) << "offset " << offset << ": curve pixels in the margins";
    // The output curve reaches both edge columns at the ramp's level there.
    for (auto [x, t] : {std::pair{left, start}, std::pair{right, end}}) {
      const int row = Y(ramp(t));
      bool ink = false;
      for (int y = row - 1; y <= row + 1; ++y) ink = ink || isOutputInk(At(x, y));
      EXPECT_TRUE(ink) << "offset " << offset << ": column " << x << " near row " << row << " (t " << t << ")";
    }
  }
}

// The target line is left out in input mode 2 only; modes 0 and 1 draw it.
TEST_F(ScopeTest, TheTargetLineIsLeftOutInTheSecondSideChainModeOnly) {
  AddScope();
  const int x = PlotMidX() + 1;
  for (int mode : {0, 1, 2}) {
    scope->SetReferenceLines(-20.0, -87.0, -87.0, -87.0, -87.0, mode);
    Repaint();
    const bool drawn = At(x, Y(-20.0) + 1) == PixelOf(scope->mPalette[ILoudnessScope::kTargetLine]);
    EXPECT_EQ(drawn, mode != 2) << mode;
  }
}

// Grid rows and reference lines run from the plot's left edge to its right edge, both columns
// included, and no further.
TEST_F(ScopeTest, RowsSpanThePlotWidthWithBothEdgeColumns) {
  AddScope();
  scope->SetReferenceLines(-87.0, -87.0, -87.0, -87.0, -20.0, 2);
  Repaint();
  const int left = scope->mPlotArea.mLeftEdge, right = left + scope->mPlotWidth;
  const LICE_pixel grid6 = PixelOf(scope->mPalette[ILoudnessScope::kGrid6Db]);
  const LICE_pixel idle = PixelOf(scope->mPalette[ILoudnessScope::kIdleGainLine]);
  for (auto [row, ink] : {std::pair{Y(-30.0), grid6}, std::pair{Y(-20.0) + 1, idle}}) {
    EXPECT_EQ(At(left, row), ink) << row;
    EXPECT_EQ(At(right, row), ink) << row;
    EXPECT_NE(At(left - 1, row), ink) << row;
    EXPECT_NE(At(right + 1, row), ink) << row;
  }
}

}  // namespace
