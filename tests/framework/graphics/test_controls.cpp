// The control base and the basic controls.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <lice.h>

#include "EditorTestKit.h"
#include "ProbeControl.h"

namespace {

// Inputs for the clamping and frame tests. NaN compares unequal to itself, so a check such as
// "same as before" never holds for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class Controls : public EditorFixture {
protected:
  // The base set-up runs first because the lines after it already use plug. Parameter 0 spans -10
  // to 10 with default 0, so (0 + 10) / 20 gives the 0.5 that later tests expect as a normalised
  // default. Neither definition pushes a value to a control.
  void SetUp() override {
    EditorFixture::SetUp();
    MakeEditor(200, 100);
    plug->GetParam(0)->DefineDouble("Gain", 0.0, -10.0, 10.0, 0.1);  // default normalises to 0.5
    plug->GetParam(1)->DefineEnum("Mode", 1, 3);
  }
  // Writes a strip image with one flat colour per frame and loads it back. Frame 0 is (0, 255,
  // 100), frame 1 is (8, 247, 100), and the colours repeat after 32 frames. The id is part of the
  // file name, so using an id again overwrites the earlier image.
  IImageStrip Strip(int id, int frames, int frameW = 10, int frameH = 10, bool sideBySide = false) {
    std::vector<LICE_pixel> colors;
    for (int i = 0; i < frames; ++i) colors.push_back(LICE_RGBA(i * 8 % 256, 255 - i * 8 % 256, 100, 255));
    const std::string name = "strip" + std::to_string(id) + ".png";
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a strip.
    EXPECT_TRUE(WriteStripPng(ImageFolder() + "/" + name, frameW, frameH, colors, sideBySide));
    return editor->LoadImageStrip(id, ("resources/img/" + name).c_str(), frames, sideBySide);
  }
};

// SetValue puts the raw number in and MarkChanged does the clamping, so each case needs both calls
// in this order. Positive infinity goes to the low limit too, not to the nearer high one: only
// finite values are clamped to the closest end.
TEST_F(Controls, MarkChangedClampsToTheLimitsAndANonFiniteValueToTheLowLimit) {
  ProbeControl c(plug.get(), {0, 0, 10, 10});
  struct Case {
    double in, out;
  } cases[] = {{1.3, 1.0}, {-0.2, 0.0}, {0.4, 0.4}, {kNaN, 0.0}, {kInf, 0.0}, {-kInf, 0.0}};
  for (const auto& k : cases) {
    c.SetValue(k.in);
    c.MarkChanged(false);
    EXPECT_EQ(c.Value(), k.out) << k.in;
  }
  // With the low limit at 0.2, a fallback fixed at 0 would no longer pass.
  c.SetLimits(0.2, 0.8);
  c.SetValue(kNaN);
  c.MarkChanged(false);
  EXPECT_EQ(c.Value(), 0.2);
}

TEST_F(Controls, ResetValueComesFromTheParametersDefault) {
  ProbeControl bound(plug.get(), {0, 0, 10, 10}, 0);
  EXPECT_DOUBLE_EQ(bound.ResetValue(), 0.5);
  ProbeControl free(plug.get(), {0, 0, 10, 10});
  // A negative reset value means that there is no default. Zero cannot carry that meaning, since
  // it is a valid normalised default.
  EXPECT_LT(free.ResetValue(), 0.0);
}

TEST_F(Controls, DoubleClickRestoresTheDefaultAndSendsIt) {
  // Controls handed to the editor are created with new and not deleted by the test; those used on
  // their own live on the stack.
  auto* c = new ProbeControl(plug.get(), {0, 0, 10, 10}, 0);
  editor->AddControl(c);
  c->SetValue(0.9);
  c->HandleDoubleClick(1, 1, nullptr);
  EXPECT_DOUBLE_EQ(c->Value(), 0.5);
  ASSERT_EQ(plug->Count(HostEvent::kSend), 1);
  // The parameter holds the plain value: normalised 0.5 maps to -10 + 0.5 * 20 = 0.
  EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), 0.0);

  // With no parameter and no plug value received yet there is no default, so the double click must
  // leave 0.3 alone instead of storing the negative marker.
  ProbeControl free(plug.get(), {0, 0, 10, 10});
  free.SetValue(0.3);
  free.HandleDoubleClick(1, 1, nullptr);
  EXPECT_DOUBLE_EQ(free.Value(), 0.3);
}

