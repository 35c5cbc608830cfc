// The editor in a Cocoa view: in a Cocoa window of its own (the parent-view path) and in the
// borderless child window over a host's Carbon window, driven by the scripted user.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa.h"
#include "IGraphicsCocoa.h"
#include "IParam.h"
#include "MacEditorKit.h"

namespace {

using View = IGraphicsCocoa_vZarvolint2_rtas;

class CocoaEditor : public MacEditorFixture {
protected:
  // The editor's view fills the content of a titled Cocoa window; the user's editor coordinates
  // are the window's content coordinates.
  void ShowInCocoaWindow() {
    cocoaWindow = (new NSWindow)
                      ->initWithContentRect_styleMask_backing_defer(NSMakeRect(100, 300, kWidth, kHeight),
                                                                    NSTitledWindowMask, NSBackingStoreBuffered, false);
    cocoaWindow->makeKeyAndOrderFront();
    editor->AttachCocoaView(cocoaWindow->contentView());
    user = std::make_unique<ScriptedUser>(cocoaWindow->windowRef());
  }
  // The child window over the fixture's host window; the user works in the child window.
  NSWindow* ShowOverHostWindow() {
    editor->AttachToHostWindow(window->Window());
    auto* host = static_cast<NSWindow*>(editor->mHostWindow);
    if (!host || host->childWindows().empty()) return nullptr;
    NSWindow* child = host->childWindows().front();
    user = std::make_unique<ScriptedUser>(child->windowRef());
    return child;
  }
  View* view() const { return static_cast<View*>(editor->NativeView()); }
  void TearDown() override {
    if (HasFailure() && view() && view()->window() && view()->window()->windowRef()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      ScriptedUser(view()->window()->windowRef())
          .SavePng(ArtifactPath(std::string(info->test_suite_name()) + "." + info->name() + ".cocoa.png"));
    }
    if (editor) {
      editor->DetachFromHostWindow();
      editor->DetachView();
    }
    if (cocoaWindow) cocoaWindow->close();
    cocoaWindow = nullptr;
    // The host's event loop ends its turn: what the test's calls autoreleased drains now.
    NSAutoreleasePool::EndEventLoopTurn();
    MacEditorFixture::TearDown();
    NSAutoreleasePool::EndEventLoopTurn();
    NSApp->Reset();
  }
  NSWindow* cocoaWindow = nullptr;
};

struct Census {
  int objects, views, windows, timers, clockTimers;
  static Census Now() {
    return {NSObject::LiveObjects(), NSView::LiveViews(), NSWindow::LiveWindows(), NSTimer::LiveTimers(),
            desktop::TheDesktop().TimerCount()};
  }
  bool operator==(const Census&) const = default;
};

}  // namespace

TEST_F(CocoaEditor, AttachesToAParentViewAndToAHostWindowTenTimesWithoutALeak) {
  cocoaWindow = (new NSWindow)
                    ->initWithContentRect_styleMask_backing_defer(NSMakeRect(100, 300, kWidth, kHeight),
                                                                  NSTitledWindowMask, NSBackingStoreBuffered, false);
  cocoaWindow->makeKeyAndOrderFront();
  const Census before = Census::Now();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    void* v = editor->AttachCocoaView(cocoaWindow->contentView());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(view()->superview(), cocoaWindow->contentView());
    EXPECT_EQ(cocoaWindow->firstResponder(), view());
    EXPECT_TRUE(cocoaWindow->acceptsMouseMovedEvents());
    EXPECT_TRUE(view()->isOpaque());
    EXPECT_TRUE(editor->HasOpenView());
    EXPECT_STREQ(editor->ViewApiName(), "Cocoa GUI");
    EXPECT_EQ(NSTimer::LiveTimers(), before.timers + 1);
    EXPECT_EQ(view()->mTimer->Mode(), NSRunLoopCommonModes);
    editor->DetachView();
    EXPECT_TRUE(cocoaWindow->contentView()->subviews().empty());
    EXPECT_FALSE(editor->HasOpenView());

    // The view leaving its superview by itself detaches the editor.
    editor->AttachCocoaView(cocoaWindow->contentView());
    view()->removeFromSuperview();
    EXPECT_EQ(editor->NativeView(), nullptr);

    NSWindow* child = ShowOverHostWindow();
    ASSERT_NE(child, nullptr);
    // Centred across the wider host window, at its bottom edge, borderless, able to take keys.
    auto* host = static_cast<NSWindow*>(editor->mHostWindow);
    EXPECT_EQ(child->frame().origin.x, host->frame().origin.x + 20);
    EXPECT_EQ(child->frame().origin.y, host->frame().origin.y);
    EXPECT_EQ(child->frame().size.width, kWidth);
    EXPECT_TRUE(child->canBecomeKeyWindow());
    EXPECT_FALSE(child->hasShadow());
    EXPECT_EQ(view()->window(), child);
    EXPECT_EQ(child->parentWindow(), host);
    EXPECT_FALSE(child->isVisible());
    ScriptedUser::AdvanceSeconds(0.05);  // the child comes to the front a moment later
    EXPECT_TRUE(child->isVisible());
    editor->DetachFromHostWindow();
    EXPECT_EQ(editor->mHostWindow, nullptr);
    EXPECT_EQ(editor->NativeView(), nullptr);
    EXPECT_EQ(Census::Now(), before);
  }
  EXPECT_EQ(Census::Now(), before);
  // Detaching twice, or without a host window, is harmless.
  editor->DetachFromHostWindow();
  editor->DetachView();
  EXPECT_EQ(Census::Now(), before);
}

