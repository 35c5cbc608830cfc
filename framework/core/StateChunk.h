#pragma once
// The byte buffer that carries serialised state between the plug-in object, its host adapter and
// preset records.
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