TEST_F(Controls, PlugValueEqualToTheCurrentOneChangesNothing) {
  ProbeControl c(plug.get(), {0, 0, 10, 10}, 0);
  c.ApplyPlugValue(0.5);
  // A plug value asks for two repaints, so it takes two MarkPainted calls to bring the control to
  // rest. With one call the assertion below would fail.
  c.MarkPainted();
  c.MarkPainted();
  ASSERT_FALSE(c.NeedsPaint());
  c.ApplyPlugValue(0.5);
  EXPECT_FALSE(c.NeedsPaint());
  c.ApplyPlugValue(0.6);
  EXPECT_TRUE(c.NeedsPaint());
  EXPECT_TRUE(c.RepaintPending());
  c.ApplyPlugValue(kNaN);  // never equal: taken, and clamped to the low limit
  EXPECT_EQ(c.Value(), 0.0);
}

// Until that first value arrives, ResetValue is negative for such a control, so this is what gives
// a later double click something to restore.
TEST_F(Controls, FirstPlugValueOfAControlWithoutParameterBecomesItsDefault) {
  ProbeControl c(plug.get(), {0, 0, 10, 10});
  c.ApplyPlugValue(0.3);
  EXPECT_DOUBLE_EQ(c.ResetValue(), 0.3);
  EXPECT_DOUBLE_EQ(c.Value(), 0.3);
}

// The rectangle is left, top, right, bottom and half open: x runs from 10 to 29 and y from 20 to
// 39. Controls that share an edge therefore never both claim a point on it, and an empty rectangle
// contains no point, not even its own corner.
TEST_F(Controls, HitTestIncludesLeftTopAndExcludesRightBottom) {
  ProbeControl c(plug.get(), {10, 20, 30, 40});
  EXPECT_TRUE(c.HitTest(10, 20));
  EXPECT_FALSE(c.HitTest(30, 25));
  EXPECT_FALSE(c.HitTest(15, 40));
  EXPECT_TRUE(c.HitTest(29, 39));
  ProbeControl zero(plug.get(), {0, 0, 0, 0});
  EXPECT_FALSE(zero.HitTest(0, 0));
}

TEST_F(Controls, DimmingWeighsAQuarterAndUndimmingRestoresFullWeight) {
  ProbeControl c(plug.get(), {0, 0, 10, 10});
  c.SetDimmed(true);
  EXPECT_TRUE(c.IsDimmed());
  EXPECT_FLOAT_EQ(c.Blend().mStrength, 0.25f);
  c.SetDimmed(false);
  EXPECT_FLOAT_EQ(c.Blend().mStrength, 1.0f);
  // SetDimmedLook changes the blend weight alone. IsDimmed stays false, which is why a control
  // greyed this way can still take presses.
  c.SetDimmedLook(true);
  EXPECT_FALSE(c.IsDimmed());
  EXPECT_FLOAT_EQ(c.Blend().mStrength, 0.25f);
}

