// The editor's tick thread calls into the gain rider: destroying the rider stops it first, so no
// tick reaches a half-destroyed object (ThreadSanitizer sees any overlap as a race on the object).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "NullGraphics.h"
#include "Zarvolint2.h"

namespace {

TEST(EditorLifetime, TheRiderStopsTheTickThreadBeforeItsMembersGo) {
  for (int i = 0; i < 5; ++i) {
    std::unique_ptr<IPlugBase> plug(CreatePlugInstance());
    ASSERT_NE(plug, nullptr);
    auto* editor = new NullGraphics(plug.get(), 1008, 584);
    plug->AttachEditor(editor);
    ASSERT_EQ(plug->GetEditor(), editor);
    // Long enough for the thread to have ticked the rider a few times.
    std::this_thread::sleep_for(std::chrono::milliseconds(35));
    ASSERT_TRUE(editor->IdleThreadRunning());
    plug.reset();
  }
}

}  // namespace
