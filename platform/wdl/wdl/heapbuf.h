#pragma once
// Growable byte and typed buffers (container stand-in). Growth is in steps of a granularity so
// that repeated appends do not reallocate every time; a failed allocation leaves the buffer as it was.
#include <cstdlib>
#include <cstring>
#include <new>

class WDL_HeapBuf {
public:
  explicit WDL_HeapBuf(int granularity = 4096) : mGranularity(granularity > 0 ? granularity : 1) {}
  ~WDL_HeapBuf() { ::operator delete(mBuf); }
  WDL_HeapBuf(const WDL_HeapBuf&) = delete;
  WDL_HeapBuf& operator=(const WDL_HeapBuf&) = delete;
  WDL_HeapBuf(WDL_HeapBuf&& o) noexcept
      : mBuf(o.mBuf), mSize(o.mSize), mCapacity(o.mCapacity), mGranularity(o.mGranularity) {
    o.mBuf = nullptr;
    o.mSize = o.mCapacity = 0;
  }
  WDL_HeapBuf& operator=(WDL_HeapBuf&& o) noexcept {
    if (this != &o) {
      ::operator delete(mBuf);
      mBuf = o.mBuf;
      mSize = o.mSize;
      mCapacity = o.mCapacity;
      mGranularity = o.mGranularity;
      o.mBuf = nullptr;
      o.mSize = o.mCapacity = 0;
    }
    return *this;
  }

  void* Get() const { return mSize > 0 ? mBuf : nullptr; }
  int GetSize() const { return mSize; }
  int GetCapacity() const { return mCapacity; }

  // Answers the buffer, or null when it could not grow (size unchanged then).
  void* Resize(int newSize, bool shrinkStorage = true) {
    if (newSize < 0) newSize = 0;
    if (newSize > mCapacity || (shrinkStorage && newSize < mCapacity / 2 && mCapacity > mGranularity)) {
      long long want = ((static_cast<long long>(newSize) + mGranularity - 1) / mGranularity) * mGranularity;
      if (want > 0x7fffffffLL) return nullptr;
      if (want == 0) want = mGranularity;
      // Through operator new, so that every allocation of the containers is one the program sees.
      void* p = ::operator new(static_cast<size_t>(want), std::nothrow);
      if (!p) return nullptr;
      if (mBuf) {
        std::memcpy(p, mBuf, static_cast<size_t>(mSize < want ? mSize : want));
        ::operator delete(mBuf);
      }
      mBuf = p;
      mCapacity = static_cast<int>(want);
    }
    mSize = newSize;
    return mBuf;
  }
  // Reserves storage without changing the size (never shrinks).
  bool Reserve(int bytes) {
    int old = mSize;
    if (bytes <= mCapacity) return true;
    if (!Resize(bytes, false)) return false;
    mSize = old;
    return true;
  }

private:
  void* mBuf = nullptr;
  int mSize = 0;
  int mCapacity = 0;
  int mGranularity;
};

template <class T>
class WDL_TypedBuf {
public:
  explicit WDL_TypedBuf(int granularity = 4096) : mHeap(granularity) {}
  T* Get() const { return static_cast<T*>(mHeap.Get()); }
  int GetSize() const { return mHeap.GetSize() / static_cast<int>(sizeof(T)); }
  int GetCapacity() const { return mHeap.GetCapacity() / static_cast<int>(sizeof(T)); }
  T* Resize(int n, bool shrinkStorage = true) {
    if (n < 0) n = 0;
    if (static_cast<long long>(n) * sizeof(T) > 0x7fffffffLL) return nullptr;
    return static_cast<T*>(mHeap.Resize(n * static_cast<int>(sizeof(T)), shrinkStorage));
  }
  bool Reserve(int n) {
    if (static_cast<long long>(n) * sizeof(T) > 0x7fffffffLL) return false;
    return mHeap.Reserve(n * static_cast<int>(sizeof(T)));
  }
  T* Add(const T& v) {
    int n = GetSize();
    T* p = Resize(n + 1, false);
    if (!p) return nullptr;
    p[n] = v;
    return p + n;
  }

private:
  WDL_HeapBuf mHeap;
};
