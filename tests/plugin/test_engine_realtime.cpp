// The audio thread never allocates: every allocation made while the adapter applies channel
// counts and renders a block is counted, across settings that change between blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AllocationCount.h"
#include "EngineHost.h"

namespace {
// Asks, for every large allocation, whether the plug-in lock is free: a helper thread tries it, as
// the audio thread would at its next block.
constexpr std::size_t kLargeAllocation = 1 << 20;
std::atomic<WDL_Mutex*> gWatchedLock{nullptr};
std::atomic<int> gProbe{0};  // 1: asked, 2: lock was free, 3: lock was held
std::atomic<long> gLargeAllocations{0}, gLargeAllocationsUnderLock{0};

void ProbeLock() {
  if (!gWatchedLock.load()) return;
  gProbe = 1;
  while (gProbe == 1) std::this_thread::yield();
  gLargeAllocations.fetch_add(1);
  if (gProbe == 3) gLargeAllocationsUnderLock.fetch_add(1);
}
}  // namespace

using namespace enginetest;

namespace {

struct Change {
  int param;
  double value;
};

struct Case {
  const char* name;
  double rate;
  Layout layout;
  bool bypassed;
  bool transport;                              // the host has a transport, stopped every other stretch
  std::vector<std::vector<Change>> stretches;  // settings applied before each stretch of blocks
};

long AllocationsWhileRendering(const Case& c) {
  constexpr int kBlock = 512;
  EngineHost host(c.rate, c.layout, kBlock);
  host.process.hasTransport = c.transport;
  const int nIn = host.Inputs(), nOut = host.Outputs();
  std::vector<Signal> in(static_cast<size_t>(nIn)), out(static_cast<size_t>(nOut), Signal(kBlock));
  for (int ch = 0; ch < nIn; ++ch) in[static_cast<size_t>(ch)] = Noise(7 + static_cast<unsigned>(ch), 0.3, kBlock);
  std::vector<float*> inPtrs, outPtrs;
  for (auto& s : in) inPtrs.push_back(s.data());
  for (auto& s : out) outPtrs.push_back(s.data());

  long counted = 0;
  int stretch = 0;
  for (const auto& changes : c.stretches) {
    for (const Change& ch : changes) host.HostSets(ch.param, ch.value);  // the user-interface side
    host.process.playing = (stretch++ % 2) == 0;
    alloccount::Scope scope;
    for (int block = 0; block < 40; ++block) {
      host.plug->ApplyHostChannelCounts(c.layout.hostInputs, c.layout.hostOutputs);
      if (c.bypassed)
        host.plug->RenderHostBlockBypassed(inPtrs.data(), outPtrs.data(), kBlock);
      else
        host.plug->RenderHostBlock(inPtrs.data(), outPtrs.data(), kBlock);
    }
    counted += scope.Allocations();
  }
  return counted;
}

}  // namespace

TEST(EngineRealtime, RenderingNeverAllocates) {
  const std::vector<std::vector<Change>> everything = {
      {},
      {{kPreDelay, 250.0}},
      {{kPreDelay, 3000.0}, {kFiltermode, 1}},
      {{kInputmode, 1}, {kEnableNoiseDetection, 1}, {kPreDelay, 20.0}},
      {{kInputmode, 2}, {kGainHold, 1}, {kSensitivityMode, 50.0}},
      {{kAutomation, 1}, {kSync, 1}, {kPreDelay, 0.0}},
      {{kAutomation, 2}, {kCurrentGain, -6.0}, {kAB, 1}},
      {{kSync, 0}, {kAutomation, 0}, {kPreDelay, 1500.0}, {kVolume, -6.0}},
  };
  const Case cases[] = {
      {"stereo", 48000.0, kStereo, false, false, everything},
      {"stereo with key", 44100.0, kStereoKey, false, true, everything},
      {"mono with key", 96000.0, kMonoKey, false, true, everything},
      {"mono", 192000.0, kMono, false, false, everything},
      {"bypassed", 48000.0, kStereoKey, true, false, everything},
  };
  for (const Case& c : cases) EXPECT_EQ(AllocationsWhileRendering(c), 0) << c.name;
}

// The counter does count: an allocation on the rendering side would show.
TEST(EngineRealtime, TheCounterSeesAllocations) {
  long counted = 0;
  {
    alloccount::Scope scope;
    auto* p = new std::vector<int>(4);
    counted = scope.Allocations();
    delete p;
  }
  EXPECT_GE(counted, 1);
}

// Growing the delay lines and the latency ring for a higher rate allocates tens of MB; none of it
// happens while the plug-in lock is held, so the render is never kept waiting for it.
TEST(EngineRealtime, GrowingForAHigherRateAllocatesOutsideThePlugInLock) {
  EngineHost host(48000.0);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop) {
      if (gProbe == 1) {
        WDL_Mutex& lock = *gWatchedLock.load();
        const bool free = lock.TryEnter();
        if (free) lock.Leave();
        gProbe = free ? 2 : 3;
      }
      std::this_thread::yield();
    }
  });
  const long before = gLargeAllocations.load(), beforeUnderLock = gLargeAllocationsUnderLock.load();
  gWatchedLock = &host.plug->Lock();
  alloccount::SetLargeAllocationHook(ProbeLock, kLargeAllocation);
  host.plug->ChangeSampleRate(192000.0);
  host.plug->ResetProcessing();
  alloccount::SetLargeAllocationHook(nullptr, 0);
  gWatchedLock = nullptr;
  stop = true;
  audio.join();
  EXPECT_GE(gLargeAllocations.load() - before, 2);  // the lines and the ring
  EXPECT_EQ(gLargeAllocationsUnderLock.load() - beforeUnderLock, 0);
  EXPECT_EQ(host.plug->DelayCapacity(), static_cast<int>(3.0 * 192000.0));
  host.HostSets(kPreDelay, 3000.0);
  host.Render({}, 512);
  EXPECT_EQ(host.plug->GetLatency(), static_cast<int>(3.0 * 192000.0));
}