TEST_F(CocoaEditor, TheFrameTimerTicksTheEditorAndTheWindowShowsItsBitmap) {
  ShowInCocoaWindow();
  const int ticks = plug->editorTicks;
  Frame(3);
  EXPECT_EQ(plug->editorTicks, ticks + 3);
  EXPECT_TRUE(WindowShowsBackingBitmap());
  std::string error;
  EXPECT_TRUE(user->SavePng(ArtifactPath("CocoaEditor.window.png"), &error)) << error;
  // A dirty control is invalidated one pixel larger each way in view coordinates.
  gain->MarkChanged(false);
  view()->setNeedsDisplay(false);
  view()->onTimer(view()->mTimer);
  const NSRect due = view()->NeedsDisplayRect();
  EXPECT_EQ(due.origin.x, 10);
  EXPECT_EQ(due.origin.y, kHeight - 40 - 1);
  EXPECT_EQ(due.size.width, 51);
  EXPECT_EQ(due.size.height, 31);
  // A timer other than the view's own is ignored.
  NSTimer* stray =
      NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(1, nullptr, "onTimer:", nullptr, true);
  const int before = plug->editorTicks;
  view()->onTimer(stray);
  EXPECT_EQ(plug->editorTicks, before);
  // The stray timer was autoreleased: the pool lets it go.
}

TEST_F(CocoaEditor, AHighDensityDisplayGetsTheBitmapDoubled) {
  ScriptedUser::SetDisplayScale(2.0);
  ShowInCocoaWindow();
  Frame();
  EXPECT_EQ(CGDrawRecords().lastImageWidth, 2 * kWidth);
  EXPECT_TRUE(WindowShowsBackingBitmap());
}

TEST_F(CocoaEditor, RectanglesConvertBetweenEditorAndViewCoordinates) {
  RecordingPlug tall(1);
  auto* big = new IGraphicsMac(&tall, 1008, 584);
  tall.AttachEditor(big);
  auto* v = static_cast<View*>(big->AttachCocoaView(nullptr));
  const NSRect r = v->ToViewRect(IRECT(10, 20, 30, 40));
  EXPECT_EQ(r.origin.x, 10);
  EXPECT_EQ(r.origin.y, 543);
  EXPECT_EQ(r.size.width, 21);
  EXPECT_EQ(r.size.height, 21);
  const IRECT back = v->ToEditorRect(r);
  EXPECT_EQ(back.mLeftEdge, 10);
  EXPECT_EQ(back.mTopEdge, 20);
  EXPECT_EQ(back.mRightEdge, 31);
  EXPECT_EQ(back.mBottomEdge, 41);
  big->DetachView();
}

TEST_F(CocoaEditor, PointerPositionsCarryTheViewOffsets) {
  ShowInCocoaWindow();
  struct Case {
    double px, py;
    int x, y;
  };
  for (const Case c : {Case{2, kHeight - 3, 0, 0}, Case{0.5, kHeight - 0.5, -2, -2}, Case{0.99, kHeight - 0.01, -2, -2},
                       Case{52.7, 50.2, 50, kHeight - 50 - 3}}) {
    auto e = NSMouseEvent(NSMouseMoved, NSMakePoint(c.px, c.py), 0, cocoaWindow->windowNumber());
    int x = 99, y = 99;
    ASSERT_TRUE(view()->getMouseXY(e.get(), &x, &y));
    EXPECT_EQ(x, c.x) << c.px;
    EXPECT_EQ(y, c.y) << c.py;
    EXPECT_EQ(view()->mPrevX, c.x);
    EXPECT_EQ(view()->mPrevY, c.y);
  }
}

