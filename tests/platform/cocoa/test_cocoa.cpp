// The Cocoa stand-in keeps the system's rules: who owns what, when pools drain, what a bitmap
// representation references, what a wrapper of a Carbon window holds, and what delayed messages
// and closed windows do.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Cocoa.h"
#include "Desktop.h"
#include "ScriptedUser.h"

namespace {

class CocoaRules : public ::testing::Test {
protected:
  void SetUp() override {
    desktop::TheDesktop().Reset();
    NSAutoreleasePool::EndEventLoopTurn();
    objects = NSObject::LiveObjects();
  }
  void TearDown() override {
    NSAutoreleasePool::EndEventLoopTurn();
    EXPECT_EQ(NSObject::LiveObjects(), objects);
    desktop::TheDesktop().Reset();
    NSApp->Reset();
  }
  // One timer firing of the clock, which ends a turn of the event loop.
  static void OneTurn() {
    desktop::TheDesktop().Schedule(1, 0, [] {});
    desktop::TheDesktop().AdvanceClock(1);
  }
  int objects = 0;
};

// Remembers the messages it receives.
class Listener : public NSObject {
public:
  bool performAction(const std::string& selector, NSObject*) override {
    heard.push_back(selector);
    return true;
  }
  std::vector<std::string> heard;
};

using CocoaRulesDeathTest = CocoaRules;
// What a build with checks of every call's object type says before the object can.
constexpr char kCheckedCall[] = "does not point to an object of type 'NSObject'";

}  // namespace

TEST_F(CocoaRules, WhatIsNotMadeWithNewIsAutoreleasedUntilThePoolDrains) {
  auto* owned = new NSMenuItem;  // the caller's
  NSMenuItem* separator = nullptr;
  {
    NSAutoreleasePool pool;
    EXPECT_EQ(NSAutoreleasePool::Depth(), 1);
    separator = NSMenuItem::separatorItem();
    EXPECT_TRUE(NSObject::IsAlive(separator));
    EXPECT_EQ(separator->retainCount(), 1);
    EXPECT_EQ(NSAutoreleasePool::PendingObjects(), 1);
    // A menu takes a reference of its own, which outlives the pool.
    auto* menu = (new NSMenu)->initWithTitle(nullptr);
    menu->addItem(separator);
    menu->addItem(owned);
    owned->release();
    EXPECT_EQ(separator->retainCount(), 2);
    menu->autorelease();
  }
  // The pool drained: the menu went, and with it both items.
  EXPECT_EQ(NSAutoreleasePool::Depth(), 0);
  EXPECT_EQ(NSAutoreleasePool::PendingObjects(), 0);
  EXPECT_FALSE(NSObject::IsAlive(separator));
  EXPECT_FALSE(NSObject::IsAlive(owned));
}

TEST_F(CocoaRules, NestedPoolsDrainOnlyWhatTheyHold) {
  NSAutoreleasePool outer;
  NSMenuItem* first = NSMenuItem::separatorItem();
  NSMenuItem* second = nullptr;
  {
    NSAutoreleasePool inner;
    second = NSMenuItem::separatorItem();
  }
  EXPECT_TRUE(NSObject::IsAlive(first));
  EXPECT_FALSE(NSObject::IsAlive(second));
  // The end of a turn leaves a pool that is still open alone.
  NSAutoreleasePool::EndEventLoopTurn();
  EXPECT_TRUE(NSObject::IsAlive(first));
}