// Frames count from 1. The finite cases fit 1 + floor(0.5 + value * (frames - 1)), held within the
// strip: for 31 frames, 0.99 gives 29.7 + 0.5 = 30.2, so frame 31; for 2 frames, 0.49 gives 0.99,
// so frame 1, and 0.5 gives 1.0, so frame 2. Non-finite values and strips of one frame or fewer
// give frame 1. The 1e300 cases need the limit applied before conversion to int, where such a
// number would not fit.
TEST(FrameForValue, FollowsTheRoundingRuleAndNeverLeavesTheStrip) {
  struct Case {
    int frames;
    double value;
    int frame;
  } cases[] = {
      {31, 0.0, 1},  {31, 0.5, 16},  {31, 1.0, 31},   {31, 0.99, 31},  {31, -3.0, 1}, {31, 7.0, 31},
      {1, 0.7, 1},   {0, 0.7, 1},    {-4, 0.7, 1},    {2, 0.49, 1},    {2, 0.5, 2},   {31, kNaN, 1},
      {31, kInf, 1}, {31, -kInf, 1}, {31, 1e300, 31}, {31, -1e300, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameForValue(c.frames, c.value), c.frame) << c.frames << " " << c.value;
}

TEST_F(Controls, BitmapControlTakesOneFrameOfItsStrip) {
  IImageStrip stacked = Strip(200, 3, 12, 20);
  IBitmapControl a(plug.get(), 5, 6, -1, stacked);
  // One frame is 12 by 20, so the right edge is 5 + 12 = 17 and the bottom 6 + 20 = 26. The full
  // height of the stacked image, 60, must not enter the bounds.
  EXPECT_EQ(a.Bounds(), IRECT(5, 6, 17, 26));
  IImageStrip wide = Strip(201, 4, 8, 9, true);
  IBitmapControl b(plug.get(), 0, 0, wide);
  EXPECT_EQ(b.Bounds(), IRECT(0, 0, 8, 9));
  // A strip declared with no frames counts as one; no division by zero.
  IImageStrip none = editor->LoadImageStrip(200, "resources/img/strip200.png", 0);
  EXPECT_EQ(none.Frames(), 1);
  IBitmapControl c(plug.get(), 0, 0, none);
  // This is the three-frame image from above, loaded again under the same id. Counted as a single
  // frame it is 3 * 20 = 60 high, so the new frame count applies and not the earlier one.
  EXPECT_EQ(c.Bounds(), IRECT(0, 0, 12, 60));
}

TEST_F(Controls, BitmapControlPaintsTheFrameOfItsValue) {
  const std::vector<LICE_pixel> colors = {LICE_RGBA(255, 0, 0, 255), LICE_RGBA(0, 255, 0, 255),
                                          LICE_RGBA(0, 0, 255, 255)};
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/three.png", 10, 20, colors));
  IImageStrip strip = editor->LoadImageStrip(300, "three.png", 3);
  auto* c = new IBitmapControl(plug.get(), 20, 30, -1, strip);
  editor->AddControl(c);
  struct Case {
    double value;
    int frame;
  } cases[] = {{0.0, 0}, {0.5, 1}, {1.0, 2}, {0.24, 0}, {0.26, 1}, {kNaN, 0}};
  for (const auto& k : cases) {
    c->ApplyPlugValue(k.value);
    c->ApplyPlugValue(k.value);
    IRECT all(0, 0, 200, 100);
    editor->Repaint(&all);
    EXPECT_EQ(editor->ScreenPixel(25, 40), colors[static_cast<size_t>(k.frame)]) << k.value;
  }
}

// A step is 1 / (frames - 1), and a press at 1.0 wraps to 0. With three frames that gives 0.5,
// 1.0, 0.0. With one frame or none the division has no usable result, and the switch toggles
// between 1 and 0 as with two frames.
TEST_F(Controls, SwitchStepsThroughItsFramesAndSendsEachStep) {
  struct Case {
    int frames;
    std::vector<double> steps;
  } cases[] = {{2, {1.0, 0.0, 1.0}}, {3, {0.5, 1.0, 0.0}}, {1, {1.0, 0.0}}, {0, {1.0, 0.0}}};
  int id = 400;
  for (const auto& k : cases) {
    // The image needs at least one frame to be written, and loading turns a count of 0 into 1. The
    // declared count is therefore put into the strip afterwards, so that the switch itself meets
    // the 0.
    IImageStrip strip = Strip(id++, k.frames < 1 ? 1 : k.frames);
    strip.mFrameCount = k.frames;
    auto* s = new ISwitchControl(plug.get(), 0, 0, 1, strip);
    editor->AddControl(s);
    // The first step starts from 0 in each case, although the previous switch may have left the
    // shared parameter elsewhere: a new switch does not pick up the parameter's value here.
    for (double expected : k.steps) {
      IMouseMod mod(true);
      s->HandlePointerDown(1, 1, &mod);
      EXPECT_DOUBLE_EQ(s->CurrentValue(), expected) << k.frames;
      // The send is the last event but one, as another event follows it on each press. The size is
      // checked first because size() - 2 is unsigned and would wrap round on a shorter list.
      ASSERT_GE(plug->events.size(), 2u);
      const HostEvent& sent = plug->events[plug->events.size() - 2];
      EXPECT_EQ(sent.kind, HostEvent::kSend);
      EXPECT_DOUBLE_EQ(sent.value, expected);
    }
  }
  // A two-frame switch pressed twice from 0 sends 1 then 0.
  plug->events.clear();
  IImageStrip two = Strip(499, 2);
  ISwitchControl t(plug.get(), 0, 0, 1, two);
  IMouseMod mod(true);
  t.HandlePointerDown(0, 0, &mod);
  t.HandleDoubleClick(0, 0, &mod);  // a double click is a press too
  // Only the sends are kept, since a press records other kinds of event around them.
  std::vector<double> sent;
  for (const auto& e : plug->events)
    if (e.kind == HostEvent::kSend) sent.push_back(e.value);
  EXPECT_EQ(sent, (std::vector<double>{1.0, 0.0}));
}

TEST_F(Controls, TextControlPaintsItsTextAndChangesOnlyOnADifferentText) {
  IText style(14, &kWhiteColor);
  auto* t = new ITextControl(plug.get(), {10, 10, 190, 40}, style, "Level");
  editor->AddControl(t);
  IRECT all(0, 0, 200, 100);
  editor->Repaint(&all);
  int ink = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ink += LICE_GETR(editor->ScreenPixel(x, y)) > 128;
  EXPECT_GT(ink, 20) << "the text left no ink";
  // Brings the control to rest after the repaint, so that NeedsPaint below reflects ChangeText
  // alone.
  t->MarkPainted();
  t->ChangeText("Level");
  EXPECT_FALSE(t->NeedsPaint());
  t->ChangeText("Gain");
  EXPECT_TRUE(t->NeedsPaint());
  EXPECT_STREQ(t->Text(), "Gain");
  ITextControl empty(plug.get(), {0, 0, 10, 10}, style, "");
  // Having nothing to draw still counts as a successful paint.
  EXPECT_TRUE(empty.Paint(editor));
}

TEST_F(Controls, RightPressPromptsOnlyWithPromptingOnAndAParameter) {
  auto* c = new ProbeControl(plug.get(), {0, 0, 40, 20}, 0);
  editor->AddControl(c);
  // The first flag is the left button and the second the right. Prompting is off in a new control,
  // so this first press must neither open the entry nor request a repaint.
  IMouseMod right(false, true);
  c->HandlePointerDown(1, 1, &right);
  EXPECT_FALSE(editor->EntryOpen());
  EXPECT_FALSE(c->RepaintPending());
  c->SetNoPrompt(false);
  c->HandlePointerDown(1, 1, &right);
  EXPECT_TRUE(editor->EntryOpen());
  EXPECT_TRUE(c->RepaintPending());

  // Prompting is allowed and requested directly here, so the absent parameter is the only thing
  // left to stop it.
  ProbeControl free(plug.get(), {0, 0, 10, 10});
  free.SetNoPrompt(false);
  free.PromptForValue();
  EXPECT_FALSE(free.RepaintPending());
}

// The value stays inside the control's own limits, whatever they are.
TEST_F(Controls, MarkChangedClampsToTheControlsOwnLimits) {
  ProbeControl c(plug.get(), {0, 0, 10, 10});
  c.SetLimits(0.2, 0.8);
  struct Case {
    double in, out;
  } cases[] = {{0.9, 0.8}, {1.0, 0.8}, {0.1, 0.2}, {-1.0, 0.2}, {0.5, 0.5}, {0.8, 0.8}, {0.2, 0.2}};
  for (const auto& k : cases) {
    c.SetValue(k.in);
    c.MarkChanged(false);
    EXPECT_EQ(c.Value(), k.out) << k.in;
  }
}

// A change that asks for a second repaint is painted on two consecutive ticks, then rests.
TEST_F(Controls, ChangesThatAskForASecondRepaintArePaintedTwice) {
  struct Case {
    const char* name;
    std::function<void(ProbeControl*)> change;
  } cases[] = {
      {"shown again", [](ProbeControl* c) { c->SetHidden(false); }},
      {"suppression lifted", [](ProbeControl* c) { c->SetPaintSuppressed(false); }},
      {"user value", [](ProbeControl* c) { c->ApplyUserValue(0.25); }},
      {"plug value", [](ProbeControl* c) { c->ApplyPlugValue(0.75); }},
  };
  for (const auto& k : cases) {
    auto* c = new ProbeControl(plug.get(), {10, 10, 30, 30}, 0);
    editor->AddControl(c);
    // Gives all cases the same start. 0.5 differs from the 0.25 and 0.75 applied later, which
    // matters because an equal plug value would change nothing. Two ticks use up the pending
    // repaints and the third is spare.
    c->ApplyPlugValue(0.5);
    for (int i = 0; i < 3; ++i) PaintDirty();
    ASSERT_FALSE(c->NeedsPaint()) << k.name;
    // These two changes only have an effect from the opposite state, so that state is set first
    // and allowed to settle before paints are counted.
    if (std::string(k.name) == "shown again") c->SetHidden(true);
    if (std::string(k.name) == "suppression lifted") c->SetPaintSuppressed(true);
    for (int i = 0; i < 3; ++i) PaintDirty();
    const int before = c->paints;
    k.change(c);
    int painted = 0;
    // Four ticks leave two after the expected paints, so a control that kept repainting would be
    // counted above 2.
    for (int tick = 0; tick < 4; ++tick) {
      const int at = c->paints;
      PaintDirty();
      painted += c->paints - at;
    }
    EXPECT_EQ(painted, 2) << k.name;
    EXPECT_EQ(c->paints - before, 2) << k.name;
    c->SetHidden(true);  // out of the next case's way
  }
}

// Only the right-button flag prompts; a left press with any other modifier does not.
TEST_F(Controls, OnlyTheRightButtonFlagPrompts) {
  auto* c = new ProbeControl(plug.get(), {0, 0, 40, 20}, 0);
  c->SetNoPrompt(false);
  editor->AddControl(c);
  const IMouseMod others[] = {IMouseMod(true), IMouseMod(true, false, true), IMouseMod(true, false, false, true),
                              IMouseMod(true, false, false, false, true), IMouseMod(true, false, true, true, true)};
  // Each modifier is copied because the handler takes a pointer to a non-const one. The entry is
  // checked once after the loop, as a single prompt from any of them would leave it open.
  for (IMouseMod mod : others) c->HandlePointerDown(1, 1, &mod);
  EXPECT_FALSE(editor->EntryOpen());
  IMouseMod commandClick(true, true);  // a Command-click carries the right flag
  c->HandlePointerDown(1, 1, &commandClick);
  EXPECT_TRUE(editor->EntryOpen());
}

// A text control draws its text in its rectangle with its style's alignment: the same pixels as
// the text drawn alone there.
TEST_F(Controls, TextControlDrawsItsTextAsItsStyleAligns) {
  editor->AddControl(new ProbeControl(plug.get(), {0, 0, 200, 100}, -1, kWhiteColor));
  for (int align : {IText::kAlignLeft, IText::kAlignCenter, IText::kAlignRight}) {
    for (int valign : {IText::kVAlignTop, IText::kVAlignMiddle, IText::kVAlignBottom}) {
      IText style(14, &kBlackColor);
      style.mHAlign = align;
      style.mVAlign = valign;
      auto* t = new ITextControl(plug.get(), {20, 10, 180, 90}, style, "Level");
      editor->AddControl(t);
      IRECT all(0, 0, 200, 100);
      editor->Repaint(&all);
      LICE_IBitmap* b = editor->BackingBitmap();
      LICE_FillRect(b, 0, 0, 200, 100, PixelWordOf(kWhiteColor), 1.0f, LICE_BLIT_MODE_COPY);
      IRECT r(20, 10, 180, 90);
      // RenderText takes a pointer to a non-const style, so it gets a copy and the original stays
      // as the control received it.
      IText alone = style;
      editor->RenderText(&alone, "Level", &r);
      int differ = 0, ink = 0;
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
          // Rows are getRowSpan() pixels apart, which can be more than the visible width.
          differ += b->getBits()[y * b->getRowSpan() + x] != editor->ScreenPixel(x, y);
          ink += LICE_GETR(editor->ScreenPixel(x, y)) < 128;
        }
      EXPECT_EQ(differ, 0) << align << " " << valign;
      // Two blank pictures would also match, so some dark pixels are required.
      EXPECT_GT(ink, 0) << align << " " << valign;
      // Hidden so that the next alignment is not painted over this one.
      t->SetHidden(true);
    }
  }
}