TEST_F(CocoaEditor, PostedPointerEventsReachTheDispatchers) {
  ShowInCocoaWindow();
  // The user's point (x, y) of the content reaches the editor at (x - 2, y - 3).
  user->Press(22, 23);
  user->Drag(22, 33);
  user->Release(22, 33);
  EXPECT_EQ(gain->log, (std::vector<std::string>{"down 20,20", "drag 20,30 0,10", "up 20,30"}));
  EXPECT_TRUE(editor->mLastMods.mLeftButton);
  EXPECT_FALSE(editor->mLastMods.mRightButton);
  EXPECT_TRUE(plug->GesturesBalanced());

  struct Case {
    UserMods mods;
    int button, clicks;
    bool left, right, shift, control, option;
    const char* logged;
  };
  const Case cases[] = {
      {{.command = true}, 1, 1, true, true, false, false, false, "down 20,20"},
      {{.shift = true, .option = true}, 1, 1, true, false, true, false, true, "down 20,20"},
      {{.control = true}, 2, 1, false, true, false, true, false, "down 20,20"},
      {{}, 1, 2, true, false, false, false, false, "double 20,20"},
      {{}, 2, 2, false, true, false, false, false, "down 20,20"},  // never a double click on the right button
  };
  for (const Case& c : cases) {
    gain->log.clear();
    user->Press(22, 23, c.mods, c.button, c.clicks);
    ASSERT_FALSE(gain->log.empty()) << c.logged;
    EXPECT_EQ(gain->log.front(), c.logged);
    EXPECT_EQ(editor->mLastMods.mLeftButton, c.left) << c.logged;
    EXPECT_EQ(editor->mLastMods.mRightButton, c.right) << c.logged;
    EXPECT_EQ(editor->mLastMods.mShiftKey, c.shift) << c.logged;
    EXPECT_EQ(editor->mLastMods.mControlKey, c.control) << c.logged;
    EXPECT_EQ(editor->mLastMods.mOptionKey, c.option) << c.logged;
    user->Release(22, 23, c.mods, c.button);
  }
  // Moves reach the hover dispatcher with the left-button modifiers.
  user->Move(75, 23, {.shift = true});
  EXPECT_TRUE(editor->mLastMods.mLeftButton);
  EXPECT_TRUE(editor->mLastMods.mShiftKey);
  EXPECT_EQ(view()->mPrevX, 73);
  // Drags are ignored while a text field is open.
  IText style;
  IRECT area(130, 50, 180, 70);
  editor->OpenTextEntry(plain, &style, &area, "", nullptr);
  ASSERT_NE(view()->mTextFieldView, nullptr);
  gain->log.clear();
  auto drag = NSMouseEvent(NSLeftMouseDragged, NSMakePoint(30, 60), 0, cocoaWindow->windowNumber());
  view()->mouseDragged(drag.get());
  view()->rightMouseDragged(drag.get());
  EXPECT_TRUE(gain->log.empty());
  // Nothing reaches an editor once the view is unbound.
  view()->mGraphics = nullptr;
  int x = 7, y = 7;
  EXPECT_FALSE(view()->getMouseXY(drag.get(), &x, &y));
  EXPECT_EQ(x, 7);
  view()->mGraphics = editor;
}

TEST_F(CocoaEditor, ACommandControlClickOnAParameterGoesToTheHostWindow) {
  ASSERT_NE(ShowOverHostWindow(), nullptr);
  carbon::ClearHostEvents(window->Window());
  user->Press(22, 23, {.control = true, .command = true});
  EXPECT_TRUE(gain->log.empty());
  bool reached = false;
  for (const auto& e : carbon::HostEvents(window->Window()))
    reached = reached || (e.eventClass == kEventClassMouse && e.kind == kEventMouseDown);
  EXPECT_TRUE(reached);
  EXPECT_EQ(editor->TakeHostClickParam(), 0);
  // Over a control without a parameter it is an ordinary click.
  user->Press(142, 23, {.control = true, .command = true});
  EXPECT_EQ(plain->log, (std::vector<std::string>{"down 140,20"}));
}

TEST_F(CocoaEditor, KeysMapToEditorKeysAtTheLastPointerPosition) {
  ShowInCocoaWindow();
  user->Move(22, 23);
  struct Case {
    UInt32 code;
    char ch;
    int key;
  };
  for (const Case c : {Case{49, ' ', 0}, Case{126, 0, 1}, Case{125, 0, 2}, Case{123, 0, 3}, Case{124, 0, 4},
                       Case{26, '7', 12}, Case{0, 'A', 15}, Case{6, 'z', 40}, Case{29, '0', 5}}) {
    gain->log.clear();
    user->Key(c.code, c.ch);
    EXPECT_EQ(gain->log, (std::vector<std::string>{"key " + std::to_string(c.key)})) << c.code;
  }
}

TEST_F(CocoaEditor, AnUnhandledKeyGoesBackToTheHostOnceAndNeverLoops) {
  // In a window of its own (main and key), the key goes up the responder chain, not back into
  // the window's queue.
  ShowInCocoaWindow();
  const int unanswered = NSResponder::UnansweredKeys();
  user->Key(42, '#');
  EXPECT_EQ(NSApp->QueuedEvents(), 0u);
  EXPECT_EQ(NSResponder::UnansweredKeys(), unanswered + 1);
  // More than one character, ignoring modifiers: ignored altogether.
  auto two = NSKeyEvent(0, "ab", 0, cocoaWindow->windowNumber());
  view()->keyDown(two.get());
  auto none = NSKeyEvent(0, "", 0, cocoaWindow->windowNumber());
  view()->keyDown(none.get());
  EXPECT_EQ(NSApp->QueuedEvents(), 0u);
  EXPECT_EQ(NSResponder::UnansweredKeys(), unanswered + 1);
  editor->DetachView();
  cocoaWindow->close();
  cocoaWindow = nullptr;

  // Over a host window the host's window is made key and gets the event, once.
  NSWindow* child = ShowOverHostWindow();
  ASSERT_NE(child, nullptr);
  ScriptedUser::AdvanceSeconds(0.05);
  child->makeKeyWindow();
  carbon::ClearHostEvents(window->Window());
  user->Key(42, '#');
  EXPECT_EQ(NSApp->keyWindow(), editor->mHostWindow);
  EXPECT_EQ(NSApp->QueuedEvents(), 1u);
  EXPECT_EQ(NSApp->DispatchQueuedEvents(100), 1);
  EXPECT_EQ(NSApp->QueuedEvents(), 0u);
  int keys = 0;
  for (const auto& e : carbon::HostEvents(window->Window())) keys += e.eventClass == kEventClassKeyboard;
  EXPECT_EQ(keys, 1);
  EXPECT_TRUE(gain->log.empty());
}

