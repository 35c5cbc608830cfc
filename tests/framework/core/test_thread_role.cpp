// Thread roles: what a thread plays by default, in a scope and after it, and on another thread.
#include <gtest/gtest.h>

#include <thread>

#include "ThreadRole.h"

// Each scope puts back the role it found on entry, so leaving the inner one gives Audio again and
// not the default.
TEST(ThreadRole, ScopesNestAndRestoreTheEarlierRole) {
  EXPECT_EQ(zv::CurrentThreadRole(), zv::ThreadRole::UserInterface);
  {
    zv::ScopedThreadRole audio(zv::ThreadRole::Audio);
    EXPECT_EQ(zv::CurrentThreadRole(), zv::ThreadRole::Audio);
    {
      zv::ScopedThreadRole background(zv::ThreadRole::Background);
      EXPECT_EQ(zv::CurrentThreadRole(), zv::ThreadRole::Background);
    }
    EXPECT_EQ(zv::CurrentThreadRole(), zv::ThreadRole::Audio);
  }
  EXPECT_EQ(zv::CurrentThreadRole(), zv::ThreadRole::UserInterface);
}

TEST(ThreadRole, EachThreadHasItsOwn) {
  zv::ScopedThreadRole audio(zv::ThreadRole::Audio);
  // Starts as Audio so that the check fails if the thread writes nothing; the join makes the write
  // visible before it is read.
  zv::ThreadRole other = zv::ThreadRole::Audio;
  std::thread([&] { other = zv::CurrentThreadRole(); }).join();
  EXPECT_EQ(other, zv::ThreadRole::UserInterface);
  EXPECT_EQ(zv::CurrentThreadRole(), zv::ThreadRole::Audio);
}

#ifndef NDEBUG
TEST(ThreadRoleDeathTest, AViolationNamesTheEntryPointAndBothRoles) {
  auto userInterfaceOnly = [] { ZV_EXPECT_USER_INTERFACE_THREAD(); };
  userInterfaceOnly();  // the default role passes
  // The statement runs in a child process, so neither the abort nor the Background role reaches
  // this one.
  EXPECT_DEATH(
      {
        zv::ScopedThreadRole background(zv::ThreadRole::Background);
        userInterfaceOnly();
      },
      "called on the background thread, expects the user-interface thread");
}
#else
// The test keeps its name in builds with NDEBUG, where it is reported as skipped.
TEST(ThreadRoleDeathTest, AViolationNamesTheEntryPointAndBothRoles) { GTEST_SKIP() << "checks run in debug builds"; }
#endif
