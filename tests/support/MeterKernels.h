#pragma once
// Runs a test under each of the loudness meter's kernels: a test suite parameterised over
// kMeterKernels sets its kernel for the test's duration with KernelScope. The vector kernel is
// skipped, with a message, only on a CPU that cannot run it. The rider's gain conversion follows
// the same choice (its vector kernel where this CPU can run it, else its plain one).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "GainMath.h"
#include "LoudnessMeter.h"

namespace metertest {

inline const LoudnessMeter::Kernel kMeterKernels[] = {LoudnessMeter::Kernel::Plain, LoudnessMeter::Kernel::Vector};

inline std::string KernelName(LoudnessMeter::Kernel k) {
  return k == LoudnessMeter::Kernel::Plain ? "Plain" : "Vector";
}

class KernelScope {
public:
  explicit KernelScope(LoudnessMeter::Kernel k)
      : mPrevious(LoudnessMeter::ActiveKernel()),
        mPreviousGain(zv::GainMath::ActiveKernel()),
        mSet(LoudnessMeter::SetKernel(k)) {
    if (!zv::GainMath::SetKernel(k == LoudnessMeter::Kernel::Plain ? zv::GainMath::Kernel::Plain
                                                                   : zv::GainMath::Kernel::Vector))
      zv::GainMath::SetKernel(zv::GainMath::Kernel::Plain);
  }
  ~KernelScope() {
    LoudnessMeter::SetKernel(mPrevious);
    zv::GainMath::SetKernel(mPreviousGain);
  }
  KernelScope(const KernelScope&) = delete;
  KernelScope& operator=(const KernelScope&) = delete;
  // False when this CPU cannot run the kernel; the caller skips.
  bool Active() const { return mSet; }

private:
  LoudnessMeter::Kernel mPrevious;
  zv::GainMath::Kernel mPreviousGain;
  bool mSet;
};

}  // namespace metertest

// Test names and failure messages show the kernel by name.
inline void PrintTo(LoudnessMeter::Kernel k, std::ostream* os) { *os << metertest::KernelName(k); }

// Skips the test when the kernel cannot run here; otherwise the kernel stays set until scope ends.
#define ZV_USE_METER_KERNEL(kernel)                                              \
  ::metertest::KernelScope zvKernelScope(kernel);                                \
  if (!zvKernelScope.Active()) GTEST_SKIP() << "this CPU cannot run the kernel"; \
  ASSERT_EQ(LoudnessMeter::ActiveKernel(), kernel)
