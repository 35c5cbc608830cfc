/*
 * Drives the editor's Carbon side through a scripted user and a simulated desktop, then compares
 * what came out: control logs, parameter values, host events, drawn pixels and live object counts.
 * A test attaches a pane with Show, sends input or advances time with Frame, and reads the probe
 * controls and the desktop record. Answers to menus, alerts, panels and colour pickers are
 * scripted before the call that opens them, because that call returns with the answer. The desktop
 * record, the editor and the plug keep their state between passes of a loop, so loops clear logs
 * or take counts before they compare.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <lice.h>
#include <zlib.h>

#include "ColorSync.h"
#include "IParam.h"
#include "MacEditorKit.h"

namespace fs = std::filesystem;

using GraphicsMac = MacEditorFixture;

// Runs the same drawing check at the origin, at an offset and on a doubled display. The offset
// shows that the pane's position is added when drawing, which a pane at 0,0 could not reveal.
TEST_F(GraphicsMac, APaneInTheWindowDrawsTheBackingBitmapPixelForPixel) {
  struct Case {
    double scale;
    short x, y;
    int imageWidth;  // what was handed to the window: doubled above 1.9
  };
  for (const Case c : {Case{1.0, 0, 0, kWidth}, Case{1.0, 17, 9, kWidth}, Case{2.0, 5, 3, 2 * kWidth}}) {
    // The scale is set before the window and the pane are made, so both come up under it.
    ScriptedUser::SetDisplayScale(c.scale);
    // The margin of 40 by 30 leaves room for the largest offset used here, 17 by 9, without
    // clipping the pane.
    window = std::make_unique<HostWindow>(kWidth + 40, kHeight + 30, true);
    Show(c.x, c.y);
    EXPECT_EQ(HIViewGetSuperview(editor->CarbonPane()->PaneView()) != nullptr, true);
    EXPECT_STREQ(editor->ViewApiName(), "Carbon Composited GUI");
    EXPECT_TRUE(editor->HasOpenView());
    // Lets the draw happen; the bitmap comparison, the image width and the paint count below all
    // read its result.
    Frame();
    EXPECT_TRUE(WindowShowsBackingBitmap(c.x, c.y)) << "scale " << c.scale;
    EXPECT_EQ(CGDrawRecords().lastImageWidth, c.imageWidth);
    EXPECT_GT(gain->paints, 0);
    // The pane leaves its window before the next assignment to window destroys that window.
    editor->DetachView();
  }
  // A 1.9 display is not doubled.
  ScriptedUser::SetDisplayScale(1.9);
  window = std::make_unique<HostWindow>(kWidth, kHeight, true);
  Show();
  Frame();
  // The limit itself stays single: 1.9 hands over kWidth pixels, where 2.0 above handed over twice
  // as many.
  EXPECT_EQ(CGDrawRecords().lastImageWidth, kWidth);
}

TEST_F(GraphicsMac, TheWindowCanBeSavedAsAPicture) {
  Show();
  Frame();
  // The draw event's context is only good during the event: outside it nothing is presented.
  EXPECT_EQ(editor->CarbonPane()->DrawContext(), nullptr);
  IRECT all(0, 0, kWidth, kHeight);
  // With no draw context there is nowhere to present to, and the editor reports this by returning
  // false.
  EXPECT_FALSE(editor->PresentToScreen(&all));
  const std::string path = ArtifactPath("GraphicsMac.window.png");
  std::string error;
  ASSERT_TRUE(user->SavePng(path, &error)) << error;
  LICE_IBitmap* back = LICE_LoadPNG(path.c_str());
  ASSERT_NE(back, nullptr);
  // The picture covers the whole window, which is 40 wider than the editor, and not just the pane.
  EXPECT_EQ(back->getWidth(), kWidth + 40);
  // Pixels lie row by row, so row 20, column 20 is at 20 * span + 20. The row span is used because
  // it may be larger than the width.
  const LICE_pixel p = back->getBits()[20 * back->getRowSpan() + 20];  // inside the gain probe
  EXPECT_EQ(LICE_GETR(p), 200);
  EXPECT_EQ(LICE_GETG(p), 0);
  // The loaded bitmap belongs to the caller.
  delete back;
}

TEST_F(GraphicsMac, TheTimerTicksThePlugAtTheFrameRateAndRepaintsDirtyControls) {
  Show();
  Frame();
  // Taken after the first draw, so that a later rise can only come from a repaint the test caused.
  const int paints = plain->paints;
  EXPECT_EQ(plug->editorTicks, 2);  // at 0 and 40 ms
  ScriptedUser::AdvanceSeconds(1.0);
  // Ticks 40 ms apart make 25 in one second, and 2 + 25 = 27.
  EXPECT_EQ(plug->editorTicks, 27);
  EXPECT_EQ(plain->paints, paints);  // nothing dirty: nothing drawn
  plain->mFill = IColor(255, 250, 250, 0);
  // Marking the control as changed is what gets it redrawn on the next frame; the idle second
  // above shows that ticks alone draw nothing.
  plain->MarkChanged(false);
  Frame();
  EXPECT_GT(plain->paints, paints);
  EXPECT_TRUE(WindowShowsBackingBitmap());
  editor->DetachView();
  // Counted after the detach, so the following second must add nothing to it.
  const int ticks = plug->editorTicks;
  ScriptedUser::AdvanceSeconds(1.0);
  EXPECT_EQ(plug->editorTicks, ticks);  // no pane, no frame cycle
  EXPECT_EQ(desktop::TheDesktop().TimerCount(), 0);
}

// The pane sits at 12,7, yet the logs hold the same numbers the user was given: the pane's offset
// is taken off before a control sees a point.
TEST_F(GraphicsMac, PointerWheelAndKeysReachTheControlsInEditorCoordinates) {
  Show(12, 7);
  user->Press(20, 15);
  user->Drag(22, 25);
  user->Release(22, 25);
  user->Wheel(30, 20, 3);
  // Keys go to the control under the pointer, so this move makes the plain probe the receiver of
  // the key below.
  user->Move(150, 20);
  user->Key(0, 'a');
  // A drag is logged with its position and then its distance from the last point: 22 - 20 = 2 and
  // 25 - 15 = 10.
  EXPECT_EQ(gain->log, (std::vector<std::string>{"down 20,15", "drag 22,25 2,10", "up 22,25", "wheel 3"}));
  // The letter arrives as the editor's own key number, 15 for 'a', and not as a character.
  EXPECT_EQ(plain->log, (std::vector<std::string>{"key 15"}));
  EXPECT_TRUE(plug->GesturesBalanced());
  // The press opened the one gesture; the wheel, the move and the key added no further start.
  EXPECT_EQ(plug->Count(HostEvent::kStart), 1);
  // The host still gets the press first through the next handler.
  ASSERT_FALSE(carbon::HostEvents(window->Window()).empty());
}

TEST_F(GraphicsMac, ModifiersAndButtonsBecomeTheEditorsRecord) {
  Show();
  struct Case {
    UserMods mods;
    int button;
    bool right;
  };
  // The fourth modifier is control. With button 1 it sets the right-button flag, just as button 2
  // does without it; the last case shows that shift and option leave that flag alone.
  for (const Case c : {Case{{}, 1, false}, Case{{}, 2, true}, Case{{false, false, false, true}, 1, true},
                       Case{{true, false, true, false}, 1, false}}) {
    // The point 140,20 lies on the plain probe, which has no parameter.
    user->Press(140, 20, c.mods, c.button);
    EXPECT_TRUE(editor->mLastMods.mLeftButton);  // set for every Carbon press
    EXPECT_EQ(editor->mLastMods.mRightButton, c.right);
    EXPECT_EQ(editor->mLastMods.mShiftKey, c.mods.shift);
    EXPECT_EQ(editor->mLastMods.mOptionKey, c.mods.option);
    user->Release(140, 20, c.mods, c.button);
  }
}

// The same click has two outcomes, depending on whether the control under it has a parameter. With
// one, the control sees nothing and the parameter's index is kept for the host to fetch; without
// one, it is an ordinary press.
TEST_F(GraphicsMac, CommandControlClickOnAParameterGoesToTheHostOnly) {
  Show();
  const UserMods cmdCtrl{false, true, false, true};
  user->Press(20, 20, cmdCtrl);
  EXPECT_TRUE(gain->log.empty());
  // Index 0 is the Gain parameter. The value must come from this click, so it is read before the
  // next press.
  EXPECT_EQ(editor->TakeHostClickParam(), 0);
  user->Press(140, 20, cmdCtrl);  // no parameter there: a press with right and control set
  EXPECT_EQ(plain->log.size(), 1u);
  EXPECT_TRUE(editor->mLastMods.mRightButton && editor->mLastMods.mControlKey);
}

TEST_F(GraphicsMac, WhatTheEditorDoesNotTakeGoesOnToTheHost) {
  Show();
  user->Wheel(20, 20, 1, {}, false);  // horizontal
  user->Key(122, 0);                  // F1: no editor key
  user->Key(0, 'q');                  // a letter over the backdrop: no control takes it
  const auto& host = carbon::HostEvents(window->Window());
  // One record for the wheel and one for either key, in the order they were sent. The size is
  // asserted first because the lines below index into the list.
  ASSERT_EQ(host.size(), 3u);
  EXPECT_EQ(host[0].kind, kEventMouseWheelMoved);
  EXPECT_EQ(host[1].eventClass, kEventClassKeyboard);
  EXPECT_TRUE(gain->log.empty());
  // A press beside the pane is dispatched, outside every control, and reaches the host too.
  carbon::ClearHostEvents(window->Window());
  user->Press(kWidth + 10, 5);
  EXPECT_EQ(carbon::HostEvents(window->Window()).size(), 1u);
  // The press counts as held although it hit no control, which is why a release follows it.
  EXPECT_TRUE(editor->mPointerHeld);
  user->Release(kWidth + 10, 5);
}

TEST(CarbonKeys, MapToEditorKeyNumbers) {
  struct Case {
    UInt32 code;
    char ch;
    int key;
  };
  // Digits give 5 plus their value and letters give 15 plus their place in the alphabet, in either
  // case: '9' is 5 + 9 = 14 and 'z' is 15 + 25 = 40. Code 0 gives 15 with 'A' and 40 with 'z', so
  // a letter is read from the character and not from the key code. The arrows carry no character
  // and are read from the code. What fits none of these gives -1.
  for (const Case c : {Case{49, ' ', kKeySpace}, Case{126, 0, kKeyUp}, Case{125, 0, kKeyDown}, Case{123, 0, kKeyLeft},
                       Case{124, 0, kKeyRight}, Case{29, '0', 5}, Case{25, '9', 14}, Case{0, 'A', 15}, Case{0, 'z', 40},
                       Case{6, 'Z', 40}, Case{0, '-', -1}, Case{122, 0, -1}})
    EXPECT_EQ(MapCarbonKey(c.code, c.ch), c.key) << c.code << " " << int(c.ch);
}

// Attaches twice and detaches once, ten times over, so that a pane, timer or handler left behind
// by any pass would show up in the counts.
TEST_F(GraphicsMac, ShowingAndHidingLeavesOnePaneOrNoneAndNoHandlersOrTimers) {
  HIViewRef content = nullptr;
  // Panes are counted as subcontrols of the content view, so that view is looked up once before
  // the loop.
  HIViewFindByID(HIViewGetRoot(window->Window()), kHIViewWindowContentID, &content);
  for (int i = 0; i < 10; ++i) {
    Show();
    Show();  // attaching again replaces the pane
    UInt16 panes = 0;
    CountSubControls(content, &panes);
    EXPECT_EQ(panes, 1);
    EXPECT_EQ(desktop::TheDesktop().TimerCount(), 1);
    editor->DetachView();
    CountSubControls(content, &panes);
    EXPECT_EQ(panes, 0);
  }
  EXPECT_EQ(carbon::LiveControlCount(window->Window()), 2);  // root and content views only
  EXPECT_EQ(desktop::TheDesktop().TimerCount(), 0);
  // Empties the list so that the single event counted below must be the press that follows.
  carbon::ClearHostEvents(window->Window());
  user->Press(20, 20);
  EXPECT_TRUE(gain->log.empty());  // no handler of a gone pane is left
  // With the pane's handlers gone, the press goes straight through to the host.
  EXPECT_EQ(carbon::HostEvents(window->Window()).size(), 1u);
}

// Calls the editor with null or empty input and without a view or bundle. The results must be null
// or false, or leave the caller's data as described at the checks below.
TEST_F(GraphicsMac, NullWindowsAndMissingBundlesAreSafe) {
  EXPECT_EQ(editor->AttachCarbonView(nullptr, nullptr, 0, 0), nullptr);
  EXPECT_FALSE(editor->HasOpenView());
  // Without a Carbon pane the editor reports the Cocoa name.
  EXPECT_STREQ(editor->ViewApiName(), "Cocoa GUI");
  IRECT all(0, 0, kWidth, kHeight);
  EXPECT_FALSE(editor->PresentToScreen(&all));
  IPopupMenu menu;
  menu.InsertItemText("x");
  // A filled menu still gives null here, because there is no view to show it in.
  EXPECT_EQ(editor->OpenPopupMenu(&menu, &all), nullptr);
  EXPECT_EQ(editor->LoadBundlePng(1, "knob.png"), nullptr);  // no bundle id
  // A marker text: both calls below must leave it as it is when no bundle can be found, and not
  // clear it.
  WDL_String folder("unchanged");
  editor->GetBundleFolder(&folder);
  editor->GetPluginExecutablePath(&folder);
  EXPECT_STREQ(folder.Get(), "unchanged");
  WDL_String file("a.txt"), dir("");
  editor->RunFileDialog(&file, IGraphics::kFileOpen, &dir, "txt");
  // Unlike the folder calls, the dialog does write its output: the name is emptied, which callers
  // read as "no file chosen", and no panel is shown.
  EXPECT_STREQ(file.Get(), "");
  EXPECT_TRUE(desktop::TheDesktop().shownPanels.empty());
  editor->AttachToHostWindow(nullptr);
  EXPECT_EQ(editor->mHostWindow, nullptr);
  editor->DetachFromHostWindow();
  EXPECT_EQ(editor->mHostWindow, nullptr);
  // A view without a parent is still a view of this editor.
  void* view = editor->AttachCocoaView(nullptr);
  EXPECT_NE(view, nullptr);
  // The view is remembered as the native view until the detach, which sets it back to null.
  EXPECT_EQ(editor->NativeView(), view);
  editor->DetachView();
  EXPECT_EQ(editor->NativeView(), nullptr);
}

// Such a window still delivers the pointer, so a press reaches the Gain probe, but no draw context
// and no text field come about.
TEST_F(GraphicsMac, NonCompositedWindowsGetAPaneInTheirRootControlButNoPaintingOrTextEntry) {
  window = std::make_unique<HostWindow>(kWidth, kHeight, false);
  Show();
  EXPECT_STREQ(editor->ViewApiName(), "Carbon Non-Composited GUI");
  ControlRef root = nullptr;
  EXPECT_EQ(GetRootControl(window->Window(), &root), noErr);
  // Two frames give a draw the chance to happen before its absence is checked.
  Frame(2);
  EXPECT_EQ(editor->CarbonPane()->DrawContext(), nullptr);
  user->Press(20, 20);
  EXPECT_EQ(gain->log.size(), 1u);
  IRECT r(10, 10, 60, 30);
  editor->OpenTextEntry(gain, &gain->mTextStyle, &r, "1", plug->GetParam(0));
  // The request to open a field is dropped without a field being made, so code that asks for the
  // text control must expect null.
  EXPECT_EQ(editor->CarbonPane()->TextControl(), nullptr);
}

TEST_F(GraphicsMac, HelpTagsShowAfterOneAndAHalfSecondsAndHideTenSecondsLater) {
  editor->mTooltipsOn = true;
  plain->SetHelpText("A probe");
  Show();
  Frame();                  // the timer's first ticks (0 and 40 ms)
  editor->mHoveredIdx = 3;  // the core does not track hover; the pane reads what it finds
  user->Move(140, 20);
  // Frames are 40 ms apart and 1.5 s holds 37 whole ones, so 36 leave the tag hidden and the next
  // one shows it.
  for (int i = 0; i < 36; ++i) Frame();
  EXPECT_FALSE(CurrentHelpTag().shown);
  Frame();
  EXPECT_TRUE(CurrentHelpTag().shown);
  EXPECT_EQ(CurrentHelpTag().text, "A probe");
  // Ten seconds are 250 frames: after 249 the tag is still up, and the next one hides it.
  for (int i = 0; i < 249; ++i) Frame();
  EXPECT_TRUE(CurrentHelpTag().shown);
  Frame();
  EXPECT_FALSE(CurrentHelpTag().shown);
}

// The tag points at the screen pixels just below where the pointer came to rest, wherever the
// pane sits and whatever clicks came before.
TEST_F(GraphicsMac, AHelpTagsHotRectangleLiesBelowThePointerInScreenPixels) {
  struct Case {
    double scale;
    short paneX, paneY;
    int x, y;
  };
  for (const Case c : {Case{1.0, 0, 0, 140, 20}, Case{1.0, 17, 9, 150, 30}, Case{2.0, 5, 3, 135, 15}}) {
    SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.paneX));
    desktop::TheDesktop().Reset();
    ScriptedUser::SetDisplayScale(c.scale);
    // The window's corner has a different x and y, 100 and 200, so that swapped axes or a missing
    // offset would give wrong numbers.
    window = std::make_unique<HostWindow>(kWidth + 40, kHeight + 30, true, 100, 200);
    editor->mTooltipsOn = true;
    plain->SetHelpText("A probe");
    Show(c.paneX, c.paneY);
    user->Click(20, 20);      // a press and its release come before
    editor->mHoveredIdx = 3;  // the core does not track hover; the pane reads what it finds
    user->Move(c.x, c.y);
    // 37 frames are the shortest wait that shows a tag, as counted in the test before this one.
    Frame(37);
    ASSERT_TRUE(CurrentHelpTag().shown);
    const int s = static_cast<int>(c.scale);
    // Window corner, pane offset and pointer are added up in points, with 23 more downwards, and
    // then scaled. The last case gives left (100 + 5 + 135) * 2 = 480 and top (200 + 3 + 15 + 23)
    // * 2 = 482. The rectangle is one point wide and high, so it ends at 482 and 484.
    const int left = (100 + c.paneX + c.x) * s, top = (200 + c.paneY + c.y + 23) * s;
    EXPECT_EQ(CurrentHelpTag().hotRect.left, left);
    EXPECT_EQ(CurrentHelpTag().hotRect.top, top);
    EXPECT_EQ(CurrentHelpTag().hotRect.right, left + s);
    EXPECT_EQ(CurrentHelpTag().hotRect.bottom, top + s);
    editor->mHoveredIdx = -1;
    user->Move(5, 5);  // off the control: the tag goes
    EXPECT_FALSE(CurrentHelpTag().shown);
    editor->DetachView();
  }
}

TEST_F(GraphicsMac, PresentationUsesTheDisplayProfileFromTenSevenOnMadeOnce) {
  struct Case {
    uint32_t version;
    bool profile;
    bool fromDisplay;
  };
  // The display's profile needs both conditions: system version 0x1075 with a profile gives it,
  // while 0x1068, or 0x1075 without a profile, falls back to a space that is not from the display.
  for (const Case c : {Case{0x1075, true, true}, Case{0x1068, true, false}, Case{0x1075, false, false}}) {
    desktop::TheDesktop().systemVersion = c.version;
    desktop::TheDesktop().displayProfileAvailable = c.profile;
    CGColorSpaceRelease(editor->mColorSpace);
    // The editor keeps its colour space between draws. After the release the pointer must be
    // cleared, or the next draw would use a freed space and not make one for this case.
    editor->mColorSpace = nullptr;
    Show();
    Frame();
    // Taken once the first draw has made the space. The two frames below, the second with the
    // controls marked for repainting, must not raise it.
    const int made = CGColorSpaceCreatedCount();
    EXPECT_EQ(CGColorSpaceIsFromDisplayProfile(editor->mColorSpace), c.fromDisplay);
    Frame();
    editor->MarkAllControlsChanged(false);
    Frame();
    EXPECT_EQ(CGColorSpaceCreatedCount(), made);
    // A profile opened to make the space has been closed again.
    EXPECT_EQ(CMOpenProfileCount(), 0);
  }
}

// ---- Menus ----

TEST_F(GraphicsMac, APopupMenuIsShownBelowTheAreaAndAnsweredFromASubmenu) {
  Show(8, 4);
  // The submenu is declared before the menu that points to it, so it is destroyed after that menu.
  IPopupMenu sub;
  sub.InsertItemText("a");
  sub.InsertItemText("b");
  sub.InsertItemText("c");
  IPopupMenu menu;
  menu.mNumbering = IPopupMenu::kNumbering02;
  for (int i = 0; i < 10; ++i) menu.InsertItemText(("item" + std::to_string(i)).c_str());
  menu.InsertItem(new IPopupMenuItem("More", IPopupMenuItem::kNoFlags, &sub));
  menu.InsertItemText("", -1, IPopupMenuItem::kSeparator);
  menu.InsertItemText("Head", -1, IPopupMenuItem::kTitle | IPopupMenuItem::kChecked);
  IRECT area(10, 20, 50, 30);
  // The answer is a path: item 10 of the menu, "More", and then item 2 of its submenu. The call
  // returns the menu that holds the chosen item, here the submenu, with the choice stored in it.
  ScriptedUser::AnswerMenu({10, 2});
  EXPECT_EQ(editor->OpenPopupMenu(&menu, &area), &sub);
  EXPECT_EQ(sub.mChosenIndex, 2);
  const auto& shown = desktop::TheDesktop().shownMenus.back();
  // Window left 100, pane 8 and area left 10 make 118.
  EXPECT_EQ(shown.left, 100 + 8 + 10);
  // Window top 100, pane 4 and the area's bottom edge 30, plus a gap of 5, make 139.
  EXPECT_EQ(shown.top, 100 + 4 + 30 + 5);
  EXPECT_EQ(shown.lines[0], "[ ] 01: item0");
  EXPECT_EQ(shown.lines[10], "[ ] 11: More");
  EXPECT_EQ(shown.lines[11], "  [ ] a");
  EXPECT_EQ(shown.lines[14], "-");
  // Numbers follow the item's position, counted from 1. The separator is the twelfth item and uses
  // up 12 without showing it, so the heading gets 13.
  EXPECT_EQ(shown.lines[15], "[x] 13: Head (heading)");

  ScriptedUser::AnswerMenu({3});
  // With an answer at the top level the outer menu itself comes back.
  EXPECT_EQ(editor->OpenPopupMenu(&menu, &area), &menu);
  EXPECT_EQ(menu.mChosenIndex, 3);
  ScriptedUser::CancelMenu();
  EXPECT_EQ(editor->OpenPopupMenu(&menu, &area), nullptr);
  IPopupMenu empty;
  // An empty menu gives null just like a cancelled one, so callers cannot tell the two apart by
  // the result.
  EXPECT_EQ(editor->OpenPopupMenu(&empty, &area), nullptr);
}

TEST_F(GraphicsMac, EveryMenuBuiltForAPopupIsReleasedAndIdsDoNotPileUp) {
  Show();
  IPopupMenu subsub, sub, menu;
  subsub.InsertItemText("deep");
  sub.InsertItem(new IPopupMenuItem("Deeper", 0, &subsub));
  menu.InsertItem(new IPopupMenuItem("Sub", 0, &sub));
  menu.InsertItemText("Plain");
  IRECT area(0, 0, 10, 10);
  for (int i = 0; i < 10; ++i) {
    // One index for either nested level and one for the outer menu: item 0 of the menu, of its
    // submenu and of the innermost menu.
    ScriptedUser::AnswerMenu({0, 0, 0});
    EXPECT_EQ(editor->OpenPopupMenu(&menu, &area), &subsub);
    EXPECT_EQ(carbon::LiveMenuCount(), 0);
    // Checked after each popup, not just at the end, so a menu left in the list is caught on the
    // pass that left it.
    EXPECT_EQ(carbon::MenuListCount(), 0);
  }
  // After ten popups of three menus the next free id is still 1, so ids are given back together
  // with the menus.
  EXPECT_EQ(UniqueID('MENU'), 1);
}

TEST_F(GraphicsMac, AMenuPromptLeavesTheHostGestureBalanced) {
  Show();
  // Prompting has to be switched on, or the right press below would not open the menu.
  mode->SetNoPrompt(false);
  ScriptedUser::AnswerMenu({1});
  user->Press(80, 20, {}, 2);  // a right press on the Mode control opens its menu
  EXPECT_EQ(plug->GetParam(2)->Value(), 1.0);
  EXPECT_FALSE(editor->mPointerHeld);  // the press that opened the menu got its release
  EXPECT_TRUE(plug->GesturesBalanced());
  // The release is logged at 70,10, the corner of the menu's area, and not at the pressed point:
  // menu tracking took the real release, and the editor supplied this one.
  EXPECT_EQ(mode->log, (std::vector<std::string>{"down 80,20", "up 70,10"}));
  user->Release(80, 20);  // the user's release went to the menu's tracking: nothing more arrives
  EXPECT_EQ(carbon::EventsTakenByMenus(), 1);
  EXPECT_EQ(mode->log.size(), 2u);
  EXPECT_TRUE(plug->GesturesBalanced());
}

// The pressed control gets the release the menu took exactly once, wherever the menu's area
// lies, and nothing stays pressed, captured or touched for the host.
TEST_F(GraphicsMac, APressThatOpensAMenuIsFinishedOnceByItsOwnControl) {
  struct Case {
    const char* name;
    IRECT hitArea;  // of the Mode control; the menu's area is its bounds (70, 10, 120, 40)
    int answer;     // item chosen, -1: cancelled
    bool click;     // the user's release follows (it goes to the menu)
  };
  const Case cases[] = {
      {"whole", IRECT(70, 10, 120, 40), 1, true},
      {"inset hit area, the menu's corner on the backdrop", IRECT(80, 20, 120, 40), 0, true},
      {"cancelled", IRECT(70, 10, 120, 40), -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop::TheDesktop().Reset();
    Show();
    mode->SetNoPrompt(false);
    mode->SetHitArea(c.hitArea);
    mode->log.clear();
    // The backdrop is watched because in the second case the supplied release, at 70,10, lies on
    // it and outside the Mode control's hit area. It must still go to the control that was
    // pressed.
    auto* backdrop = static_cast<ProbeControl*>(editor->GetControl(0));
    backdrop->log.clear();
    plug->events.clear();
    // The value a cancelled menu has to leave in place.
    const double before = plug->GetParam(2)->Value();
    if (c.answer >= 0)
      ScriptedUser::AnswerMenu({c.answer});
    else
      ScriptedUser::CancelMenu();
    // The point 90,25 lies inside both hit areas used, so the Mode control takes the press in the
    // three cases.
    user->Press(90, 25, {}, 2);
    if (c.click) user->Release(90, 25, {}, 2);
    // The log is the same whether or not the user's own release follows: one press and one
    // release.
    EXPECT_EQ(mode->log, (std::vector<std::string>{"down 90,25", "up 70,10"}));
    EXPECT_TRUE(backdrop->log.empty());
    EXPECT_EQ(editor->CapturedControl(), -1);
    EXPECT_FALSE(editor->mPointerHeld);
    EXPECT_EQ(editor->TouchedParam(), -1);
    EXPECT_EQ(plug->Count(HostEvent::kStart), plug->Count(HostEvent::kFinish));
    EXPECT_TRUE(plug->GesturesBalanced());
    // The chosen item's index becomes the value. The first pass leaves 1, so the second pass's
    // answer of 0 is a real change.
    EXPECT_EQ(plug->GetParam(2)->Value(), c.answer >= 0 ? c.answer : before);
    // The next press is a fresh one, the pointer free.
    user->Click(20, 20);
    EXPECT_EQ(gain->log.back(), "up 20,20");
    gain->log.clear();
  }
}

// The release after a menu is tied to a press being held. With none held, the control at the
// area's corner gets no release and the host sees no events.
TEST_F(GraphicsMac, AMenuThatNoPressOpenedReleasesNothing) {
  Show();
  IPopupMenu menu;
  menu.InsertItemText("a");
  IRECT area(10, 20, 50, 30);  // its corner lies on the Gain control
  ScriptedUser::AnswerMenu({0});
  EXPECT_EQ(editor->OpenPopupMenu(&menu, &area), &menu);
  EXPECT_TRUE(gain->log.empty());
  EXPECT_TRUE(plug->events.empty());
}

// ---- Text entry ----

TEST_F(GraphicsMac, TypedValuesAreFilteredByKindAndCommitOnReturn) {
  Show();
  gain->SetNoPrompt(false);
  // Ten leaves room for the six characters typed below, so what is missing afterwards was dropped
  // by the filter and not by the limit.
  gain->mEntryMaxChars = 10;
  user->Press(30, 20, {}, 2);  // a right press on the Gain control prompts for a value
  user->Release(30, 20, {}, 2);
  ControlRef field = editor->CarbonPane()->TextControl();
  ASSERT_NE(field, nullptr);
  // The field opens with the parameter's current value as text.
  EXPECT_EQ(carbon::EditText(field), "0.0");
  user->Backspace();  // the initial text is selected: one delete clears it
  user->Type("-1x2.5");
  // The letter is dropped while sign, digits and point stay: "-1x2.5" becomes "-12.5".
  EXPECT_EQ(carbon::EditText(field), "-12.5");
  user->PressReturn();
  EXPECT_EQ(editor->CarbonPane()->TextControl(), nullptr);
  EXPECT_DOUBLE_EQ(plug->GetParam(0)->Value(), -12.5);
  EXPECT_TRUE(plug->GesturesBalanced());
  // An Int prompt also swallows the decimal point.
  IRECT r(10, 10, 60, 30);
  editor->OpenTextEntry(plain, &plain->mTextStyle, &r, "", plug->GetParam(1));
  user->Type("7.5a+");
  // The point and the letter are dropped, the sign is kept wherever it stands: "7.5a+" becomes
  // "75+".
  EXPECT_EQ(carbon::EditText(editor->CarbonPane()->TextControl()), "75+");
  editor->CancelTextEntry();
}

TEST_F(GraphicsMac, TheEntryLimitCountsBytesAndASelectedFullTextCannotBeTypedOver) {
  Show();
  IRECT r(10, 10, 60, 30);
  plain->mEntryMaxChars = 7;
  // Without a parameter there is no filter by kind, so letters get in and just the limit applies.
  editor->OpenTextEntry(plain, &plain->mTextStyle, &r, "", nullptr);
  user->Type("abcdefghij");
  ControlRef field = editor->CarbonPane()->TextControl();
  // Ten letters against a limit of 7 leave the first seven; what comes later is dropped and
  // replaces nothing.
  EXPECT_EQ(carbon::EditText(field), "abcdefg");
  user->PressReturn();
  EXPECT_EQ(plain->received, std::vector<std::string>{"abcdefg"});
}

// A held key sends its press and then auto-repeats: the filter and the length limit hold for
// every one of them.
TEST_F(GraphicsMac, AHeldKeyIsFilteredAndLimitedOnEveryRepeat) {
  struct Case {
    const char* name;
    int param;  // -1: a text-only entry
    char key;
    const char* typed;
  };
  const Case cases[] = {
      {"a letter into a number", 0, 'x', ""},
      {"a point into a whole number", 1, '.', ""},
      {"digits up to the limit", 0, '4', "4444444"},
      {"any letter without a parameter, up to the limit", -1, 'z', "zzzzzzz"},
  };
  Show();
  IRECT r(130, 50, 180, 70);
  plain->mEntryMaxChars = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor->OpenTextEntry(plain, &plain->mTextStyle, &r, "", c.param >= 0 ? plug->GetParam(c.param) : nullptr);
    ControlRef field = editor->CarbonPane()->TextControl();
    ASSERT_NE(field, nullptr);
    // Twelve is well above the limit of 7, so the repeats keep coming after the field is full.
    user->HoldKey(0, c.key, 12);
    EXPECT_EQ(carbon::EditText(field), c.typed);
    // A cancel commits nothing, which is why nothing has been received after the loop.
    editor->CancelTextEntry();
  }
  EXPECT_TRUE(plain->received.empty());
}

// However an entry ends, the window's keys go to the editor again: the field no longer holds the
// keyboard focus and the user focus is the system's choice.
TEST_F(GraphicsMac, AnEndedEntryGivesTheKeyboardBack) {
  enum class End { Commit, Cancel, Deactivate, Wheel, ClickElsewhere };
  Show();
  // The field lies away from 5,5, where the wheel and click cases act, and from 20,20, where the
  // pointer goes afterwards.
  IRECT r(130, 50, 180, 70);
  for (End end : {End::Commit, End::Cancel, End::Deactivate, End::Wheel, End::ClickElsewhere}) {
    SCOPED_TRACE(static_cast<int>(end));
    editor->OpenTextEntry(plain, &plain->mTextStyle, &r, "", nullptr);
    ControlRef field = editor->CarbonPane()->TextControl();
    ASSERT_NE(field, nullptr);
    ControlRef focus = nullptr;
    GetKeyboardFocus(window->Window(), &focus);
    // The field must hold the focus first, or the checks for its loss below would prove nothing.
    EXPECT_EQ(focus, field);
    EXPECT_EQ(GetUserFocusWindow(), window->Window());
    switch (end) {
      case End::Commit: user->PressReturn(); break;
      case End::Cancel: editor->CancelTextEntry(); break;
      case End::Deactivate: user->Deactivate(); break;
      case End::Wheel: user->Wheel(5, 5, 1); break;
      case End::ClickElsewhere: user->Click(5, 5); break;
    }
    EXPECT_EQ(editor->CarbonPane()->TextControl(), nullptr);
    GetKeyboardFocus(window->Window(), &focus);
    EXPECT_EQ(focus, nullptr);
    EXPECT_EQ(GetUserFocusWindow(), nullptr);
    EXPECT_EQ(CurrentThemeCursor(), kThemeArrowCursor);
    // Puts the pointer on the Gain probe, which is then the control that should get the key.
    user->Move(20, 20);
    // Earlier passes left their own key entry in this log.
    gain->log.clear();
    EXPECT_EQ(user->Key(0, 'a'), noErr);  // the editor takes it
    EXPECT_EQ(gain->log, std::vector<std::string>{"key 15"});
  }
}

TEST_F(GraphicsMac, TextEntryEndsWithoutCommitOnDeactivationWheelAndCancel) {
  Show();
  IRECT r(130, 10, 180, 30);
  enum class End { Deactivate, Wheel, Cancel, Detach };
  for (End end : {End::Deactivate, End::Wheel, End::Cancel, End::Detach}) {
    // A field needs an open view, so a pass that follows a detach attaches one first.
    if (!editor->HasOpenView()) Show();
    editor->OpenTextEntry(plain, &plain->mTextStyle, &r, "x", nullptr);
    ASSERT_NE(editor->CarbonPane()->TextControl(), nullptr);
    user->Type("y");
    switch (end) {
      case End::Deactivate: user->Deactivate(); break;
      case End::Wheel: user->Wheel(10, 10, 1); break;
      case End::Cancel: editor->CancelTextEntry(); break;
      case End::Detach: editor->DetachView(); break;
    }
    // After a detach there may be no pane left to ask.
    if (editor->CarbonPane()) {
      EXPECT_EQ(editor->CarbonPane()->TextControl(), nullptr);
    }
  }
  // The text stood at "xy" when the entry ended, so a commit would have left an entry here.
  EXPECT_TRUE(plain->received.empty());
  // The root and content views remain; the field and the pane are gone.
  EXPECT_EQ(carbon::LiveControlCount(window->Window()), 2);
}

TEST_F(GraphicsMac, AClickOnTheFieldStaysThereAndOneElsewhereCommitsFirst) {
  struct Case {
    short paneX, paneY;
  };
  for (const Case c : {Case{0, 0}, Case{17, 9}}) {
    SCOPED_TRACE(std::to_string(c.paneX) + "," + std::to_string(c.paneY));
    Show(c.paneX, c.paneY);
    IRECT r(130, 50, 180, 70);
    plain->mEntryMaxChars = 100;
    plain->received.clear();
    gain->log.clear();
    editor->OpenTextEntry(plain, &plain->mTextStyle, &r, "", nullptr);
    user->Type("hi");
    // The field's own clicks, at its corners: it keeps the focus, nothing is committed.
    for (const IRECT& at : {IRECT(130, 50, 0, 0), IRECT(179, 69, 0, 0)}) {
      // The rectangles serve as points here. Right and bottom edges lie outside the field, so for
      // a field up to 180,70 the last point inside is 179,69.
      user->Click(at.mLeftEdge, at.mTopEdge);
      EXPECT_TRUE(plain->received.empty());
      EXPECT_NE(editor->CarbonPane()->TextControl(), nullptr);
      EXPECT_TRUE(plain->log.empty());
    }
    auto* backdrop = static_cast<ProbeControl*>(editor->GetControl(0));
    backdrop->log.clear();
    // The field starts at 130, so 129 is the nearest point outside it and falls on the backdrop.
    user->Press(129, 60);  // just beside it: committed first, then a press
    EXPECT_EQ(plain->received, std::vector<std::string>{"hi"});
    // The click that ends the entry is not used up by it: the control beneath still gets its
    // press.
    EXPECT_EQ(backdrop->log, std::vector<std::string>{"down 129,60"});
    user->Release(129, 60);
    editor->OpenTextEntry(plain, &plain->mTextStyle, &r, "", nullptr);
    user->Press(20, 20);
    // The log was cleared at the start of the pass and nothing since then was aimed at this
    // control, so its first entry is this press.
    EXPECT_EQ(gain->log.front(), "down 20,20");
    user->Release(20, 20);
  }
}

TEST_F(GraphicsMac, ALongCommitIsCutWithinTheBufferAndNeverInsideACharacter) {
  Show();
  IRECT r(130, 50, 180, 70);
  // Far above the 601 bytes used, so the cut comes from the commit itself and not from the entry
  // limit.
  plain->mEntryMaxChars = 10000;
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "\xc3\xa9";  // é, two bytes each: 600 bytes
  longText = "a" + longText;                             // odd: byte 511 falls inside a character
  editor->OpenTextEntry(plain, &plain->mTextStyle, &r, longText.c_str(), nullptr);
  user->PressReturn();
  ASSERT_EQ(plain->received.size(), 1u);
  const std::string& got = plain->received[0];
  EXPECT_EQ(got.size(), 511u);
  // The letter "a" and 255 two-byte characters make 1 + 510 = 511 bytes, so the kept text ends on
  // a whole character.
  EXPECT_EQ(got, longText.substr(0, 511));
  EXPECT_NE(static_cast<unsigned char>(got.back()), 0xC3);  // no lead byte left dangling
}

// ---- Dialogs, links, pointer, folders ----

TEST_F(GraphicsMac, AlertsAnswerByButtonPosition) {
  struct Case {
    int type;
    desktop::AlertButton press;
    int result;
    std::vector<std::string> buttons;
  };
  using B = desktop::AlertButton;
  // The result follows the button's position and not its label: Default gives 1, Alternate 7,
  // Other 2 and a dismissed alert 0. "Cancel" therefore gives 7 in a two-button alert but 2 as the
  // third button.
  const std::vector<Case> cases{{IGraphics::kAlertOkCancel, B::Default, 1, {"OK", "Cancel"}},
                                {IGraphics::kAlertOkCancel, B::Alternate, 7, {"OK", "Cancel"}},
                                {IGraphics::kAlertYesNoCancel, B::Other, 2, {"Yes", "No", "Cancel"}},
                                {IGraphics::kAlertYesNo, B::Alternate, 7, {"Yes", "No"}},
                                {IGraphics::kAlertOk, B::Dismiss, 0, {"OK"}}};
  for (const Case& c : cases) {
    ScriptedUser::AnswerAlert(c.press);
    EXPECT_EQ(editor->ShowAlert("Text", "Caption", c.type), c.result);
    EXPECT_EQ(desktop::TheDesktop().shownAlerts.back().buttons, c.buttons);
  }
  EXPECT_EQ(desktop::TheDesktop().shownAlerts.back().header, "Caption");
}

TEST_F(GraphicsMac, FileDialogsSetTheFileAndFolderOrLeaveTheFileEmpty) {
  Show();
  WDL_String file("preset.xml"), dir("");
  // No path stands for a cancelled panel. The file name is emptied then, while an empty folder is
  // still filled with the desktop as its default.
  ScriptedUser::AnswerPanel(std::nullopt);
  editor->RunFileDialog(&file, IGraphics::kFileSave, &dir, "xml fxp");
  EXPECT_STREQ(file.Get(), "");
  EXPECT_STREQ(dir.Get(), "~/Desktop");
  const auto& shown = desktop::TheDesktop().shownPanels.back();
  EXPECT_TRUE(shown.save);
  EXPECT_EQ(shown.file, "preset.xml");
  // The list of extensions is split at the space.
  EXPECT_EQ(shown.types, (std::vector<std::string>{"xml", "fxp"}));
  ScriptedUser::AnswerPanel(std::string("/tmp/presets/a.xml"));
  editor->RunFileDialog(&file, IGraphics::kFileOpen, &dir, "xml");
  EXPECT_STREQ(file.Get(), "/tmp/presets/a.xml");
  // The folder is the chosen path up to and including its last slash.
  EXPECT_STREQ(dir.Get(), "/tmp/presets/");
  EXPECT_FALSE(desktop::TheDesktop().shownPanels.back().save);
}

TEST_F(GraphicsMac, TheColourPickerScalesAndTruncatesAndKeepsAlpha) {
  IColor c(77, 255, 128, 0);
  ScriptedUser::AnswerColor(RGBColor{65535, 32767, 100});
  EXPECT_TRUE(editor->RunColorPicker(&c));
  // Channels are scaled from 65535 to 255 and cut, not rounded: green 32767 gives 127.498 and so
  // 127, blue 100 gives 0.39 and so 0. Alpha stays at 77, since the picker returns none.
  EXPECT_EQ(c, IColor(77, 255, 127, 0));
  const auto& shown = desktop::TheDesktop().shownColorPickers.back();
  EXPECT_EQ(shown.prompt, "Select Color");
  EXPECT_EQ(shown.red, 65535);
  EXPECT_EQ(shown.green, 32896);  // (int)(128 / 255 x 65535)
  ScriptedUser::AnswerColor(std::nullopt);
  EXPECT_FALSE(editor->RunColorPicker(&c));
  // A cancelled picker leaves the caller's colour as it was.
  EXPECT_EQ(c, IColor(77, 255, 127, 0));
}

TEST_F(GraphicsMac, LinksOpenThroughTheWorkspaceAndAnEmptyOneOpensNothing) {
  const fs::path file = fs::temp_directory_path() / "zv_link_target.pdf";
  {
    // An empty file will do, because the link just needs a path that exists.
    FILE* f = std::fopen(file.c_str(), "w");
    std::fclose(f);
  }
  EXPECT_TRUE(editor->OpenLink("https://example.org/Kestravone/zarvolint2.html#Changelog"));
  EXPECT_TRUE(editor->OpenLink(file.c_str()));
  EXPECT_FALSE(editor->OpenLink("HTTPS://EXAMPLE.ORG/X"));  // no "http": a file path, not there
  EXPECT_TRUE(editor->OpenLink("http://bad link"));         // no URL can be made: nothing opened
  EXPECT_FALSE(editor->OpenLink(""));
  EXPECT_FALSE(editor->OpenLink(nullptr));
  const auto& links = ScriptedUser::OpenedLinks();
  // Six calls leave three records, and the last of them is an attempt that did not open.
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].url, "https://example.org/Kestravone/zarvolint2.html#Changelog");
  EXPECT_EQ(links[1].url, "file://" + file.string());
  EXPECT_FALSE(links[2].opened);
  fs::remove(file);
}

TEST_F(GraphicsMac, TheHiddenPointerComesBackWhereItWasHidden) {
  desktop::Desktop& d = desktop::TheDesktop();
  d.pointerX = 300;
  d.pointerY = 200;
  editor->ConcealPointer();
  EXPECT_TRUE(editor->mPointerHidden);
  EXPECT_EQ(editor->mHiddenPointerX, 300);
  EXPECT_EQ(editor->mHiddenPointerY, 200);
  // Moves the pointer while it is hidden, so that the reveal has something to undo.
  d.pointerX = 10;
  editor->ConcealPointer();  // already hidden: the first position stays
  EXPECT_EQ(editor->mHiddenPointerX, 300);
  editor->RevealPointer();
  EXPECT_FALSE(editor->mPointerHidden);
  EXPECT_TRUE(d.cursorVisible);
  EXPECT_EQ(d.pointerX, 300);
  // When the system's cursor calls fail, the hidden flag must stay false, or a later reveal would
  // act on a pointer that was not hidden.
  d.cursorCallsFail = true;
  editor->ConcealPointer();
  EXPECT_FALSE(editor->mPointerHidden);
}

namespace {
// Points HOME at a fresh temporary folder for as long as the object lives, then restores the old
// setting and deletes the folder with its contents. It changes the environment of the whole
// process, so it has to be created before the code that looks up folders runs.
class TempHome {
public:
  TempHome() {
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array.
    char pattern[] = "/tmp/zv-home-XXXXXX";
    mPath = mkdtemp(pattern);
    const char* old = std::getenv("HOME");
    mHadOld = old != nullptr;
    // Copied before setenv runs, because the pointer from getenv may no longer be valid
    // afterwards.
    if (old) mOld = old;
    setenv("HOME", mPath.c_str(), 1);
  }
  ~TempHome() {
    if (mHadOld)
      setenv("HOME", mOld.c_str(), 1);
    else
      unsetenv("HOME");
    fs::remove_all(mPath);
  }
  const std::string& Path() const { return mPath; }

private:
  std::string mPath, mOld;
  // Tells an unset HOME from an empty one, so that the destructor can restore either.
  bool mHadOld = false;
};
}  // namespace

TEST_F(GraphicsMac, FoldersFollowHomeAndSettingsFoldersAreMadePrivateToOthersWrites) {
  TempHome home;
  WDL_String support, desk;
  AppSupportFolderPath(&support);
  editor->GetDesktopFolder(&desk);
  EXPECT_EQ(std::string(support.Get()), home.Path() + "/Library/Application Support");
  EXPECT_EQ(std::string(desk.Get()), home.Path() + "/Desktop");
  // Creates the parents first, which leaves just the last folder for the call under test.
  fs::create_directories(support.Get());
  // umask returns the old mask only while setting a new one, so reading it takes two calls: set
  // any value, then put the old one back.
  const mode_t mask = umask(022);
  umask(mask);
  WDL_String folder(support.Get());
  folder.Append("/Zarvolint2");
  ASSERT_TRUE(EnsureFolderExists(&folder));
  struct stat st {};
  ASSERT_EQ(stat(folder.Get(), &st), 0);
  // The expected mode is 0755 less the mask's bits: a mask of 022 leaves 0755, a mask of 077
  // leaves 0700.
  EXPECT_EQ(st.st_mode & 0777, 0755u & ~mask);
  EXPECT_EQ(st.st_mode & 0002, 0u);  // never writable by others
  const mode_t after = umask(mask);
  EXPECT_EQ(after, mask);                    // the process mask was left alone
  EXPECT_TRUE(EnsureFolderExists(&folder));  // already there
  WDL_String plainFile(home.Path().c_str());
  plainFile.Append("/a-file");
  {
    FILE* f = std::fopen(plainFile.Get(), "w");
    std::fclose(f);
  }
  // Something exists at this path, but it is a plain file and not a folder, so the answer is
  // false.
  EXPECT_FALSE(EnsureFolderExists(&plainFile));
  WDL_String empty("");
  EXPECT_FALSE(EnsureFolderExists(&empty));
}

TEST_F(GraphicsMac, ImagesLoadFromTheBundleFoundByIdentifier) {
  // The images go beside the running test binary, where the bundle's resources are looked for.
  const fs::path img = fs::read_symlink("/proc/self/exe").parent_path() / "resources" / "img";
  fs::create_directories(img);
  // Width and height differ, so swapped sizes would be noticed.
  LICE_MemBitmap dot(3, 2);
  LICE_FillRect(&dot, 0, 0, 3, 2, LICE_RGBA(1, 2, 3, 255), 1.0f, LICE_BLIT_MODE_COPY);
  ASSERT_TRUE(LICE_WritePNG((img / "zv_mac_dot.png").c_str(), &dot));
  // The same image cut off inside its pixel data: the header reads, the pixels do not.
  {
    std::ifstream in(img / "zv_mac_dot.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without this check a failed search would wrap around in the addition below and give a wrong
    // cut.
    ASSERT_NE(bytes.find("IDAT"), std::string::npos);
    // Keeps the four letters of the chunk name and two bytes of its data.
    std::ofstream(img / "zv_mac_cut.png", std::ios::binary) << bytes.substr(0, bytes.find("IDAT") + 6);
    // A header that claims a side no editor image has (20000 pixels wide), its checksum mended.
    std::string huge = bytes;
    const size_t ihdr = huge.find("IHDR");
    ASSERT_NE(ihdr, std::string::npos);
    const unsigned wide = 20000;
    // The width is the first field after the chunk name, stored with its highest byte first: 20000
    // is written as 00 00 4E 20.
    for (int k = 0; k < 4; ++k) huge[ihdr + 4 + k] = static_cast<char>((wide >> (24 - 8 * k)) & 0xFF);
    // A PNG checksum covers the chunk's name and data, here 4 + 13 = 17 bytes, and follows right
    // after them. Without the new value a reader could reject the file for its checksum and not
    // for its width.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(huge.data() + ihdr), 17);
    for (int k = 0; k < 4; ++k) huge[ihdr + 17 + k] = static_cast<char>((crc >> (24 - 8 * k)) & 0xFF);
    std::ofstream(img / "zv_mac_huge.png", std::ios::binary) << huge;
  }
  // The bundle is found through this identifier, so it is set before the first load.
  editor->SetBundleId("com.kestravone.test.graphicsmac");
  struct Case {
    const char* name;
    bool sized, decoded;
  };
  // A folder in front of the name is ignored and the extension may be in capitals. The cut file
  // still gives its size, since the header is whole, but no bitmap; the oversized one is refused
  // at the size query already. A wrong extension, a bare "png", a missing file and a null name
  // fail both calls.
  for (const Case c : {Case{"resources/img/zv_mac_dot.png", true, true}, Case{"zv_mac_dot.PNG", true, true},
                       Case{"zv_mac_cut.png", true, false}, Case{"zv_mac_huge.png", false, false},
                       Case{"zv_mac_dot.jpg", false, false}, Case{"png", false, false},
                       Case{"missing.png", false, false}, Case{nullptr, false, false}}) {
    const char* label = c.name ? c.name : "(null)";
    // Starting at -1 shows that a failed query leaves the caller's numbers untouched.
    int w = -1, h = -1;
    EXPECT_EQ(editor->LoadBundlePngSize(0, c.name, &w, &h), c.sized) << label;
    EXPECT_EQ(w, c.sized ? 3 : -1) << label;
    EXPECT_EQ(h, c.sized ? 2 : -1) << label;
    LICE_IBitmap* bmp = editor->LoadBundlePng(0, c.name);
    EXPECT_EQ(bmp != nullptr, c.decoded) << label;
    if (bmp) {
      EXPECT_EQ(bmp->getWidth(), 3);
    }
    // The caller owns the bitmap; deleting null does nothing.
    delete bmp;
  }
  fs::remove(img / "zv_mac_cut.png");
  fs::remove(img / "zv_mac_huge.png");
  WDL_String folder;
  editor->GetBundleFolder(&folder);
  // The folder is two levels above the images. The slash is added because paths with and without a
  // trailing slash compare as different.
  EXPECT_EQ(fs::path(folder.Get()), fs::path(img.parent_path().parent_path().string() + "/"));
  fs::remove(img / "zv_mac_dot.png");
}

TEST_F(GraphicsMac, AResizeResizesTheWindowAndThePane) {
  Show();
  // The result is false here although the window, the pane and the backing bitmap take the new
  // size, so it does not tell whether the resize happened.
  EXPECT_FALSE(editor->SetEditorSize(300, 150, true));
  Rect content;
  // Asks for the content region, so the window's frame and title bar do not count towards the
  // size.
  GetWindowBounds(window->Window(), kWindowContentRgn, &content);
  EXPECT_EQ(content.right - content.left, 300);
  EXPECT_EQ(content.bottom - content.top, 150);
  HIRect frame;
  HIViewGetFrame(editor->CarbonPane()->PaneView(), &frame);
  EXPECT_EQ(frame.size.width, 300);
  EXPECT_EQ(editor->mBackingBitmap->getWidth(), 300);
}
