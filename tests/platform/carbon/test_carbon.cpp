/*
 * Runs Carbon-style windows, controls, events, menus, timers and edit fields in process on a
 * simulated desktop, with ScriptedUser as the mouse and keyboard. A typical test makes a
 * HostWindow, installs handlers that write to a local record passed as their user data, and sends
 * input. It then checks that record and carbon::HostEvents, which holds what the handlers let
 * through to the host. Answers for menus and the colour picker must be queued before the call that
 * consumes them. Edit fields are also compared pixel by pixel with the same text drawn alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Carbon.h"
#include "ScriptedUser.h"
#include "EditFieldPicture.h"
#include "TestPictures.h"

namespace {

class CarbonTest : public ::testing::Test {
protected:
  void SetUp() override { desktop::TheDesktop().Reset(); }
  // EditTextLook overrides this and calls it last, once its own user and window are gone.
  void TearDown() override { desktop::TheDesktop().Reset(); }
};

// Shared by Recorder and Second, so the order of lines is the order in which the handlers ran.
// Recorder reads callNext at each event, which lets a test switch it between presses.
struct Log {
  std::vector<std::string> lines;
  bool callNext = false;
};

// Notes "h" and the event's kind, so a mouse down, kind 1, gives "h1". Returning noErr without
// calling the next handler ends the event here; with callNext set it travels on and the rest of
// the chain decides the result.
OSStatus Recorder(EventHandlerCallRef call, EventRef e, void* data) {
  auto* log = static_cast<Log*>(data);
  log->lines.push_back("h" + std::to_string(GetEventKind(e)));
  if (log->callNext) return CallNextEventHandler(call, e);
  return noErr;
}

OSStatus Second(EventHandlerCallRef call, EventRef e, void* data) {
  static_cast<Log*>(data)->lines.push_back("second");
  return CallNextEventHandler(call, e);
}

// Paints a 2 x 2 image flipped as the editor's pane does: y up, origin at the bottom.
struct Painter {
  // Four bytes a pixel, the first one unused and then red, green and blue, which makes 0, 255, 0,
  // 0 red. Two pixels make a row of 8 bytes.
  std::vector<uint8_t> bytes{0, 255, 0, 0,   0, 0, 255, 0,   // red, green
                             0, 0,   0, 255, 0, 9, 9,   9};  // blue, grey
  int draws = 0;
  bool sawContext = false;
};
// Counts the draw before it looks for a context, so a test can tell a draw without a context from
// no draw at all.
OSStatus PaintFlipped(EventHandlerCallRef, EventRef e, void* data) {
  auto* p = static_cast<Painter*>(data);
  ++p->draws;
  CGContextRef ctx = nullptr;
  if (GetEventParameter(e, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof ctx, nullptr, &ctx) != noErr)
    return noErr;
  p->sawContext = true;
  // The translation must come before the flip: together they send y to 2 - y, so 0 lands on the
  // lower edge and 2 on the upper. In the other order the image would leave the pane's 2 points.
  CGContextTranslateCTM(ctx, 0, 2);
  CGContextScaleCTM(ctx, 1, -1);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // The provider borrows the painter's bytes and has no release callback. That holds because the
  // image and provider are released before this handler returns.
  CGDataProviderRef prov = CGDataProviderCreateWithData(nullptr, p->bytes.data(), p->bytes.size(), nullptr);
  CGImageRef img =
      CGImageCreate(2, 2, 8, 32, 8, space, kCGImageAlphaNoneSkipFirst, prov, nullptr, false, kCGRenderingIntentDefault);
  CGContextDrawImage(ctx, CGRectMake(0, 0, 2, 2), img);
  CGImageRelease(img);
  CGDataProviderRelease(prov);
  CGColorSpaceRelease(space);
  return noErr;
}

// Adds a pane below the content view, so x and y count from the content's corner and leave out the
// title bar.
ControlRef AddPane(WindowRef w, short x, short y, short width, short height) {
  ControlRef pane = nullptr;
  // A Rect is ordered top, left, bottom, right, so y comes before x.
  const Rect r{y, x, static_cast<short>(y + height), static_cast<short>(x + width)};
  EXPECT_EQ(CreateUserPaneControl(w, &r, 0, &pane), noErr);
  HIViewRef content = nullptr;
  EXPECT_EQ(HIViewFindByID(HIViewGetRoot(w), kHIViewWindowContentID, &content), noErr);
  EXPECT_EQ(HIViewAddSubview(content, pane), noErr);
  return pane;
}

}  // namespace

TEST_F(CarbonTest, APaneDrawnThroughAFlippedContextLandsUprightWhereItSits) {
  for (double scale : {1.0, 2.0}) {
    // Set before the window is made, whose surface is then expected to be 20 * scale pixels wide.
    ScriptedUser::SetDisplayScale(scale);
    HostWindow host(20, 10, true);
    ControlRef pane = AddPane(host.Window(), 5, 3, 2, 2);
    Painter painter;
    const EventTypeSpec draw{kEventClassControl, kEventControlDraw};
    InstallEventHandler(GetControlEventTarget(pane), PaintFlipped, 1, &draw, &painter, nullptr);
    ScriptedUser user(host.Window());
    // Asking for the pixels brings the window up to date, which is what sends the draw event; the
    // painter is checked only after this.
    const CGPixelSurface& px = user.Pixels();
    ASSERT_EQ(px.width, static_cast<int>(20 * scale));
    EXPECT_TRUE(painter.sawContext);
    const int s = static_cast<int>(scale);
    // Each image pixel covers s by s device pixels. At scale 2 the pane starts at (10, 6), and the
    // grey pixel's far corner is (7 * 2 - 1, 5 * 2 - 1) = (13, 9).
    EXPECT_EQ(px.At(5 * s, 3 * s), CGPixelRGBA(255, 0, 0));
    EXPECT_EQ(px.At(6 * s, 3 * s), CGPixelRGBA(0, 255, 0));
    EXPECT_EQ(px.At(5 * s, 4 * s), CGPixelRGBA(0, 0, 255));
    EXPECT_EQ(px.At(7 * s - 1, 5 * s - 1), CGPixelRGBA(9, 9, 9));
    EXPECT_EQ(px.At(4 * s, 3 * s), CGPixelRGBA(232, 232, 232));  // the window background beside it
    // Nothing invalid: no second draw.
    const int before = painter.draws;
    user.Pixels();
    EXPECT_EQ(painter.draws, before);
  }
}

TEST_F(CarbonTest, NonCompositedWindowsSendDrawEventsWithoutAContext) {
  HostWindow host(20, 10, false);
  ControlRef root = nullptr;
  // A window without compositing has no root control until one is created, and the pane needs one
  // to be embedded in.
  EXPECT_EQ(GetRootControl(host.Window(), &root), errNoRootControl);
  ASSERT_EQ(CreateRootControl(host.Window(), &root), noErr);
  ControlRef pane = nullptr;
  const Rect r{0, 0, 2, 2};
  CreateUserPaneControl(host.Window(), &r, 0, &pane);
  EmbedControl(pane, root);
  Painter painter;
  const EventTypeSpec draw{kEventClassControl, kEventControlDraw};
  InstallEventHandler(GetControlEventTarget(pane), PaintFlipped, 1, &draw, &painter, nullptr);
  // Draws at once. PaintFlipped finds no context parameter and returns early, so the count rises
  // while sawContext stays false.
  UpdateControls(host.Window(), nullptr);
  EXPECT_EQ(painter.draws, 1);
  EXPECT_FALSE(painter.sawContext);
}

TEST_F(CarbonTest, HandlersRunNewestFirstAndCallNextReachesTheHost) {
  HostWindow host(50, 50, true);
  Log log;
  const EventTypeSpec down{kEventClassMouse, kEventMouseDown};
  // Kept because this handler is removed further down.
  EventHandlerRef first = nullptr;
  InstallEventHandler(GetWindowEventTarget(host.Window()), Recorder, 1, &down, &log, &first);
  InstallEventHandler(GetWindowEventTarget(host.Window()), Second, 1, &down, &log, nullptr);
  ScriptedUser user(host.Window());
  user.Press(1, 1);
  // Second was installed later and so runs first; its call to the next handler is what reaches
  // Recorder.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"second", "h1"}));
  EXPECT_TRUE(carbon::HostEvents(host.Window()).empty());  // the first handler took it
  log.callNext = true;
  user.Press(1, 1);
  ASSERT_EQ(carbon::HostEvents(host.Window()).size(), 1u);
  // With Recorder gone, Second's call to the next handler leads straight to the host, which now
  // has two presses.
  RemoveEventHandler(first);
  user.Press(1, 1);
  EXPECT_EQ(log.lines.back(), "second");
  EXPECT_EQ(carbon::HostEvents(host.Window()).size(), 2u);
  user.Release(1, 1);  // nobody asked for releases: only the host sees it
  EXPECT_EQ(carbon::HostEvents(host.Window()).back().kind, kEventMouseUp);
}

TEST_F(CarbonTest, MouseEventsCarryWindowLocationTitleBarIncludedAndModifiers) {
  HostWindow host(50, 50, true);
  struct Seen {
    HIPoint where{};
    UInt32 mods = 0;
    EventMouseButton button = 0;
  } seen;
  const EventTypeSpec down{kEventClassMouse, kEventMouseDown};
  // The lambda captures nothing, since it must convert to a plain function pointer; the record
  // travels through data.
  InstallEventHandler(
      GetWindowEventTarget(host.Window()),
      [](EventHandlerCallRef, EventRef e, void* data) -> OSStatus {
        auto* s = static_cast<Seen*>(data);
        GetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof s->where, nullptr, &s->where);
        GetEventParameter(e, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof s->mods, nullptr, &s->mods);
        GetEventParameter(e, kEventParamMouseButton, typeMouseButton, nullptr, sizeof s->button, nullptr, &s->button);
        return noErr;
      },
      1, &down, &seen, nullptr);
  // The point given here is an offset added to each location: x becomes 4 + 10 = 14, and y becomes
  // 6 + 20 plus the title bar.
  ScriptedUser user(host.Window(), CGPointMake(4, 6));
  user.Press(10, 20, UserMods{true, false, true, true}, 2);
  EXPECT_EQ(seen.where.x, 14);
  EXPECT_EQ(seen.where.y, 20 + 6 + kWindowTitleBarHeight);
  // The modifier left false must add no bit.
  EXPECT_EQ(seen.mods, shiftKey | optionKey | cmdKey);
  EXPECT_EQ(seen.button, 2);
  Rect title;
  GetWindowBounds(host.Window(), kWindowTitleBarRgn, &title);
  EXPECT_EQ(title.bottom - title.top, kWindowTitleBarHeight);
}

TEST_F(CarbonTest, TimersFireOnTheDesktopClockOnly) {
  int ticks = 0;
  EventLoopTimerRef timer = nullptr;
  ASSERT_EQ(
      InstallEventLoopTimer(
          GetMainEventLoop(), 0, 1.0 / 25, [](EventLoopTimerRef, void* n) { ++*static_cast<int*>(n); }, &ticks, &timer),
      noErr);
  // Even with a first delay of 0, installing the timer fires nothing until the desktop's clock
  // moves.
  EXPECT_EQ(ticks, 0);
  ScriptedUser::AdvanceSeconds(1.0);
  EXPECT_EQ(ticks, 26);  // at 0 and every 40 ms up to 1 s
  // The timer holds the address of the local ticks, so it must be gone before this test returns.
  RemoveEventLoopTimer(timer);
  ScriptedUser::AdvanceSeconds(1.0);
  EXPECT_EQ(ticks, 26);
}

TEST_F(CarbonTest, PopupMenusAreAnsweredByItemPathAndRecorded) {
  MenuRef top = nullptr, sub = nullptr;
  CreateNewMenu(UniqueID('MENU'), kMenuAttrCondenseSeparators, &top);
  CreateNewMenu(UniqueID('MENU'), 0, &sub);
  // IDs are handed out from 1 upwards, so top gets 1 and sub gets 2; the expected results below
  // rely on that.
  EXPECT_NE(GetMenuID(top), GetMenuID(sub));
  // The string can be released as soon as it is appended, because the item keeps its own hold on
  // the text.
  auto add = [](MenuRef m, const char* text, MenuItemAttributes attrs) {
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    AppendMenuItemTextWithCFString(m, s, attrs, 0, nullptr);
    CFRelease(s);
  };
  add(top, "One", 0);
  add(top, "Off", kMenuItemAttrDisabled);
  add(top, "More", 0);
  add(sub, "a", 0);
  add(sub, "b", 0);
  add(sub, "c", 0);
  // Menu calls number items from 1, so 3 is "More".
  SetMenuItemHierarchicalMenu(top, 3, sub);
  ReleaseMenu(sub);  // the item keeps it
  CheckMenuItem(top, 1, true);
  // Puts the menu into the menu list, where GetMenuRef can find it by its ID.
  InsertMenu(top, kInsertHierarchicalMenu);
  EXPECT_EQ(GetMenuRef(GetMenuID(top)), top);

  struct Case {
    std::vector<int> path;
    SInt32 expected;
  };
  const SInt16 subId = 2;
  // Paths count from 0, but the result holds the menu's ID in its upper 16 bits and the item's
  // number, from 1, in the lower. {0} gives 65537, and {2, 2} picks "c" in menu 2, giving 131075.
  // The disabled item, the empty path and index 7 past the end all give 0.
  const std::vector<Case> cases{{{0}, (1 << 16) | 1}, {{1}, 0}, {{2, 2}, (subId << 16) | 3}, {{}, 0}, {{7}, 0}};
  for (const Case& c : cases) {
    ScriptedUser::AnswerMenu(c.path);
    // The top edge comes before the left one, hence left is 30 below.
    EXPECT_EQ(PopUpMenuSelect(top, 40, 30, 1), c.expected);
  }
  EXPECT_EQ(PopUpMenuSelect(top, 40, 30, 1), 0);  // no answer pending: dismissed
  const auto& shown = desktop::TheDesktop().shownMenus;
  // One record for each case, plus the menu that was dismissed without an answer.
  ASSERT_EQ(shown.size(), cases.size() + 1);
  EXPECT_FALSE(shown.back().answered);
  EXPECT_EQ(shown[0].left, 30);
  EXPECT_EQ(shown[0].lines,
            (std::vector<std::string>{"[x] One", "[ ] Off (disabled)", "[ ] More", "  [ ] a", "  [ ] b", "  [ ] c"}));

  // The submenu is still alive after its release above, since the item holds it.
  EXPECT_EQ(carbon::LiveMenuCount(), 2);
  // Takes the menu off the list without ending it. The release of top then ends both menus, since
  // the item's hold on sub goes with it.
  DeleteMenu(GetMenuID(top));
  EXPECT_EQ(carbon::MenuListCount(), 0);
  ReleaseMenu(top);
  EXPECT_EQ(carbon::LiveMenuCount(), 0);
  EXPECT_EQ(UniqueID('MENU'), 1);  // IDs come free again
}

// A window handler that pops a menu up on every press, as a popup control does.
struct MenuOnPress {
  // While this is null, a press opens nothing.
  MenuRef menu = nullptr;
  std::vector<UInt32> kinds;  // mouse events that reached the handler
};
// Notes the event before tracking the menu and passes it on afterwards, so the host sees the press
// only once the menu has closed.
OSStatus PopUpOnPress(EventHandlerCallRef call, EventRef e, void* data) {
  auto* m = static_cast<MenuOnPress*>(data);
  m->kinds.push_back(GetEventKind(e));
  if (GetEventKind(e) == kEventMouseDown && m->menu) PopUpMenuSelect(m->menu, 10, 10, 1);
  return CallNextEventHandler(call, e);
}

TEST_F(CarbonTest, AMenuTrackedDuringAPressTakesTheRestOfThatPress) {
  HostWindow host(50, 50, true);
  MenuOnPress seen;
  CreateNewMenu(UniqueID('MENU'), 0, &seen.menu);
  CFStringRef one = CFStringCreateWithCString(nullptr, "One", kCFStringEncodingUTF8);
  AppendMenuItemTextWithCFString(seen.menu, one, 0, 0, nullptr);
  CFRelease(one);
  const EventTypeSpec mouse[] = {
      {kEventClassMouse, kEventMouseDown}, {kEventClassMouse, kEventMouseUp}, {kEventClassMouse, kEventMouseDragged}};
  InstallEventHandler(GetWindowEventTarget(host.Window()), PopUpOnPress, 3, mouse, &seen, nullptr);
  ScriptedUser user(host.Window());

  // The press opens the menu: its drags and its release go to the menu's tracking.
  ScriptedUser::AnswerMenu({0});
  // PopUpMenuSelect runs inside this call, so the menu's answer had to be queued beforehand.
  EXPECT_EQ(user.Press(5, 5), noErr);
  EXPECT_EQ(user.Drag(8, 9), noErr);
  EXPECT_EQ(user.Release(8, 9), noErr);
  EXPECT_EQ(seen.kinds, std::vector<UInt32>{kEventMouseDown});
  // The drag and the release; the press itself had already gone to the window.
  EXPECT_EQ(carbon::EventsTakenByMenus(), 2);
  const auto& host_events = carbon::HostEvents(host.Window());
  EXPECT_TRUE(std::none_of(host_events.begin(), host_events.end(),
                           [](const carbon::HostEventRecord& r) { return r.kind == kEventMouseUp; }));
  // The button counts as up although no handler saw the release; otherwise the next press would
  // start with it held.
  EXPECT_FALSE(desktop::TheDesktop().buttonHeld);

  // The next press, without a menu, is the window's whole.
  ReleaseMenu(seen.menu);
  // The menu has just been released, so the handler must not open it again.
  seen.menu = nullptr;
  seen.kinds.clear();
  user.Click(5, 5);
  EXPECT_EQ(seen.kinds, (std::vector<UInt32>{kEventMouseDown, kEventMouseUp}));
  // The count runs on through the test, so 2 means that this click added nothing.
  EXPECT_EQ(carbon::EventsTakenByMenus(), 2);

  // A menu that no press opened takes nothing: a stray release still reaches the window.
  MenuRef free = nullptr;
  CreateNewMenu(UniqueID('MENU'), 0, &free);
  PopUpMenuSelect(free, 10, 10, 1);
  ReleaseMenu(free);
  seen.kinds.clear();
  user.Release(5, 5);
  EXPECT_EQ(seen.kinds, std::vector<UInt32>{kEventMouseUp});
  EXPECT_EQ(carbon::EventsTakenByMenus(), 2);
}

TEST_F(CarbonTest, PointsConvertBetweenTheWindowAndNestedViews) {
  // The two kinds of window get their parent view in different ways, yet the same points must
  // convert alike, title bar included.
  for (const bool composited : {true, false}) {
    HostWindow host(100, 80, composited);
    ControlRef parent = nullptr;
    if (composited) {
      HIViewFindByID(HIViewGetRoot(host.Window()), kHIViewWindowContentID, &parent);
    } else {
      CreateRootControl(host.Window(), &parent);
    }
    ControlRef pane = nullptr, field = nullptr;
    // In top, left, bottom, right order, the pane sits at (7, 4) in the content and the field at
    // (20, 10) in the pane.
    const Rect paneBounds{4, 7, 60, 90}, fieldBounds{10, 20, 26, 50};
    CreateUserPaneControl(host.Window(), &paneBounds, 0, &pane);
    HIViewAddSubview(parent, pane);
    CreateEditUnicodeTextControl(host.Window(), &fieldBounds, nullptr, false, nullptr, &field);
    HIViewAddSubview(pane, field);
    struct Case {
      HIViewRef from, to;
      HIPoint in, out;
    };
    const CGFloat bar = kWindowTitleBarHeight;
    // A null view means the window itself, measured from the top of its title bar, hence bar. The
    // second case takes off both offsets: (30, 40 + bar) becomes (3, 26) in the field. The third
    // adds them: (1, 2) becomes (28, 16 + bar).
    const std::vector<Case> cases{
        {nullptr, pane, {7, 4 + bar}, {0, 0}},
        {nullptr, field, {30, 40 + bar}, {30 - 7 - 20, 40 - 4 - 10}},
        {field, nullptr, {1, 2}, {7 + 20 + 1, 4 + 10 + 2 + bar}},
        {field, pane, {0, 0}, {20, 10}},
        {pane, pane, {3, 3}, {3, 3}},
    };
    for (const Case& c : cases) {
      HIPoint p = c.in;
      EXPECT_EQ(HIViewConvertPoint(&p, c.from, c.to), noErr);
      EXPECT_EQ(p.x, c.out.x) << composited << " " << c.in.x << "," << c.in.y;
      EXPECT_EQ(p.y, c.out.y) << composited << " " << c.in.x << "," << c.in.y;
    }
    HIRect frame{};
    EXPECT_EQ(HIViewGetFrame(field, &frame), noErr);  // relative to its parent, the pane
    EXPECT_EQ(frame.origin.x, 20);
    EXPECT_EQ(frame.origin.y, 10);
    HostWindow other(10, 10, composited);
    ControlRef stranger = nullptr;
    CreateUserPaneControl(other.Window(), &paneBounds, 0, &stranger);
    HIPoint p{0, 0};
    // Views in different windows have no common ancestor to convert through, so the call is
    // refused, as is a null point.
    EXPECT_EQ(HIViewConvertPoint(&p, pane, stranger), paramErr);
    EXPECT_EQ(HIViewConvertPoint(nullptr, pane, nullptr), paramErr);
  }
}

TEST_F(CarbonTest, EditTextTakesTypedTextAtTheFocusAndClicksMoveTheCaret) {
  HostWindow host(100, 40, true);
  ControlRef field = nullptr;
  const Rect r{5, 5, 21, 60};
  ASSERT_EQ(CreateEditUnicodeTextControl(host.Window(), &r, nullptr, false, nullptr, &field), noErr);
  HIViewRef content = nullptr;
  HIViewFindByID(HIViewGetRoot(host.Window()), kHIViewWindowContentID, &content);
  HIViewAddSubview(content, field);
  CFStringRef initial = CFStringCreateWithCString(nullptr, "12.5", kCFStringEncodingUTF8);
  // The call takes the address and size of the string reference, not of its characters. The field
  // keeps the text, so the reference can be released right away.
  SetControlData(field, 0, kControlEditTextCFStringTag, sizeof initial, &initial);
  CFRelease(initial);
  // Covers all four characters of "12.5", so the typing below replaces them and is not added to
  // them.
  const ControlEditTextSelectionRec all{0, 4};
  SetControlData(field, 0, kControlEditTextSelectionTag, sizeof all, &all);
  SetKeyboardFocus(host.Window(), field, kControlEditTextPart);
  ScriptedUser user(host.Window());
  user.Type("-3é");
  EXPECT_EQ(carbon::EditText(field), "-3é");
  // Removes é as one character, although it takes two bytes in UTF-8.
  user.Backspace();
  EXPECT_EQ(carbon::EditText(field), "-3");
  EXPECT_EQ(user.PressReturn(), noErr);  // not the field's: it goes on to the window's host part
  EXPECT_EQ(carbon::HostEvents(host.Window()).back().eventClass, kEventClassKeyboard);

  CFStringRef text = nullptr;
  // Hands out a reference that the caller owns and releases below.
  ASSERT_EQ(GetControlData(field, 0, kControlEditTextCFStringTag, sizeof text, &text, nullptr), noErr);
  char buf[8];
  EXPECT_TRUE(CFStringGetCString(text, buf, sizeof buf, kCFStringEncodingUTF8));
  // "-3" and its terminator need three bytes.
  EXPECT_FALSE(CFStringGetCString(text, buf, 2, kCFStringEncodingUTF8));  // does not fit: refused
  CFRelease(text);

  // The focus is dropped first, so only the click can bring it back.
  SetKeyboardFocus(host.Window(), nullptr, kControlFocusNoPart);
  user.Click(10, 10);  // on the field: the host's part focuses it
  ControlRef focus = nullptr;
  GetKeyboardFocus(host.Window(), &focus);
  EXPECT_EQ(focus, field);
  // The field still has the focus here, and disposing of it must not leave the window pointing to
  // a dead control.
  DisposeControl(field);
  GetKeyboardFocus(host.Window(), &focus);
  EXPECT_EQ(focus, nullptr);
  EXPECT_EQ(carbon::LiveControlCount(host.Window()), 2);  // root and content views
}

// The field as the window shows it, against the text drawn alone.
class EditTextLook : public CarbonTest {
protected:
  // In points; At turns them into device pixels.
  static constexpr int kLeft = 6, kTop = 5, kWidth = 60, kHeight = 18;

  // Builds the window, the field and the user at one scale. The scale comes first so that the
  // window is made with it, and a test may call this again for another look.
  void Make(double scale, SInt16 just, const char* text) {
    ScriptedUser::SetDisplayScale(scale);
    host = std::make_unique<HostWindow>(100, 40, true);
    const Rect r{kTop, kLeft, kTop + kHeight, kLeft + kWidth};
    ControlFontStyleRec style{};
    // The flags say which members of the style count; size and just would be ignored without them.
    style.flags = kControlUseSizeMask | kControlUseJustMask;
    style.size = 12;
    style.just = just;
    ASSERT_EQ(CreateEditUnicodeTextControl(host->Window(), &r, nullptr, false, &style, &field), noErr);
    HIViewRef content = nullptr;
    HIViewFindByID(HIViewGetRoot(host->Window()), kHIViewWindowContentID, &content);
    HIViewAddSubview(content, field);
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    SetControlData(field, 0, kControlEditTextCFStringTag, sizeof s, &s);
    CFRelease(s);
    user = std::make_unique<ScriptedUser>(host->Window());
  }
  // The field at the display's scale, its text's box at (textX, textY) in points.
  editfield::Look At(int textX, int textY, int caretX = -1) const {
    // Only the field's frame and line width are scaled. The text and caret positions pass through
    // as given, so callers work them out in device pixels. At scale 2 the field is 120 by 36
    // pixels at (12, 10).
    const int s = static_cast<int>(desktop::TheDesktop().backingScale);
    return {kLeft * s, kTop * s, kWidth * s, kHeight * s, s, textX, textY, caretX};
  }
  void TearDown() override {
    // The picture is taken from the live window, so it has to be saved before the resets. The user
    // acts on the host's window and therefore goes first.
    if (HasFailure() && user) user->SavePng(ArtifactPath(CurrentTestFileName(".window.png")));
    user.reset();
    host.reset();
    CarbonTest::TearDown();
  }

  std::unique_ptr<HostWindow> host;
  std::unique_ptr<ScriptedUser> user;
  ControlRef field = nullptr;
};

TEST_F(EditTextLook, TheTextLandsInsetByItsJustificationAndCentredDown) {
  struct Case {
    double scale;
    SInt16 just;
  };
  for (const Case c :
       {Case{1.0, teFlushDefault}, Case{1.0, teCenter}, Case{1.0, teFlushRight}, Case{2.0, teFlushDefault}}) {
    SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.just));
    Make(c.scale, c.just, "-12.5");
    const int px = static_cast<int>(c.scale), pw = kWidth * px, ph = kHeight * px;
    // The font grows with the scale, so at 2.0 the text is drawn at 24 pixels rather than enlarged
    // from 12.
    editfield::TextAlone text("-12.5", 12 * px);
    // Leaves 3 points free on either side, 54 of 60 at scale 1. A text 30 wide would then start at
    // 3 when flush left, at 3 + (54 - 30) / 2 = 15 when centred and at 60 - 3 - 30 = 27 when flush
    // right.
    const int inner = pw - 6 * px;
    const int tx = c.just == teCenter       ? 3 * px + (inner - text.width) / 2
                   : c.just == teFlushRight ? pw - 3 * px - text.width
                                            : 3 * px;
    // The field has no focus here, so the look has no caret.
    EXPECT_TRUE(editfield::FieldShows(user->Pixels(), At(tx, (ph - text.lineHeight) / 2), text));
  }
}

TEST_F(EditTextLook, TheFocusedFieldShowsItsCaretOrItsSelection) {
  Make(1.0, teFlushDefault, "42");
  editfield::TextAlone text("42", 12);
  const int ty = (kHeight - text.lineHeight) / 2;
  SetKeyboardFocus(host->Window(), field, kControlEditTextPart);  // the caret at the end
  EXPECT_TRUE(editfield::FieldShows(user->Pixels(), At(3, ty, 3 + text.width), text));
  // Both characters are selected. The caret gives way to the highlight, which fills the text's
  // line box and nothing beyond it.
  const ControlEditTextSelectionRec all{0, 2};
  SetControlData(field, 0, kControlEditTextSelectionTag, sizeof all, &all);
  editfield::TextAlone selected("42", 12, nullptr, editfield::kHighlight);
  EXPECT_TRUE(editfield::FieldShows(user->Pixels(), At(3, ty), selected));
  // Character 8 is backspace, and with everything selected it clears the field.
  user->Key(51, 8);  // typing shows at the next update: the text gone, the caret at the start
  // An empty text still has a line height, which sets how tall the caret must be.
  editfield::TextAlone none("", 12);
  EXPECT_TRUE(editfield::FieldShows(user->Pixels(), At(3, ty, 3), none));
  SetKeyboardFocus(host->Window(), nullptr, kControlFocusNoPart);  // no focus, no caret
  EXPECT_TRUE(editfield::FieldShows(user->Pixels(), At(3, ty), none));
}

TEST_F(CarbonTest, AHandlerMayDisposeOfItsOwnControl) {
  HostWindow host(40, 40, true);
  ControlRef field = nullptr;
  const Rect r{0, 0, 10, 10};
  CreateEditUnicodeTextControl(host.Window(), &r, nullptr, false, nullptr, &field);
  SetKeyboardFocus(host.Window(), field, kControlEditTextPart);
  const EventTypeSpec key{kEventClassKeyboard, kEventRawKeyDown};
  // The handler ends the very control whose event is running and then still uses the call
  // reference, so the rest of the chain must cope with a target that is gone.
  InstallEventHandler(
      GetControlEventTarget(field),
      [](EventHandlerCallRef call, EventRef e, void* data) -> OSStatus {
        DisposeControl(static_cast<ControlRef>(data));
        return CallNextEventHandler(call, e);  // the dead field's own typing is skipped
      },
      1, &key, field, nullptr);
  ScriptedUser user(host.Window());
  user.Key(0, 'x');
  // Only the root and content views are left.
  EXPECT_EQ(carbon::LiveControlCount(host.Window()), 2);
  ASSERT_FALSE(carbon::HostEvents(host.Window()).empty());  // it went on to the window
  EXPECT_EQ(carbon::HostEvents(host.Window()).back().eventClass, kEventClassKeyboard);
}

TEST_F(CarbonTest, PortsWindowsAndFocus) {
  HostWindow host(40, 30, true);
  EXPECT_EQ(GetWindowFromPort(host.Port()), host.Window());
  EXPECT_EQ(GetWindowFromPort(nullptr), nullptr);
  WindowAttributes attrs = 0;
  GetWindowAttributes(host.Window(), &attrs);
  EXPECT_TRUE(attrs & kWindowCompositingAttribute);
  SetUserFocusWindow(host.Window());
  EXPECT_EQ(GetUserFocusWindow(), host.Window());
  // Gives up the explicit choice, after which no window is reported as the focus.
  SetUserFocusWindow(kUserFocusAuto);
  EXPECT_EQ(GetUserFocusWindow(), nullptr);
  // The width is 180 - 100 = 80, and the drawing surface must follow the new bounds.
  const Rect bigger{100, 100, 150, 180};
  SetWindowBounds(host.Window(), kWindowContentRgn, &bigger);
  EXPECT_EQ(carbon::WindowSurface(host.Window())->width, 80);
}

TEST_F(CarbonTest, ColourPickerHelpTagsCursorAndGestalt) {
  // A Pascal string: the first byte, 0x0c, is the length of the 12 characters after it.
  const unsigned char prompt[] = "\x0cSelect Color";
  const RGBColor in{100, 200, 300};
  RGBColor out{};
  EXPECT_FALSE(GetColor(Point{0, 0}, prompt, &in, &out));  // unanswered: cancelled
  ScriptedUser::AnswerColor(RGBColor{65535, 0, 32768});
  EXPECT_TRUE(GetColor(Point{0, 0}, prompt, &in, &out));
  EXPECT_EQ(out.red, 65535);
  EXPECT_EQ(out.blue, 32768);
  const auto& shown = desktop::TheDesktop().shownColorPickers;
  // The cancelled request is recorded too, together with the colour it started from.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].prompt, "Select Color");
  EXPECT_EQ(shown[0].green, 200);

  CFStringRef tip = CFStringCreateWithCString(nullptr, "Gain", kCFStringEncodingUTF8);
  // The tag has two contents, the normal one and an alternate, which is left empty here. The text
  // is read back after tip is released, so the tag must hold on to it.
  HMHelpContentRec rec{kMacHelpVersion,
                       Rect{1, 2, 3, 4},
                       kHMOutsideBottomCenterAligned,
                       {{kHMCFStringLocalizedContent, tip}, {kHMNoContent, nullptr}}};
  HMDisplayTag(&rec);
  CFRelease(tip);
  EXPECT_TRUE(CurrentHelpTag().shown);
  EXPECT_EQ(CurrentHelpTag().text, "Gain");
  HMHideTag();
  EXPECT_FALSE(CurrentHelpTag().shown);

  SetThemeCursor(kThemeIBeamCursor);
  EXPECT_EQ(CurrentThemeCursor(), kThemeIBeamCursor);
  SInt32 version = 0;
  EXPECT_EQ(Gestalt(gestaltSystemVersion, &version), noErr);
  // The version is packed one decimal digit to each hex digit after the major number: 0x1075 is
  // 10.7.5.
  EXPECT_EQ(version, 0x1075);
}
