// Pointer, wheel and key dispatch; host gestures around edits; the host-click query.
#include <functional>
#include <string>

#include "EditorTestKit.h"
#include "ProbeControl.h"

namespace {

using K = HostEvent::Kind;

class Input : public EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    MakeEditor(200, 100);
    plug->GetParam(0)->DefineDouble("Gain", 0.0, -10.0, 10.0, 0.01);
    plug->GetParam(1)->DefineDouble("Pan", 0.0, -1.0, 1.0, 0.01);
    backdrop = Add({0, 0, 200, 100});
    knob = Add({10, 10, 50, 50}, 0, kRedColor);
    pan = Add({60, 10, 100, 50}, 1, kBlueColor);
    plug->events.clear();
  }
  ProbeControl* Add(IRECT r, int param = -1, IColor fill = kGreyColor) {
    auto* c = new ProbeControl(plug.get(), r, param, fill);
    editor->AddControl(c);
    return c;
  }
  std::vector<K> Kinds() const {
    std::vector<K> kinds;
    for (const auto& e : plug->events) kinds.push_back(e.kind);
    return kinds;
  }
  IMouseMod left{true};
  ProbeControl *backdrop = nullptr, *knob = nullptr, *pan = nullptr;
};

TEST_F(Input, PressDragReleaseEditsTheParameterInsideOneGesture) {
  knob->ApplyPlugValue(0.5);  // the reset value is the default already; this sets the value
  editor->DispatchPointerDown(20, 30, &left);
  EXPECT_TRUE(editor->mPointerHeld);
  editor->DispatchPointerDrag(20, 20, &left);  // up by 10: +0.1
  editor->DispatchPointerDrag(20, 20, &left);  // same position: dropped
  editor->DispatchPointerDrag(25, 10, &left);  // past nothing yet, up by 10 more
  editor->DispatchPointerDrag(120, 5, &left);  // far outside the knob: still the knob's
  editor->DispatchPointerUp(120, 5, &left);
  EXPECT_FALSE(editor->mPointerHeld);
  EXPECT_EQ(knob->log, (std::vector<std::string>{"down 20,30", "drag 20,20 0,-10", "drag 25,10 5,-10",
                                                 "drag 120,5 95,-5", "up 120,5"}));
  EXPECT_NEAR(plug->GetParam(0)->Value(), 5.0, 1e-9);  // 0.5 + 0.25 of -10..10
  EXPECT_EQ(plug->Count(K::kStart), 1);
  EXPECT_EQ(plug->Count(K::kFinish), 1);
  EXPECT_EQ(plug->events.front(), (HostEvent{K::kStart, 0, 0.0}));
  EXPECT_EQ(plug->events.back(), (HostEvent{K::kFinish, 0, 0.0}));
  EXPECT_TRUE(plug->GesturesBalanced());
  EXPECT_EQ(editor->CapturedControl(), -1);
  EXPECT_EQ(editor->mLastX, -1);
}

TEST_F(Input, TheTopmostVisibleEnabledControlTakesThePress) {
  auto* over = Add({30, 30, 70, 70});
  editor->DispatchPointerDown(40, 40, &left);
  editor->DispatchPointerUp(40, 40, &left);
  EXPECT_EQ(over->log.size(), 2u);
  EXPECT_TRUE(knob->log.empty());
  over->SetDimmed(true);
  editor->DispatchPointerDown(40, 40, &left);
  editor->DispatchPointerUp(40, 40, &left);
  EXPECT_EQ(knob->log.size(), 2u);
  over->SetDimmed(false);
  over->SetHidden(true);
  editor->DispatchPointerDown(40, 40, &left);
  EXPECT_EQ(knob->log.size(), 3u);
  // Paint-suppressed controls are hit like any other.
  over->SetHidden(false);
  over->SetPaintSuppressed(true);
  editor->DispatchPointerDown(40, 40, &left);
  EXPECT_EQ(over->log.size(), 3u);
}

