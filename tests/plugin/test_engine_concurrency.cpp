// The host's two threads at once: the audio thread renders while the user-interface thread moves
// every parameter, the side-chain link, the sample rate and the state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "EngineHost.h"

using namespace enginetest;

namespace {

class Lcg {
public:
  explicit Lcg(unsigned long long seed) : mState(seed) {}
  double Uniform() {
    mState = mState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(mState >> 11) * 0x1.0p-53;
  }
  int Below(int n) { return static_cast<int>(Uniform() * n); }

private:
  unsigned long long mState;
};

}  // namespace

TEST(EngineConcurrency, RendersWhileTheUserInterfaceChangesEverything) {
  constexpr int kBlock = 256;
  constexpr int kMaxIterations = 20000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);

  EngineHost host(48000.0, kStereoKey, kBlock);
  Zarvolint2& plug = *host.plug;

  // Only the audio thread touches these.
  Channels in = {Noise(1, 0.5, kBlock), Noise(2, 0.5, kBlock), Noise(3, 0.5, kBlock)};
  in[0][17] = std::nanf("");
  in[2][101] = -INFINITY;
  Channels out(2, Signal(kBlock));
  std::atomic<bool> stop{false}, finite{true};
  std::atomic<long> blocks{0};

  std::thread audio([&] {
    float* inPtrs[3] = {in[0].data(), in[1].data(), in[2].data()};
    float* outPtrs[2] = {out[0].data(), out[1].data()};
    while (!stop.load()) {
      plug.RenderHostBlock(inPtrs, outPtrs, kBlock);
      for (const Signal& o : out)
        for (float x : o)
          if (!std::isfinite(x)) finite = false;
      ++blocks;
    }
  });

  // The user-interface thread, which alone drives the fake host process.
  Lcg rng(42);
  bool linked = true;
  const double rates[] = {44100.0, 48000.0, 96000.0};
  // Bounded in time; goes on past the iteration count until the audio thread has rendered among the changes.
  for (int it = 0; (it < kMaxIterations || blocks.load() < 100) && std::chrono::steady_clock::now() < deadline; ++it) {
    const int param = it % 30;
    const IParam* p = plug.GetParam(param);
    if (it % 2 == 0)
      host.HostSets(param, p->Min() + rng.Uniform() * (p->Max() - p->Min()));
    else
      plug.SetParameterFromGUI(param, rng.Uniform());
    if (it % 7 == 0) {
      // The host applies its channel counts with the link, as a prepare does, under the lock.
      WDL_MutexLock lock(&plug.Lock());
      linked = !linked;
      plug.UpdateSideChainLink(linked);
      plug.ApplyHostChannelCounts(rng.Below(2) + 1, rng.Below(2) + 1);
    }
    if (it % 11 == 0) {
      StateChunk state;
      ASSERT_TRUE(plug.SerializeParams(&state));
      plug.UnserializeParams(&state, 0, false);
    }
    if (it % 13 == 0) {
      plug.HandleEditorTick();
      plug.HandleIdle();
    }
    if (it % 97 == 0) {
      {
        WDL_MutexLock lock(&plug.Lock());
        plug.ChangeSampleRate(rates[rng.Below(3)]);
      }
      plug.ResetProcessing();
    }
  }
  stop = true;
  audio.join();
  RecordProperty("blocks_rendered", std::to_string(blocks.load()));
  EXPECT_TRUE(finite.load());
  EXPECT_GT(blocks.load(), 0);
}

// Instances made at once on several threads are each made whole.
TEST(EngineConcurrency, ConcurrentFactoryCallsEachBuildACompleteInstance) {
  std::vector<std::unique_ptr<IPlugBase>> made(4);
  std::vector<std::thread> threads;
  for (auto& slot : made) threads.emplace_back([&slot] { slot.reset(CreatePlugInstance()); });
  for (auto& t : threads) t.join();
  for (auto& plug : made) {
    ASSERT_NE(plug, nullptr);
    EXPECT_EQ(plug->NParams(), 38);
    EXPECT_EQ(plug->NPresets(), 2);
    EXPECT_STREQ(plug->GetPreset(1)->mName, "Reset");
  }
}
