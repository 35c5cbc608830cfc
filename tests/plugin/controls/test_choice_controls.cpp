// The Mode menu button, the three automation buttons and the invisible click area, driven by
// scripted presses and menu answers.
#include <gtest/gtest.h>

#include <cmath>

#include "ChoiceControls.h"
#include "ControlsFixture.h"

namespace {

// Drives the choice controls through a scripted editor and checks what each leaves on screen, in
// the parameter and in the plug-in's event log. The Add methods build a new editor, paint it once
// and then empty the log, so a test reads only what its own input caused. Strips are painted in
// coded colours, so one sampled pixel tells which frame was drawn. A menu answer has to be queued
// before the press, because the menu opens and returns inside it.
constexpr int kButtonW = 24, kButtonH = 20;

class MenuButtonTest : public ControlsFixture {
protected:
  // The 60 x 18 frames placed at (40, 30) give the bounds 40..100 by 30..48 that the sampling and
  // click points below rely on.
  IMyPopupMenu* AddMenuButton(int param = kModeParam, bool pressedLook = false, bool leftOnly = false) {
    MakeControlsEditor();
    IImageStrip strip = CodedStrip(300, 3, 60, 18);
    auto* button = new IMyPopupMenu(plug.get(), 40, 30, param, &strip, true, pressedLook, leftOnly);
    editor->AddControl(button);
    PaintAll();
    plug->events.clear();
    return button;
  }
  // Samples the middle of the button. The result counts frames from 1, and 0 means the pixel is
  // not from a coded strip.
  int ShownFrame() { return FrameOfPixel(editor->ScreenPixel(70, 39)); }
  void Click(IMouseMod mod = IMouseMod(true)) {
    Press(50, 35, mod);
    Release(50, 35, mod);
  }
};

TEST_F(MenuButtonTest, ChoosingAnItemSetsTheModeAsOneGesture) {
  IMyPopupMenu* button = AddMenuButton();
  EXPECT_EQ(button->Bounds(), IRECT(40, 30, 100, 48));
  EXPECT_EQ(ShownFrame(), 1);
  agraphics->AnswerNextMenu(1);
  Click();
  ASSERT_EQ(agraphics->MenusShown().size(), 1u);
  const auto& shown = agraphics->MenusShown()[0];
  EXPECT_EQ(shown.labels, (std::vector<std::string>{"Internal", "SideChain1", "SideChain2"}));
  EXPECT_EQ(shown.flags, (std::vector<int>{IPopupMenuItem::kChecked, 0, 0})) << "the current item checked";
  EXPECT_EQ(shown.area, button->Bounds());
  EXPECT_DOUBLE_EQ(Plain(kModeParam), 1.0);
  EXPECT_TRUE(button->Menu().ItemAt(1)->IsChecked());
  EXPECT_FALSE(button->Menu().ItemAt(0)->IsChecked());
  EXPECT_TRUE(SendsInsideGestures());
  EXPECT_EQ(plug->Count(HostEvent::kStart), 1);
  // The handler sees the pointer held, as a press would.
  ASSERT_FALSE(cplug->heldAtChange.empty());
  EXPECT_TRUE(cplug->heldAtChange.back());
  EXPECT_FALSE(editor->mPointerHeld);
  PaintDirty();
  // Mode value 1 is the second of three items, hence the second frame.
  EXPECT_EQ(ShownFrame(), 2);
}

// The platform may end the press while the menu is open: the choice then gets a gesture of its own.
TEST_F(MenuButtonTest, AChoiceAfterThePlatformEndedThePressIsStillOneGesture) {
  AddMenuButton();
  agraphics->releaseDuringMenu = true;
  agraphics->AnswerNextMenu(2);
  Press(50, 35);
  Release(50, 35);
  EXPECT_DOUBLE_EQ(Plain(kModeParam), 2.0);
  // The release sent from inside the menu closes the press's gesture, so the later send passes
  // only if a new start precedes it.
  EXPECT_TRUE(SendsInsideGestures());
  EXPECT_EQ(plug->Count(HostEvent::kSend), 1);
}

TEST_F(MenuButtonTest, DismissingStillSendsTheCurrentValue) {
  IMyPopupMenu* button = AddMenuButton();
  plug->GetParam(kModeParam)->SetValue(2.0);
  // Setting the parameter does not go through the control, so the value is forwarded to it as
  // well; otherwise the press would start from the old item.
  editor->ForwardParamValue(kModeParam, 2.0, false);
  Click();  // no answer queued: dismissed
  EXPECT_DOUBLE_EQ(Plain(kModeParam), 2.0);
  EXPECT_EQ(plug->Count(HostEvent::kSend), 1);
  EXPECT_TRUE(SendsInsideGestures());
  EXPECT_TRUE(button->Menu().ItemAt(2)->IsChecked()) << "the check follows the current value at the press";
}

TEST_F(MenuButtonTest, LeftButtonOnlyIgnoresARightPressButSendsTheValue) {
  AddMenuButton(kModeParam, false, true);
  // The second flag alone makes this a right press. No menu opens, yet the press still sends the
  // value once.
  Click(IMouseMod(false, true));
  EXPECT_TRUE(agraphics->MenusShown().empty());
  EXPECT_EQ(plug->Count(HostEvent::kSend), 1);
  Click(IMouseMod(true));
  EXPECT_EQ(agraphics->MenusShown().size(), 1u);
}

TEST_F(MenuButtonTest, WheelStepsThroughTheItemsAndStopsAtTheEnds) {
  IMyPopupMenu* button = AddMenuButton();
  // A positive delta moves towards the first item and its size counts items. From 0 the values run
  // 0, 1, 2, 2, 2 and, with delta 2, back to 0.
  struct Step {
    int delta;
    double expected;
  } steps[] = {{1, 0.0}, {-1, 1.0}, {-1, 2.0}, {-1, 2.0}, {-5, 2.0}, {2, 0.0}};
  for (const Step& s : steps) {
    plug->events.clear();
    Wheel(50, 35, s.delta);
    EXPECT_DOUBLE_EQ(Plain(kModeParam), s.expected) << "delta " << s.delta;
    // The full sequence is expected even where the value is already at an end, as for the first
    // step.
    EXPECT_EQ(Kinds(), (std::vector<HostEvent::Kind>{HostEvent::kStart, HostEvent::kSend, HostEvent::kChange,
                                                     HostEvent::kFinish}));
  }
  EXPECT_FALSE(button->HandleKey(0, 0, kKeySpace));
  EXPECT_FALSE(editor->DispatchKey(50, 35, kKeyUp));
}

TEST_F(MenuButtonTest, PressedLookShowsTheSecondFrameOnlyWhileOpen) {
  IMyPopupMenu* button = AddMenuButton(kModeParam, true);
  plug->GetParam(kModeParam)->SetValue(2.0);
  editor->ForwardParamValue(kModeParam, 2.0, false);
  PaintDirty();
  // Without the pressed look, value 2 would show frame 3.
  EXPECT_EQ(ShownFrame(), 1) << "not the value's frame";
  int frameWhileOpen = 0;
  // The picture must be taken inside this callback: once Click returns the menu has closed and the
  // first frame is due again.
  agraphics->whileMenuOpen = [&] {
    EXPECT_TRUE(button->MenuOpen());
    IRECT area = button->Bounds();
    editor->Repaint(&area);
    frameWhileOpen = ShownFrame();
  };
  Click();
  EXPECT_EQ(frameWhileOpen, 2);
  EXPECT_FALSE(button->MenuOpen());
  PaintDirty();
  EXPECT_EQ(ShownFrame(), 1);
}

// With fewer than two display texts, or no parameter, every value is 0: nothing divides by zero.
TEST_F(MenuButtonTest, FewerThanTwoTextsOrNoParameterUseValueZero) {
  IMyPopupMenu* single = AddMenuButton(kBareParam);
  EXPECT_EQ(single->ItemCount(), 1);
  agraphics->AnswerNextMenu(0);
  Click();
  EXPECT_DOUBLE_EQ(single->CurrentValue(), 0.0);
  Wheel(50, 35, -3);
  EXPECT_DOUBLE_EQ(single->CurrentValue(), 0.0);
  EXPECT_TRUE(SendsInsideGestures());

  // The strip is loaded through the editor that AddMenuButton created, and under another id than
  // the button's own strip.
  IImageStrip strip = CodedStrip(301, 3, 60, 18);
  // This control lives on the stack and is not added to the editor, so its handlers are called
  // directly instead of through dispatch.
  IMyPopupMenu none(plug.get(), 0, 0, -1, &strip, true, false, false);
  EXPECT_EQ(none.ItemCount(), 0);
  EXPECT_EQ(none.Menu().ItemCount(), 0);
  IMouseMod mod(true);
  none.HandleWheel(0, 0, &mod, -1);
  EXPECT_DOUBLE_EQ(none.CurrentValue(), 0.0);
  none.HandlePointerDown(0, 0, &mod);
  EXPECT_DOUBLE_EQ(none.CurrentValue(), 0.0);
}

// ---------------------------------------------------------------- three-way buttons

class ThreeWayTest : public ControlsFixture {
protected:
  // One two-frame strip serves all three buttons: frame 1 is unselected, frame 2 selected. The
  // group is 96 pixels wide, from 100 to 196.
  IRadioButtonsControl_3* AddButtons() {
    MakeControlsEditor();
    IImageStrip strip = CodedStrip(310, 2, kButtonW, kButtonH);
    auto* buttons =
        new IRadioButtonsControl_3(plug.get(), IRECT(100, 20, 196, 116), kChoiceParam, &strip, &strip, &strip);
    editor->AddControl(buttons);
    PaintAll();
    plug->events.clear();
    return buttons;
  }
  int FrameOfButton(IRadioButtonsControl_3* b, int i) {
    const IRECT& r = b->ButtonArea(i);
    return FrameOfPixel(editor->ScreenPixel(r.mLeftEdge + 2, r.mTopEdge + 2));
  }
};

// spacing = trunc((96 - 3 w) / 2) = 12 for 24-pixel buttons.
TEST_F(ThreeWayTest, ButtonsAreSpacedOverTheGroupWidth) {
  IRadioButtonsControl_3* b = AddButtons();
  // Left edges advance by 24 + 12 = 36: 100, 136, 172. The last button then ends at 196, the right
  // edge of the group.
  EXPECT_EQ(b->ButtonArea(0), IRECT(100, 20, 124, 40));
  EXPECT_EQ(b->ButtonArea(1), IRECT(136, 20, 160, 40));
  EXPECT_EQ(b->ButtonArea(2), IRECT(172, 20, 196, 40));
  EXPECT_EQ(FrameOfButton(b, 0), 2);
  EXPECT_EQ(FrameOfButton(b, 1), 1);
  EXPECT_EQ(FrameOfButton(b, 2), 1);
}

// Disabled, each button is drawn at a quarter weight over the white backdrop, the selected one
// with its second frame.
TEST_F(ThreeWayTest, DisabledButtonsAreDrawnAtAQuarterWeight) {
  IRadioButtonsControl_3* b = AddButtons();
  b->SetDimmed(true);
  PaintDirty();
  // Integer blend with white: blue 77 gives 19 + 191 = 210. The comparison allows a difference of
  // 1 for rounding.
  auto quarter = [](int c) { return c / 4 + 255 * 3 / 4; };
  for (int i = 0; i < 3; ++i) {
    const IRECT& r = b->ButtonArea(i);
    const LICE_pixel p = editor->ScreenPixel(r.mLeftEdge + 2, r.mTopEdge + 2);
    // FrameColour counts from 0, so the selected button's second frame is index 1 here, while
    // FrameOfButton would report it as 2.
    const LICE_pixel frame = FrameColour(i == 0 ? 1 : 0);
    EXPECT_NEAR(static_cast<int>(LICE_GETR(p)), quarter(LICE_GETR(frame)), 1) << i;
    EXPECT_NEAR(static_cast<int>(LICE_GETB(p)), quarter(LICE_GETB(frame)), 1) << i;
  }
}

TEST_F(ThreeWayTest, EachPressSelectsItsButtonAsOneGesture) {
  IRadioButtonsControl_3* b = AddButtons();
  // One x inside each button: 100..124, 136..160 and 172..196. The first press picks the button
  // already selected and must still produce the whole gesture.
  const int xs[] = {110, 150, 180};
  for (int i = 0; i < 3; ++i) {
    plug->events.clear();
    Press(xs[i], 30);
    Release(xs[i], 30);
    EXPECT_DOUBLE_EQ(Plain(kChoiceParam), i);
    EXPECT_EQ(Kinds(), (std::vector<HostEvent::Kind>{HostEvent::kStart, HostEvent::kSend, HostEvent::kChange,
                                                     HostEvent::kFinish}));
    PaintDirty();
    for (int j = 0; j < 3; ++j) EXPECT_EQ(FrameOfButton(b, j), j == i ? 2 : 1);
  }
}

TEST_F(ThreeWayTest, APressBetweenOrBelowTheButtonsSendsTheValueUnchanged) {
  AddButtons();
  // Selects the middle button first, so that an unchanged value of 1 can be told from a reset to
  // the default 0.
  Press(150, 30);
  Release(150, 30);
  plug->events.clear();
  // x = 130 falls in the gap between 124 and 136; y = 80 is below the buttons, which end at 40,
  // but still inside the group, which ends at 116.
  for (auto [x, y] : {std::pair{130, 30}, std::pair{150, 80}}) {
    Press(x, y);
    Release(x, y);
  }
  EXPECT_DOUBLE_EQ(Plain(kChoiceParam), 1.0);
  EXPECT_EQ(plug->Count(HostEvent::kSend), 2);
  EXPECT_TRUE(SendsInsideGestures());
}

TEST_F(ThreeWayTest, RightPressDoesNothingOptionPressResets) {
  AddButtons();
  // Moves the value to 2, away from the default, so both the ignored right press and the later
  // reset are visible.
  Press(180, 30);
  Release(180, 30);
  plug->events.clear();
  Press(110, 30, IMouseMod(false, true));
  Release(110, 30, IMouseMod(false, true));
  EXPECT_DOUBLE_EQ(Plain(kChoiceParam), 2.0);
  EXPECT_EQ(plug->Count(HostEvent::kSend), 0);
  EXPECT_TRUE(agraphics->MenusShown().empty());
  EXPECT_FALSE(agraphics->EntryOpen());
  const IMouseMod option(true, false, false, false, true);
  Press(180, 30, option);
  Release(180, 30, option);
  EXPECT_DOUBLE_EQ(Plain(kChoiceParam), 0.0);
  EXPECT_TRUE(SendsInsideGestures());
}

// The double click's second click resets (the base behaviour), as a gesture of its own.
TEST_F(ThreeWayTest, DoubleClickIsBalanced) {
  AddButtons();
  DoubleClick(180, 30);
  EXPECT_DOUBLE_EQ(Plain(kChoiceParam), 0.0);
  EXPECT_TRUE(SendsInsideGestures());
  // One start belongs to the first click, which selects button 2, and one to the reset. The
  // closing release adds none.
  EXPECT_EQ(plug->Count(HostEvent::kStart), 2);
}

TEST(ThreeWaySelection, BoundariesOfTheSelectedButton) {
  // The three choices normalise to 0, 0.5 and 1, so the limits 0.25 and 0.75 lie halfway between
  // them and belong to the higher button. Values outside 0..1 go to the nearest end, and NaN
  // selects button 0.
  struct Case {
    double value;
    int button;
  } cases[] = {{0.0, 0},  {0.25 - 1e-9, 0}, {0.25, 1}, {0.5, 1}, {0.75 - 1e-9, 1},
               {0.75, 2}, {1.0, 2},         {-3.0, 0}, {7.0, 2}, {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(IRadioButtonsControl_3::SelectedButton(c.value), c.button) << c.value;
}

// ---------------------------------------------------------------- click area

class ClickAreaTest : public ControlsFixture {};

TEST_F(ClickAreaTest, APressHandsTheCommandToTheHandlerOnceEvenWhenDoubleClicked) {
  MakeControlsEditor();
  // 39 lies beyond the fixture's 8 parameters, so it can only reach the handler as a command
  // number.
  auto* area = new IInvisibleClickControl(plug.get(), IRECT(40, 20, 120, 50), 39);
  editor->AddControl(area);
  PaintAll();
  plug->events.clear();
  const IMouseMod shift(true, false, true);
  DoubleClick(60, 30, shift);
  int commands = 0;
  // A command shows up in the log as a change event carrying its number. The double click delivers
  // two presses, and only one may be counted.
  for (const HostEvent& e : plug->events) commands += e.kind == HostEvent::kChange && e.param == 39;
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(plug->Count(HostEvent::kStart), 0) << "no parameter, no host gesture";
  // The handler reads the press's modifiers and held flag.
  ASSERT_FALSE(cplug->heldAtChange.empty());
  EXPECT_TRUE(cplug->heldAtChange.back());
  EXPECT_TRUE(editor->mLastMods.mShiftKey);
  // Nothing is drawn: the white backdrop shows through.
  EXPECT_EQ(editor->ScreenPixel(60, 30), PixelWordOf(kWhiteColor));

  // With a negative command the area takes the press but reports nothing, not even an empty
  // gesture.
  area->mCommandIndex = -1;
  plug->events.clear();
  Press(60, 30);
  Release(60, 30);
  EXPECT_TRUE(plug->events.empty());
}

}  // namespace