// Disabled and greyed controls on screen: both are drawn at a quarter weight over what lies
// below; a disabled one lets presses through to the control below, a greyed one still takes them.
TEST_F(Controls, DisabledAndGreyedControlsAreDrawnAtAQuarterWeight) {
  editor->AddControl(new ProbeControl(plug.get(), {0, 0, 200, 100}, -1, kWhiteColor));
  auto* below = new ProbeControl(plug.get(), {10, 10, 60, 60}, -1, kWhiteColor);
  editor->AddControl(below);
  auto* c = new ProbeControl(plug.get(), {20, 20, 50, 50}, 0, kRedColor);
  editor->AddControl(c);
  IRECT all(0, 0, 200, 100);
  struct Case {
    const char* name;
    std::function<void()> set;
    // A quarter of red over white gives 0.25 * 0 + 0.75 * 255 = 191 for green and blue, while red
    // stays 255. The checks allow a difference of 1 for rounding.
    LICE_pixel shown;
    bool takesPresses;
  } cases[] = {
      {"enabled", [&] { c->SetDimmed(false); }, LICE_RGBA(255, 0, 0, 255), true},
      {"disabled", [&] { c->SetDimmed(true); }, LICE_RGBA(255, 191, 191, 255), false},
      {"enabled again", [&] { c->SetDimmed(false); }, LICE_RGBA(255, 0, 0, 255), true},
      {"greyed", [&] { c->SetDimmedLook(true); }, LICE_RGBA(255, 191, 191, 255), true},
      {"greyed no more", [&] { c->SetDimmedLook(false); }, LICE_RGBA(255, 0, 0, 255), true},
  };
  IMouseMod left(true);
  for (const auto& k : cases) {
    k.set();
    editor->Repaint(&all);
    const LICE_pixel p = editor->ScreenPixel(30, 30);
    EXPECT_NEAR(static_cast<int>(LICE_GETR(p)), static_cast<int>(LICE_GETR(k.shown)), 1) << k.name;
    EXPECT_NEAR(static_cast<int>(LICE_GETG(p)), static_cast<int>(LICE_GETG(k.shown)), 1) << k.name;
    // Log sizes are taken before the press because the logs grow through all cases. A press and
    // its release add two entries to whichever control receives them, and the other must gain
    // none.
    const size_t mine = c->log.size(), under = below->log.size();
    editor->DispatchPointerDown(30, 30, &left);
    editor->DispatchPointerUp(30, 30, &left);
    EXPECT_EQ(c->log.size() - mine, k.takesPresses ? 2u : 0u) << k.name;
    EXPECT_EQ(below->log.size() - under, k.takesPresses ? 0u : 2u) << k.name;
  }
}

