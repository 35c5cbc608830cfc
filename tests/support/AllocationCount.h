#pragma once
// Counts the allocations a thread makes through operator new while it has counting switched on.
// Linking zv_alloc_count replaces the global operator new and delete of the test program.
#include <cstddef>

namespace alloccount {

// Switches counting on or off for the calling thread.
void SetCounting(bool on);
// Allocations counted so far, over all threads.
long Counted();

// Calls hook (from the allocating thread, before the memory is had) for every allocation of at
// least minSize bytes, whether counting is on or not; a null hook switches it off.
void SetLargeAllocationHook(void (*hook)(), std::size_t minSize);

// Counts the allocations of one stretch of the calling thread.
class Scope {
public:
  Scope() : mBefore(Counted()) { SetCounting(true); }
  ~Scope() { SetCounting(false); }
  long Allocations() const { return Counted() - mBefore; }

private:
  long mBefore;
};

}  // namespace alloccount
