#pragma once
// Records exchanged between the plug-in object, its host adapter and its engine.
#include <cstdint>
#include <cstring>

#include <wdl/heapbuf.h>

// Growable byte buffer that carries serialised state. Values are stored in host byte order.
class StateChunk {
public:
  static constexpr int kGranularity = 4096;
  StateChunk() : mBuf(kGranularity) {}

  int Size() const { return mBuf.GetSize(); }
  uint8_t* Data() const { return static_cast<uint8_t*>(mBuf.Get()); }
  bool Resize(int bytes) { return mBuf.Resize(bytes, false) != nullptr || bytes == 0; }
  void Clear() { mBuf.Resize(0, false); }

  // Appends count bytes; answers the new size, or -1 when the buffer could not grow.
  int PutBytes(const void* bytes, int count) {
    if (count < 0) return -1;
    int n = Size();
    if (static_cast<long long>(n) + count > 0x7fffffffLL) return -1;
    uint8_t* p = static_cast<uint8_t*>(mBuf.Resize(n + count, false));
    if (!p) return -1;
    if (count) std::memcpy(p + n, bytes, static_cast<size_t>(count));
    return n + count;
  }
  int PutDouble(double v) { return PutBytes(&v, sizeof v); }
  int PutInt32(int32_t v) { return PutBytes(&v, sizeof v); }

  // Reads the value at byte pos; answers pos + width, or -1 (out untouched) when it is not all there.
  int GetDouble(double* out, int pos) const { return GetBytes(out, sizeof *out, pos); }
  int GetInt32(int32_t* out, int pos) const { return GetBytes(out, sizeof *out, pos); }

private:
  int GetBytes(void* out, int width, int pos) const {
    if (pos < 0 || static_cast<long long>(pos) + width > Size()) return -1;
    std::memcpy(out, Data() + pos, static_cast<size_t>(width));
    return pos + width;
  }
  WDL_HeapBuf mBuf;
};

struct MidiShortEvent {
  int32_t frameOffset = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

// Host transport at the start of a block; fields the host does not supply keep these values.
struct TransportSnapshot {
  double tempo = -1.0;
  double samplePosition = -1.0;
  double quarterNotePosition = -1.0;
  double spare1 = -1.0;
  double spare2 = -1.0;
  double spare3 = -1.0;
  int32_t timeSigNumerator = 4;
  int32_t timeSigDenominator = 4;
  bool playing = false;
  bool flag2 = false;
};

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

// Bit pattern 0x3E7AD742AEBDA37D: marks preset values that no pair set.
inline constexpr double kPresetUnsetValue = 9.999e-08;

struct PresetRecord {
  static constexpr int kNameSize = 256;
  bool mInitialised = false;
  char mName[kNameSize] = {};
  StateChunk mData;
  bool mUserAdded = false;
};