TEST_F(CocoaEditor, TheWheelTruncatesItsDeltasAndClosesAnOpenField) {
  ShowInCocoaWindow();
  user->Wheel(22, 23, 3);
  EXPECT_EQ(gain->log, (std::vector<std::string>{"wheel 3"}));
  struct Case {
    double dx, dy;
    const char* logged;  // null: nothing dispatched
  };
  for (const Case c :
       {Case{2.0, 0.6, "wheel 2"}, Case{0.9, 0.6, nullptr}, Case{0.0, -1.7, "wheel -1"}, Case{-3.2, 0.0, "wheel -3"}}) {
    gain->log.clear();
    auto e = NSWheelEvent(NSMakePoint(22, kHeight - 23), c.dx, c.dy, 0, cocoaWindow->windowNumber());
    view()->scrollWheel(e.get());
    if (c.logged)
      EXPECT_EQ(gain->log, (std::vector<std::string>{c.logged})) << c.dx << " " << c.dy;
    else
      EXPECT_TRUE(gain->log.empty()) << c.dx << " " << c.dy;
  }
  // An open value prompt closes without taking its text.
  IRECT area(10, 50, 60, 70);
  editor->PromptParamValue(plain, plug->GetParam(1), &area);
  ASSERT_NE(view()->mTextFieldView, nullptr);
  user->Type("5");
  user->Wheel(142, 23, 1);
  EXPECT_EQ(view()->mTextFieldView, nullptr);
  EXPECT_EQ(plug->GetParam(1)->Value(), 0.0);
  EXPECT_EQ(cocoaWindow->firstResponder(), view());
}

TEST_F(CocoaEditor, APopupMenuAnsweredByTheUserSetsItsParameter) {
  ShowInCocoaWindow();
  IRECT area = mode->HitArea();
  ScriptedUser::AnswerMenu({1});
  editor->PromptParamValue(mode, plug->GetParam(2), &area);
  EXPECT_EQ(plug->GetParam(2)->Value(), 1.0);
  const auto& shown = desktop::TheDesktop().shownMenus;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].lines, (std::vector<std::string>{"[x] Off", "[ ] On"}));
  EXPECT_TRUE(shown[0].answered);
  // At the left edge, 4 points below the area's bottom, in global coordinates.
  EXPECT_EQ(shown[0].left, 100 + 70);
  EXPECT_EQ(shown[0].top, desktop::TheDesktop().displayHeight - (300 + (kHeight - 40 - 1 - 4)));
  EXPECT_TRUE(plug->GesturesBalanced());
}

TEST_F(CocoaEditor, MenusCarryNumberingFlagsAndSubmenus) {
  ShowInCocoaWindow();
  IPopupMenu sub;
  sub.InsertItemText("x");
  sub.InsertItemText("y");
  sub.InsertItemText("z");
  IPopupMenu top;
  top.mNumbering = IPopupMenu::kNumbering03;
  top.InsertItemText("first", -1, IPopupMenuItem::kChecked);
  top.InsertItemText("", -1, IPopupMenuItem::kSeparator);
  top.InsertItemText("off", -1, IPopupMenuItem::kDisabled);
  top.InsertItemText("head", -1, IPopupMenuItem::kTitle);
  top.InsertItem(new IPopupMenuItem("more", IPopupMenuItem::kNoFlags, &sub));
  IRECT area(10, 10, 60, 40);

  ScriptedUser::AnswerMenu({4, 2});
  EXPECT_EQ(editor->OpenPopupMenu(&top, &area), &sub);
  EXPECT_EQ(sub.mChosenIndex, 2);
  EXPECT_EQ(desktop::TheDesktop().shownMenus.back().lines,
            (std::vector<std::string>{"[x] 001: first", "-", "[ ] 003: off (disabled)", "[ ] 004: head (indented)",
                                      "[ ] 005: more", "  [ ] x", "  [ ] y", "  [ ] z"}));
  struct Case {
    std::vector<int> path;
    IPopupMenu* chosen;
    int index;
  };
  const Case cases[] = {{{0}, &top, 0},     {{3}, &top, 3},    {{2}, nullptr, -1}, {{1}, nullptr, -1},
                        {{4}, nullptr, -1}, {{}, nullptr, -1}, {{9}, nullptr, -1}};
  for (const Case& c : cases) {
    top.mChosenIndex = sub.mChosenIndex = -1;
    ScriptedUser::AnswerMenu(c.path);
    EXPECT_EQ(editor->OpenPopupMenu(&top, &area), c.chosen) << c.path.size();
    EXPECT_EQ(top.mChosenIndex, c.index);
    EXPECT_EQ(sub.mChosenIndex, -1);
  }
  // Nothing asked of the user: dismissed.
  EXPECT_EQ(editor->OpenPopupMenu(&top, &area), nullptr);
}