TEST_F(Input, APressOutsideEveryControlButTheBackdropGoesToTheBackdrop) {
  editor->DispatchPointerDown(150, 80, &left);
  editor->DispatchPointerUp(150, 80, &left);
  EXPECT_EQ(backdrop->log.size(), 2u);
  EXPECT_TRUE(plug->events.empty());
  EXPECT_FALSE(editor->DispatchKey(150, 80, kKeySpace));
}

// Touch and release stay balanced whatever the pointer does.
TEST_F(Input, AReleaseFinishesExactlyTheParameterThePressStarted) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, std::pair<int, int>>> script;  // d(own), u(p), m(enu release)
    int started;
  } cases[] = {
      {"release over another parameter's control", {{'d', {20, 20}}, {'u', {70, 20}}}, 0},
      {"press on nothing bound, release over a bound control", {{'d', {150, 80}}, {'u', {70, 20}}}, -1},
      {"capture dropped by a menu before the release", {{'d', {20, 20}}, {'m', {0, 0}}, {'u', {70, 20}}}, 0},
      {"a second press without a release", {{'d', {20, 20}}, {'d', {70, 20}}, {'u', {70, 20}}}, 1},
      {"a release without a press", {{'u', {20, 20}}}, -1},
  };
  for (const auto& c : cases) {
    plug->events.clear();
    for (const auto& [op, xy] : c.script) {
      if (op == 'd') editor->DispatchPointerDown(xy.first, xy.second, &left);
      if (op == 'u') editor->DispatchPointerUp(xy.first, xy.second, &left);
      if (op == 'm') editor->ReleasePointerCapture();
    }
    EXPECT_TRUE(plug->GesturesBalanced()) << c.name;
    if (c.started >= 0) {
      ASSERT_FALSE(plug->events.empty()) << c.name;
      EXPECT_EQ(plug->events.back(), (HostEvent{K::kFinish, c.started, 0.0})) << c.name;
    } else {
      EXPECT_EQ(plug->Count(K::kStart) + plug->Count(K::kFinish), 0) << c.name;
    }
    EXPECT_EQ(editor->TouchedParam(), -1) << c.name;
  }
}

TEST_F(Input, ADoubleClickResetIsOneGestureAndItsReleaseFinishesNothing) {
  knob->ApplyPlugValue(0.9);
  editor->DispatchPointerDown(20, 20, &left);
  editor->DispatchPointerUp(20, 20, &left);
  plug->events.clear();
  EXPECT_FALSE(editor->DispatchDoubleClick(20, 20, &left));
  editor->DispatchPointerUp(20, 20, &left);
  EXPECT_EQ(Kinds(), (std::vector<K>{K::kStart, K::kSend, K::kChange, K::kFinish}));
  EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), 0.0);
  EXPECT_EQ(knob->log.back(), "up 20,20");
  EXPECT_EQ(knob->log[knob->log.size() - 2], "double 20,20");
}

TEST_F(Input, ADoubleClickAsPressCapturesAndIsAGestureToo) {
  knob->SetDoubleClickAsPress(true);
  EXPECT_TRUE(editor->DispatchDoubleClick(20, 20, &left));
  EXPECT_EQ(editor->CapturedControl(), 1);
  editor->DispatchPointerDrag(20, 10, &left);
  editor->DispatchPointerUp(20, 10, &left);
  EXPECT_EQ(knob->log.front(), "down 20,20");
  EXPECT_TRUE(plug->GesturesBalanced());
  EXPECT_EQ(plug->Count(K::kStart), 1);
  EXPECT_EQ(plug->Count(K::kSend), 1);
}

TEST_F(Input, ADoubleClickOnNothingAnswersFalse) {
  auto* g = editor;
  g->mControlList.Get(0)->SetHidden(true);
  EXPECT_FALSE(g->DispatchDoubleClick(150, 80, &left));
  EXPECT_TRUE(plug->events.empty());
}

