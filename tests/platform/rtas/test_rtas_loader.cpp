// The loader entries, the group start, and a process driven through the
// host-facing interface (linked in-process here; test_rtas_bundle loads a bundle).
#include <gtest/gtest.h>

#include "DaeEngine.h"
#include "FicEngine.h"
#include "HostInterface.h"
#include "RtasFakes.h"

namespace {

// Loads a fake plug-in through the loader entries, with dae::LookupEntry standing for the engine,
// and drives it through IHostPlugIn and IHostProcess. The fixture clears the engine, the event
// list and the group factory, but leaves loading to Load(), so that a test can install its own
// factory first. A plug-in still held at the end is closed in TearDown. A second fixture adds one
// stereo process, created but not prepared. Results are checked both in what the interface answers
// and in the fakes' statics, such as the event list, the live count and the last process.
class LoaderTest : public testing::Test {
protected:
  void SetUp() override {
    dae::Reset();
    FakeEvents().clear();
    // With no factory set, loading yields the ordinary fake group, which the tests that just call
    // Load() rely on.
    gFakeGroupFactory = nullptr;
  }
  void TearDown() override {
    // Skipped when nothing was loaded or when the test closed the plug-in and nulled the pointer.
    if (plugIn) {
      EXPECT_EQ(CloseMachOPlugIn(plugIn), kFicNoErr);
    }
    // The factory is global; left in place, it would supply the group for a later load that does
    // not clear it first.
    gFakeGroupFactory = nullptr;
  }
  // Returns void because ASSERT_EQ needs that; a failure ends this helper, not the test that
  // called it.
  void Load() { ASSERT_EQ(NewMachOPlugIn(&dae::LookupEntry, &plugIn), kFicNoErr); }

