// The editor core: frame rate, control list, dirty areas, repaint, idle ticks, forwarding.
#include <lice.h>

#include "EditorTestKit.h"
#include "ProbeControl.h"

namespace {

// Fixture for the editor tests: a 200 by 100 editor over a recording plug-in with two parameters
// of different ranges, so a value that reaches the wrong one or skips normalising gives a
// different number.
class EditorCore : public EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    MakeEditor(200, 100);
    plug->GetParam(0)->DefineDouble("Gain", 0.0, -10.0, 10.0, 0.1);
    plug->GetParam(1)->DefineDouble("Pan", 0.0, -1.0, 1.0, 0.01);
  }
  // The tests keep the returned pointer to read the probe's counters but never delete it. It must
  // not be used after a call that empties the control list. Param -1 leaves the probe unbound.
  ProbeControl* Add(IRECT r, int param = -1, IColor fill = kGreyColor) {
    auto* c = new ProbeControl(plug.get(), r, param, fill);
    editor->AddControl(c);
    return c;
  }
  // Paints everything and leaves no control dirty.
  void Settle() {
    // A changed control paints on two ticks before it rests, so three passes leave one to spare.
    // They add far fewer clean ticks than the 21 that trigger an idle tick.
    for (int i = 0; i < 3; ++i) PaintDirty();
  }
};

TEST(EditorFrameRate, BelowOneBecomes25) {
  RecordingPlug plug;
  struct Case {
    int asked, got;
  } cases[] = {{0, 25}, {-3, 25}, {1, 1}, {60, 60}};
  for (const auto& c : cases) {
    NullGraphics g(&plug, 10, 10, c.asked);
    EXPECT_EQ(g.FrameRate(), c.got) << c.asked;
  }
}

