// The controls over the editor's own images, placed as the layout places them, saved as a picture
// to look at: knob frames and value texts, the Mode button, the automation buttons and the scope
// between its back and front images with a history and its reference lines.
#include <gtest/gtest.h>

#include <cmath>

#include "ChoiceControls.h"
#include "ControlsFixture.h"
#include "ILoudnessScope.h"
#include "KnobControls.h"
#include "Zarvolint2Geometry.h"

namespace {

using namespace zv2geom;

// Builds the editor at its real size from the shipped images, feeds the scope a synthetic history
// and paints the result. The checks cover the knob's frame area, the scope's capacity and a
// visible change of the knob when its level moves. The saved picture is meant for the eye and is
// taken after that move, so it shows the level at 0 dB.
class ControlsPictureTest : public ControlsFixture {};

TEST_F(ControlsPictureTest, TheRidersControlsOverTheirImages) {
  MakeControlsEditor(kEditorWidth, kEditorHeight);
  // Replaces the fixture's temporary strip folder, so it has to come before the first image is
  // loaded.
  agraphics->SetImageFolder(ZV_IMAGE_DIR);
  editor->AttachBackdrop(kImgBackplane, "resources/img/backplane.png");
  IText text13(13, &kBlackColor, "Verdana");
  IImageStrip level91 = editor->LoadImageStrip(kImgKnobLevel91, "resources/img/knoblevel91.png", 91);
  ASSERT_TRUE(level91.IsLoaded());
  auto* knob = new IKnobMultiControlText(plug.get(), IRECT(316, 106, 380, 181), kLevelParam, &level91, &text13);
  editor->AddControl(knob);
  IImageStrip mode = editor->LoadImageStrip(kImgInputMode, "resources/img/inputmode.png", 3);
  editor->AddControl(new IMyPopupMenu(plug.get(), 245, 123, kModeParam, &mode, true, false, false));
  IImageStrip button = editor->LoadImageStrip(kImgButton, "resources/img/ob_button.png", 2);
  editor->AddControl(
      new IRadioButtonsControl_3(plug.get(), IRECT(853, 33, 949, 129), kChoiceParam, &button, &button, &button));
  IImageStrip back = editor->LoadImageStrip(kImgScopeBack, "resources/img/ScopeBack.png", 1);
  IImageStrip planeStrip = editor->LoadImageStrip(kImgScopePlane, "resources/img/ScopePlane.png", 1);
  IImageStrip front = editor->LoadImageStrip(kImgScopeFront, "resources/img/ScopeFront.png", 1);
  // Controls are stacked in the order they are added: back image, scope, front image.
  editor->AddControl(new IBitmapControl(plug.get(), kScopeFrameX, kScopeFrameY, back));
  auto* scope = new ILoudnessScope(plug.get(), kScopePlaneX, kScopePlaneY, &planeStrip, 100.0);
  editor->AddControl(scope);
  editor->AddControl(new IBitmapControl(plug.get(), kScopeFrameX, kScopeFrameY, front));
  IImageStrip viewKnob = editor->LoadImageStrip(kImgKnobScope101, "resources/img/KnobScopeCntrl101.png", 101);
  editor->AddControl(new IKnobMultiControlText_New(plug.get(), 42, 216, kViewParam, &viewKnob, &text13));

  // The control is 75 rows high and the frame takes 55, which leaves the lower 20 for the value
  // text.
  EXPECT_EQ(knob->FrameArea(), IRECT(316, 106, 380, 161));
  EXPECT_EQ(scope->Capacity(), kScopePlaneWidth - 2 * kScopePlotInsetX);
  scope->SetReferenceLines(-18.0, -48.0, -9.0, 9.0, 0.0, 0);
  // Ten points more than the scope holds, so the history is full and has had to drop its oldest
  // points.
  for (int i = 0; i < scope->Capacity() + 10; ++i) {
    const double t = i * 0.05;
    const double detector = -30.0 + 12.0 * std::sin(t) + 3.0 * std::sin(7.3 * t);
    const bool riding = detector > -48.0;
    // The gain lifts the detector towards -18 within 9 dB either way: at -30 it would need 12,
    // gets 9, and the output is drawn at -21.
    const double gain = riding ? std::clamp(-18.0 - detector, -9.0, 9.0) : 0.0;
    scope->PushPoint(detector + gain, detector, gain, riding);
  }
  backdrop->SetHidden(true);  // the backplane shows
  PaintAll();
  const IRECT frame = knob->FrameArea();
  std::vector<LICE_pixel> atDefault;
  for (int y = frame.mTopEdge; y < frame.mBottomEdge; ++y)
    for (int x = frame.mLeftEdge; x < frame.mRightEdge; ++x) atDefault.push_back(editor->ScreenPixel(x, y));
  plug->GetParam(kLevelParam)->SetValue(0.0);
  editor->ForwardParamValue(kLevelParam, 0.0, false);
  PaintDirty();
  int changed = 0;
  // Both loops walk the frame row by row, so i pairs each pixel with its earlier value.
  size_t i = 0;
  for (int y = frame.mTopEdge; y < frame.mBottomEdge; ++y)
    for (int x = frame.mLeftEdge; x < frame.mRightEdge; ++x) changed += editor->ScreenPixel(x, y) != atDefault[i++];
  EXPECT_GT(changed, 20) << "another frame of the knob";
  EXPECT_TRUE(SaveSnapshot(editor->Screen(), "controls_over_their_images.png"));
}

}  // namespace