TEST_F(Input, WheelStepsTheControlUnderThePointerAndFlagsTheRecord) {
  knob->ApplyPlugValue(0.5);
  IMouseMod mod(false);
  editor->DispatchWheel(20, 20, &mod, 3);
  EXPECT_TRUE(mod.mWheelEvent);
  EXPECT_TRUE(editor->mLastMods.mWheelEvent);
  EXPECT_NEAR(knob->Value(), 0.53, 1e-12);
  editor->DispatchWheel(20, 20, &mod, -5);
  EXPECT_NEAR(knob->Value(), 0.48, 1e-12);
  EXPECT_NEAR(plug->GetParam(0)->Value(), -0.4, 1e-9);
  // No control under the pointer: nothing but the flag.
  backdrop->SetHidden(true);
  IMouseMod other(false);
  editor->DispatchWheel(150, 80, &other, 1);
  EXPECT_TRUE(other.mWheelEvent);
}

TEST_F(Input, KeysGoToTheControlUnderThePointerButNotTheBackdrop) {
  EXPECT_TRUE(editor->DispatchKey(20, 20, kKeyUp));
  EXPECT_EQ(knob->log.back(), "key 1");
  EXPECT_FALSE(editor->DispatchKey(150, 80, kKeyUp));
  backdrop->SetHidden(true);
  EXPECT_FALSE(editor->DispatchKey(150, 80, kKeyUp));
}