TEST_F(EditorCore, AddControlAnswersIndicesAndBackdropGoesFirst) {
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/back.png", 200, 100, {LICE_RGBA(10, 20, 30, 255)}));
  auto* a = Add({0, 0, 10, 10});
  // The first probe took index 0, so this one gets 1. Attaching the backdrop then shifts both up
  // by one, so an index kept from before that call no longer names the same control.
  EXPECT_EQ(editor->AddControl(new ProbeControl(plug.get(), {10, 0, 20, 10})), 1);
  editor->AttachBackdrop(102, "resources/img/back.png");
  ASSERT_EQ(editor->ControlCount(), 3);
  EXPECT_EQ(editor->GetControl(1), a);
  auto* back = dynamic_cast<IBitmapControl*>(editor->GetControl(0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Bounds(), IRECT(0, 0, 200, 100));
  EXPECT_EQ(back->Blend().RasterWord(), kBlendWordCopy);
  EXPECT_EQ(back->BoundParam(), -1);
}

TEST_F(EditorCore, DirtyAreaIsTheUnionOfDirtyControls) {
  auto* a = Add({10, 10, 20, 20});
  auto* b = Add({50, 5, 60, 30});
  Settle();
  IRECT area;
  EXPECT_FALSE(editor->CollectDirtyArea(&area));

  a->MarkChanged(false);
  // Start from an empty rectangle so that nothing left by the previous call can enter the
  // comparison.
  area = IRECT();
  ASSERT_TRUE(editor->CollectDirtyArea(&area));
  EXPECT_EQ(area, IRECT(10, 10, 20, 20));

  b->MarkChanged(false);
  area = IRECT();
  ASSERT_TRUE(editor->CollectDirtyArea(&area));
  // Collecting does not clear the marks, so the first probe still counts: left min(10, 50), top
  // min(10, 5), right max(20, 60), bottom max(20, 30).
  EXPECT_EQ(area, IRECT(10, 5, 60, 30));
  Settle();

  // A dirty control without a rectangle counts as found and changes nothing (it is never
  // painted, so it stays dirty).
  Add({0, 0, 0, 0});
  area = IRECT();
  // True can therefore come with an empty area, and a caller must not take it as proof that there
  // is something to draw.
  EXPECT_TRUE(editor->CollectDirtyArea(&area));
  EXPECT_TRUE(area.IsEmpty());
}

TEST_F(EditorCore, RepaintDrawsExactlyTheIntersectingControlsAndPresentsTheArea) {
  auto* corner = Add({20, 20, 30, 30}, -1, kRedColor);  // touches (10,10,20,20) at its bottom-right
  auto* before = Add({0, 0, 10, 10}, -1, kBlueColor);   // touches at the top-left: outside
  auto* far = Add({100, 50, 150, 90}, -1, kGreenColor);
  Settle();
  const int c0 = corner->paints, b0 = before->paints, f0 = far->paints;
  IRECT area(10, 10, 20, 20);
  ASSERT_TRUE(editor->Repaint(&area));
  // The two edges are treated differently: sharing only the area's bottom-right point counts as
  // intersecting, sharing only its top-left does not. An intersection test that handled both alike
  // would break one of these counts.
  EXPECT_EQ(corner->paints, c0 + 1);
  EXPECT_EQ(before->paints, b0);
  EXPECT_EQ(far->paints, f0);
  ASSERT_FALSE(editor->Presented().empty());
  EXPECT_EQ(editor->Presented().back(), area);
  EXPECT_EQ(editor->DrawArea(), area);

  // An all-zero area paints nothing but still presents.
  const size_t presented = editor->Presented().size();
  IRECT none;
  editor->Repaint(&none);
  EXPECT_EQ(corner->paints, c0 + 1);
  EXPECT_EQ(editor->Presented().size(), presented + 1);
}

TEST_F(EditorCore, ScreenShowsTheRepaintedAreaOnly) {
  auto* box = Add({0, 0, 200, 100}, -1, kRedColor);
  Settle();
  EXPECT_EQ(editor->ScreenPixel(150, 50), PixelWordOf(kRedColor));
  // Written straight to the field, without marking the control changed, so only the explicit
  // repaint below can bring blue to the screen.
  box->mFill = kBlueColor;
  IRECT left(0, 0, 100, 100);
  editor->Repaint(&left);
  EXPECT_EQ(editor->ScreenPixel(50, 50), PixelWordOf(kBlueColor));
  // The backing bitmap holds blue everywhere (the whole control painted), the window only the area.
  EXPECT_EQ(editor->ScreenPixel(150, 50), PixelWordOf(kRedColor));
}

TEST_F(EditorCore, ChangedControlsRepaintTwiceThenRest) {
  auto* a = Add({10, 10, 20, 20});
  Settle();
  a->ApplyPlugValue(0.5);  // the first value only sets the default
  a->ApplyPlugValue(0.7);
  int painted = 0;
  // Two ticks more than the expected paints, so a control that never came to rest would push the
  // count above 2.
  for (int tick = 0; tick < 4; ++tick) {
    const int before = a->paints;
    PaintDirty();
    painted += a->paints - before;
  }
  EXPECT_EQ(painted, 2);
}

TEST_F(EditorCore, HiddenAndSuppressedControlsAreNeitherCollectedNorPaintedAndStayDirty) {
  auto* hidden = Add({10, 10, 20, 20});
  auto* suppressed = Add({30, 10, 40, 20});
  hidden->SetHidden(true);
  suppressed->SetPaintSuppressed(true);
  IRECT area;
  // Neither probe has been painted yet, so both are still dirty from being added; only their
  // hidden and suppressed states keep them out of the area.
  EXPECT_FALSE(editor->CollectDirtyArea(&area));
  IRECT all(0, 0, 200, 100);
  editor->Repaint(&all);
  EXPECT_EQ(hidden->paints, 0);
  EXPECT_EQ(suppressed->paints, 0);
  // Being skipped must not clear the mark, or a change made while the control is out of sight
  // would be lost.
  EXPECT_TRUE(hidden->NeedsPaint());
  EXPECT_TRUE(suppressed->NeedsPaint());
}

TEST_F(EditorCore, TheTwentyFirstCleanTickCallsIdleTickOnce) {
  auto* a = Add({10, 10, 20, 20});
  auto* b = Add({30, 10, 40, 20});
  Settle();
  ASSERT_EQ(a->idleTicks, 0) << "settling must not reach the idle tick";
  // Settling may already have counted some clean ticks. Starting from that count makes the loop
  // stop at exactly 20, one short of the idle tick.
  const int clean0 = editor->CleanFrames();
  IRECT area;
  for (int i = clean0; i < 20; ++i) EXPECT_FALSE(editor->CollectDirtyArea(&area));
  EXPECT_EQ(a->idleTicks, 0);
  EXPECT_FALSE(editor->CollectDirtyArea(&area));  // the 21st
  EXPECT_EQ(a->idleTicks, 1);
  EXPECT_EQ(b->idleTicks, 1);
  // The idle tick restarted the count, so another 20 clean ticks pass without a second one.
  for (int i = 0; i < 20; ++i) editor->CollectDirtyArea(&area);
  EXPECT_EQ(a->idleTicks, 1);
  // A dirty tick in between restarts the count.
  a->MarkChanged(false);
  area = IRECT();
  EXPECT_TRUE(editor->CollectDirtyArea(&area));
  EXPECT_EQ(editor->CleanFrames(), 0);
  // Clears the mark without painting, so the following ticks are clean again and count up from 0.
  a->MarkPainted();
  for (int i = 0; i < 20; ++i) editor->CollectDirtyArea(&area);
  EXPECT_EQ(a->idleTicks, 1);
  editor->CollectDirtyArea(&area);
  EXPECT_EQ(a->idleTicks, 2);
}

TEST_F(EditorCore, AnEmptyListIdlesAndRepaintsNothing) {
  IRECT area;
  // 25 ticks go past the 21st, so the idle step also runs with no controls to call.
  for (int i = 0; i < 25; ++i) EXPECT_FALSE(editor->CollectDirtyArea(&area));
  IRECT all(0, 0, 10, 10);
  // Repaint answers true although nothing is presented. With controls in the list, even an empty
  // area is presented.
  EXPECT_TRUE(editor->Repaint(&all));
  EXPECT_TRUE(editor->Presented().empty());
}

TEST_F(EditorCore, ForwardingReachesBoundControlsNormalised) {
  auto* gain = Add({0, 0, 10, 10}, 0);
  auto* pan = Add({10, 0, 20, 10}, 1);
  auto* free = Add({20, 0, 30, 10});
  editor->ForwardParamValue(0, 5.0, false);  // plain: -10..10 -> 0.75
  EXPECT_DOUBLE_EQ(gain->Value(), 0.75);
  // Pan's default of 0 would be 0.5 normalised, yet the probe still reads 0: neither binding it
  // nor forwarding to another parameter gives it a value.
  EXPECT_DOUBLE_EQ(pan->Value(), 0.0);
  // True means the value is already normalised. Taken as plain, 0.25 in -1..1 would arrive as
  // 0.625.
  editor->ForwardParamValue(1, 0.25, true);
  EXPECT_DOUBLE_EQ(pan->Value(), 0.25);
  // Index-addressed forwarding; indices outside the list do nothing.
  editor->ApplyPlugValueToControl(2, 0.4);
  EXPECT_DOUBLE_EQ(free->Value(), 0.4);
  editor->ApplyPlugValueToControl(-1, 0.9);
  // The count is the first index past the end, here 3 for the controls 0 to 2.
  editor->ApplyPlugValueToControl(editor->ControlCount(), 0.9);
  editor->MarkControlChanged(99, true);
  EXPECT_DOUBLE_EQ(free->Value(), 0.4);
  EXPECT_EQ(plug->Count(HostEvent::kSend), 0) << "plug-in values are never sent back";
}

TEST_F(EditorCore, UserValueForParamSendsEachDifferingValueBack) {
  Add({0, 0, 10, 10}, 0);
  editor->ApplyUserValueForParam(0, 0.25, true);
  editor->ApplyUserValueForParam(0, 0.25, true);  // equal: nothing
  ASSERT_EQ(plug->Count(HostEvent::kSend), 1);
  // The normalised 0.25 maps back to the plain range: -10 + 0.25 * 20 = -5.
  EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), -5.0);
}

