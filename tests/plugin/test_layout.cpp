// The layout the constructor builds, in-process: where no bundle is found every image is
// missing, and the rider still loads, lays out its controls and processes audio.
#include <gtest/gtest.h>

#include <typeinfo>

#include "ChoiceControls.h"
#include "EngineHost.h"
#include "ILoudnessScope.h"
#include "IMyHelpMenuExt.h"
#include "KnobControls.h"
#include "Zarvolint2Geometry.h"
#include "IGraphics.h"

using namespace enginetest;
using namespace zv2geom;

namespace {

// Tells whether a control's dynamic type fits the kind its table row names. The pointer must not
// be null, since typeid on a dereferenced null pointer throws; the caller asserts that first.
bool IsKind(IControl* c, ControlKind kind) {
  switch (kind) {
    case ControlKind::kBackdrop:
    // Backdrops and bitmaps must be exactly IBitmapControl, where a dynamic_cast would also let
    // through a class derived from it. The other kinds do accept derived classes.
    case ControlKind::kBitmap: return typeid(*c) == typeid(IBitmapControl);
    case ControlKind::kClickArea: return dynamic_cast<IInvisibleClickControl*>(c) != nullptr;
    case ControlKind::kHelpMenu: return dynamic_cast<IMyHelpMenuExt*>(c) != nullptr;
    case ControlKind::kSwitch: return dynamic_cast<ISwitchControl*>(c) != nullptr;
    case ControlKind::kRadioButtons: return dynamic_cast<IRadioButtonsControl_3*>(c) != nullptr;
    case ControlKind::kKnob: return dynamic_cast<IKnobMultiControlText*>(c) != nullptr;
    case ControlKind::kScopeKnob: return dynamic_cast<IKnobMultiControlText_New*>(c) != nullptr;
    case ControlKind::kPopupMenu: return dynamic_cast<IMyPopupMenu*>(c) != nullptr;
    case ControlKind::kScope: return dynamic_cast<ILoudnessScope*>(c) != nullptr;
  }
  // Reached for a value outside the cases above. The switch has no default, so a compiler can warn
  // when ControlKind gains an enumerator without a case here.
  return false;
}

}  // namespace

TEST(Layout, ThirtySixControlsInTheTablesOrderBoundAsItSays) {
  EngineHost host(48000.0);
  IGraphics* g = host.plug->GetEditor();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Width(), kEditorWidth);
  EXPECT_EQ(g->Height(), kEditorHeight);
  ASSERT_EQ(g->ControlCount(), kControlCount);
  int bound[kParamCount] = {};
  for (const ControlSpec& spec : kControls) {
    IControl* c = g->GetControl(spec.index);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(IsKind(c, spec.kind)) << spec.index;
    EXPECT_EQ(c->BoundParam(), spec.param) << spec.index;
    // A negative param marks a control bound to no parameter, and it must not be used as an index
    // into bound.
    if (spec.param >= 0) ++bound[spec.param];
  }
  // Parameters 1 up to kNoiseDetectionTiming must have exactly one control, so a count of 0 or 2
  // fails; the ones after it must have none.
  for (int i = 1; i <= kNoiseDetectionTiming; ++i) EXPECT_EQ(bound[i], 1) << "parameter " << i;
  for (int i = kNoiseDetectionTiming + 1; i < kParamCount; ++i) EXPECT_EQ(bound[i], 0) << "parameter " << i;
  EXPECT_EQ(host.plug->CurrentGainControl(), kCurrentGainControl);
  EXPECT_TRUE(g->GetControl(kCurrentGainControl)->IsHidden());
  EXPECT_EQ(host.plug->ScopeControl(), kScopeControl);
  EXPECT_EQ(host.plug->Scope(), g->GetControl(kScopeControl));
  EXPECT_EQ(dynamic_cast<IInvisibleClickControl*>(g->GetControl(1))->mCommandIndex, ParamIndex::kPresetDumpCommand);
}

// The scope's palette takes the unit's light and dark colours.
TEST(Layout, TheScopeDrawsWithTheUnitsColours) {
  EngineHost host(48000.0);
  const ILoudnessScope* scope = host.plug->Scope();
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->mPalette[ILoudnessScope::kGrid3Db], kDarkGreyColor);
  EXPECT_EQ(scope->mPalette[ILoudnessScope::kOutputCurve], kLightRedColor);
  EXPECT_EQ(scope->mPalette[ILoudnessScope::kDetectorCurve], kLightBlueColor);
  EXPECT_EQ(scope->mPalette[ILoudnessScope::kGainCurve], kLightGreenColor);
  EXPECT_EQ(scope->mPalette[ILoudnessScope::kRideCurve], kLightYellowColor);
}

// Without its images (no bundle here) the rider loads, paints what it can and rides.
TEST(Layout, MissingImagesNeitherThrowNorStopTheAudio) {
  EngineHost host(48000.0);
  IGraphics* g = host.plug->GetEditor();
  ASSERT_NE(g, nullptr);
  IRECT all(0, 0, kEditorWidth, kEditorHeight);
  EXPECT_NO_FATAL_FAILURE(g->Repaint(&all));
  host.Restore({{kRangeMax, 24.0}});
  const Signal quiet = Noise(5, 0.01, 48000);
  const Channels out = host.Render({quiet, quiet});
  double in2 = 0.0, out2 = 0.0;
  // Leaves out the first half second (24000 samples at 48 kHz) so the gain has time to rise. Both
  // sums run over the same samples, so their ratio is the power gain: a factor of 4 is 10 log10 4
  // = 6.02 dB. The left output stands for both, as the two inputs carry the same signal.
  for (size_t i = 24000; i < quiet.size(); ++i) in2 += quiet[i] * quiet[i], out2 += out[0][i] * out[0][i];
  EXPECT_GT(out2, 4.0 * in2);  // ridden up by more than 6 dB
}