TEST_F(CocoaEditor, AValueTextFieldAnsweredByTheUserSetsItsParameter) {
  ShowInCocoaWindow();
  IRECT area(10, 50, 60, 70);
  editor->PromptParamValue(gain, plug->GetParam(0), &area);
  NSTextField* field = view()->mTextFieldView;
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(cocoaWindow->firstResponder(), field);
  EXPECT_EQ(field->frame().origin.y, kHeight - 70 - 1);
  EXPECT_FALSE(field->isBordered());
  EXPECT_EQ(field->focusRingType(), NSFocusRingTypeNone);
  EXPECT_EQ(field->cell()->lineBreakMode, NSLineBreakByTruncatingTail);
  for (size_t i = field->stringValue()->length(); i > 0; --i) user->Backspace();
  user->Type("12.5");
  user->PressReturn();
  EXPECT_EQ(view()->mTextFieldView, nullptr);
  EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), 12.5);
  EXPECT_EQ(cocoaWindow->firstResponder(), view());
  EXPECT_TRUE(plug->GesturesBalanced());
  // A second prompt while one is open is ignored.
  editor->PromptParamValue(gain, plug->GetParam(0), &area);
  field = view()->mTextFieldView;
  editor->PromptParamValue(gain, plug->GetParam(1), &area);
  EXPECT_EQ(view()->mTextFieldView, field);
  editor->CancelTextEntry();
  EXPECT_EQ(view()->mTextFieldView, nullptr);
  EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), 12.5);
  // Tab, and a click elsewhere (the field loses the keyboard), commit as Return does.
  struct Case {
    const char* typed;
    bool tab;
    double value;
  };
  for (const Case c : {Case{"-3", true, -3.0}, Case{"7", false, 7.0}}) {
    editor->OpenTextEntry(gain, nullptr, &area, "", plug->GetParam(0));
    ASSERT_NE(view()->mTextFieldView, nullptr);
    user->Type(c.typed);
    if (c.tab)
      user->Key(48, '\t');
    else
      user->Click(150, 80);
    EXPECT_EQ(view()->mTextFieldView, nullptr) << c.typed;
    EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), c.value);
  }
}

TEST_F(CocoaEditor, TheFormatterFiltersWhatMayBeTyped) {
  ShowInCocoaWindow();
  struct Case {
    int param;  // -1: text only
    int maxChars;
    const char* typed;
    const char* shown;
    int rejected;
  };
  const Case cases[] = {
      {0, 8, "2k5", "2k5", 0},  // k and K are decimal points of a Double
      {0, 8, "1e3", "13", 1},   // no exponent letters
      {1, 8, "1.5", "15", 1},   // an Int takes no point
      {1, 8, "-3+", "-3+", 0},
      {0, 3, "1234", "123", 1},  // longer than the control allows: refused as a whole
      {-1, 8, "Hi there", "Hi there", 0},
  };
  for (const Case& c : cases) {
    plain->mEntryMaxChars = c.maxChars;
    IText style;
    IRECT area(130, 50, 180, 70);
    editor->OpenTextEntry(plain, &style, &area, "", c.param >= 0 ? plug->GetParam(c.param) : nullptr);
    NSTextField* field = view()->mTextFieldView;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->formatter() != nullptr, c.param >= 0);
    user->Type(c.typed);
    EXPECT_EQ(field->stringValue()->str(), c.shown) << c.typed;
    EXPECT_EQ(field->RejectedEdits(), c.rejected) << c.typed;
    editor->CancelTextEntry();
  }
  // A text-only entry goes to the control.
  IText style;
  IRECT area(130, 50, 180, 70);
  editor->OpenTextEntry(plain, &style, &area, "", nullptr);
  user->Type("note");
  user->PressReturn();
  EXPECT_EQ(plain->received, (std::vector<std::string>{"note"}));

  // The formatter's own rules.
  auto* f = new CocoaFormatter_vZarvolint2_rtas;
  auto valid = [f](const char* s) {
    return f->isPartialStringValid_newEditingString_errorDescription(NSString::stringWithUTF8String(s), nullptr,
                                                                     nullptr);
  };
  EXPECT_TRUE(valid("anything at all"));
  f->setMaximumValue(50);
  EXPECT_TRUE(valid("50"));
  EXPECT_FALSE(valid("51"));
  auto* none = new NSMutableCharacterSet;  // a parameter of kind None: nothing can be typed
  f->setAcceptableCharacterSet(none);
  none->release();
  EXPECT_FALSE(valid("1"));
  EXPECT_TRUE(valid(""));
  std::any value;
  EXPECT_TRUE(f->getObjectValue_forString_errorDescription(&value, NSString::stringWithUTF8String("7"), nullptr));
  EXPECT_EQ(f->stringForObjectValue(value)->str(), "7");
  EXPECT_EQ(f->stringForObjectValue(std::any(3)), nullptr);
  f->release();
}

