// A host loads a plug-in bundle with dlopen and drives it through the
// host-facing interface; the engine stand-in is linked here, the library is not.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "DaeEngine.h"
#include "HostBundle.h"

namespace {

constexpr OSType kType = MakeOSType("BdT1");

class BundleTest : public testing::Test {
protected:
  void SetUp() override { dae::Reset(); }
  void TearDown() override {
    // Closed before the engine is reset, so the bundle goes while the engine still holds the
    // test's state. Success is expected even when nothing was loaded, as after the failed opens
    // below.
    EXPECT_EQ(bundle.Close(), kFicNoErr);
    dae::Reset();
  }

  // Loads the bundle at the first call only. A later call in the same test makes another process
  // from the loaded bundle and ignores its engine argument.
  IHostProcess* Instantiate(FicEntryLookup engine) {
    if (!bundle.PlugIn()) {
      EXPECT_EQ(bundle.Open(ZV_FAKE_BUNDLE, engine), kFicNoErr) << bundle.Error();
    }
    IHostProcess* process = nullptr;
    EXPECT_EQ(bundle.PlugIn()->CreateProcess(kType, &process), kFicNoErr);
    return process;
  }

  HostBundle bundle;
};

TEST_F(BundleTest, ReportsBundlesThatDoNotLoad) {
  EXPECT_EQ(bundle.Open("/nonexistent/plug.so", &dae::LookupEntry), kFicBundleLoadFailed);
  EXPECT_FALSE(bundle.Error().empty());
  // The maths library loads but has no plug-in entry, so this reaches the step after loading,
  // which must also leave no plug-in behind.
  EXPECT_EQ(bundle.Open("libm.so.6", &dae::LookupEntry), kFicLoaderEntryMissing);
  EXPECT_EQ(bundle.PlugIn(), nullptr);
}

// Opens the bundle directly to look at its symbols. NewPlugGroup is extern "C" and is looked up
// under its plain name; the last name is the mangled form of FicGetVersion(), a C++ function.
TEST_F(BundleTest, ExportsOnlyTheLoaderEntries) {
  void* handle = dlopen(ZV_FAKE_BUNDLE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, kNewMachOPlugInName), nullptr);
  EXPECT_NE(dlsym(handle, kCloseMachOPlugInName), nullptr);
  EXPECT_EQ(dlsym(handle, "NewPlugGroup"), nullptr);
  EXPECT_EQ(dlsym(handle, "_Z13FicGetVersionv"), nullptr);
  dlclose(handle);
}

