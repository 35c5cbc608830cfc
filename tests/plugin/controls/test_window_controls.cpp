// The rider's own controls in its window through the host path (bundle, host window, scripted
// user): what the user sees after a host change and after a double-click reset.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ProductWindow.h"

namespace {

using namespace zv2geom;

class RiderWindow : public ProductWindow {
protected:
  void SetUp() override {
    ProductWindow::SetUp();
    if (!HasFatalFailure()) OpenEditor();
  }
  static void NextFrame() { ScriptedUser::AdvanceSeconds(kFrameSeconds); }
  void HostSets(int param, double plain) {
    HostSetsControl(p, param + kControlOffset, plain);
    NextFrame();
  }
  // The window's pixels over a control's rectangle, row by row.
  std::vector<uint32_t> PixelsOf(int control) {
    const zv2geom::Rect r = BoundsOf(*FindControl(control));
    const CGPixelSurface& px = user->Pixels();
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(px.At(x, y));
    return out;
  }
  void ClickCentre(int control, int clicks = 1) {
    const zv2geom::Rect r = BoundsOf(*FindControl(control));
    const int x = (r.left + r.right) / 2, y = r.top + 12;
    user->Press(x, y);
    user->Release(x, y);
    if (clicks == 2) {
      user->Press(x, y, {}, 1, 2);
      user->Release(x, y);
    }
    NextFrame();
  }
  int TouchDepth(int param) {
    HostControlRecord rec{};
    p->GetControlRecord(param + kControlOffset, &rec);
    return rec.touchDepth;
  }
};

// AB, Sync and GainHold default to their minimum, 0. A host change to 1 shows the switch's second
// frame, the same picture a click on it shows; back to 0 the first frame again.
TEST_F(RiderWindow, HostChangesOfSwitchesWhoseDefaultIsTheirMinimumAreRepainted) {
  struct Case {
    int control, param;
  } cases[] = {{4, kAB}, {5, kSync}, {19, kGainHold}};
  for (const Case& c : cases) {
    ASSERT_EQ(FindControl(c.control)->param, c.param);
    ASSERT_EQ(Plain(c.param), 0.0) << c.control;
    const std::vector<uint32_t> off = PixelsOf(c.control);
    HostSets(c.param, 1.0);
    const std::vector<uint32_t> hostOn = PixelsOf(c.control);
    EXPECT_NE(hostOn, off) << "control " << c.control << " repainted for 1";
    HostSets(c.param, 0.0);
    EXPECT_EQ(PixelsOf(c.control), off) << "control " << c.control << " back at 0";
    ClickCentre(c.control);
    EXPECT_EQ(Plain(c.param), 1.0) << c.control;
    EXPECT_EQ(PixelsOf(c.control), hostOn) << "control " << c.control << ": the click shows what the host change did";
    HostSets(c.param, 0.0);
    EXPECT_EQ(PixelsOf(c.control), off) << c.control;
    EXPECT_EQ(TouchDepth(c.param), 0) << c.control;
  }
}

// PreDelay and ScopeXOffset default to their minimum, 0: a host change turns their knobs, and a
// double click on the image brings them back to 0 and to the picture they had at 0.
TEST_F(RiderWindow, KnobsWhoseDefaultIsTheirMinimumFollowTheHostAndResetOnADoubleClick) {
  struct Case {
    int control, param;
    double value;
  } cases[] = {{13, kPreDelay, 500.0}, {26, kXOffset, 0.5}};
  for (const Case& c : cases) {
    ASSERT_EQ(FindControl(c.control)->param, c.param);
    ASSERT_EQ(Plain(c.param), 0.0) << c.control;
    const std::vector<uint32_t> atDefault = PixelsOf(c.control);
    HostSets(c.param, c.value);
    EXPECT_NE(PixelsOf(c.control), atDefault) << "control " << c.control << " repainted";
    ClickCentre(c.control, 2);
    EXPECT_EQ(Plain(c.param), 0.0) << c.control;
    EXPECT_EQ(PixelsOf(c.control), atDefault) << "control " << c.control << " back at its default";
    EXPECT_EQ(TouchDepth(c.param), 0) << c.control;
  }
}

}  // namespace