TEST_F(CocoaEditor, ATextFieldFontNeverScalesToSizeZero) {
  ShowInCocoaWindow();
  struct Case {
    int size;
    double font;
  };
  for (const Case c : {Case{20, 18}, Case{12, 10}, Case{1, 1}, Case{0, 1}}) {
    IText style(c.size, nullptr, "DejaVu Sans", IText::kStyleNormal, IText::kAlignRight);
    style.mEntryInk = IColor(255, 255, 0, 51);
    IRECT area(130, 50, 180, 70);
    editor->OpenTextEntry(plain, &style, &area, "x", nullptr);
    NSTextField* field = view()->mTextFieldView;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->font()->pointSize, c.font) << c.size;
    EXPECT_EQ(field->font()->fontName, "DejaVu Sans");
    EXPECT_EQ(field->alignment(), NSRightTextAlignment);
    EXPECT_DOUBLE_EQ(field->textColor()->red, 1.0);
    EXPECT_DOUBLE_EQ(field->textColor()->blue, 0.2);
    editor->CancelTextEntry();
  }
}

TEST_F(CocoaEditor, TooltipsAreRegisteredOnlyWhenSwitchedOn) {
  ShowInCocoaWindow();
  EXPECT_TRUE(view()->ToolTipRects().empty());
  editor->DetachView();
  editor->mTooltipsOn = true;
  mode->SetHidden(true);
  editor->AttachCocoaView(cocoaWindow->contentView());
  // Every visible control with a target area: the backdrop, gain and plain, not the hidden mode.
  ASSERT_EQ(view()->ToolTipRects().size(), 3u);
  EXPECT_EQ(view()->ToolTipRects()[1].rect.origin.y, kHeight - 40 - 1);
  // The text is the hovered control's (the core keeps the hovered index).
  gain->SetHelpText("Gain of the track");
  editor->mHoveredIdx = 1;
  EXPECT_EQ(view()->ToolTipAt(NSMakePoint(20, kHeight - 20))->str(), "Gain of the track");
  editor->mHoveredIdx = 3;
  EXPECT_EQ(view()->ToolTipAt(NSMakePoint(140, kHeight - 20))->str(), "");
  editor->mHoveredIdx = -1;
  EXPECT_EQ(view()->ToolTipAt(NSMakePoint(140, kHeight - 20))->str(), "");
  EXPECT_EQ(view()->ToolTipAt(NSMakePoint(-5, -5)), nullptr);
}

TEST_F(CocoaEditor, FrameRateCursorAndOpacityGoThroughTheCocoaViewOnly) {
  // The Carbon path: none of them changes anything.
  Show();
  editor->ChangeFrameRate(50);
  EXPECT_EQ(editor->mFrameRate, IGraphics::kDefaultFrameRate);
  editor->SetCursorShape(IGraphics::kCursorDiagonal);
  EXPECT_EQ(NSCursor::currentCursor(), NSCursor::arrowCursor());
  editor->DetachView();

  ShowInCocoaWindow();
  editor->ChangeFrameRate(50);
  EXPECT_EQ(editor->mFrameRate, 50);
  EXPECT_DOUBLE_EQ(view()->mTimer->timeInterval(), 0.02);
  EXPECT_EQ(NSTimer::LiveTimers(), 1);
  const int ticks = plug->editorTicks;
  ScriptedUser::AdvanceSeconds(1.0);
  EXPECT_EQ(plug->editorTicks, ticks + 50);
  editor->ChangeFrameRate(0);  // would never fire: kept
  EXPECT_EQ(editor->mFrameRate, 50);

  editor->SetViewOpacity(102);
  EXPECT_DOUBLE_EQ(cocoaWindow->alphaValue(), 0.4);
  EXPECT_FALSE(cocoaWindow->isOpaque());

  editor->SetCursorShape(IGraphics::kCursorDiagonal);
  NSCursor* diagonal = NSCursor::currentCursor();
  ASSERT_NE(diagonal, NSCursor::arrowCursor());
  EXPECT_EQ(diagonal->hotSpot().x, 8);
  EXPECT_EQ(diagonal->hotSpot().y, 8);
  ASSERT_EQ(diagonal->image()->representations().size(), 1u);
  const NSBitmapImageRep* rep = diagonal->image()->representations()[0];
  EXPECT_EQ(rep->colorSpaceName(), NSCalibratedWhiteColorSpace);
  EXPECT_EQ(rep->bytesPerRow(), 32);
  struct Pixel {
    int x, y;
    unsigned char grey, alpha;
  };
  for (const Pixel p : {Pixel{0, 0, 255, 255}, Pixel{1, 1, 255, 136}, Pixel{2, 2, 0, 255}, Pixel{15, 0, 0, 0},
                        Pixel{15, 15, 255, 255}}) {
    EXPECT_EQ(rep->bitmapData()[p.y * 32 + p.x * 2], p.grey) << p.x << "," << p.y;
    EXPECT_EQ(rep->bitmapData()[p.y * 32 + p.x * 2 + 1], p.alpha) << p.x << "," << p.y;
  }
  editor->SetCursorShape(IGraphics::kCursorArrow);
  EXPECT_EQ(NSCursor::currentCursor(), NSCursor::arrowCursor());
  editor->SetCursorShape(IGraphics::kCursorDiagonal);
  EXPECT_EQ(NSCursor::currentCursor(), diagonal);  // built once
  editor->SetCursorShape(7);
  EXPECT_EQ(NSCursor::currentCursor(), diagonal);
}

