/*
 * Routes the replaced forms of operator new through one function over malloc, which counts a
 * request when the calling thread has opted in and runs an optional hook for large ones; the
 * delete forms hand the memory to free.
 */
#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};
std::atomic<void (*)()> gLargeHook{nullptr};
std::atomic<std::size_t> gLargeSize{0};

void* Allocate(std::size_t n) {
  if (tCounting) gAllocations.fetch_add(1, std::memory_order_relaxed);
  // A hook that itself allocates minSize bytes or more comes back in here and recurses.
  if (auto hook = gLargeHook.load(); hook && n >= gLargeSize.load()) hook();
  // malloc(0) may return null, which would look like a failure, so zero bytes become one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace alloccount {
void SetCounting(bool on) { tCounting = on; }
long Counted() { return gAllocations.load(); }
void SetLargeAllocationHook(void (*hook)(), std::size_t minSize) {
  // Size first: a thread that sees the new hook then sees its size too.
  gLargeSize = minSize;
  gLargeHook = hook;
}
}  // namespace alloccount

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