  // Filled by NewMachOPlugIn and given back through CloseMachOPlugIn; null tells TearDown that
  // there is nothing to close.
  IHostPlugIn* plugIn = nullptr;
};

TEST_F(LoaderTest, AnswersNoGroupWhenTheFactoryGivesNone) {
  // The cast gives the lambda the return type CEffectGroup*; a bare nullptr would make it
  // std::nullptr_t.
  gFakeGroupFactory = [] { return static_cast<CEffectGroup*>(nullptr); };
  EXPECT_EQ(NewMachOPlugIn(&dae::LookupEntry, &plugIn), kFicNoGroup);
  EXPECT_EQ(plugIn, nullptr);
  EXPECT_EQ(GetEngineLookup(), nullptr);  // nothing stays loaded
  // The factory still gives no group, so getting kFicBadArgument instead of kFicNoGroup shows that
  // the output pointer is checked first.
  EXPECT_EQ(NewMachOPlugIn(&dae::LookupEntry, nullptr), kFicBadArgument);
}

TEST_F(LoaderTest, StartsTheGroupOnceTypesFirstThenTheViewClass) {
  Load();
  // Comparing the whole list checks order and count together: a second start would append entries
  // and fail here.
  EXPECT_EQ(FakeEvents(), (std::vector<std::string>{"types declared", "view class registered"}));
  HostGroupInfo info{};
  ASSERT_EQ(plugIn->GetGroupInfo(&info), kFicNoErr);
  EXPECT_STREQ(info.makerName, "Fake Maker");
  EXPECT_EQ(info.makerId, kFakeMakerId);
  EXPECT_STREQ(info.productName, "Fake Product");
  EXPECT_EQ(info.productVersion, 3);
  // Stops the test on a wrong count, since the next line reads the first element.
  ASSERT_EQ(info.featureCodeCount, 1);
  EXPECT_EQ(info.featureCodes[0], 14);
  EXPECT_EQ(info.effectTypeCount, 3);
  EXPECT_EQ(info.started, 1);
  EXPECT_TRUE(CViewClassRegistry::IsRegistered(kFakeViewClass));
  EXPECT_EQ(GetEngineLookup(), &dae::LookupEntry);
}

TEST_F(LoaderTest, CloseDeletesTheGroupAndItsProcessesOnce) {
  Load();
  IHostProcess* process = nullptr;
  ASSERT_EQ(plugIn->CreateProcess(kFakeMonoType, &process), kFicNoErr);
  ASSERT_EQ(FakeProcessBase::live, 1);
  // A running total that the fixture does not reset, so the test compares against its value before
  // the close.
  const int destroyed = FakeGroup::destroyed;
  EXPECT_EQ(CloseMachOPlugIn(plugIn), kFicNoErr);
  // The test never destroys the process itself, so the drop from 1 to 0 comes from the close.
  EXPECT_EQ(FakeProcessBase::live, 0);
  EXPECT_EQ(FakeGroup::destroyed, destroyed + 1);
  EXPECT_EQ(CloseMachOPlugIn(plugIn), kFicBadArgument);  // already closed
  // Keeps TearDown from closing the plug-in again, which would answer kFicBadArgument and fail its
  // check.
  plugIn = nullptr;
  EXPECT_FALSE(CViewClassRegistry::IsRegistered(kFakeViewClass));
  EXPECT_EQ(GetEngineLookup(), nullptr);
}

TEST_F(LoaderTest, ErrorsRaisedWhileStartingBecomeTheResult) {
  // Fails in DeclareEffectTypes, which runs while the group starts: with library true it throws
  // the library's own error type, otherwise a plain int.
  struct Throwing : FakeGroup {
    explicit Throwing(bool library) : library(library) {}
    void DeclareEffectTypes() override {
      if (library) throw HostLibraryError{-7777};
      throw 42;
    }
    bool library;
  };
  const int destroyed = FakeGroup::destroyed;
  gFakeGroupFactory = [] { return new Throwing(true); };
  // The code inside a HostLibraryError is passed on unchanged as the loader's result.
  EXPECT_EQ(NewMachOPlugIn(&dae::LookupEntry, &plugIn), -7777);
  gFakeGroupFactory = [] { return new Throwing(false); };
  // An int is not a library error, so its 42 is dropped and the general code is returned.
  EXPECT_EQ(NewMachOPlugIn(&dae::LookupEntry, &plugIn), kFicUnexpected);
  EXPECT_EQ(plugIn, nullptr);
  // One group for each failed load: a group whose start throws is still deleted.
  EXPECT_EQ(FakeGroup::destroyed, destroyed + 2);
}

TEST_F(LoaderTest, ListsTheDeclaredTypes) {
  Load();
  int count = 0;
  ASSERT_EQ(plugIn->CountEffectTypes(&count), kFicNoErr);
  // Three types mean indexes 0 to 2; index 3 is refused at the end of the test.
  ASSERT_EQ(count, 3);
  HostEffectTypeInfo t{};
  ASSERT_EQ(plugIn->GetEffectTypeInfo(1, &t), kFicNoErr);
  EXPECT_EQ(t.typeId, kFakeStereoType);
  EXPECT_EQ(t.productId, kFakeProductId);
  EXPECT_EQ(t.categoryBits, 2u);
  EXPECT_STREQ(t.name, "Fake");
  EXPECT_EQ(t.featureValue, 6);
  EXPECT_EQ(t.inputStem, kFicStemStereo);
  EXPECT_EQ(t.outputStem, kFicStemStereo);
  EXPECT_EQ(t.stemArgument, 0);
  EXPECT_EQ(t.inputChannels, 2);
  EXPECT_EQ(t.outputChannels, 2);
  EXPECT_EQ(t.processKind, kFicProcessKindRealTime);
  ASSERT_EQ(t.featureCodeCount, 4);
  // The pointer pair spans exactly the four codes whose count was asserted just above.
  EXPECT_EQ(std::vector<int>(t.featureCodes, t.featureCodes + 4), (std::vector<int>{8, 48, 55, 5}));
  // Three of the four codes were declared before the creator, which leaves one after it.
  EXPECT_EQ(t.featuresBeforeCreator, 3);
  EXPECT_EQ(t.hasCreator, 1);
  // The same struct is filled again, so the kind must change from real-time to offline and
  // hasCreator from 1 to 0.
  ASSERT_EQ(plugIn->GetEffectTypeInfo(2, &t), kFicNoErr);
  EXPECT_EQ(t.processKind, kFicProcessKindOffline);
  EXPECT_EQ(t.hasCreator, 0);
  EXPECT_EQ(plugIn->GetEffectTypeInfo(3, &t), kFicBadArgument);
}

// Gives each test a loaded plug-in with one stereo process. It needs no TearDown of its own,
// because closing the plug-in in the base class deletes the process too.
class HostProcessTest : public LoaderTest {
protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // Set after the base SetUp, which resets the engine, and before the process is created, which
    // takes its block size from this value.
    dae::SetMaximumQuantum(128);
    Load();
    ASSERT_EQ(plugIn->CreateProcess(kFakeStereoType, &host), kFicNoErr);
  }
  // The most recently made process, so it matches host only until a test creates another one.
  FakeProcessBase& Fake() { return *FakeProcessBase::last; }
  // Belongs to the plug-in and dies with it, so tests must not delete it.
  IHostProcess* host = nullptr;
};

