// Popup menus, value prompts and typed values.
#include <cmath>
#include <string>

#include "EditorTestKit.h"
#include "ProbeControl.h"

namespace {

using K = HostEvent::Kind;

// Traces how a position is resolved: no position or -1 appends, 99 is past the end and also
// appends, while -5 goes to the front. After "end" the list is a b c end, then "first" lands at 0,
// "appended" goes last and "second" is inserted at 1, pushing "a" to 2.
TEST(PopupMenu, InsertClampsPositionsAndOwnsItems) {
  IPopupMenu menu;
  menu.InsertItemText("a");
  menu.InsertItemText("b");
  menu.InsertItemText("c");
  menu.InsertItemText("end", 99);
  menu.InsertItemText("first", -5);
  menu.InsertItemText("appended", -1);
  menu.InsertItemText("second", 1);
  std::string order;
  for (int i = 0; i < menu.ItemCount(); ++i) order += std::string(menu.ItemAt(i)->Label()) + " ";
  EXPECT_EQ(order, "first second a b c end appended ");
  // An index for reading is not treated like an insert position: -1 and the item count both give
  // null instead of being clamped.
  EXPECT_EQ(menu.ItemAt(-1), nullptr);
  EXPECT_EQ(menu.ItemAt(menu.ItemCount()), nullptr);
}

TEST(PopupMenu, CheckingItems) {
  IPopupMenu menu;
  for (const char* t : {"x", "y", "z"}) menu.InsertItemText(t);
  // Three items have indexes 0 to 2, so 3 is refused through the return value.
  EXPECT_FALSE(menu.SetItemChecked(3, true));
  EXPECT_TRUE(menu.SetItemChecked(0, true));
  EXPECT_TRUE(menu.ItemAt(0)->IsChecked());
  menu.CheckOnly(2);
  EXPECT_FALSE(menu.ItemAt(0)->IsChecked());
  EXPECT_TRUE(menu.ItemAt(2)->IsChecked());
  // An index without an item still clears the other checks, so the loop finds all three unchecked.
  menu.CheckOnly(7);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(menu.ItemAt(i)->IsChecked());
  menu.ClearItems();
  EXPECT_EQ(menu.ItemCount(), 0);
}

// The item index counts from 0 but the shown number from 1, so index 7 prints as 8. mNumbering is
// the least number of digits, padded with zeros: 3 gives "008: ", and 0 turns the prefix off.
TEST(PopupMenu, NumberingPrefixes) {
  IPopupMenu menu;
  struct Case {
    int numbering;
    const char* prefix;
  } cases[] = {{0, ""}, {1, "8: "}, {2, "08: "}, {3, "008: "}};
  for (const auto& c : cases) {
    menu.mNumbering = c.numbering;
    EXPECT_STREQ(menu.NumberPrefix(7).Get(), c.prefix);
  }
}

// Reading skips leading spaces and stops at the first character that does not fit, so "dB" is
// dropped and "0x10" ends after its 0. A k multiplies by 1000, and digits after it are the
// fraction: 2k5 is 2.5 x 1000. A second k changes nothing, so "12kK" is 12000.
TEST(ParseValueText, ReadsNumbersAndThousands) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"2k5", 2500},        {"1.5k", 1500}, {"-3K", -3000}, {"12kK", 12000}, {"k", 0},    {"abc", 0},
      {"  -4.25dB", -4.25}, {"+7", 7},      {"1e3", 1000},  {"", 0},         {"0x10", 0}, {".5", 0.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseValueText(nullptr, c.text), c.value) << c.text;
  EXPECT_DOUBLE_EQ(ParseValueText(nullptr, nullptr), 0.0);
}

// NaN is the single answer for every non-finite result here, infinities included, so a caller
// needs one isnan test. "1e306k" is finite until the thousands are applied: 1e309 is beyond the
// largest double, about 1.8e308.
TEST(ParseValueText, NotFiniteComesBackAsNaN) {
  for (const char* t : {"inf", "-infinity", "nan", "1e999", "1e306k"})
    EXPECT_TRUE(std::isnan(ParseValueText(nullptr, t))) << t;
}