TEST_F(CocoaRules, TheEventLoopPoolDrainsAtTheEndOfEveryTurnAndEveryTimerFiring) {
  // Outside any pool of its own the event loop's pool takes the object, until the turn ends.
  NSMenuItem* loose = NSMenuItem::separatorItem();
  EXPECT_TRUE(NSObject::IsAlive(loose));
  OneTurn();
  EXPECT_FALSE(NSObject::IsAlive(loose));

  // What a timer's firing autoreleases goes when the firing ends, before the next timer of the
  // same instant fires.
  class Maker : public NSObject {
  public:
    bool performAction(const std::string&, NSObject*) override {
      made.push_back(NSMenuItem::separatorItem());
      return true;
    }
    std::vector<NSMenuItem*> made;
  };
  auto* maker = new Maker;
  bool aliveInSecond = true;
  NSTimer* timer = NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(0.5, maker, "tick:", nullptr, true);
  NSRunLoop::currentRunLoop()->addTimer_forMode(timer, NSRunLoopCommonModes);
  desktop::TheDesktop().Schedule(desktop::SecondsToNanos(0.5), 0,
                                 [&] { aliveInSecond = !maker->made.empty() && NSObject::IsAlive(maker->made[0]); });
  ScriptedUser::AdvanceSeconds(0.5);
  ASSERT_EQ(maker->made.size(), 1u);
  EXPECT_FALSE(aliveInSecond);
  timer->invalidate();
  maker->release();
}

TEST_F(CocoaRules, ASecondaryThreadHasPoolsOfItsOwn) {
  NSAutoreleasePool mainPool;
  NSMenuItem* mine = NSMenuItem::separatorItem();
  NSMenuItem* theirs = nullptr;
  bool aliveInTheirPool = false;
  int depthThere = -1;
  std::thread([&] {
    NSAutoreleasePool pool;
    depthThere = NSAutoreleasePool::Depth();
    theirs = NSMenuItem::separatorItem();
    aliveInTheirPool = NSObject::IsAlive(theirs);
  }).join();
  EXPECT_EQ(depthThere, 1);
  EXPECT_TRUE(aliveInTheirPool);
  EXPECT_FALSE(NSObject::IsAlive(theirs));  // their pool drained, not the main thread's
  EXPECT_TRUE(NSObject::IsAlive(mine));
}

TEST_F(CocoaRulesDeathTest, AnObjectAutoreleasedOnASecondaryThreadWithoutAPoolStops) {
  EXPECT_DEATH(std::thread([] { NSMenuItem::separatorItem(); }).join(),
               "autoreleased with no pool in place on a secondary thread");
}

TEST_F(CocoaRules, ATimerIsAutoreleasedAndHeldByItsRunLoopUntilInvalidated) {
  auto* target = new Listener;
  NSTimer* timer = nullptr;
  {
    NSAutoreleasePool pool;
    timer = NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(0.1, target, "tick:", nullptr, true);
    EXPECT_EQ(target->retainCount(), 2);  // the timer holds its target
  }
  EXPECT_FALSE(NSObject::IsAlive(timer));  // never scheduled: the pool let it go, and the target
  EXPECT_EQ(target->retainCount(), 1);
  {
    NSAutoreleasePool pool;
    timer = NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(0.1, target, "tick:", nullptr, true);
    NSRunLoop::currentRunLoop()->addTimer_forMode(timer, NSDefaultRunLoopMode);
  }
  EXPECT_TRUE(NSObject::IsAlive(timer));
  ScriptedUser::AdvanceSeconds(0.35);
  EXPECT_EQ(target->heard, (std::vector<std::string>{"tick:", "tick:", "tick:"}));
  timer->invalidate();
  EXPECT_FALSE(NSObject::IsAlive(timer));
  EXPECT_EQ(target->retainCount(), 1);
  target->release();
}

TEST_F(CocoaRulesDeathTest, AReleaseOfAnObjectNotOwnedStopsWhenThePoolDrainsNamingTheObject) {
  EXPECT_DEATH(
      {
        NSAutoreleasePool pool;
        auto* menu = (new NSMenu)->initWithTitle(nullptr);
        NSMenuItem* separator = NSMenuItem::separatorItem();
        menu->addItem(separator);
        separator->release();  // not the caller's to release
        menu->release();
      },
      "release: message sent to deallocated instance <NSMenuItem: 0x[0-9a-f]+ separator>");
}