TEST_F(EditorCore, HiddenForParamAndMarkAll) {
  auto* a = Add({0, 0, 10, 10}, 0);
  auto* b = Add({10, 0, 20, 10}, 1);
  editor->SetHiddenForParam(0, true);
  EXPECT_TRUE(a->IsHidden());
  EXPECT_FALSE(b->IsHidden());
  // Clears the visible probe's mark so that the check below can only see the one set by marking
  // all. The hidden probe is never painted and stays dirty, so it would prove nothing.
  Settle();
  editor->MarkAllControlsChanged(false);
  EXPECT_TRUE(b->NeedsPaint());
  EXPECT_EQ(plug->Count(HostEvent::kSend), 0);
}

TEST_F(EditorCore, TickPlugCallsTheEditorTickHook) {
  editor->TickPlug();
  editor->TickPlug();
  EXPECT_EQ(plug->editorTicks, 2);
}

TEST_F(EditorCore, AttachEditorMakesTheBackingBitmap) {
  ASSERT_NE(editor->BackingBitmap(), nullptr);
  EXPECT_EQ(editor->BackingBitmap()->getWidth(), 200);
  EXPECT_EQ(editor->BackingBitmap()->getHeight(), 100);
}

TEST_F(EditorCore, RebuildCancelsTheOpenEntryAndEmptiesTheList) {
  plug->GetParam(2)->DefineInt("Steps", 3, 0, 10);
  auto* c = Add({0, 0, 40, 20}, 2);
  c->SetNoPrompt(false);
  c->PromptForValue();
  ASSERT_TRUE(editor->EntryOpen());
  // This deletes the probe, so c dangles from here on. The open entry belongs to it and has to be
  // cancelled too, or a later commit would write into a deleted control.
  EXPECT_TRUE(editor->RebuildEditor());
  EXPECT_FALSE(editor->EntryOpen());
  EXPECT_EQ(editor->EntriesCancelled(), 1);
  EXPECT_EQ(editor->ControlCount(), 0);
  // Nothing left to commit into the deleted control.
  EXPECT_FALSE(editor->CommitEntry("7"));
  ASSERT_NE(editor->BackingBitmap(), nullptr);
}

