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
  using Storage = WDL_TypedBuf<double>;
  static constexpr long long kMaxElements = 0x7fffffffLL / sizeof(double);

  ChannelDelayRing(int nIn, int nOut, int latency);
  // Restarts at a new length. Within the reserved storage it neither allocates nor clears, so it
  // may run on the audio thread; a length whose storage cannot be had gives latency 0 and an empty ring.
  void Reset(int newLatency);
  // Grows the storage to hold maxLatency frames of every channel (allocates; not on the audio thread).
  bool Reserve(int maxLatency);
  // Frames per channel the storage holds.
  int Capacity() const;
  // Sizes storage for maxLatency frames of nChannels without touching a ring (allocates).
  static bool Allocate(Storage& storage, int nChannels, int maxLatency);
  // Takes storage made by Allocate in exchange for its own (which storage then holds): no
  // allocation, so it can happen under the plug-in lock. The ring restarts from silence.
  void Adopt(Storage& storage);
  // Delays inputs into outputs (null: only records). Until a whole length has been recorded since
  // the last restart the outputs are silence.
  void Exchange(double** inputs, double** outputs, int nFrames);

  Storage ring{4096};
  int32_t writeIndex = 0;
  int32_t filled = 0;  // frames recorded since the restart, up to latency
  int32_t nIn;
  int32_t nOut;
  int32_t latency;
};

// Copies nFrames doubles of every channel whose source and destination are both given.
void CopyChannelBlock(double** src, double** dst, int nFrames, int nChannels, int dstOffset);
