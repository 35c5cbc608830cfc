#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "IPlugRTAS.h"

namespace {

// Sums the key input into the output, so a key the host no longer delivers must read zeros.
class KeyPlug : public IPlugRTAS {
public:
  KeyPlug() : IPlugRTAS(0, 1, "2-1 3-2", 0, "Key", "", "Maker", 1, 'TEST', 'TEST', 0, true, false, false, 1) {
    GetParam(0)->DefineDouble("Gain", 1.0, 0.0, 2.0, 0.01);
  }
  void ProcessDoubles(double** in, double** out, int n) override {
    const double g = GetParam(0)->Value();
    for (int t = 0; t < n; ++t) out[0][t] = out[1][t] = (in[0][t] + in[2][t]) * g;
  }
};

}  // namespace

// The audio thread applies the host's channel counts and renders while the user-interface thread
// links and unlinks the side chain and changes a parameter: no data race, every sample finite.
TEST(PlugRtasThreads, SideChainLinkChangesWhileRendering) {
  KeyPlug plug;
  plug.ChangeBlockSize(64);
  std::atomic<bool> stop{false};
  std::atomic<bool> bad{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<float> l(64, 0.25f), r(64, 0.25f), key(64, 0.5f), o0(64), o1(64);
    float* ins[] = {l.data(), r.data(), key.data()};
    float* outs[] = {o0.data(), o1.data()};
    while (!stop.load()) {
      plug.ApplyHostChannelCounts(2, 2);
      plug.RenderHostBlock(ins, outs, 64);
      for (float v : o0)
        if (!std::isfinite(v)) bad = true;
      blocks.fetch_add(1);
    }
  });
  // Changes go on until the audio thread has rendered enough blocks among them, bounded in time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int i = 0; (i < 2000 || blocks.load() < 500) && std::chrono::steady_clock::now() < until; ++i) {
    plug.UpdateSideChainLink(i % 2 == 0);
    WDL_MutexLock lock(&plug.Lock());
    plug.GetParam(0)->StorePlain((i % 200) * 0.01);
  }
  stop = true;
  audio.join();
  EXPECT_FALSE(bad.load());
  EXPECT_GT(blocks.load(), 0);
}