TEST_F(BundleTest, DrivesAProcessEndToEnd) {
  // Set before the process exists; the state read after Prepare must show it as the block size.
  dae::SetMaximumQuantum(64);
  IHostProcess* p = Instantiate(&dae::LookupEntry);
  ASSERT_NE(p, nullptr);
  HostGroupInfo group{};
  ASSERT_EQ(bundle.PlugIn()->GetGroupInfo(&group), kFicNoErr);
  EXPECT_STREQ(group.makerName, "Bundle Maker");

  ASSERT_EQ(p->Prepare(), kFicNoErr);
  HostProcessState state{};
  ASSERT_EQ(p->GetState(&state), kFicNoErr);
  EXPECT_EQ(state.blockSize, 64);
  EXPECT_EQ(state.controlCount, 2);

  // The plug-in registered and opened its MIDI client with the engine.
  dae::MidiClient* midi = dae::FindMidiClient(7);
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(midi->Name(), "Bundle Midi");
  EXPECT_EQ(midi->Identity().hostId, state.hostId);
  EXPECT_EQ(midi->Identity().typeId, kType);

  float in[2][64], out[64];
  std::fill_n(in[0], 64, 0.5f);
  std::fill_n(in[1], 64, 0.25f);
  // The process takes the key at index GetNumInputs(), so with one main input the key is the
  // second pointer.
  float* ins[] = {in[0], in[1]};
  float* outs[] = {out};

  int code = 0;
  ASSERT_EQ(p->PlainToControl(2, 2.0, &code), kFicNoErr);
  ASSERT_EQ(p->TouchControl(2), kFicNoErr);
  ASSERT_EQ(p->SetControlValue(2, code), kFicNoErr);  // reaches the plug-in at once
  ASSERT_EQ(p->ReleaseControl(2), kFicNoErr);
  ASSERT_EQ(p->Render(ins, outs, 64), kFicNoErr);
  // Input 0.5 x gain 2.0. The key's 0.25 is left out because the side chain is not linked yet.
  EXPECT_FLOAT_EQ(out[63], 1.0f);
  HostControlRecord record{};
  ASSERT_EQ(p->GetControlRecord(2, &record), kFicNoErr);
  EXPECT_EQ(record.automationCount, 1);

  ASSERT_EQ(p->LinkSideChain(), kFicNoErr);
  // Two buffers, the second empty: RenderBlock adds the counts of all buffers, 3 + 0, and
  // ReportLatency hands out the sum.
  midi->SetIncoming(
      {{dae::MakeMidiEvent(0, 0x90, 60, 100), dae::MakeMidiEvent(1, 0x80, 60, 0), dae::MakeMidiEvent(2, 0x90, 62, 90)},
       {}});
  ASSERT_EQ(p->Render(ins, outs, 32), kFicNoErr);
  // 0.5 x 2.0 + 0.25.
  EXPECT_FLOAT_EQ(out[0], 1.25f);  // the key follows the main input
  int events = 0;
  ASSERT_EQ(p->GetLatency(&events), kFicNoErr);
  EXPECT_EQ(events, 3);
  ASSERT_EQ(p->UnlinkSideChain(), kFicNoErr);

  ASSERT_EQ(p->SetMasterBypass(true), kFicNoErr);
  ASSERT_EQ(p->Render(ins, outs, 64), kFicNoErr);
  // Bypass copies the input, so neither the gain of 2.0 nor the key shows.
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  ASSERT_EQ(p->SetMasterBypass(false), kFicNoErr);

  // Save, move the gain, load: the saved gain is back and the host is told.
  int size = 0;
  ASSERT_EQ(p->GetChunkSize(MakeOSType("BdCk"), &size), kFicNoErr);
  FicChunkRecord chunk = NewChunkRecord(size);
  ASSERT_EQ(p->SaveChunk(MakeOSType("BdCk"), chunk.get()), kFicNoErr);
  // The lowest code is gain 0.0, while the record still holds the code for 2.0, so the comparison
  // must differ.
  ASSERT_EQ(p->SetControlValue(2, INT32_MIN), kFicNoErr);
  // Starts as true so that the false below can only come from the call.
  bool same = true;
  ASSERT_EQ(p->CompareChunk(chunk.get(), &same), kFicNoErr);
  EXPECT_FALSE(same);
  ASSERT_EQ(p->LoadChunk(MakeOSType("BdCk"), chunk.get()), kFicNoErr);
  ASSERT_EQ(p->CompareChunk(chunk.get(), &same), kFicNoErr);
  EXPECT_TRUE(same);
  ASSERT_EQ(p->Render(ins, outs, 64), kFicNoErr);
  // 0.5 x 2.0 again: LoadStateChunk pushed the code through to the gain used in rendering, and the
  // key is unlinked.
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  ASSERT_EQ(p->GetState(&state), kFicNoErr);
  // Only LoadStateChunk raises the count here; the earlier control changes and the bypass do not.
  EXPECT_EQ(state.changeCount, 1);

  ASSERT_EQ(p->OpenEditor(), kFicNoErr);
  HostViewNode view{};
  ASSERT_EQ(p->GetEditorView(1, &view), kFicNoErr);
  EXPECT_STREQ(view.className, "BundleView");
  EXPECT_EQ(view.bounds.right, 400);

  ASSERT_EQ(bundle.PlugIn()->DestroyProcess(p), kFicNoErr);
  // The process's destructor unregisters the client, so this must be read before TearDown resets
  // the engine.
  EXPECT_EQ(dae::MidiClientCount(), 0);  // unregistered on the way out
}

// With no engine, registration fails for each number from 7 to 1 and the process goes on without a
// MIDI client.
TEST_F(BundleTest, RunsWithoutAnEngine) {
  IHostProcess* p = Instantiate(nullptr);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->Prepare(), kFicNoErr);
  HostProcessState state{};
  ASSERT_EQ(p->GetState(&state), kFicNoErr);
  EXPECT_EQ(state.blockSize, kFicDefaultBlockSize);
  float in[32] = {0.5f}, out[32];
  float* ins[] = {in};
  float* outs[] = {out};
  EXPECT_EQ(p->Render(ins, outs, 32), kFicNoErr);
  // The gain starts at 1.0, so the input comes through unchanged.
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_EQ(dae::EntryCallCount(kFicRegisterDirectMIDIClientName), 0);
}

TEST_F(BundleTest, InstancesTakeTheFreeMidiNumbersFromSevenDown) {
  dae::SetMidiAnswer(7, dae::MidiAnswer::Refuse);
  // Both processes exist before either registers, since registration happens in Prepare. Neither
  // is destroyed here, so the Close in TearDown must cope with live processes.
  IHostProcess* a = Instantiate(&dae::LookupEntry);
  IHostProcess* b = Instantiate(&dae::LookupEntry);
  ASSERT_EQ(a->Prepare(), kFicNoErr);
  ASSERT_EQ(b->Prepare(), kFicNoErr);
  EXPECT_EQ(dae::FindMidiClient(7), nullptr);
  ASSERT_NE(dae::FindMidiClient(6), nullptr);
  ASSERT_NE(dae::FindMidiClient(5), nullptr);
  EXPECT_EQ(dae::EntryCallCount(kFicRegisterDirectMIDIClientName), 5);  // 7, 6, then 7, 6 (taken), 5
}

}  // namespace
