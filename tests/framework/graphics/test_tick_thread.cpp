// The editor's background thread: a tick every 10 ms, stopped before the plug-in it ticks goes.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "EditorTestKit.h"
#include "ThreadRole.h"

namespace {

using Clock = std::chrono::steady_clock;

// A plug-in whose tick hook uses its own members, as a derived plug-in's would.
class TickingPlug : public RecordingPlug {
public:
  ~TickingPlug() override {
    if (mEditor) mEditor->StopIdleThread();
    stoppedAt = ticks.load();
  }
  void HandleBackgroundTick() override {
    stamps.push_back(Clock::now());  // only the tick thread writes until it is stopped
    if (zv::CurrentThreadRole() != zv::ThreadRole::Background) wrongRole.store(true);
    ticks.fetch_add(1);
  }
  std::atomic<bool> wrongRole{false};
  std::vector<Clock::time_point> stamps;
  std::atomic<int> ticks{0};
  int stoppedAt = -1;
};

TEST(TickThread, TicksAboutEvery10Milliseconds) {
  auto plug = std::make_unique<TickingPlug>();
  auto* editor = new NullGraphics(plug.get(), 10, 10);
  plug->AttachEditor(editor);
  const auto start = Clock::now();
  while (plug->ticks.load() < 10 && Clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  editor->StopIdleThread();
  ASSERT_GE(plug->ticks.load(), 10);
  EXPECT_FALSE(plug->wrongRole.load());  // the tick thread plays the background role
  const auto elapsed = plug->stamps.back() - plug->stamps.front();
  const double meanMs = std::chrono::duration<double, std::milli>(elapsed).count() / (plug->stamps.size() - 1);
  // At least the sleep, and not wildly more on a loaded machine.
  EXPECT_GE(meanMs, 9.5);
  EXPECT_LT(meanMs, 60.0);
  EXPECT_FALSE(editor->IdleThreadRunning());
}

TEST(TickThread, StopsWithinAboutOnePeriodAndNoTickFollows) {
  auto plug = std::make_unique<TickingPlug>();
  auto* editor = new NullGraphics(plug.get(), 10, 10);
  plug->AttachEditor(editor);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  const auto t0 = Clock::now();
  editor->StopIdleThread();
  const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  EXPECT_LT(stopMs, 200.0);
  const int after = plug->ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(plug->ticks.load(), after);
  editor->StopIdleThread();  // a second stop is harmless
}

TEST(TickThread, DestroyingRightAfterConstructionStopsTheThread) {
  for (int i = 0; i < 20; ++i) {
    auto plug = std::make_unique<TickingPlug>();
    plug->AttachEditor(new NullGraphics(plug.get(), 10, 10));
    ASSERT_TRUE(plug->GetEditor()->IdleThreadRunning());
    plug.reset();  // the derived destructor stops the thread before anything goes (ASan, TSan)
  }
}

TEST(TickThread, AnEditorWithoutAPlugInRunsAndStops) {
  auto* editor = new NullGraphics(nullptr, 10, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  EXPECT_TRUE(editor->IdleThreadRunning());
  delete editor;  // the destructor stops it
}

// The thread runs beside the editor's own work on the main thread: dirty marks from a third
// (audio) thread, ticks and repaints here.
TEST(TickThread, RunsBesideTheFrameCycleAndAudioThreadMarks) {
  auto plug = std::make_unique<TickingPlug>();
  auto* editor = new NullGraphics(plug.get(), 64, 64);
  plug->AttachEditor(editor);
  struct Box : IControl {
    using IControl::IControl;
    bool Paint(IGraphics* g) override {
      IColor c = kRedColor;
      return g->PaintBox(&c, &mBounds, nullptr);
    }
  };
  const int idx = editor->AddControl(new Box(plug.get(), IRECT(0, 0, 32, 32)));
  std::atomic<bool> stop{false};
  std::atomic<int> marks{0};
  std::thread audio([&] {
    while (!stop.load()) {
      editor->MarkControlChanged(idx, false);
      marks.fetch_add(1);
      std::this_thread::yield();
    }
  });
  int repaints = 0;
  const auto start = Clock::now();
  while ((plug->ticks.load() < 5 || marks.load() < 100) && Clock::now() - start < std::chrono::seconds(5)) {
    editor->TickPlug();
    IRECT area;
    if (editor->CollectDirtyArea(&area)) repaints += editor->Repaint(&area);
  }
  stop.store(true);
  audio.join();
  EXPECT_GE(plug->ticks.load(), 5);
  EXPECT_GT(repaints, 0);
}

}  // namespace

#ifndef NDEBUG
// The dispatchers and the repaint are the editor's user-interface calls: from the tick thread's
// role they are reported by name.
TEST(TickThreadDeathTest, DispatchAndRepaintFromAnotherRoleAreReported) {
  auto plug = std::make_unique<RecordingPlug>();
  auto* editor = new NullGraphics(plug.get(), 10, 10);
  plug->AttachEditor(editor);
  editor->StopIdleThread();
  IMouseMod mod;
  EXPECT_DEATH(
      {
        zv::ScopedThreadRole background(zv::ThreadRole::Background);
        editor->DispatchPointerDown(1, 1, &mod);
      },
      "DispatchPointerDown.*called on the background thread");
  IRECT all(0, 0, 10, 10);
  EXPECT_DEATH(
      {
        zv::ScopedThreadRole audio(zv::ThreadRole::Audio);
        editor->Repaint(&all);
      },
      "Repaint.*called on the audio thread");
}
#endif