// A bitmap control paints with its own blend: a disabled one at a quarter weight over what lies
// below, one made with a plain copy takes its frame's pixels as they are, alpha and all.
TEST_F(Controls, BitmapControlsPaintWithTheirOwnBlend) {
  const LICE_pixel halfRed = LICE_RGBA(200, 0, 0, 128);
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/solid.png", 10, 10, {LICE_RGBA(0, 0, 200, 255)}));
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/half.png", 10, 10, {halfRed}));
  editor->AddControl(new ProbeControl(plug.get(), {0, 0, 200, 100}, -1, kWhiteColor));
  auto* dimmed = new IBitmapControl(plug.get(), 10, 10, -1, editor->LoadImageStrip(610, "solid.png", 1));
  // With the clobber blend the pixel keeps its alpha of 128. Blending by alpha would have mixed it
  // with the white backdrop instead.
  auto* copied = new IBitmapControl(plug.get(), 40, 10, -1, editor->LoadImageStrip(611, "half.png", 1),
                                    IChannelBlend(IChannelBlend::kBlendClobber, 1.0f));
  editor->AddControl(dimmed);
  editor->AddControl(copied);
  dimmed->SetDimmed(true);
  IRECT all(0, 0, 200, 100);
  editor->Repaint(&all);
  const LICE_pixel d = editor->ScreenPixel(15, 15);
  // A quarter of (0, 0, 200) over white: red is 0.75 * 255 = 191, blue is 50 + 191 = 241.
  EXPECT_NEAR(static_cast<int>(LICE_GETR(d)), 191, 1);
  EXPECT_NEAR(static_cast<int>(LICE_GETB(d)), 241, 1);
  EXPECT_EQ(editor->ScreenPixel(45, 15), halfRed);
}

}  // namespace