// Binds five parameters of different types to five probe controls, control p to parameter p. Each
// control is 20 wide and 30 high, starting at x = 10 + 30p, so control 0 covers x 10 to 30 and
// control 1 covers x 40 to 60. The areas and pointer positions expected by the tests follow from
// this layout.
class Prompts : public EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    MakeEditor(200, 100);
    IParam* mode = plug->GetParam(0);
    // The enum starts at 1 of its two values, so "On" is the current text until a test changes it.
    mode->DefineEnum("Mode", 1, 2);
    mode->AppendDisplayText(0, "Off");
    mode->AppendDisplayText(1, "On");
    plug->GetParam(1)->DefineDouble("Freq", 1000.0, 20.0, 20000.0, 1.0);
    plug->GetParam(2)->DefineInt("Steps", 3, 0, 10);
    plug->GetParam(3)->DefineInt("Flag", 0, 0, 1);  // an int stands for a plain Bool here
    IParam* onOff = plug->GetParam(4);
    onOff->DefineEnum("OnOff", 0, 2);
    onOff->AppendDisplayText(0, "no");
    onOff->AppendDisplayText(1, "yes");
    for (int p = 0; p < 5; ++p) {
      controls[p] = new ProbeControl(plug.get(), {10 + 30 * p, 10, 30 + 30 * p, 40}, p);
      controls[p]->SetNoPrompt(false);
      editor->AddControl(controls[p]);
      // Brings the control in step with its parameter. The value is in the parameter's own units,
      // such as 1000 for Freq, not normalised.
      editor->ForwardParamValue(p, plug->GetParam(p)->Value(), false);
    }
    // Drops whatever the set-up recorded, because the tests compare the whole event list or expect
    // it to be empty.
    plug->events.clear();
  }
  ProbeControl* controls[5] = {};
};

TEST_F(Prompts, AnEnumShowsItsDisplayTextsWithTheCurrentOneChecked) {
  // The answer has to be queued first: the menu is shown and answered inside PromptForValue.
  editor->AnswerNextMenu(0);
  controls[0]->PromptForValue();
  ASSERT_EQ(editor->MenusShown().size(), 1u);
  const auto& menu = editor->MenusShown()[0];
  EXPECT_EQ(menu.labels, (std::vector<std::string>{"Off", "On"}));
  EXPECT_EQ(menu.flags, (std::vector<int>{0, IPopupMenuItem::kChecked}));
  EXPECT_EQ(menu.area, controls[0]->Bounds());  // display texts: over the control
  // Choosing Off sends normalised 0, as one gesture.
  EXPECT_EQ(plug->events,
            (std::vector<HostEvent>{{K::kStart, 0, 0}, {K::kSend, 0, 0.0}, {K::kChange, 0, 0.0}, {K::kFinish, 0, 0}}));
}

// With no answer queued the menu counts as dismissed.
TEST_F(Prompts, DismissingTheMenuSendsNothing) {
  controls[0]->PromptForValue();
  EXPECT_EQ(editor->MenusShown().size(), 1u);
  EXPECT_TRUE(plug->events.empty());
}

// The point (15, 15) is inside control 0, whose right press opens the menu. The choice arrives
// while the press gesture is still open, so it must not start a second one; the balance is checked
// after the release.
TEST_F(Prompts, AMenuChoiceDuringARightPressBelongsToThePressGesture) {
  editor->AnswerNextMenu(0);
  IMouseMod right(false, true);
  editor->DispatchPointerDown(15, 15, &right);
  editor->DispatchPointerUp(15, 15, &right);
  EXPECT_EQ(plug->Count(K::kStart), 1);
  EXPECT_EQ(plug->Count(K::kSend), 1);
  EXPECT_TRUE(plug->GesturesBalanced());
}

TEST_F(Prompts, NumbersGetATextEntryInABoxAroundTheCentre) {
  controls[1]->PromptForValue();
  ASSERT_TRUE(editor->EntryOpen());
  EXPECT_EQ(editor->Entry().text, "1000");
  EXPECT_EQ(editor->Entry().param, plug->GetParam(1));
  // Without display texts the box is 40 x 16 around the control's centre: 50 ± 20 and 25 ± 8.
  EXPECT_EQ(editor->Entry().area, IRECT(30, 17, 70, 33));  // centre (50, 25)
  EXPECT_TRUE(editor->MenusShown().empty());
  // Another request while the field is open is ignored.
  controls[2]->PromptForValue();
  EXPECT_EQ(editor->Entry().param, plug->GetParam(1));
}

