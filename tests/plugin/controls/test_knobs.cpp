// The rider's knobs in a scripted editor: the frame shown for a value, drag and wheel gearing with
// each modifier, resets, prompts by menu and by text, value text and readout, and the host's
// touch and release around every gesture.
#include <gtest/gtest.h>

#include <cmath>

#include "ControlsFixture.h"
#include "KnobControls.h"

namespace {

constexpr int kFrames = 5;
constexpr int kFrameW = 64, kFrameH = 55;
const IRECT kKnobRect(20, 10, 20 + kFrameW, 10 + kFrameH + IKnobMultiControlText::kValueTextHeight);

class KnobTest : public ControlsFixture {
protected:
  IKnobMultiControlText* AddKnob(int param = kLevelParam, int frames = kFrames, IRECT r = kKnobRect) {
    MakeControlsEditor();
    IImageStrip strip = CodedStrip(200 + frames, frames, kFrameW, kFrameH);
    IText text(13, &kBlackColor, "Verdana");
    auto* knob = new IKnobMultiControlText(plug.get(), r, param, &strip, &text);
    editor->AddControl(knob);
    PaintAll();
    plug->events.clear();
    return knob;
  }
  int ShownFrame() {
    return FrameOfPixel(editor->ScreenPixel(kKnobRect.mLeftEdge + kFrameW / 2, kKnobRect.mTopEdge + kFrameH / 2));
  }
  // Sets the knob's parameter from the host side and repaints.
  void ShowValue(double normalised) {
    plug->GetParam(kLevelParam)->AssignNormalised(normalised);
    editor->ForwardParamValue(kLevelParam, normalised, true);
    PaintDirty();
  }
  int cx() const { return kKnobRect.mLeftEdge + kFrameW / 2; }
  int cy() const { return kKnobRect.mTopEdge + kFrameH / 2; }
};

// Frame k + 1 for k = trunc((N - 1) v + 0.5): the frame changes exactly at (j + 0.5) / (N - 1).
TEST_F(KnobTest, ShowsTheFrameOfTheControlBaseFormula) {
  IKnobMultiControlText* knob = AddKnob();
  struct Case {
    double value;
    int frame;
  } cases[] = {{0.0, 1}, {1.0, kFrames}, {0.5, 3}, {0.125 - 1e-9, 1}, {0.125, 2}, {0.875 - 1e-9, 4}, {0.875, 5}};
  for (const Case& c : cases) {
    knob->ApplyPlugValue(c.value);
    PaintDirty();
    EXPECT_EQ(ShownFrame(), c.frame) << "value " << c.value;
  }
}

TEST_F(KnobTest, WritesTheValueTextUnderTheImage) {
  IKnobMultiControlText* knob = AddKnob();
  const IRECT band = knob->ValueTextArea();
  EXPECT_EQ(band, IRECT(kKnobRect.mLeftEdge, kKnobRect.mBottomEdge - 20, kKnobRect.mRightEdge, kKnobRect.mBottomEdge));
  SKIP_WITHOUT_GLYPHS();
  ShowValue(plug->GetParam(kLevelParam)->NormaliseValue(-18.0));
  const int ink = InkIn(band);
  EXPECT_GT(ink, 20) << "the value text -18 is written in the band";
  // Centred: about as much ink left of the middle as right of it.
  const int mid = (band.mLeftEdge + band.mRightEdge) / 2;
  const int left = InkIn(IRECT(band.mLeftEdge, band.mTopEdge, mid, band.mBottomEdge));
  EXPECT_NEAR(left, ink - left, ink / 3);
  // A longer text has more ink.
  ShowValue(plug->GetParam(kLevelParam)->NormaliseValue(-5.0));
  const int shortInk = InkIn(band);
  EXPECT_LT(shortInk, ink);
  SaveSnapshot(editor->Screen(), "knob_value_text.png");
}

// The text band holds exactly the parameter's formatted value: its display text, or the number
// at the parameter's precision, with no unit. The band (and beyond it, as the text is not
// clipped) is compared with the white backdrop and that text drawn alone in the band.
TEST_F(KnobTest, TheValueTextIsExactlyTheFormattedValue) {
  struct Case {
    int param;
    double plain;
    const char* text;
  } cases[] = {
      {kLevelParam, -17.6, "-18"}, {kLevelParam, -5.4, "-5"},       {kLevelParam, 0.0, "0"},  {kViewParam, 0.7, "0.7"},
      {kViewParam, 0.04, "0.0"},   {kModeParam, 1.0, "SideChain1"}, {kChoiceParam, 2.0, "2"},
  };
  for (const Case& c : cases) {
    IKnobMultiControlText* knob = AddKnob(c.param);
    SKIP_WITHOUT_GLYPHS();
    plug->GetParam(c.param)->SetValue(c.plain);
    editor->ForwardParamValue(c.param, c.plain, false);
    PaintDirty();
    const IRECT band = knob->ValueTextArea();
    const IRECT area(0, band.mTopEdge, 160, band.mBottomEdge + 4);
    EXPECT_TRUE(
        ShowsTextOver(area, std::vector<LICE_pixel>(static_cast<size_t>(160 * area.Height()), PixelWordOf(kWhiteColor)),
                      IText(13, &kBlackColor, "Verdana"), c.text, band))
        << c.param << " at " << c.plain;
  }
}

TEST_F(KnobTest, AnEmptyValueTextPaintsOnlyTheImage) {
  MakeControlsEditor();
  IImageStrip strip = CodedStrip(205, kFrames, kFrameW, kFrameH);
  IText text(13, &kBlackColor, "Verdana");
  // No parameter: nothing to format.
  auto* knob = new IKnobMultiControlText(plug.get(), kKnobRect, -1, &strip, &text);
  editor->AddControl(knob);
  PaintAll();
  EXPECT_EQ(InkIn(knob->ValueTextArea()), 0);
  EXPECT_EQ(ShownFrame(), 1);
}

// Dragging up by four control heights moves the knob from 0 to 1; shift ten times finer, control
// twice as coarse. The text band belongs to the height.
TEST_F(KnobTest, DragGearingWithEachModifier) {
  IKnobMultiControlText* knob = AddKnob();
  const int h = kKnobRect.Height();
  struct Case {
    IMouseMod mod;
    double perHeight;
  } cases[] = {
      {IMouseMod(true), 0.25}, {IMouseMod(true, false, true), 0.025}, {IMouseMod(true, false, false, true), 0.5}};
  for (const Case& c : cases) {
    knob->ApplyPlugValue(0.0);
    plug->events.clear();
    Press(cx(), cy(), c.mod);
    Drag(cx(), cy() - 10, c.mod);
    Drag(cx(), cy() - 30, c.mod);
    Release(cx(), cy() - 30, c.mod);
    EXPECT_NEAR(knob->CurrentValue(), c.perHeight * 30.0 / h, 1e-12);
    EXPECT_NEAR(Normalised(kLevelParam), knob->CurrentValue(), 1e-12);
    EXPECT_TRUE(SendsInsideGestures());
    EXPECT_EQ(plug->Count(HostEvent::kStart), 1);
    EXPECT_EQ(plug->Count(HostEvent::kFinish), 1);
    EXPECT_EQ(plug->Count(HostEvent::kSend), 3) << "the press and two drags";
  }
}

TEST_F(KnobTest, ADragPastTheEndIsClampedAndTheNextDragContinuesFromThere) {
  IKnobMultiControlText* knob = AddKnob();
  ShowValue(0.9);
  Press(cx(), cy());
  Drag(cx(), cy() - kKnobRect.Height());  // + 0.25
  EXPECT_DOUBLE_EQ(knob->CurrentValue(), 1.0);
  Drag(cx(), cy() - kKnobRect.Height() + 30);  // back down by 30 pixels
  EXPECT_NEAR(knob->CurrentValue(), 1.0 - 30.0 / kKnobRect.Height() / 4.0, 1e-12);
  Release(cx(), cy());
  EXPECT_TRUE(SendsInsideGestures());
}

// Pressing the value text starts a drag as pressing the image does.
TEST_F(KnobTest, PressingTheTextBandDrags) {
  IKnobMultiControlText* knob = AddKnob();
  ShowValue(0.5);
  const int y = kKnobRect.mBottomEdge - 5;
  Press(cx(), y);
  Drag(cx(), y - 15);
  Release(cx(), y - 15);
  EXPECT_NEAR(knob->CurrentValue(), 0.5 + 15.0 / kKnobRect.Height() / 4.0, 1e-12);
}

// A press alone sends the unchanged value once, inside its touch and release.
TEST_F(KnobTest, APlainPressSendsTheValueAgain) {
  AddKnob();
  Press(cx(), cy());
  Release(cx(), cy());
  EXPECT_EQ(Kinds(), (std::vector<HostEvent::Kind>{HostEvent::kStart, HostEvent::kSend, HostEvent::kChange,
                                                   HostEvent::kFinish}));
  EXPECT_DOUBLE_EQ(Plain(kLevelParam), -18.0);
}

TEST_F(KnobTest, WheelStepsWithEachModifierAreOneGestureEach) {
  IKnobMultiControlText* knob = AddKnob(kViewParam);
  struct Case {
    IMouseMod mod;
    int delta;
    double change;
  } cases[] = {{IMouseMod(), 1, 0.01},
               {IMouseMod(false, false, true), 3, 0.003},
               {IMouseMod(false, false, false, true), -2, -0.1}};
  for (const Case& c : cases) {
    knob->ApplyPlugValue(0.5);
    plug->events.clear();
    Wheel(cx(), cy(), c.delta, c.mod);
    EXPECT_NEAR(knob->CurrentValue(), 0.5 + c.change, 1e-12);
    EXPECT_EQ(Kinds(), (std::vector<HostEvent::Kind>{HostEvent::kStart, HostEvent::kSend, HostEvent::kChange,
                                                     HostEvent::kFinish}));
    EXPECT_EQ(plug->events[0].param, kViewParam);
  }
  // The main knob leaves the pointer-held flag alone.
  for (bool held : cplug->heldAtChange) EXPECT_FALSE(held);
}

TEST_F(KnobTest, OptionClickResetsWithinThePressGesture) {
  IKnobMultiControlText* knob = AddKnob();
  ShowValue(0.1);
  plug->events.clear();
  const IMouseMod option(true, false, false, false, true);
  Press(cx(), cy(), option);
  Release(cx(), cy(), option);
  EXPECT_DOUBLE_EQ(Plain(kLevelParam), -18.0);
  EXPECT_EQ(Kinds(), (std::vector<HostEvent::Kind>{HostEvent::kStart, HostEvent::kSend, HostEvent::kChange,
                                                   HostEvent::kFinish}));
  // Without a reset value an option-click does nothing at all.
  ShowValue(0.1);
  knob->ChangeDefaultValue(-1.0);
  plug->events.clear();
  Press(cx(), cy(), option);
  EXPECT_NEAR(knob->CurrentValue(), 0.1, 1e-12);
  Release(cx(), cy(), option);
  EXPECT_EQ(plug->Count(HostEvent::kSend), 0);
  EXPECT_TRUE(SendsInsideGestures());
}

TEST_F(KnobTest, DoubleClickResetsAsItsOwnGesture) {
  AddKnob();
  ShowValue(0.9);
  plug->events.clear();
  DoubleClick(cx(), cy());
  EXPECT_DOUBLE_EQ(Plain(kLevelParam), -18.0);
  EXPECT_TRUE(SendsInsideGestures());
  // The first click's gesture, then the reset's own.
  EXPECT_EQ(plug->Count(HostEvent::kStart), 2);
  EXPECT_EQ(plug->events.back().kind, HostEvent::kFinish);
}

TEST_F(KnobTest, RightClickTypesAValueInTheTextBand) {
  IKnobMultiControlText* knob = AddKnob();
  const IMouseMod right(false, true);
  Press(cx(), cy(), right);
  Release(cx(), cy(), right);
  ASSERT_TRUE(agraphics->EntryOpen());
  EXPECT_EQ(agraphics->Entry().area, knob->ValueTextArea());
  EXPECT_EQ(agraphics->Entry().text, "-18");
  plug->events.clear();
  ASSERT_TRUE(agraphics->CommitEntry("-30"));
  EXPECT_DOUBLE_EQ(Plain(kLevelParam), -30.0);
  EXPECT_TRUE(SendsInsideGestures());
  EXPECT_EQ(plug->Count(HostEvent::kStart), 1);
  EXPECT_EQ(plug->Count(HostEvent::kSend), 1);
}

// Also when the platform hands the release over while the menu is open.
TEST_F(KnobTest, AMenuChoiceIsOneGestureWhenThePlatformEndsThePressEarly) {
  AddKnob(kModeParam);
  agraphics->releaseDuringMenu = true;
  agraphics->AnswerNextMenu(1);
  const IMouseMod right(false, true);
  Press(cx(), cy(), right);
  Release(cx(), cy(), right);
  EXPECT_DOUBLE_EQ(Plain(kModeParam), 1.0);
  EXPECT_TRUE(SendsInsideGestures());
  EXPECT_EQ(plug->Count(HostEvent::kSend), 1);
}

TEST_F(KnobTest, RightClickOnAnEnumKnobChoosesFromAMenu) {
  IKnobMultiControlText* knob = AddKnob(kModeParam);
  agraphics->AnswerNextMenu(2);
  const IMouseMod right(false, true);
  Press(cx(), cy(), right);
  Release(cx(), cy(), right);
  ASSERT_EQ(agraphics->MenusShown().size(), 1u);
  EXPECT_EQ(agraphics->MenusShown()[0].labels, (std::vector<std::string>{"Internal", "SideChain1", "SideChain2"}));
  EXPECT_EQ(agraphics->MenusShown()[0].area, knob->ValueTextArea());
  EXPECT_DOUBLE_EQ(Plain(kModeParam), 2.0);
  EXPECT_TRUE(SendsInsideGestures());
  EXPECT_GE(plug->Count(HostEvent::kSend), 1);
  SKIP_WITHOUT_GLYPHS();
  PaintDirty();
  EXPECT_GT(InkIn(knob->ValueTextArea()), 20) << "SideChain2";
}

// A control of no height (or width, when dragged sideways) turns by nothing.
TEST_F(KnobTest, AKnobWithoutExtentTurnsByNothing) {
  IKnobMultiControlText* knob = AddKnob(kLevelParam, kFrames, IRECT(20, 10, 84, 10));
  knob->ApplyPlugValue(0.5);
  IMouseMod mod(true);
  knob->HandlePointerDrag(0, 0, 5, -40, &mod);
  EXPECT_DOUBLE_EQ(knob->CurrentValue(), 0.5);
  knob->mDragAxis = KnobGearing::kDragHorizontal;
  IKnobMultiControlText flat(plug.get(), IRECT(20, 10, 20, 80), kLevelParam, nullptr, nullptr);
  flat.ApplyPlugValue(0.25);
  flat.mDragAxis = KnobGearing::kDragHorizontal;
  flat.HandlePointerDrag(0, 0, 30, 0, &mod);
  EXPECT_DOUBLE_EQ(flat.CurrentValue(), 0.25);
  EXPECT_TRUE(std::isfinite(Plain(kLevelParam)));
}

// ---------------------------------------------------------------- scope view knob

class ViewKnobTest : public ControlsFixture {
protected:
  IKnobMultiControlText_New* AddViewKnob() {
    MakeControlsEditor();
    IImageStrip strip = CodedStrip(210, 11, 48, 60);
    IText text(13, &kBlackColor, "Verdana");
    auto* knob = new IKnobMultiControlText_New(plug.get(), 30, 20, kViewParam, &strip, &text);
    editor->AddControl(knob);
    PaintAll();
    plug->events.clear();
    return knob;
  }
};

TEST_F(ViewKnobTest, FillsOneFrameWithItsReadoutAtTheBottom) {
  IKnobMultiControlText_New* knob = AddViewKnob();
  EXPECT_EQ(knob->Bounds(), IRECT(30, 20, 78, 80));
  EXPECT_EQ(knob->ValueTextArea(), IRECT(30, 80 - 1 - 13, 78, 80));
  EXPECT_EQ(knob->EntryArea(), IRECT(30, 80 - 1 - 13, 78, 80 + 6));
  EXPECT_EQ(FrameOfPixel(editor->ScreenPixel(54, 75)), 11) << "default 1.0 shows the last frame";
}

// The readout shows only while hovered; this editor never tracks hover.
TEST_F(ViewKnobTest, ReadoutOnlyWhileHovered) {
  IKnobMultiControlText_New* knob = AddViewKnob();
  IMouseMod none;
  EXPECT_FALSE(editor->DispatchHover(50, 50, &none));
  EXPECT_FALSE(knob->IsHovered());
  const IRECT box = knob->ValueTextArea();
  SKIP_WITHOUT_GLYPHS();
  const int frameInk = InkIn(box);  // the frame colour itself
  knob->HandleHover(50, 50, &none);
  PaintDirty();
  // "1.0 %" in black over the frame colour.
  const int hoveredInk = InkIn(box);
  EXPECT_GT(hoveredInk, frameInk);
  SaveSnapshot(editor->Screen(), "view_knob_readout.png");
  knob->HandleHoverEnd();
  PaintDirty();
  EXPECT_EQ(InkIn(box), frameInk);
  EXPECT_EQ(plug->Count(HostEvent::kSend), 0) << "hover repaints without sending";
}

// The hovered readout is exactly the value text and the parameter's label, drawn over the knob's
// frame in its box (its fill is transparent); without the label it is the value text alone.
TEST_F(ViewKnobTest, TheReadoutIsExactlyTheValueAndItsLabel) {
  IKnobMultiControlText_New* knob = AddViewKnob();
  SKIP_WITHOUT_GLYPHS();
  const IRECT area(0, knob->Bounds().mTopEdge, 120, knob->Bounds().mBottomEdge + 6);
  const std::vector<LICE_pixel> unhovered = ScreenPixels(area);
  IMouseMod none;
  for (bool label : {true, false}) {
    knob->mShowLabel = label;
    knob->HandleHover(50, 50, &none);
    PaintDirty();
    EXPECT_TRUE(ShowsTextOver(area, unhovered, IText(13, &kBlackColor, "Verdana"), label ? "1.0 %" : "1.0",
                              knob->ValueTextArea()))
        << label;
    knob->HandleHoverEnd();
    PaintDirty();
    PaintDirty();
    EXPECT_EQ(ScreenPixels(area), unhovered) << label;
  }
}

// An opaque readout fill is a box with rounded corners: its corner pixels keep the frame; any
// other fill is a plain box, corners included, blended by its alpha.
TEST_F(ViewKnobTest, AnOpaqueReadoutBoxHasRoundedCorners) {
  IKnobMultiControlText_New* knob = AddViewKnob();
  const IRECT box = knob->ValueTextArea();
  const int cornerX = box.mLeftEdge, cornerY = box.mTopEdge;
  const int midX = (box.mLeftEdge + box.mRightEdge) / 2, midY = box.mTopEdge + 1;
  const LICE_pixel frame = editor->ScreenPixel(cornerX, cornerY);
  knob->mShowLabel = false;
  IMouseMod none;
  knob->HandleHover(50, 50, &none);
  knob->mHoverFill = IColor(255, 255, 0, 0);
  PaintDirty();
  EXPECT_EQ(editor->ScreenPixel(cornerX, cornerY), frame) << "rounded corner";
  EXPECT_EQ(editor->ScreenPixel(midX, midY), LICE_RGBA(255, 0, 0, 255)) << "filled edge";
  knob->mHoverFill = IColor(254, 255, 0, 0);
  knob->MarkChanged(false);
  PaintDirty();
  const LICE_pixel corner = editor->ScreenPixel(cornerX, cornerY);
  EXPECT_NE(corner, frame) << "plain box: the corner is filled";
  EXPECT_EQ(corner, editor->ScreenPixel(cornerX + 3, cornerY)) << "the same fill as beside it";
  EXPECT_GE(LICE_GETR(corner), 250);
}

TEST_F(ViewKnobTest, DoubleClickInTheBoxTypesOutsideItResets) {
  IKnobMultiControlText_New* knob = AddViewKnob();
  knob->ApplyPlugValue(0.3);
  plug->GetParam(kViewParam)->AssignNormalised(0.3);
  DoubleClick(50, 30);  // on the image
  EXPECT_DOUBLE_EQ(Plain(kViewParam), 1.0);
  EXPECT_FALSE(agraphics->EntryOpen());
  EXPECT_TRUE(SendsInsideGestures());
  DoubleClick(50, 75);  // in the readout box
  ASSERT_TRUE(agraphics->EntryOpen());
  EXPECT_EQ(agraphics->Entry().area, knob->EntryArea());
  plug->events.clear();
  agraphics->CommitEntry("0.4");
  EXPECT_NEAR(Plain(kViewParam), 0.4, 1e-12);
  EXPECT_TRUE(SendsInsideGestures());
  EXPECT_EQ(plug->Count(HostEvent::kStart), 1);
}

// The wheel of a scope view knob runs the change handler with the pointer-held flag set.
TEST_F(ViewKnobTest, WheelHoldsThePointerFlagAroundTheChange) {
  IKnobMultiControlText_New* knob = AddViewKnob();
  knob->ApplyPlugValue(0.5);
  cplug->heldAtChange.clear();
  Wheel(50, 40, -1);
  EXPECT_NEAR(knob->CurrentValue(), 0.49, 1e-12);
  ASSERT_EQ(cplug->heldAtChange.size(), 1u);
  EXPECT_TRUE(cplug->heldAtChange[0]);
  EXPECT_FALSE(editor->mPointerHeld);
  EXPECT_EQ(Kinds(), (std::vector<HostEvent::Kind>{HostEvent::kStart, HostEvent::kSend, HostEvent::kChange,
                                                   HostEvent::kFinish}));
}

TEST_F(ViewKnobTest, RightClickOpensTheEntryBelowTheBox) {
  IKnobMultiControlText_New* knob = AddViewKnob();
  const IMouseMod right(false, true);
  Press(50, 40, right);
  Release(50, 40, right);
  ASSERT_TRUE(agraphics->EntryOpen());
  EXPECT_EQ(agraphics->Entry().area, knob->EntryArea());
  EXPECT_EQ(agraphics->Entry().text, "1.0");
}

}  // namespace