TEST_F(HostProcessTest, CreationAnswersTheTypesChannelsKindAndEngineBlockSize) {
  IHostProcess* other = nullptr;
  EXPECT_EQ(plugIn->CreateProcess(MakeOSType("none"), &other), kFicUnknownEffectType);
  // This type is declared, so it is found, but it has no creator to make a process; hence a
  // different code from the unknown type above.
  EXPECT_EQ(plugIn->CreateProcess(kFakeOfflineType, &other), kFicProcessNotCreated);
  EXPECT_EQ(other, nullptr);
  ASSERT_EQ(plugIn->CreateProcess(kFakeMonoType, &other), kFicNoErr);

  HostProcessState a{}, b{};
  ASSERT_EQ(host->GetState(&a), kFicNoErr);
  ASSERT_EQ(other->GetState(&b), kFicNoErr);
  EXPECT_EQ(a.typeId, kFakeStereoType);
  EXPECT_EQ(a.inputs, 2);
  EXPECT_EQ(a.outputs, 2);
  EXPECT_EQ(b.inputs, 1);
  EXPECT_EQ(a.processKind, kFicProcessKindRealTime);
  EXPECT_EQ(a.blockSize, 128);
  EXPECT_EQ(a.sampleRate, 44100);
  // Controls are added by Prepare, so before it the count is 0; the render test sees 5 afterwards.
  EXPECT_EQ(a.prepared, 0);
  EXPECT_EQ(a.controlCount, 0);
  EXPECT_NE(a.hostId, b.hostId);
  EXPECT_EQ(plugIn->DestroyProcess(other), kFicNoErr);
  // The pointer still holds the old address, but the plug-in no longer counts it among its
  // processes.
  EXPECT_EQ(plugIn->DestroyProcess(other), kFicBadArgument);
  // The fixture's stereo process is the one left.
  EXPECT_EQ(FakeProcessBase::live, 1);
}

TEST_F(HostProcessTest, PreparesOnceAndRendersOnlyWithinTheBlockSize) {
  float in[2][128] = {}, out[2][128] = {};
  float* ins[] = {in[0], in[1]};
  float* outs[] = {out[0], out[1]};
  EXPECT_EQ(host->Render(ins, outs, 16), kFicNotPrepared);
  EXPECT_EQ(host->SetChannelCounts(1, 33), kFicBadArgument);
  EXPECT_EQ(host->SetSampleRate(0), kFicBadArgument);
  EXPECT_EQ(host->SetBlockSize(129), kFicBadArgument);  // above the size the plug-in was made for
  // The accepted settings start here, ahead of Prepare; the state read at the end must show all
  // three.
  EXPECT_EQ(host->SetBlockSize(64), kFicNoErr);
  EXPECT_EQ(host->SetSampleRate(48000), kFicNoErr);
  EXPECT_EQ(host->SetChannelCounts(1, 2), kFicNoErr);
  EXPECT_EQ(host->Prepare(), kFicNoErr);
  EXPECT_EQ(host->Prepare(), kFicAlreadyPrepared);
  // The buffers start at zero, so without this marker the zero check below would pass even if
  // Render wrote nothing.
  out[1][0] = 9.0f;
  // One frame above the 64 set earlier, though the buffers hold 128: the limit is the current
  // block size, not the one from creation.
  EXPECT_EQ(host->Render(ins, outs, 65), kFicBadArgument);
  EXPECT_EQ(host->Render(ins, outs, 64), kFicNoErr);
  EXPECT_EQ(out[1][0], 0.0f);  // the library's render zeroes the outputs
  HostProcessState s{};
  ASSERT_EQ(host->GetState(&s), kFicNoErr);
  EXPECT_EQ(s.prepared, 1);
  EXPECT_EQ(s.inputs, 1);
  EXPECT_EQ(s.sampleRate, 48000);
  EXPECT_EQ(s.blockSize, 64);
  EXPECT_EQ(s.controlCount, 5);
  EXPECT_EQ(s.masterBypassIndex, 1);
  // Three calls were made: one before Prepare, one with 65 frames and one with 64. Refused calls
  // are not counted, which leaves 1.
  EXPECT_EQ(s.renderCount, 1);
}