TEST_F(EditorCore, ResizeWithoutKeepingControlsCancelsTheEntryToo) {
  plug->GetParam(2)->DefineInt("Steps", 3, 0, 10);
  auto* c = Add({0, 0, 40, 20}, 2);
  c->SetNoPrompt(false);
  c->PromptForValue();
  ASSERT_TRUE(editor->EntryOpen());
  // False drops the controls, so c is gone after this call. The resize further down passes true
  // and keeps its control while the bitmap still takes the new size.
  EXPECT_TRUE(editor->SetEditorSize(300, 120, false));
  EXPECT_FALSE(editor->EntryOpen());
  EXPECT_EQ(editor->ControlCount(), 0);
  EXPECT_EQ(editor->BackingBitmap()->getWidth(), 300);

  Add({0, 0, 10, 10});
  EXPECT_TRUE(editor->SetEditorSize(100, 50, true));
  EXPECT_EQ(editor->ControlCount(), 1);
  EXPECT_EQ(editor->BackingBitmap()->getHeight(), 50);
}

// Disabling or greying a settled control marks it for the next tick, which shows it at a quarter
// weight; enabling it again shows it whole.
TEST_F(EditorCore, DimmingRepaintsAtTheNextTick) {
  // White beneath red makes green the telling channel: red alone gives 0, and red at a quarter
  // weight gives 0.75 * 255, about 191.
  Add({0, 0, 200, 100}, -1, kWhiteColor);
  auto* c = Add({20, 20, 40, 40}, -1, kRedColor);
  Settle();
  ASSERT_EQ(editor->ScreenPixel(30, 30), LICE_RGBA(255, 0, 0, 255));
  struct Case {
    const char* name;
    void (IControl::*set)(bool);
    bool on;
    int green;
  } cases[] = {{"disabled", &IControl::SetDimmed, true, 191},
               {"enabled", &IControl::SetDimmed, false, 0},
               {"greyed", &IControl::SetDimmedLook, true, 191},
               {"not greyed", &IControl::SetDimmedLook, false, 0}};
  // The order matters: each "off" case undoes the "on" case before it, so every step is a real
  // change of state.
  for (const auto& k : cases) {
    (c->*k.set)(k.on);
    EXPECT_TRUE(c->NeedsPaint()) << k.name;
    PaintDirty();
    // Read after a single paint, before settling, so a change that showed up only on a later tick
    // would fail. The tolerance of 1 allows for rounding in the blend.
    EXPECT_NEAR(static_cast<int>(LICE_GETG(editor->ScreenPixel(30, 30))), k.green, 1) << k.name;
    // Leaves the control clean, so the next case's NeedsPaint check can only be met by its own
    // setter.
    Settle();
  }
}

}  // namespace
