// The library's process state: host controls, gestures and automation, the
// set-value path, master bypass, block size from the engine, hook defaults.
#include <gtest/gtest.h>

#include <functional>

#include "DaeEngine.h"
#include "FicEngine.h"
#include "RtasFakes.h"

namespace {

// Tests the process class directly, without the loader or the host interface, so errors arrive as
// HostLibraryError exceptions instead of result codes. A value set on a control is stored and
// logged there, recorded as automation if the control is touched, and then applied to the plug-in;
// the master bypass control sets a flag instead of being applied. The block-size and default tests
// use processes of their own, because they need a different engine setup or a class that overrides
// nothing.
class ProcessTest : public testing::Test {
protected:
  void SetUp() override {
    dae::Reset();
    SetEngineLookup(&dae::LookupEntry);
    // Adds the five controls that the tests address by index.
    process.PrepareEffect();
  }
  // The lookup is global and would otherwise stay installed for later tests.
  void TearDown() override { SetEngineLookup(nullptr); }

  // Runs the call and turns a thrown HostLibraryError into its code; kFicNoErr means that nothing
  // was thrown. An exception of another type passes through and fails the test.
  static int ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const HostLibraryError& e) {
      return e.code;
    }
    return kFicNoErr;
  }

  // Built before SetUp runs, so before the engine lookup is installed; the block-size test
  // therefore makes its process after setting the lookup.
  FakeProcess process;
};

TEST_F(ProcessTest, ControlsAreOneBasedInOrderOfAdding) {
  ASSERT_EQ(process.GetNumControls(), 5);
  const OSType ids[] = {MakeOSType("bypa"), MakeOSType("gain"), MakeOSType("mode"), MakeOSType("stps"),
                        MakeOSType("link")};
  // Controls start at 1 and the array at 0, hence the shift by one.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(process.GetControl(i)->GetID(), ids[i - 1]);
  EXPECT_EQ(process.GetMasterBypassControlIndex(), 1);
  // Five controls exist, so the new one is appended as number 6.
  EXPECT_EQ(process.AddControl(new CPluginControl_Discrete(MakeOSType("more"), "More", 0, 1, 0, true)), 6);
}

TEST_F(ProcessTest, EveryIndexOutsideTheListRaises7300) {
  // The valid range is 1 to 5: two values below it, the first one above it and one far above.
  for (int index : {0, -1, 6, 1000}) {
    SCOPED_TRACE(index);
    int value = 0;
    EXPECT_EQ(ErrorOf([&] { process.GetControl(index); }), kFicBadControlIndex);
    EXPECT_EQ(ErrorOf([&] { process.SetControlValue(index, 0); }), kFicBadControlIndex);
    EXPECT_EQ(ErrorOf([&] { process.PushControlValue(index, 0); }), kFicBadControlIndex);
    EXPECT_EQ(ErrorOf([&] { process.GetControlValue(index, &value); }), kFicBadControlIndex);
    EXPECT_EQ(ErrorOf([&] { process.GetControlDefaultValue(index, &value); }), kFicBadControlIndex);
    EXPECT_EQ(ErrorOf([&] { process.TouchControl(index); }), kFicBadControlIndex);
    EXPECT_EQ(ErrorOf([&] { process.ReleaseControl(index); }), kFicBadControlIndex);
    EXPECT_FALSE(process.IsValidControlIndex(index));
  }
  // The refused sets and pushes were stopped before anything was applied.
  EXPECT_TRUE(process.applied.empty());
}

TEST_F(ProcessTest, AutomationIsRecordedOnlyBetweenTouchAndRelease) {
  process.SetControlValue(2, 100);  // untouched: stored, not automation
  process.TouchControl(2);
  process.SetControlValue(2, 200);
  process.TouchControl(2);  // nested gesture
  process.ReleaseControl(2);
  process.SetControlValue(2, 300);  // still touched once
  process.ReleaseControl(2);
  process.SetControlValue(2, 400);
  process.ReleaseControl(2);  // one release too many: the balance stays at 0

  // The touch depth runs 1, 2, 1, 0, 0. 200 and 300 were both set at depth 1 and are recorded; 100
  // and 400 were set at depth 0 and are not. The surplus release is still counted, which gives 3.
  const HostControlLog& log = process.GetControl(2)->GetHostLog();
  EXPECT_EQ(log.setCount, 4);
  EXPECT_EQ(log.touchCount, 2);
  EXPECT_EQ(log.releaseCount, 3);
  EXPECT_EQ(log.touchDepth, 0);
  ASSERT_EQ(log.automation.size(), 2u);
  EXPECT_EQ(log.automation[0].value, 200);
  EXPECT_EQ(log.automation[1].value, 300);
  EXPECT_LT(log.automation[0].sequence, log.automation[1].sequence);
  EXPECT_EQ(process.GetControl(2)->GetValue(), 400);
  // Each control keeps its own log, so touching control 2 leaves control 3 without automation.
  EXPECT_TRUE(process.GetControl(3)->GetHostLog().automation.empty());
}