TEST_F(CocoaRulesDeathTest, AUseAfterThePoolDrainedStopsNamingTheObject) {
  struct Case {
    const char* name;
    void (*use)(NSMenuItem*);
  };
  const Case cases[] = {
      {"retain", [](NSMenuItem* m) { m->retain(); }},
      {"release", [](NSMenuItem* m) { m->release(); }},
      {"autorelease", [](NSMenuItem* m) { m->autorelease(); }},
      {"retainCount", [](NSMenuItem* m) { (void)m->retainCount(); }},
  };
  for (const Case& c : cases) {
    NSMenuItem* item = nullptr;
    {
      NSAutoreleasePool pool;
      item = NSMenuItem::separatorItem();
    }
    // A build that checks every call's object for its type stops at the call itself.
    EXPECT_DEATH(c.use(item), std::string("(-") + c.name + ": message sent to deallocated instance <NSMenuItem: |" +
                                  kCheckedCall + ")")
        << c.name;
  }
  // An object released by its owner the same way.
  auto* titled = (new NSMenu)->initWithTitle(nullptr);
  NSMenuItem* entry = titled->addItemWithTitle_action_keyEquivalent(NSString::stringWithUTF8String("Open"),
                                                                    "open:", NSString::stringWithUTF8String(""));
  titled->release();
  EXPECT_DEATH(entry->release(),
               std::string("(deallocated instance <NSMenuItem: 0x[0-9a-f]+ \"Open\">|") + kCheckedCall + ")");
}

TEST_F(CocoaRules, ABitmapRepresentationReferencesTheCallersPlanes) {
  std::vector<unsigned char> bytes(4 * 2 * 3, 7);  // 4 x 3 pixels, grey and alpha, 8 bytes a row
  unsigned char* planes[] = {bytes.data()};
  auto* rep = (new NSBitmapImageRep)
                  ->initWithBitmapDataPlanes(planes, 4, 3, 8, 2, true, false, NSCalibratedWhiteColorSpace, 8, 16);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->bitmapData(), bytes.data());
  bytes[1 * 8 + 2 * 2] = 200;  // pixel (2, 1), grey
  EXPECT_EQ(rep->bitmapData()[1 * 8 + 2 * 2], 200);
  rep->release();

  // Without planes it keeps zeroed bytes of its own.
  auto* own = (new NSBitmapImageRep)
                  ->initWithBitmapDataPlanes(nullptr, 4, 3, 8, 2, true, false, NSCalibratedWhiteColorSpace, 10, 16);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(own->bitmapData(), nullptr);
  EXPECT_EQ(own->bytesPerRow(), 10);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(own->bitmapData()[i], 0) << i;
  own->bitmapData()[29] = 1;  // the last byte is its own to write
  own->release();

  // Layouts that do not add up give nil.
  struct Case {
    NSInteger width, bitsPerSample, samples, rowBytes, bitsPerPixel;
  };
  for (const Case c : {Case{0, 8, 2, 8, 16}, Case{4, 16, 2, 16, 32}, Case{4, 8, 2, 7, 16}, Case{4, 8, 2, 8, 24}})
    EXPECT_EQ((new NSBitmapImageRep)
                  ->initWithBitmapDataPlanes(nullptr, c.width, 3, c.bitsPerSample, c.samples, true, false,
                                             NSCalibratedWhiteColorSpace, c.rowBytes, c.bitsPerPixel),
              nullptr)
        << c.width << " " << c.rowBytes << " " << c.bitsPerPixel;
}

TEST_F(CocoaRules, AWrapperOfACarbonWindowReleasesItWithoutHavingRetainedIt) {
  HostWindow host(300, 200, true);
  WindowRef w = host.Window();
  ASSERT_EQ(GetWindowRetainCount(w), 1u);
  RetainWindow(w);  // as documented: the caller retains the window it wants to keep
  NSWindow* wrapper = (new NSWindow)->initWithWindowRef(w);
  EXPECT_EQ(GetWindowRetainCount(w), 2u);  // not retained by the wrapper
  EXPECT_TRUE(wrapper->isVisible());
  // Its visibility is the Carbon window's.
  wrapper->orderOut();
  EXPECT_FALSE(IsWindowVisible(w));
  wrapper->orderFront();
  EXPECT_TRUE(IsWindowVisible(w));
  HideWindow(w);
  EXPECT_FALSE(wrapper->isVisible());
  ShowWindow(w);
  wrapper->release();
  EXPECT_EQ(GetWindowRetainCount(w), 1u);  // given back when the wrapper went
  EXPECT_TRUE(IsWindowVisible(w));
}