TEST_F(CocoaEditor, DroppedFilesReachTheControlUnderThePointer) {
  struct DropProbe : ProbeControl {
    using ProbeControl::ProbeControl;
    void HandleFileDrop(const char* path) override { drops.push_back(path); }
    std::vector<std::string> drops;
  };
  auto* target = new DropProbe(plug.get(), IRECT(10, 50, 60, 90));
  editor->AddControl(target);
  editor->mAcceptDrops = true;
  ShowInCocoaWindow();
  // The drop point converts like a pointer position.
  EXPECT_TRUE(cocoa::DragFiles(cocoaWindow, NSMakePoint(22, kHeight - 63), {"/tmp/a.wav", "/tmp/b.wav"}));
  EXPECT_EQ(target->drops, (std::vector<std::string>{"/tmp/a.wav"}));
  NSDraggingInfo empty;
  EXPECT_EQ(view()->draggingEntered(&empty), NSDragOperationNone);
  EXPECT_TRUE(view()->performDragOperation(&empty));
  EXPECT_EQ(target->drops.size(), 1u);
}

namespace {
// Overwrites the stack below the caller's frame, where the frames of calls that returned were.
[[gnu::noinline]] void OverwriteDeadStack() {
  volatile unsigned char junk[1 << 16];
  for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0x5A;
}
}  // namespace