TEST_F(HostProcessTest, DescribesItsControls) {
  // Without this there would be no controls to describe.
  ASSERT_EQ(host->Prepare(), kFicNoErr);
  HostControlInfo c{};
  ASSERT_EQ(host->GetControlInfo(2, &c), kFicNoErr);
  EXPECT_EQ(c.index, 2);
  EXPECT_EQ(c.id, MakeOSType("gain"));
  EXPECT_EQ(c.kind, FicControlKind::Linear);
  EXPECT_STREQ(c.name, "Gain\nGn");
  EXPECT_EQ(c.minimum, -24.0);
  EXPECT_EQ(c.maximum, 12.0);
  EXPECT_EQ(c.step, 0.1);
  EXPECT_EQ(c.defaultPlain, 0.0);
  // The default 0.0 is 24 of 36 units up the range, not its middle, so the expected control value
  // is taken from the library's conversion.
  EXPECT_EQ(c.defaultValue, ContinuousValueToControl(0.0, -24.0, 12.0));
  EXPECT_EQ(c.automatable, 1);
  EXPECT_EQ(c.prefixLowest, kStandardUnitPrefixRange.lowestExponent);

  ASSERT_EQ(host->GetControlInfo(3, &c), kFicNoErr);
  EXPECT_EQ(c.kind, FicControlKind::List);
  EXPECT_EQ(c.itemCount, 3);
  // Room for three characters and the terminating zero.
  char item[4];
  ASSERT_EQ(host->GetControlItem(3, 1, item, sizeof item), kFicNoErr);
  EXPECT_STREQ(item, "Med");  // cut to the buffer
  // Items count from 0, unlike controls, so with three items index 3 is the first one past the
  // end.
  EXPECT_EQ(host->GetControlItem(3, 3, item, sizeof item), kFicBadArgument);
  // The five controls are numbered 1 to 5, so 6 here and 0 below are the nearest indexes outside.
  EXPECT_EQ(host->GetControlInfo(6, &c), kFicBadControlIndex);
  EXPECT_EQ(host->SetControlValue(0, 1), kFicBadControlIndex);
  int value = 0;
  EXPECT_EQ(host->GetControlValue(6, &value), kFicBadControlIndex);

  double plain = 0;
  // Control 4 runs from 0 to 10, so 5.0 is its middle and maps to 0, the middle of the signed
  // 32-bit range; the top code maps back to 10.
  ASSERT_EQ(host->PlainToControl(4, 5.0, &value), kFicNoErr);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(host->ControlToPlain(4, INT32_MAX, &plain), kFicNoErr);
  EXPECT_EQ(plain, 10.0);
  ASSERT_EQ(host->GetControlDefault(4, &value), kFicNoErr);
  EXPECT_EQ(value, DiscreteValueToControl(3, 0, 10));
}

TEST_F(HostProcessTest, RecordsWhatTheHostReceived) {
  ASSERT_EQ(host->Prepare(), kFicNoErr);
  // 11 arrives before the touch and 22 during it: both are applied and counted as sets, but just
  // 22 becomes an automation point.
  EXPECT_EQ(host->SetControlValue(2, 11), kFicNoErr);
  EXPECT_EQ(host->TouchControl(2), kFicNoErr);
  EXPECT_EQ(host->SetControlValue(2, 22), kFicNoErr);
  EXPECT_EQ(host->ReleaseControl(2), kFicNoErr);
  EXPECT_EQ(Fake().applied, (std::vector<std::pair<int, int>>{{2, 11}, {2, 22}}));

  HostControlRecord r{};
  ASSERT_EQ(host->GetControlRecord(2, &r), kFicNoErr);
  EXPECT_EQ(r.value, 22);
  EXPECT_EQ(r.setCount, 2);
  EXPECT_EQ(r.touchCount, 1);
  EXPECT_EQ(r.releaseCount, 1);
  EXPECT_EQ(r.touchDepth, 0);
  ASSERT_EQ(r.automationCount, 1);
  HostAutomationPoint p{};
  ASSERT_EQ(host->GetAutomationPoint(2, 0, &p), kFicNoErr);
  EXPECT_EQ(p.value, 22);
  EXPECT_EQ(host->GetAutomationPoint(2, 1, &p), kFicBadArgument);

  EXPECT_EQ(host->SetMasterBypass(true), kFicNoErr);
  HostProcessState s{};
  ASSERT_EQ(host->GetState(&s), kFicNoErr);
  EXPECT_EQ(s.bypassed, 1);
  EXPECT_EQ(Fake().applied.size(), 2u);  // the bypass is the library's, not the plug-in's
  ASSERT_EQ(host->GetControlRecord(1, &r), kFicNoErr);
  // Control 1 is the master bypass; switching it on stores the top of the control range.
  EXPECT_EQ(r.value, INT32_MAX);

  ASSERT_EQ(host->ClearHostRecords(), kFicNoErr);
  ASSERT_EQ(host->GetControlRecord(2, &r), kFicNoErr);
  EXPECT_EQ(r.setCount, 0);
  EXPECT_EQ(r.automationCount, 0);
  EXPECT_EQ(r.value, 22);  // values stay
}