TEST_F(ProcessTest, SetValueFeedsTheValueBackBeforeItReturns) {
  // Reacts to control 2 alone, so the nested push of control 4 does not set off another round.
  process.onApply = [&](int index) {
    // Re-entering the set-value path, as a plug-in that corrects a related control does.
    if (index == 2) process.PushControlValue(4, 7);
  };
  process.SetControlValue(2, 12345);
  // The nested push is complete when the outer call returns, so both entries are present, the
  // outer one first.
  ASSERT_EQ(process.applied.size(), 2u);
  EXPECT_EQ(process.applied[0], std::make_pair(2, 12345));  // already stored when applied
  EXPECT_EQ(process.applied[1], std::make_pair(4, 7));
  EXPECT_EQ(process.GetControl(4)->GetValue(), 7);
}

TEST_F(ProcessTest, MasterBypassSetsTheFlagInsteadOfApplying) {
  struct Case {
    int value;
    bool bypassed;
  };
  // Values above 0 switch the bypass on, 0 and below switch it off. The expected flags alternate,
  // so each case has to undo the one before.
  for (const Case c : {Case{INT32_MAX, true}, Case{0, false}, Case{1, true}, Case{INT32_MIN, false}}) {
    process.SetControlValue(1, c.value);
    EXPECT_EQ(process.IsBypassed(), c.bypassed) << c.value;
  }
  EXPECT_TRUE(process.applied.empty());
  process.SetControlValue(5, INT32_MAX);  // an on/off control that is not the master bypass
  EXPECT_FALSE(process.IsBypassed());
  // The list was empty until now, so the single entry comes from control 5.
  EXPECT_EQ(process.applied.size(), 1u);
}

// The engine's quantum counts when there is an engine, both entries can be found, the quantum is
// variable and its value is positive. Each row after the first breaks one of these conditions and
// must get the default size.
TEST(ProcessBlockSize, IsTheEngineQuantumWhenItGivesOne) {
  struct Case {
    const char* what;
    bool engine, variable;
    int quantum;
    // Name of the engine entry to hide from the lookup; null hides none.
    const char* hidden;
    int blockSize;
  };
  const Case cases[] = {
      {"variable quantum", true, true, 256, nullptr, 256},
      {"fixed quantum", true, false, 256, nullptr, kFicDefaultBlockSize},
      {"zero quantum", true, true, 0, nullptr, kFicDefaultBlockSize},
      {"negative quantum", true, true, -5, nullptr, kFicDefaultBlockSize},
      {"no quantum entry", true, true, 256, kFicGetMaximumRTASQuantumName, kFicDefaultBlockSize},
      {"no gestalt entry", true, true, 256, kFicGestaltName, kFicDefaultBlockSize},
      {"no engine", false, true, 256, nullptr, kFicDefaultBlockSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dae::Reset();
    dae::SetVariableQuantum(c.variable);
    dae::SetMaximumQuantum(c.quantum);
    if (c.hidden) dae::HideEntry(c.hidden);
    // Must precede the construction of the process below, which takes its block size from the
    // engine.
    SetEngineLookup(c.engine ? &dae::LookupEntry : nullptr);
    FakeProcess p;
    EXPECT_EQ(p.GetBlockSize(), c.blockSize);
    EXPECT_EQ(p.GetProcessKind(), kFicProcessKindRealTime);
  }
  SetEngineLookup(nullptr);
}

// A process that overrides nothing answers with the library's defaults.
TEST(ProcessDefaults, AnswerNoChunksNoLatencyAndTheControlsFlags) {
  struct Bare : CEffectProcess {};
  Bare p;
  p.AddControl(new CPluginControl_Discrete(MakeOSType("auto"), "Auto", 0, 1, 0, true));
  p.AddControl(new CPluginControl_Discrete(MakeOSType("fixd"), "Fixed", 0, 1, 0, false));
  // The outputs start at -1 so that an answer of 0 has to be written by the call.
  int count = -1, latency = -1, control = -1, size = 0;
  OSType id = 0;
  short automatable = -1;
  EXPECT_EQ(p.StateChunkCount(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(p.StateChunkIdAt(1, &id), kFicChunkRejected);
  EXPECT_EQ(p.StateChunkByteSize(id, &size), kFicChunkRejected);
  EXPECT_EQ(p.ReportLatency(&latency), 0);
  EXPECT_EQ(latency, 0);
  EXPECT_EQ(p.ControlAtPoint(Point{5, 5}, &control), 0);
  // Controls count from 1, so 0 means that no control lies at the point.
  EXPECT_EQ(control, 0);
  // Index 3 is past the two controls, yet the answer is "not automatable" with no error.
  const std::pair<int, short> answers[] = {{1, 1}, {2, 0}, {3, 0}};
  for (auto [index, flag] : answers) {
    EXPECT_EQ(p.AnswerAutomatable(index, &automatable), 0);
    EXPECT_EQ(automatable, flag) << index;
  }
  EXPECT_EQ(p.BuildHostView(), nullptr);
  p.Idle(0);
  p.Idle(0);
  EXPECT_EQ(p.GetIdleCount(), 2);
  p.SideChainLinked();
  EXPECT_TRUE(p.IsSideChainLinked());
  p.SideChainUnlinked();
  EXPECT_FALSE(p.IsSideChainLinked());
  EXPECT_EQ(p.GetChangeCount(), 0);
  p.IncrementChangeCount();
  EXPECT_EQ(p.GetChangeCount(), 1);
}

}  // namespace