TEST_F(CocoaEditor, TheDiagonalCursorKeepsItsPixelsForItsWholeLife) {
  // Each row as the table gives it: grey in the high nibble, alpha in the low one.
  const char* const kRows[16] = {
      "FF FF FF FF FF FF 00 00 00 00 00 00 00 00 00 00", "FF F8 F8 F8 FF F8 00 00 00 00 00 00 00 00 00 00",
      "FF F8 0F FF F8 00 00 00 00 00 00 00 00 00 00 00", "FF F8 FF 0F FF F8 00 00 00 00 00 00 00 00 00 00",
      "FF FF F8 FF 0F FF F8 00 00 00 00 00 00 00 00 00", "FF F8 00 F8 FF 0F FF F8 00 00 00 00 00 00 00 00",
      "00 00 00 00 F8 FF 0F FF F8 00 00 00 00 00 00 00", "00 00 00 00 00 F8 FF 0F FF F8 00 00 00 00 00 00",
      "00 00 00 00 00 00 F8 FF 0F FF F8 00 00 00 00 00", "00 00 00 00 00 00 00 F8 FF 0F FF F8 00 00 00 00",
      "00 00 00 00 00 00 00 00 F8 FF 0F FF F8 00 F8 FF", "00 00 00 00 00 00 00 00 00 F8 FF 0F FF F8 FF FF",
      "00 00 00 00 00 00 00 00 00 00 F8 FF 0F FF F8 FF", "00 00 00 00 00 00 00 00 00 00 00 F8 FF 0F F8 FF",
      "00 00 00 00 00 00 00 00 00 00 F8 FF F8 F8 F8 FF", "00 00 00 00 00 00 00 00 00 00 FF FF FF FF FF FF"};
  ShowInCocoaWindow();
  editor->SetCursorShape(IGraphics::kCursorDiagonal);
  // Later calls and frames reuse the stack; the cursor's pixels must not live there.
  OverwriteDeadStack();
  Frame(3);
  editor->SetCursorShape(IGraphics::kCursorArrow);
  editor->SetCursorShape(IGraphics::kCursorDiagonal);
  OverwriteDeadStack();
  NSCursor* cursor = NSCursor::currentCursor();
  ASSERT_NE(cursor, NSCursor::arrowCursor());
  ASSERT_EQ(cursor->image()->representations().size(), 1u);
  const NSBitmapImageRep* rep = cursor->image()->representations()[0];
  ASSERT_EQ(rep->pixelsWide(), 16);
  ASSERT_EQ(rep->pixelsHigh(), 16);
  ASSERT_EQ(rep->samplesPerPixel(), 2);
  const unsigned char* bytes = rep->bitmapData();
  ASSERT_NE(bytes, nullptr);
  int wrong = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const unsigned value = static_cast<unsigned>(std::stoul(std::string(kRows[y] + 3 * x, 2), nullptr, 16));
      const unsigned grey = (value >> 4) * 17, alpha = (value & 0xF) * 17;
      if (bytes[y * 32 + 2 * x] != grey || bytes[y * 32 + 2 * x + 1] != alpha) {
        if (++wrong <= 5)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is grey " << int(bytes[y * 32 + 2 * x]) << " alpha "
                        << int(bytes[y * 32 + 2 * x + 1]) << ", the table gives " << grey << " " << alpha;
      }
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(CocoaEditor, AMenuWithASeparatorOutlivesTheEndOfTheEventLoopTurn) {
  ShowInCocoaWindow();
  IPopupMenu menu;
  menu.InsertItemText("one");
  menu.InsertItemText("", -1, IPopupMenuItem::kSeparator);
  menu.InsertItemText("two");
  IRECT area(10, 10, 60, 40);
  const int before = NSObject::LiveObjects();
  for (int round = 0; round < 3; ++round) {
    ScriptedUser::AnswerMenu({2});
    EXPECT_EQ(editor->OpenPopupMenu(&menu, &area), &menu);
    EXPECT_EQ(menu.mChosenIndex, 2);
    EXPECT_EQ(desktop::TheDesktop().shownMenus.back().lines, (std::vector<std::string>{"[ ] one", "-", "[ ] two"}));
    Frame();  // the turn ends, its pool drains: the separator goes with it, once
  }
  EXPECT_EQ(NSObject::LiveObjects(), before);
}

class CocoaEditorAtScale : public CocoaEditor, public ::testing::WithParamInterface<double> {};

TEST_P(CocoaEditorAtScale, APopupOpensAtTheSamePointOfTheScreenAtEveryScale) {
  ScriptedUser::SetDisplayScale(GetParam());
  ShowInCocoaWindow();
  mode->SetNoPrompt(false);
  ScriptedUser::AnswerMenu({1});
  user->Press(75, 23, {}, 2);  // a right click on the Mode control asks for its value
  user->Release(75, 23, {}, 2);
  EXPECT_EQ(plug->GetParam(2)->Value(), 1.0);
  const auto& shown = desktop::TheDesktop().shownMenus;
  ASSERT_EQ(shown.size(), 1u);
  // The window's content starts at (100, 300) points from the bottom left; the menu opens at
  // the control's left edge, 4 points below its bottom edge, in points whatever the scale.
  EXPECT_EQ(shown[0].left, 100 + 70);
  EXPECT_EQ(shown[0].top, desktop::TheDesktop().displayHeight - (300 + (kHeight - 40 - 1 - 4)));
}

INSTANTIATE_TEST_SUITE_P(Scales, CocoaEditorAtScale, ::testing::Values(1.0, 2.0));

TEST_F(CocoaEditor, AttachingToAHostWindowAndDetachingLeavesTheHostWindowAsItWas) {
  WindowRef host = window->Window();
  const ItemCount refs = GetWindowRetainCount(host);
  Rect bounds{};
  GetWindowBounds(host, kWindowContentRgn, &bounds);
  ASSERT_TRUE(IsWindowVisible(host));
  const int windows = NSWindow::LiveWindows();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    NSWindow* child = ShowOverHostWindow();
    ASSERT_NE(child, nullptr);
    if (round % 2) ScriptedUser::AdvanceSeconds(0.05);  // the child came to the front, or not yet
    editor->DetachFromHostWindow();
    EXPECT_EQ(GetWindowRetainCount(host), refs);
    EXPECT_TRUE(IsWindowVisible(host));
    EXPECT_EQ(editor->NativeView(), nullptr);
  }
  // Attached once more, the editor goes with the plug-in while the child is over the window.
  ASSERT_NE(ShowOverHostWindow(), nullptr);
  ScriptedUser::AdvanceSeconds(0.05);
  plug.reset();
  editor = nullptr;
  ScriptedUser::AdvanceSeconds(1.0);  // nothing delayed brings a child window back
  NSAutoreleasePool::EndEventLoopTurn();
  EXPECT_EQ(GetWindowRetainCount(host), refs);
  EXPECT_TRUE(IsWindowVisible(host));
  Rect now{};
  GetWindowBounds(host, kWindowContentRgn, &now);
  EXPECT_EQ(now.left, bounds.left);
  EXPECT_EQ(now.top, bounds.top);
  EXPECT_EQ(now.right, bounds.right);
  EXPECT_EQ(now.bottom, bounds.bottom);
  EXPECT_TRUE(cocoa::WindowsOnScreen().empty());
  EXPECT_EQ(NSWindow::LiveWindows(), windows);
}

TEST_F(CocoaEditor, AChildWindowDetachedBeforeItCameToTheFrontStaysAway) {
  const int windows = NSWindow::LiveWindows();
  NSWindow* child = ShowOverHostWindow();
  ASSERT_NE(child, nullptr);
  EXPECT_FALSE(child->isVisible());
  child->retain();                 // held on (as a host's window list may), the closed window could be seen again
  editor->DetachFromHostWindow();  // before the delayed front-ordering fell due
  ScriptedUser::AdvanceSeconds(0.2);
  EXPECT_FALSE(child->isVisible());
  EXPECT_TRUE(cocoa::WindowsOnScreen().empty());
  EXPECT_EQ(child->retainCount(), 1);  // nothing else holds it
  child->release();
  NSAutoreleasePool::EndEventLoopTurn();
  EXPECT_EQ(NSWindow::LiveWindows(), windows);
  EXPECT_TRUE(IsWindowVisible(window->Window()));
}
