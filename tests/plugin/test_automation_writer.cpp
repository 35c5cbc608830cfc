// The automation writer holds the plug-in lock only while it reads and stores shared state: the
// host call that carries the gain finds the lock free.
#include <gtest/gtest.h>

#include <future>

#include "EngineHost.h"

using namespace enginetest;

namespace {

// A host whose value receipt asks another thread (the audio thread's stand-in) for the lock.
class LockProbeProcess : public FakeProcess {
public:
  explicit LockProbeProcess(IPlugRTAS* plug) : FakeProcess(plug, false), mPlug(plug) {}
  void PushControlValue(int i, int code) override {
    FakeProcess::PushControlValue(i, code);
    const bool free = std::async(std::launch::async, [this] {
                        WDL_Mutex& lock = mPlug->Lock();
                        const bool got = lock.TryEnter();
                        if (got) lock.Leave();
                        return got;
                      }).get();
    (free ? freeOnPush : heldOnPush)++;
  }
  int freeOnPush = 0, heldOnPush = 0;

private:
  IPlugRTAS* mPlug;
};

}  // namespace

TEST(AutomationWriter, TheHostCallFindsThePlugInLockFree) {
  EngineHost host(48000.0);
  host.Restore({{kAutomation, 1}});
  LockProbeProcess probe(host.plug.get());
  const Signal quiet = Noise(3, 0.01, 48000);
  host.Render({quiet, quiet});
  const double ridden = host.plug->Shown().currentGainDb;
  host.plug->AttachHostProcess(&probe);
  host.plug->HandleEditorTick();
  host.plug->AttachHostProcess(&host.process);
  EXPECT_EQ(probe.freeOnPush, 1);
  EXPECT_EQ(probe.heldOnPush, 0);
  EXPECT_GT(ridden, 1.0);  // quiet noise is ridden up
  EXPECT_EQ(host.Value(kCurrentGain), ridden);
}