TEST_F(Prompts, ATypedValueIsOneGesture) {
  controls[1]->PromptForValue();
  ASSERT_TRUE(editor->CommitEntry("2k5"));
  EXPECT_DOUBLE_EQ(plug->GetParam(1)->Value(), 2500.0);
  EXPECT_EQ(plug->Count(K::kStart), 1);
  EXPECT_EQ(plug->Count(K::kSend), 1);
  EXPECT_TRUE(plug->GesturesBalanced());
}

// The field closes on commit even though the value is refused, which is why the next pass can
// prompt again. No gesture is started for a refused value.
TEST_F(Prompts, ANonFiniteTypedValueIsRefused) {
  for (const char* text : {"nan", "inf", "1e999"}) {
    controls[1]->PromptForValue();
    ASSERT_TRUE(editor->CommitEntry(text));
    EXPECT_DOUBLE_EQ(plug->GetParam(1)->Value(), 1000.0) << text;
  }
  EXPECT_TRUE(plug->events.empty());
}

TEST_F(Prompts, IntsAndBoolsWithoutDisplayTextsAlwaysGetAnEntry) {
  controls[2]->PromptForValue();
  EXPECT_TRUE(editor->EntryOpen());
  // The commit also closes the field; while it stayed open, the prompt of controls[3] would be
  // ignored.
  editor->CommitEntry("7");
  EXPECT_DOUBLE_EQ(plug->GetParam(2)->Value(), 7.0);
  controls[3]->PromptForValue();
  EXPECT_TRUE(editor->EntryOpen());
  EXPECT_TRUE(editor->MenusShown().empty());
}

TEST_F(Prompts, TypedTextOfAnEnumMatchesItsDisplayTextsOrGivesZero) {
  controls[4]->ApplyPlugValue(1.0);
  IParam* p = plug->GetParam(4);
  p->SetValue(1);
  // Called directly because prompting an enum shows a menu and never opens a field to type in.
  editor->ApplyEnteredText(controls[4], p, "yes");
  EXPECT_DOUBLE_EQ(p->Value(), 1.0);
  editor->ApplyEnteredText(controls[4], p, "maybe");
  EXPECT_DOUBLE_EQ(p->Value(), 0.0);
  editor->ApplyEnteredText(controls[4], nullptr, "yes");  // nothing without a parameter
}

TEST_F(Prompts, AnEntryWithoutAParameterHandsTheTextToTheControl) {
  editor->OpenTextEntry(controls[1], &controls[1]->mTextStyle, nullptr, "hello", nullptr);
  editor->CommitEntry("typed");
  EXPECT_EQ(controls[1]->received, (std::vector<std::string>{"typed"}));
  EXPECT_TRUE(plug->events.empty());
}

// Control, parameter and area are left out one at a time, so each null is shown to be enough to
// stop the prompt.
TEST_F(Prompts, NullArgumentsOpenNothing) {
  IRECT area(0, 0, 10, 10);
  editor->PromptParamValue(nullptr, plug->GetParam(1), &area);
  editor->PromptParamValue(controls[1], nullptr, &area);
  editor->PromptParamValue(controls[1], plug->GetParam(1), nullptr);
  EXPECT_FALSE(editor->EntryOpen());
  EXPECT_TRUE(editor->MenusShown().empty());
}

// Only an Enum (or a Bool with display texts) gets a menu: an Int with display texts still gets a
// text entry, and the entry holds the number, not the display text.
TEST_F(Prompts, AnIntWithDisplayTextsGetsAnEntryHoldingTheNumber) {
  IParam* stage = plug->GetParam(5);
  stage->DefineInt("Stage", 2, 0, 3);
  stage->AppendDisplayText(1, "One");
  stage->AppendDisplayText(2, "Two");
  auto* c = new ProbeControl(plug.get(), {10, 50, 30, 80}, 5);
  c->SetNoPrompt(false);
  editor->AddControl(c);
  c->PromptForValue();
  EXPECT_TRUE(editor->MenusShown().empty());
  ASSERT_TRUE(editor->EntryOpen());
  EXPECT_EQ(editor->Entry().text, "2");
  EXPECT_EQ(editor->Entry().area, c->Bounds()) << "display texts: over the control";
  // The value 3 has no display text and is still accepted, since the typed text is read as a
  // number.
  editor->CommitEntry("3");
  EXPECT_EQ(stage->Value(), 3.0);
}

