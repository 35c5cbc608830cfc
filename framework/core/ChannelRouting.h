#pragma once
// Channel slots of the plug-in object and the latency ring of its bypassed path.
#include <cstdint>

#include <wdl/heapbuf.h>

struct ChannelCountPair {
  int32_t nIn;
  int32_t nOut;
};

struct InputChannelSlot {
  bool connected = false;
  double** dataEntry = nullptr;
  const float* floatSrc = nullptr;  // the host buffer of the current block, for blocks longer than the scratch
  WDL_TypedBuf<double> scratch{4096};
};

struct OutputChannelSlot {
  bool connected = false;
  double** dataEntry = nullptr;
  float* floatDest = nullptr;
  WDL_TypedBuf<double> scratch{4096};
};

// Latency ring of the bypassed path: channel k occupies ring[k*latency .. k*latency + latency - 1].
struct ChannelDelayRing {
  ChannelDelayRing(int nIn, int nOut, int latency);
  // Resets to a new length; storage already reserved is reused, so this does not allocate then.
  void Reset(int newLatency);
  bool Reserve(int maxLatency);
  void Exchange(double** inputs, double** outputs, int nFrames);

  WDL_TypedBuf<double> ring{4096};
  int32_t writeIndex = 0;
  int32_t nIn;
  int32_t nOut;
  int32_t latency;
};

// Copies nFrames doubles of every channel whose source and destination are both given.
void CopyChannelBlock(double** src, double** dst, int nFrames, int nChannels, int dstOffset);
