// The audio thread never allocates: every allocation made while the adapter applies channel
// counts and renders a block is counted, across settings that change between blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "EngineHost.h"

namespace {
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t n) {
  if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
    const long before = gAllocations.load();
    tCounting = true;
    for (int block = 0; block < 40; ++block) {
      host.plug->ApplyHostChannelCounts(c.layout.hostInputs, c.layout.hostOutputs);
      if (c.bypassed)
        host.plug->RenderHostBlockBypassed(inPtrs.data(), outPtrs.data(), kBlock);
      else
        host.plug->RenderHostBlock(inPtrs.data(), outPtrs.data(), kBlock);
    }
    tCounting = false;
    counted += gAllocations.load() - before;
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
  const long before = gAllocations.load();
  tCounting = true;
  auto* p = new std::vector<int>(4);
  tCounting = false;
  delete p;
  EXPECT_GE(gAllocations.load() - before, 1);
}