TEST_F(Input, CommandControlClickReportsTheParameterOnce) {
  struct Case {
    int x, y, param;
  } cases[] = {{20, 20, 0}, {70, 20, 1}, {150, 80, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(editor->NoteHostClickParam(c.x, c.y), c.param);
    EXPECT_EQ(editor->TakeHostClickParam(), c.param);
    EXPECT_EQ(editor->TakeHostClickParam(), -1);
  }
  auto* unbound = Add({150, 60, 190, 90});
  EXPECT_EQ(editor->NoteHostClickParam(160, 70), -1);
  (void)unbound;
  backdrop->SetHidden(true);
  EXPECT_EQ(editor->NoteHostClickParam(5, 95), -1);
}

TEST_F(Input, PointerEventsRecordTheirModifiers) {
  IMouseMod shiftRight(false, true, true);
  editor->DispatchPointerDown(150, 80, &shiftRight);
  EXPECT_TRUE(editor->mLastMods.mShiftKey);
  EXPECT_TRUE(editor->mLastMods.mRightButton);
  IMouseMod plain(true);
  editor->DispatchPointerDrag(151, 80, &plain);
  EXPECT_FALSE(editor->mLastMods.mShiftKey);
  EXPECT_TRUE(editor->mPointerHeld);
  EXPECT_FALSE(editor->DispatchHover(10, 10, &plain));
  editor->DispatchFileDrop("/tmp/x.wav", 20, 20);
  EXPECT_EQ(knob->log.size(), 0u);
}

TEST_F(Input, EventsWithoutModifiersCountAsAllFalse) {
  editor->DispatchPointerDown(20, 20, nullptr);
  editor->DispatchPointerDrag(20, 10, nullptr);
  editor->DispatchPointerUp(20, 10, nullptr);
  editor->DispatchWheel(20, 20, nullptr, 1);
  EXPECT_FALSE(editor->DispatchDoubleClick(20, 20, nullptr));
  EXPECT_FALSE(editor->DispatchHover(20, 20, nullptr));
  EXPECT_FALSE(editor->mLastMods.mLeftButton);
  EXPECT_EQ(knob->log.size(), 5u);
  EXPECT_TRUE(plug->GesturesBalanced());
}

// A control that edits its value in its release handler, as a button that acts on release does.
class ReleaseEditControl : public ProbeControl {
public:
  using ProbeControl::ProbeControl;
  void HandlePointerUp(int x, int y, IMouseMod* mod) override {
    ProbeControl::HandlePointerUp(x, y, mod);
    SetValue(0.75);
    MarkChanged(true);
  }
};

// The release handler runs before the host's finish: its edit is part of the press's gesture,
// wherever the release lands.
TEST_F(Input, AnEditInTheReleaseHandlerFallsInsideTheGesture) {
  auto* button = new ReleaseEditControl(plug.get(), {110, 10, 150, 50}, 1, kGreenColor);
  editor->AddControl(button);
  for (int releaseX : {120, 20, 190}) {  // on the button, over the other knob, over the backdrop
    plug->events.clear();
    editor->DispatchPointerDown(120, 20, &left);
    editor->DispatchPointerUp(releaseX, 20, &left);
    EXPECT_EQ(Kinds(), (std::vector<K>{K::kStart, K::kSend, K::kChange, K::kFinish})) << releaseX;
    ASSERT_EQ(plug->events.size(), 4u);
    EXPECT_EQ(plug->events[0], (HostEvent{K::kStart, 1, 0.0}));
    EXPECT_EQ(plug->events[1].param, 1);
    EXPECT_DOUBLE_EQ(plug->events[1].value, 0.75);
    EXPECT_EQ(plug->events[3], (HostEvent{K::kFinish, 1, 0.0}));
  }
  EXPECT_NEAR(plug->GetParam(1)->Value(), 0.5, 1e-12);
}

// While a drag holds the capture, the wheel turns the captured control, not the one under the
// pointer; after the release the wheel goes by position again.
TEST_F(Input, DuringADragTheWheelGoesToTheCapturedControl) {
  knob->ApplyPlugValue(0.5);
  pan->ApplyPlugValue(0.5);
  editor->DispatchPointerDown(20, 20, &left);
  editor->DispatchPointerDrag(70, 20, &left);  // over the pan control now
  IMouseMod wheel(true);
  editor->DispatchWheel(70, 20, &wheel, 4);
  EXPECT_EQ(knob->log.back(), "wheel 4");
  EXPECT_NEAR(knob->Value(), 0.54, 1e-12);
  EXPECT_TRUE(pan->log.empty());
  EXPECT_DOUBLE_EQ(pan->Value(), 0.5);
  // Inside the press's gesture: the knob's parameter, sent between its start and finish.
  editor->DispatchPointerUp(70, 20, &left);
  EXPECT_TRUE(plug->GesturesBalanced());
  EXPECT_EQ(plug->Count(K::kStart), 1);
  IMouseMod after(false);
  editor->DispatchWheel(70, 20, &after, 2);
  EXPECT_EQ(pan->log.back(), "wheel 2");
  EXPECT_NEAR(pan->Value(), 0.52, 1e-12);
  EXPECT_NEAR(knob->Value(), 0.54, 1e-12);
}

// Every drag marks the pointer held again, with or without a captured control (a control may
// have cleared the mark around an edit of its own); the release clears it.
TEST_F(Input, EveryDragMarksThePointerHeld) {
  editor->DispatchPointerDown(20, 20, &left);
  editor->mPointerHeld = false;
  editor->DispatchPointerDrag(20, 15, &left);
  EXPECT_TRUE(editor->mPointerHeld);
  editor->DispatchPointerUp(20, 15, &left);
  EXPECT_FALSE(editor->mPointerHeld);
  editor->DispatchPointerDrag(30, 30, &left);  // nothing captured
  EXPECT_TRUE(editor->mPointerHeld);
  editor->DispatchPointerUp(30, 30, &left);
  EXPECT_FALSE(editor->mPointerHeld);
}

// The backdrop (index 0) is never the parameter under a host click and never takes a key, even
// when it is bound to a parameter and would handle keys.
TEST_F(Input, TheBackdropAnswersNoHostClickAndTakesNoKeyEvenWhenBound) {
  auto* bound = new ProbeControl(plug.get(), {0, 0, 200, 100}, 1);
  editor->mControlList.Insert(0, bound);
  backdrop->SetHidden(true);  // the fixture's own, now above it
  EXPECT_EQ(editor->NoteHostClickParam(150, 80), -1);
  EXPECT_EQ(editor->TakeHostClickParam(), -1);
  EXPECT_FALSE(editor->DispatchKey(150, 80, kKeyUp));
  EXPECT_TRUE(bound->log.empty());
  // The same control anywhere else in the list answers for its parameter and takes keys.
  auto* over = new ProbeControl(plug.get(), {140, 70, 160, 90}, 1);
  editor->AddControl(over);
  EXPECT_EQ(editor->NoteHostClickParam(150, 80), 1);
  EXPECT_TRUE(editor->DispatchKey(150, 80, kKeyUp));
  EXPECT_EQ(over->log.back(), "key 1");
}

// A press on nothing still holds the pointer until the release.
TEST_F(Input, APressOnNothingStillHoldsThePointer) {
  backdrop->SetHidden(true);
  editor->DispatchPointerDown(150, 80, &left);
  EXPECT_TRUE(editor->mPointerHeld);
  EXPECT_EQ(editor->CapturedControl(), -1);
  editor->DispatchPointerUp(150, 80, &left);
  EXPECT_FALSE(editor->mPointerHeld);
}

// Keys during a press go to the captured control, wherever the pointer is.
TEST_F(Input, KeysDuringAPressGoToTheCapturedControl) {
  editor->DispatchPointerDown(20, 20, &left);
  EXPECT_TRUE(editor->DispatchKey(70, 20, kKeyDown));
  EXPECT_EQ(knob->log.back(), "key 2");
  EXPECT_TRUE(pan->log.empty());
  editor->DispatchPointerUp(20, 20, &left);
  EXPECT_TRUE(editor->DispatchKey(70, 20, kKeyDown));
  EXPECT_EQ(pan->log.back(), "key 2");
}

// A double click first drops any capture an earlier press left: drags after it reach no control.
TEST_F(Input, ADoubleClickDropsAnEarlierCapture) {
  editor->DispatchPointerDown(20, 20, &left);  // its release never comes
  ASSERT_EQ(editor->CapturedControl(), 1);
  EXPECT_FALSE(editor->DispatchDoubleClick(70, 20, &left));
  EXPECT_EQ(pan->log.back(), "double 70,20");
  EXPECT_EQ(editor->CapturedControl(), -1);
  editor->DispatchPointerDrag(70, 10, &left);
  EXPECT_EQ(knob->log, (std::vector<std::string>{"down 20,20"}));
  EXPECT_EQ(pan->log, (std::vector<std::string>{"double 70,20"}));
}

// Every pointer dispatcher records the modifiers of its event, whatever the event finds under
// the pointer; the wheel adds its flag to them.
TEST_F(Input, EveryPointerEventRecordsItsModifiers) {
  struct Case {
    const char* name;
    IMouseMod mod;
    std::function<void(IMouseMod*)> dispatch;
  } cases[] = {
      {"press", IMouseMod(true, false, true), [&](IMouseMod* m) { editor->DispatchPointerDown(20, 20, m); }},
      {"drag", IMouseMod(true, false, false, true), [&](IMouseMod* m) { editor->DispatchPointerDrag(20, 10, m); }},
      {"release", IMouseMod(true, false, false, false, true),
       [&](IMouseMod* m) { editor->DispatchPointerUp(20, 10, m); }},
      {"double click", IMouseMod(false, true, true, false, false),
       [&](IMouseMod* m) { editor->DispatchDoubleClick(20, 20, m); }},
      {"release after it", IMouseMod(true, false, false, true, true),
       [&](IMouseMod* m) { editor->DispatchPointerUp(150, 80, m); }},
      {"wheel", IMouseMod(false, false, true, true, false), [&](IMouseMod* m) { editor->DispatchWheel(70, 20, m, 1); }},
  };
  for (auto& c : cases) {
    IMouseMod mod = c.mod;
    c.dispatch(&mod);
    const IMouseMod& got = editor->mLastMods;
    EXPECT_EQ(got.mLeftButton, c.mod.mLeftButton) << c.name;
    EXPECT_EQ(got.mRightButton, c.mod.mRightButton) << c.name;
    EXPECT_EQ(got.mShiftKey, c.mod.mShiftKey) << c.name;
    EXPECT_EQ(got.mControlKey, c.mod.mControlKey) << c.name;
    EXPECT_EQ(got.mOptionKey, c.mod.mOptionKey) << c.name;
    EXPECT_EQ(got.mWheelEvent, std::string(c.name) == "wheel") << c.name;
  }
}

}  // namespace