// The menu lists the texts of the values 0, 1, ... in value order, whatever order they were
// defined in; a value without a text is an empty item. Choosing an item takes its value.
TEST_F(Prompts, AMenuListsTheValuesInOrderWhateverOrderTheirTextsCameIn) {
  // Four values but three texts: the menu gets three items, for the values 0, 1 and 2. Value 2 has
  // no text and becomes the empty item, while the text of value 3 falls outside the list.
  IParam* p = plug->GetParam(6);
  p->DefineEnum("Shuffled", 3, 4);
  p->AppendDisplayText(3, "three");
  p->AppendDisplayText(0, "zero");
  p->AppendDisplayText(1, "one");
  auto* c = new ProbeControl(plug.get(), {10, 50, 40, 80}, 6);
  c->SetNoPrompt(false);
  editor->AddControl(c);
  // Item 1 is "one", although its text was appended third; the choice yields value 1.
  editor->AnswerNextMenu(1);
  c->PromptForValue();
  ASSERT_EQ(editor->MenusShown().size(), 1u);
  const auto& menu = editor->MenusShown()[0];
  EXPECT_EQ(menu.labels, (std::vector<std::string>{"zero", "one", ""}));
  EXPECT_EQ(menu.flags, (std::vector<int>{0, 0, 0})) << "the current value 3 has no item";
  EXPECT_EQ(p->Value(), 1.0);
}

// A typed value outside the parameter's range lands on its nearest end; a text that starts with
// no number is 0, which lands there too.
TEST_F(Prompts, TypedValuesOutsideTheRangeLandOnItsEnds) {
  // Freq runs from 20 to 20000 and Steps from 0 to 10. "50k" is read as 50000 and lands on 20000;
  // "abc" is read as 0 and lands on 20.
  struct Case {
    int param;
    const char* typed;
    double value;
  } cases[] = {{1, "50k", 20000.0}, {1, "-5", 20.0}, {1, "abc", 20.0}, {1, "440", 440.0},
               {2, "12", 10.0},     {2, "-3", 0.0},  {2, "7", 7.0},    {1, "1.5k", 1500.0}};
  for (const auto& c : cases) {
    controls[c.param]->PromptForValue();
    ASSERT_TRUE(editor->CommitEntry(c.typed)) << c.typed;
    EXPECT_DOUBLE_EQ(plug->GetParam(c.param)->Value(), c.value) << c.typed;
  }
  EXPECT_TRUE(plug->GesturesBalanced());
}

// The entry holds the value as it was when it opened; the value is applied when the text is
// committed, and a cancelled entry applies nothing and lets the next prompt open.
TEST_F(Prompts, AnEntryAppliesAtCommitAndACancelledOneApplyNothing) {
  controls[1]->PromptForValue();
  ASSERT_TRUE(editor->EntryOpen());
  EXPECT_EQ(editor->Entry().text, "1000");
  editor->CancelTextEntry();
  EXPECT_FALSE(editor->EntryOpen());
  EXPECT_TRUE(plug->events.empty());
  EXPECT_DOUBLE_EQ(plug->GetParam(1)->Value(), 1000.0);
  // The host moves the value while a new field is open; the commit applies what was typed.
  controls[1]->PromptForValue();
  ASSERT_TRUE(editor->EntryOpen());
  // Parameter and control both move to 3000 while the field stays open. The commit must still give
  // 250, so the forwarded value neither closes the field nor replaces the typed text.
  plug->GetParam(1)->SetValue(3000.0);
  editor->ForwardParamValue(1, 3000.0, false);
  ASSERT_TRUE(editor->CommitEntry("250"));
  EXPECT_DOUBLE_EQ(plug->GetParam(1)->Value(), 250.0);
  // A new field takes its text from the current value, not from the earlier entry that showed
  // 1000.
  controls[1]->PromptForValue();
  EXPECT_EQ(editor->Entry().text, "250");
}

}  // namespace