// Prepare is not called here: linking, idling and saving chunks all work on an unprepared process.
TEST_F(HostProcessTest, SideChainIdleAndChunkRecords) {
  HostProcessState s{};
  ASSERT_EQ(host->LinkSideChain(), kFicNoErr);
  ASSERT_EQ(host->GetState(&s), kFicNoErr);
  EXPECT_EQ(s.sideChainLinked, 1);
  ASSERT_EQ(host->UnlinkSideChain(), kFicNoErr);
  ASSERT_EQ(host->Idle(), kFicNoErr);
  ASSERT_EQ(host->GetState(&s), kFicNoErr);
  EXPECT_EQ(s.sideChainLinked, 0);
  EXPECT_EQ(s.idleCount, 1);

  // Starts at -1 so that the 0 below must have been written by the call.
  int count = -1;
  ASSERT_EQ(host->CountChunks(&count), kFicNoErr);
  EXPECT_EQ(count, 0);  // the fake keeps the library's default
  const OSType id = MakeOSType("FkCk");
  // A capacity of exactly one header passes the argument check and fails later as an overrun,
  // while a null record or a smaller capacity is refused as a bad argument.
  FicChunkRecord roomy = NewChunkRecord(64), tight = NewChunkRecord(kFicChunkHeaderBytes), bogus = NewChunkRecord(64);
  bogus->capacity = 40;  // claims less than a header
  EXPECT_EQ(host->SaveChunk(id, nullptr), kFicBadArgument);
  EXPECT_EQ(host->SaveChunk(id, bogus.get()), kFicBadArgument);
  EXPECT_EQ(host->SaveChunk(id, tight.get()), kFicChunkOverrun);  // the fake claims more than the record
  ASSERT_EQ(host->SaveChunk(id, roomy.get()), kFicNoErr);
  EXPECT_EQ(roomy->size, 64);
  EXPECT_EQ(roomy->chunkId, id);
  EXPECT_EQ(roomy->Payload()[7], 0xAB);
  EXPECT_EQ(host->LoadChunk(id, roomy.get()), kFicChunkRejected);  // library default
  bool same = true;
  EXPECT_EQ(host->CompareChunk(roomy.get(), &same), kFicChunkRejected);
}

TEST_F(HostProcessTest, BuildsAndDrawsTheEditorTreeAndHandsItThePort) {
  // A made-up address that is handed over and compared; the successful draw below comes before it
  // is set.
  auto* port = reinterpret_cast<GrafPtr>(0x1000);
  EXPECT_EQ(host->SetEditorPort(port), kFicNoView);  // no tree open yet
  ASSERT_EQ(host->OpenEditor(), kFicNoErr);
  int views = 0;
  ASSERT_EQ(host->CountEditorViews(&views), kFicNoErr);
  // The container is view 0 at the top and its single sub-view is view 1, one level deeper.
  ASSERT_EQ(views, 2);
  HostViewNode container{}, sub{};
  ASSERT_EQ(host->GetEditorView(0, &container), kFicNoErr);
  ASSERT_EQ(host->GetEditorView(1, &sub), kFicNoErr);
  EXPECT_EQ(host->GetEditorView(2, &sub), kFicBadArgument);
  EXPECT_STREQ(container.className, "CNoResourceView");
  EXPECT_EQ(container.bounds.right, 300);
  EXPECT_EQ(container.bounds.bottom, 200);
  EXPECT_EQ(container.subViewCount, 1);
  EXPECT_STREQ(sub.className, kFakeViewClass);
  EXPECT_EQ(sub.viewId, MakeOSType("NoID"));
  EXPECT_EQ(sub.depth, 1);

  ASSERT_EQ(host->DrawEditor(nullptr), kFicNoErr);
  EXPECT_EQ(Fake().view->paints, 1);
  ASSERT_EQ(host->SetEditorPort(port), kFicNoErr);
  EXPECT_EQ(Fake().GetViewPort(), port);
  ASSERT_EQ(host->CloseEditor(), kFicNoErr);  // clears the port first
  // Two entries, not three: the call refused before the editor was open never reached the process.
  EXPECT_EQ(Fake().ports, (std::vector<GrafPtr>{port, nullptr}));
  EXPECT_EQ(host->DrawEditor(nullptr), kFicNoView);
  EXPECT_EQ(host->CloseEditor(), kFicNoView);
}

}  // namespace