// A switch of N frames over a white backdrop, bound to an Int parameter 0 .. N - 1: each press
// shows the next frame and sets the next whole value, the (N - 1)th press shows the last frame,
// the next one wraps to the first.
class SwitchFrames : public Controls, public ::testing::WithParamInterface<int> {};

TEST_P(SwitchFrames, EveryPressShowsTheNextFrameAndTheLastWrapsToTheFirst) {
  const int n = GetParam();
  plug->GetParam(2)->DefineInt("Step", 0, 0, n - 1);
  std::vector<LICE_pixel> colors;
  // The factor 7 keeps 32 frames distinct and within a byte: the last has red 7 * 31 = 217 and
  // green 38.
  for (int i = 0; i < n; ++i) colors.push_back(LICE_RGBA(7 * i, 255 - 7 * i, 50, 255));
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/switch.png", 6, 4, colors));
  editor->AddControl(new ProbeControl(plug.get(), {0, 0, 200, 100}, -1, kWhiteColor));
  editor->AddControl(new ISwitchControl(plug.get(), 20, 30, 2, editor->LoadImageStrip(600, "switch.png", n)));
  // Brings the controls to their parameters' values before the first paint, so the presses start
  // from frame 0.
  plug->RefreshEditorFromParams();
  PaintDirty();
  ASSERT_EQ(editor->ScreenPixel(23, 32), colors[0]);
  IMouseMod mod(true);
  for (int press = 1; press <= n; ++press) {
    editor->DispatchPointerDown(22, 31, &mod);
    editor->DispatchPointerUp(22, 31, &mod);
    PaintDirty();
    // Press n gives n % n = 0, the wrap. For n = 3 the steps are 1, 2, 0, sent as 0.5, 1, 0 and
    // stored as whole numbers, so the comparison is exact.
    const int step = press % n;
    EXPECT_EQ(editor->ScreenPixel(23, 32), colors[static_cast<size_t>(step)]) << "press " << press << " of " << n;
    EXPECT_EQ(plug->GetParam(2)->Value(), step) << "press " << press << " of " << n;
  }
  EXPECT_TRUE(plug->GesturesBalanced());
}

