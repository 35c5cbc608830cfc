#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestPlug.h"

// A render that holds the plug-in lock until told to finish, as the host adapter's render does.
class SlowPlug : public TestPlug {
public:
  SlowPlug() : TestPlug(1, "1-1", 0) {}
  void ProcessDoubles(double**, double**, int) override {
    inRender = true;
    while (!releaseRender) std::this_thread::yield();
    renderDone = true;
  }
  std::atomic<bool> inRender{false}, releaseRender{false}, renderDone{false};
};

TEST(PlugLock, IsRecursive) {
  TestPlug plug(1);
  WDL_MutexLock outer(&plug.Lock());
  // Hooks that take the lock return at once on the thread that holds it.
  plug.ResetProcessing();
  plug.HandleParamChange(0);
  plug.HandleActiveChange(true);
  plug.SetParameterFromGUI(0, 0.5);
  StateChunk chunk;
  EXPECT_TRUE(plug.SerializeParams(&chunk));
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0, false), 8);
}

TEST(PlugLock, DefaultHooksWaitForARenderOnAnotherThread) {
  using Hook = void (*)(SlowPlug&);
  Hook hooks[] = {
      [](SlowPlug& p) { p.ResetProcessing(); },
      [](SlowPlug& p) { p.IPlugBase::HandleParamChange(0); },
      [](SlowPlug& p) { p.HandleActiveChange(false); },
  };
  for (Hook hook : hooks) {
    SlowPlug plug;
    plug.ChangeBlockSize(16);
    std::thread audio([&] {
      WDL_MutexLock lock(&plug.Lock());
      plug.RunDoubles(16);
    });
    while (!plug.inRender) std::this_thread::yield();
    std::atomic<bool> hookEntered{false}, hookReturned{false};
    bool renderFinishedFirst = false;
    std::thread ui([&] {
      hookEntered = true;
      hook(plug);
      renderFinishedFirst = plug.renderDone.load();
      hookReturned = true;
    });
    // The hook must be under way before its wait means anything.
    while (!hookEntered) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(hookReturned.load());  // blocked behind the render
    plug.releaseRender = true;
    audio.join();
    ui.join();
    EXPECT_TRUE(renderFinishedFirst);
  }
}

// The host's user-interface thread asks for the latency while the audio thread changes it.
TEST(PlugLock, LatencyIsReadWhileTheAudioThreadChangesIt) {
  TestPlug plug(1, "1-1");
  plug.CreateDelayRing();
  ASSERT_TRUE(plug.ReserveLatency(64));
  std::atomic<bool> audioEntered{false}, stop{false};
  std::thread audio([&] {
    audioEntered = true;
    for (int i = 0; !stop; ++i) {
      WDL_MutexLock lock(&plug.Lock());
      plug.ChangeLatency(i % 64);
    }
  });
  while (!audioEntered) std::this_thread::yield();
  // At least 20000 reads, and on until a change has been seen (bounded in time, so a starved
  // audio thread fails the test rather than hanging it).
  bool seen = false;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 20000 || (!seen && std::chrono::steady_clock::now() < giveUp); ++i) {
    const int latency = plug.GetLatency();  // without the lock, as the host asks
    ASSERT_GE(latency, 0);
    ASSERT_LT(latency, 64);
    seen = seen || latency != 0;
  }
  stop = true;
  audio.join();
  EXPECT_TRUE(seen);
}