namespace {
WindowRef NewCarbonWindow() {
  WindowRef w = nullptr;
  const Rect bounds{100, 100, 300, 400};
  CreateNewWindow(kDocumentWindowClass, 0, &bounds, &w);
  return w;
}
void WrapWithoutRetaining() {
  WindowRef w = NewCarbonWindow();
  (new NSWindow)->initWithWindowRef(w)->release();  // the window's one reference went with it
  ShowWindow(w);
}
void ReleaseTwice() {
  WindowRef w = NewCarbonWindow();
  ReleaseWindow(w);
  DisposeWindow(w);
}
}  // namespace

TEST_F(CocoaRulesDeathTest, AWrapperMadeWithoutRetainingTakesTheCarbonWindowWithIt) {
  EXPECT_DEATH(WrapWithoutRetaining(), "ShowWindow called with a window that is gone");
  EXPECT_DEATH(ReleaseTwice(), "ReleaseWindow called with a window that is gone: 0x[0-9a-f]+");
}

TEST_F(CocoaRules, AClosedWindowStillHeldComesBackWhenOrderedFront) {
  NSWindow* w = (new NSWindow)
                    ->initWithContentRect_styleMask_backing_defer(NSMakeRect(50, 50, 100, 80), NSTitledWindowMask,
                                                                  NSBackingStoreBuffered, false);
  w->setReleasedWhenClosed(false);
  w->makeKeyAndOrderFront();
  ASSERT_TRUE(IsWindowVisible(w->windowRef()));
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(IsWindowVisible(w->windowRef()));
  EXPECT_TRUE(w->performAction("orderFront:", nullptr));
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(IsWindowVisible(w->windowRef()));
  EXPECT_EQ(cocoa::WindowsOnScreen(), std::vector<NSWindow*>{w});
  w->release();
  EXPECT_TRUE(cocoa::WindowsOnScreen().empty());
}

TEST_F(CocoaRules, ADelayedMessageKeepsItsTargetAliveUntilItFiresOrIsCancelled) {
  struct Case {
    bool cancel;
    std::vector<std::string> heard;
  };
  for (const Case& c : {Case{false, {"ping:"}}, Case{true, {}}}) {
    auto* target = new Listener;
    auto* argument = new Listener;
    target->retain();  // the test's look at it; the owner's reference goes below
    target->performSelector_withObject_afterDelay("ping:", argument, 0.05);
    EXPECT_EQ(target->retainCount(), 3);
    EXPECT_EQ(argument->retainCount(), 2);
    target->release();  // its owner lets go: the request still holds it
    ScriptedUser::AdvanceSeconds(0.02);
    EXPECT_EQ(target->retainCount(), 2);
    if (c.cancel) {
      // Another selector or object does not match.
      NSObject::cancelPreviousPerformRequestsWithTarget_selector_object(target, "pong:", argument);
      NSObject::cancelPreviousPerformRequestsWithTarget_selector_object(target, "ping:", nullptr);
      EXPECT_EQ(target->retainCount(), 2);
      NSObject::cancelPreviousPerformRequestsWithTarget_selector_object(target, "ping:", argument);
      EXPECT_EQ(target->retainCount(), 1);
      EXPECT_EQ(argument->retainCount(), 1);
    }
    ScriptedUser::AdvanceSeconds(0.1);
    EXPECT_EQ(target->heard, c.heard) << c.cancel;
    EXPECT_EQ(target->retainCount(), 1);
    EXPECT_EQ(argument->retainCount(), 1);
    target->release();
    argument->release();
  }
  // Every request to a target at once.
  auto* target = new Listener;
  target->performSelector_withObject_afterDelay("a:", nullptr, 0.05);
  target->performSelector_withObject_afterDelay("b:", nullptr, 0.07);
  target->release();
  EXPECT_TRUE(NSObject::IsAlive(target));
  NSObject::cancelPreviousPerformRequestsWithTarget(target);
  EXPECT_FALSE(NSObject::IsAlive(target));
  ScriptedUser::AdvanceSeconds(0.1);
}
