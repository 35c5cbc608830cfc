// The render path reads the state the user-interface thread changes (bypass,
// channel counts, side-chain flag, control values) without locks.
#include <gtest/gtest.h>

#include <thread>

#include "DaeEngine.h"
#include "HostInterface.h"
#include "RtasFakes.h"

namespace {

// Renders 2000 blocks on a second thread while this one keeps changing bypass, channel counts,
// side-chain link and a control value. The thread starts after Prepare and is joined before the
// state is checked and the plug-in closed, because it uses the process until its loop ends.
TEST(RenderThread, RunsWhileTheUserInterfaceThreadChangesTheProcess) {
  dae::Reset();
  IHostPlugIn* plugIn = nullptr;
  IHostProcess* p = nullptr;
  ASSERT_EQ(NewMachOPlugIn(&dae::LookupEntry, &plugIn), kFicNoErr);
  ASSERT_EQ(plugIn->CreateProcess(kFakeStereoType, &p), kFicNoErr);
  ASSERT_EQ(p->Prepare(), kFicNoErr);

  constexpr int kBlocks = 2000;
  int failures = 0;
  std::thread audio([&] {
    // Two main channels and one more for the side chain.
    float in[3][32] = {}, out[2][32];
    float* ins[] = {in[0], in[1], in[2]};
    float* outs[] = {out[0], out[1]};
    for (int i = 0; i < kBlocks; ++i) failures += p->Render(ins, outs, 32) != kFicNoErr;
  });
  for (int i = 0; i < kBlocks; ++i) {
    EXPECT_EQ(p->SetMasterBypass(i % 2 == 1), kFicNoErr);
    EXPECT_EQ(p->SetChannelCounts(1 + i % 2, 1 + i % 2), kFicNoErr);
    EXPECT_EQ(i % 3 ? p->LinkSideChain() : p->UnlinkSideChain(), kFicNoErr);
    EXPECT_EQ(p->SetControlValue(2, i), kFicNoErr);
  }
  audio.join();

  EXPECT_EQ(failures, 0);
  HostProcessState s{};
  ASSERT_EQ(p->GetState(&s), kFicNoErr);
  EXPECT_EQ(s.renderCount, kBlocks);
  // The last pass has i = 1999, which is odd: bypass on and two channels.
  EXPECT_EQ(s.bypassed, 1);
  EXPECT_EQ(s.outputs, 2);
  EXPECT_EQ(CloseMachOPlugIn(plugIn), kFicNoErr);
}

}  // namespace