// The upper end of Range is excluded, so 32 is the last count tested. It starts at 2 because a
// single frame would leave the parameter a range of 0 to 0.
INSTANTIATE_TEST_SUITE_P(TwoToThirtyTwo, SwitchFrames, ::testing::Range(2, 33));

// A parameter whose default is its minimum has the default 0, a default like any other: a host
// change of it repaints its switch, and a double click on a control bound to it restores 0.
TEST_F(Controls, AParameterWhoseDefaultIsItsMinimumIsRepaintedAndResetLikeAnyOther) {
  plug->GetParam(3)->DefineInt("Hold", 0, 0, 1);
  const std::vector<LICE_pixel> colors = {LICE_RGBA(200, 0, 0, 255), LICE_RGBA(0, 0, 200, 255)};
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/hold.png", 10, 10, colors));
  editor->AddControl(new ProbeControl(plug.get(), {0, 0, 200, 100}, -1, kWhiteColor));
  auto* hold = new ISwitchControl(plug.get(), 20, 30, 3, editor->LoadImageStrip(601, "hold.png", 2));
  editor->AddControl(hold);
  auto* plain = new ProbeControl(plug.get(), {100, 30, 140, 70}, 3);
  editor->AddControl(plain);
  // Zero must not be mistaken for the negative value that marks a missing default.
  EXPECT_DOUBLE_EQ(hold->ResetValue(), 0.0);
  plug->RefreshEditorFromParams();
  PaintDirty();
  // The second tick uses up the second repaint, so that the loop below starts from controls at
  // rest.
  PaintDirty();
  ASSERT_EQ(editor->ScreenPixel(25, 35), colors[0]);

  // The host moves it to 1 and back.
  for (int v : {1, 0, 1}) {
    plug->GetParam(3)->SetValue(v);
    editor->ForwardParamValue(3, v, false);
    PaintDirty();
    EXPECT_EQ(editor->ScreenPixel(25, 35), colors[static_cast<size_t>(v)]) << v;
    EXPECT_DOUBLE_EQ(hold->CurrentValue(), v);
    EXPECT_DOUBLE_EQ(hold->ResetValue(), 0.0);
  }
  // The double click restores the default 0 and sends it.
  plug->events.clear();
  IMouseMod mod(true);
  // The point lies inside plain and outside the switch, for which a double click would be another
  // press and not a reset.
  EXPECT_FALSE(editor->DispatchDoubleClick(110, 40, &mod));
  EXPECT_DOUBLE_EQ(plain->CurrentValue(), 0.0);
  EXPECT_EQ(plug->GetParam(3)->Value(), 0);
  EXPECT_EQ(plug->Count(HostEvent::kSend), 1);
}
