// A bundle of the adapter with the recording plug-in: what the process object hands the plug-in
// (MIDI, transport, block size, version, side chain) and the touches it releases when it goes.
#include <cstring>

#include "BundleHost.h"
#include "ProbePlug.h"

namespace {

using namespace probe;

// Control numbers start at 1 and the first is the master bypass, so parameter 0 is control 2.
// Arrays such as the token's touch depths start at 0 and are read at control - 1.
constexpr int kGainControl = 2, kTouchControl = 3, kChoiceControl = 4, kClickControl = 5;

class ProbeBundle : public BundleHost {
protected:
  // Renders one block of `frames`; the inputs hold `level`.
  static std::vector<float> RenderBlock(IHostProcess* p, int frames, float level = 0.5f) {
    // `in` comes first in this declaration because the other three take their contents or size
    // from it. The outputs start as zeros, so a block that writes nothing does not pass for the
    // input.
    std::vector<float> in(static_cast<size_t>(frames), level), key(in), out0(in.size()), out1(in.size());
    // Both main channels share one buffer and the third pointer is a copy for the key. A mono
    // process with its side chain linked reads the second pointer as its key.
    float* ins[] = {in.data(), in.data(), key.data()};
    float* outs[] = {out0.data(), out1.data()};
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this method
    // has one to return.
    EXPECT_EQ(p->Render(ins, outs, frames), kFicNoErr);
    return out0;
  }
  // An event is recorded together with the number of blocks processed before it arrived, so the
  // same event gives another number in a later block.
  static double Packed(int blocksBefore, const HostMidiEvent& e) {
    return PackEvent(blocksBefore, e.frameOffset, e.status, e.data1, e.data2);
  }
};

TEST_F(ProbeBundle, PublishesAControlPerParameterWithAKind) {
  Load(ZV_PROBE_BUNDLE);
  IHostProcess* p = Create(kStereo);
  int count = 0;
  ASSERT_EQ(p->CountControls(&count), kFicNoErr);
  EXPECT_EQ(count, kControlCount);
  HostControlInfo info{};
  ASSERT_EQ(p->GetControlInfo(kTouchControl, &info), kFicNoErr);
  EXPECT_EQ(info.kind, FicControlKind::Discrete);
  ASSERT_EQ(p->GetControlInfo(kChoiceControl, &info), kFicNoErr);
  EXPECT_EQ(info.kind, FicControlKind::List);
  EXPECT_EQ(info.defaultPlain, 1.0);
  EXPECT_EQ(info.automatable, 0);
  const char* kItems[] = {"Red", "Green", "Blue"};
  ASSERT_EQ(info.itemCount, 3);
  for (int i = 0; i < 3; ++i) {
    char text[kHostTextBytes];
    ASSERT_EQ(p->GetControlItem(kChoiceControl, i, text, sizeof text), kFicNoErr);
    EXPECT_STREQ(text, kItems[i]);
  }
  // The host asks the process, which answers each parameter's own flag.
  short automatable = -1;
  ASSERT_EQ(p->IsAutomatable(kChoiceControl, &automatable), kFicNoErr);
  EXPECT_EQ(automatable, 0);
  ASSERT_EQ(p->IsAutomatable(kGainControl, &automatable), kFicNoErr);
  EXPECT_EQ(automatable, 1);
}

TEST_F(ProbeBundle, ControlAtPointHandsOverTheRecordedClickOnce) {
  Load(ZV_PROBE_BUNDLE);
  IHostProcess* p = Create(kStereo);
  // Starting at -1 shows that the 0 below was written by the call and not just left there.
  int index = -1;
  ASSERT_EQ(p->ControlAtPoint(Point{3, 4}, &index), kFicNoErr);
  EXPECT_EQ(index, 0);
  SetPlain(p, kClickControl, 5.0);  // a click on parameter 5
  ASSERT_EQ(p->ControlAtPoint(Point{3, 4}, &index), kFicNoErr);
  // Parameter 5 is control 7: one for numbering from 1 and one for the master bypass ahead of the
  // parameters.
  EXPECT_EQ(index, 7);
  ASSERT_EQ(p->ControlAtPoint(Point{3, 4}, &index), kFicNoErr);
  // The query above used the click up, so the same point answers 0 again.
  EXPECT_EQ(index, 0);
}

TEST_F(ProbeBundle, MidiBuffersArriveInOrderBeforeTheirBlock) {
  Load(ZV_PROBE_BUNDLE);
  IHostProcess* p = Create(kStereo);
  // Creating the process is what registers the client, so it can be looked up only after Create.
  dae::MidiClient* client = dae::MidiClientAt(0);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->Name(), "Probe Midi");
  const HostMidiEvent a = dae::MakeMidiEvent(0, 0x90, 60, 100), b = dae::MakeMidiEvent(5, 0x80, 60, 0),
                      c = dae::MakeMidiEvent(31, 0xB0, 7, 127), d = dae::MakeMidiEvent(2, 0xE0, 0, 64),
                      e = dae::MakeMidiEvent(3, 0x90, 64, 1);
  // The outer list holds buffers, the inner ones events. An empty buffer stands last here and
  // first in the third block, where it must not end the reading before d and e.
  client->SetIncoming({{a, b, c}, {}});
  RenderBlock(p, 32);
  // The second block brings no events but still counts as processed, which is why d and e are
  // expected with 2 blocks before them rather than 1.
  client->ClearIncoming();
  RenderBlock(p, 32);
  client->SetIncoming({{}, {d}, {e}});
  RenderBlock(p, 32);

  const std::vector<double> v = Values(p);
  EXPECT_EQ(v[kBlocks], 3.0);
  ASSERT_EQ(v[kEventCount], 5.0);
  const double expected[] = {Packed(0, a), Packed(0, b), Packed(0, c), Packed(2, d), Packed(2, e)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(v[static_cast<size_t>(kFirstEvent + i)], expected[i]) << "event " << i;
}

TEST_F(ProbeBundle, MasterBypassDeliversNoMidiAndDoesNotProcess) {
  Load(ZV_PROBE_BUNDLE);
  IHostProcess* p = Create(kStereo);
  // The events are set once, ahead of both renders. A final count of 2 then shows that the
  // bypassed block delivered none of them; 4 would mean it had.
  dae::MidiClientAt(0)->SetIncoming({{dae::MakeMidiEvent(0, 0x90, 60, 100), dae::MakeMidiEvent(1, 0x80, 60, 0)}});
  // With a gain of 2 the two paths give different output: 0.25 comes out as 0.25 when bypassed and
  // as 0.5 when processed.
  SetPlain(p, kGainControl, 2.0);
  ASSERT_EQ(p->SetMasterBypass(true), kFicNoErr);
  EXPECT_EQ(RenderBlock(p, 16, 0.25f), std::vector<float>(16, 0.25f));
  std::vector<double> v = Values(p);
  EXPECT_EQ(v[kBlocks], 0.0);
  EXPECT_EQ(v[kEventCount], 0.0);

  ASSERT_EQ(p->SetMasterBypass(false), kFicNoErr);
  EXPECT_EQ(RenderBlock(p, 16, 0.25f), std::vector<float>(16, 0.5f));
  v = Values(p);
  EXPECT_EQ(v[kBlocks], 1.0);
  EXPECT_EQ(v[kEventCount], 2.0);
}

TEST_F(ProbeBundle, TransportWhilePlayingAndStopped) {
  // 90 bpm at 48 kHz: 1.5 quarter notes per second.
  const struct {
    bool playing;
    int64_t current, stopped;
    // Counted from the current position while playing and from the stopped one otherwise: 48000 /
    // 48000 * 1.5 = 1.5, but 96000 / 48000 * 1.5 = 3.0. The reported sample position is the
    // current one in both cases.
    double quarterNotes;
    // For 2^32 + 5 the snapshot carries the whole position, (2^32 + 5) / 32000 = 134217.72815625
    // quarter notes, while the single query gives 5.
    double queriedPosition;
  } kCases[] = {
      {true, 48000, 96000, 1.5, 48000},
      {false, 48000, 96000, 3.0, 48000},
      // Positions past 32 bits: the single query answers the low 32 bits.
      {true, (int64_t{1} << 32) + 5, 0, 134217.72815625, 5},
  };
  Load(ZV_PROBE_BUNDLE);
  for (const auto& k : kCases) {
    SCOPED_TRACE(testing::Message() << "playing " << k.playing << " at " << k.current);
    dae::SetSampleRate(48000);
    dae::SetTempo(90);
    dae::SetTimeSignature(3, 4);
    dae::SetPlaying(k.playing);
    dae::SetCurrentSamplePosition(k.current);
    dae::SetStoppedPosition(k.stopped);
    IHostProcess* p = Create(kStereo);
    RenderBlock(p, 32);
    const std::vector<double> v = Values(p);
    // A double holds integers exactly up to 2^53, so the position past 32 bits can be compared for
    // equality.
    EXPECT_EQ(v[kSamplePosition], static_cast<double>(k.current));
    EXPECT_EQ(v[kTempo], 90.0);
    EXPECT_EQ(v[kQuarterNotes], k.quarterNotes);
    EXPECT_EQ(v[kNumerator], 3.0);
    EXPECT_EQ(v[kDenominator], 4.0);
    EXPECT_EQ(v[kPlaying], k.playing ? 1.0 : 0.0);
    EXPECT_EQ(v[kSpare1], 0.0);
    EXPECT_EQ(v[kFlag2], 0.0);
    EXPECT_EQ(v[kQueriedTempo], 90.0);
    EXPECT_EQ(v[kQueriedSamplePosition], k.queriedPosition);
    EXPECT_EQ(v[kQueriedNumerator], 3.0);
    EXPECT_EQ(v[kQueriedDenominator], 4.0);
    Destroy(p);
  }
}

TEST_F(ProbeBundle, WithoutAMidiClientThereIsNoTransport) {
  const struct {
    const char* name;
    dae::MidiAnswer answer;
    bool engine;
  } kCases[] = {
      {"registration refused", dae::MidiAnswer::Refuse, true},
      {"no client given", dae::MidiAnswer::AcceptWithoutClient, true},
      {"no engine", dae::MidiAnswer::Accept, false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    // Clears the answer left by the case before. The new one has to be in place before Create,
    // when the process registers its client.
    dae::Reset();
    dae::SetMidiAnswerForAll(k.answer);
    // The engine is given a playing transport at a position other than zero, so a value that got
    // through would show up against the -1 and 0 expected below.
    dae::SetPlaying(true);
    dae::SetCurrentSamplePosition(48000);
    Load(ZV_PROBE_BUNDLE, k.engine ? &dae::LookupEntry : nullptr);
    IHostProcess* p = Create(kStereo);
    RenderBlock(p, 32);
    const std::vector<double> v = Values(p);
    // The block is still processed; only the transport is lost.
    EXPECT_EQ(v[kBlocks], 1.0);
    // The snapshot keeps the values it was made with (-1 each), the single queries answer zero.
    EXPECT_EQ(v[kSamplePosition], -1.0);
    EXPECT_EQ(v[kTempo], -1.0);
    EXPECT_EQ(v[kQuarterNotes], -1.0);
    EXPECT_EQ(v[kPlaying], 0.0);
    EXPECT_EQ(v[kQueriedTempo], 0.0);
    EXPECT_EQ(v[kQueriedSamplePosition], 0.0);
    EXPECT_EQ(v[kQueriedNumerator], 0.0);
    EXPECT_EQ(v[kQueriedDenominator], 0.0);
    Unload();
  }
}

TEST_F(ProbeBundle, BlockSizeAndVersionFromTheEngine) {
  const struct {
    const char* name;
    // Runs after Reset, which would undo it, and before Load, so that the process meets the
    // changed engine from its creation on.
    void (*script)();
    bool engine;
    // The version word's high byte is kept and its two low hex digits get a byte each: 0x0B41
    // becomes 0x0B0401. The engine's maximum quantum is taken only if it can be asked for, is
    // variable and is not 0; otherwise the default block size stands. A missing version entry
    // gives 0 and leaves the block size alone.
    int blockSize, versionCode;
  } kCases[] = {
      {"defaults", [] {}, true, 1024, 0x0A0300},
      {"version word 0x0B41", [] { dae::SetVersionWord(0x0B41); }, true, 1024, 0x0B0401},
      {"quantum 256", [] { dae::SetMaximumQuantum(256); }, true, 256, 0x0A0300},
      {"quantum 0", [] { dae::SetMaximumQuantum(0); }, true, kFicDefaultBlockSize, 0x0A0300},
      {"fixed quantum", [] { dae::SetVariableQuantum(false); }, true, kFicDefaultBlockSize, 0x0A0300},
      {"no gestalt entry", [] { dae::HideEntry(kFicGestaltName); }, true, kFicDefaultBlockSize, 0x0A0300},
      {"no quantum entry", [] { dae::HideEntry(kFicGetMaximumRTASQuantumName); }, true, kFicDefaultBlockSize, 0x0A0300},
      {"no version entry", [] { dae::HideEntry(kFicGetVersionName); }, true, 1024, 0},
      {"no engine", [] {}, false, kFicDefaultBlockSize, 0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    dae::Reset();
    k.script();
    Load(ZV_PROBE_BUNDLE, k.engine ? &dae::LookupEntry : nullptr);
    IHostProcess* p = Create(kMono);
    EXPECT_EQ(State(p).blockSize, k.blockSize);
    // No block is rendered in this test, so the plug-in must have both values before its first
    // one.
    const std::vector<double> v = Values(p);
    EXPECT_EQ(v[kBlockSize], k.blockSize);
    EXPECT_EQ(v[kVersionCode], k.versionCode);
    Unload();
  }
}

TEST_F(ProbeBundle, TheSideChainKeyTakesTheNextInput) {
  Load(ZV_PROBE_BUNDLE);
  const struct {
    OSType type;
    // Counts of connected inputs. The key follows the main inputs directly, so it is the second
    // input in mono and the third in stereo.
    int unlinked, linked;
  } kCases[] = {{kMono, 1, 2}, {kStereo, 2, 3}};
  for (const auto& k : kCases) {
    IHostProcess* p = Create(k.type);
    RenderBlock(p, 8);
    EXPECT_EQ(Values(p)[kConnectedInputs], k.unlinked);
    ASSERT_EQ(p->LinkSideChain(), kFicNoErr);
    // A block is rendered after each link change before the count is read again.
    RenderBlock(p, 8);
    EXPECT_EQ(Values(p)[kConnectedInputs], k.linked);
    ASSERT_EQ(p->UnlinkSideChain(), kFicNoErr);
    RenderBlock(p, 8);
    EXPECT_EQ(Values(p)[kConnectedInputs], k.unlinked);
  }
}

// The controls die with the process, so the plug-in reports their touch depths as it goes.
TEST_F(ProbeBundle, TouchesStillHeldAreReleasedBeforeThePlugInGoes) {
  for (bool closeBundle : {false, true}) {
    SCOPED_TRACE(closeBundle ? "closing the bundle" : "destroying the process");
    dae::Reset();
    Load(ZV_PROBE_BUNDLE);
    IHostProcess* p = Create(kStereo);
    // Turning this control on makes the plug-in itself touch Gain, and nothing here lets go of it
    // again.
    SetPlain(p, kTouchControl, 1.0);
    HostControlRecord record{};
    ASSERT_EQ(p->GetControlRecord(kGainControl, &record), kFicNoErr);
    // Without a held touch the zeros expected at the end would prove nothing.
    ASSERT_GE(record.touchDepth, 1);
    if (closeBundle)
      Unload();
    else
      Destroy(p);
    const auto tokens = dae::DispatchedTokens();
    // One process ends per pass and Reset dropped the token of the pass before, so exactly one is
    // left.
    ASSERT_EQ(tokens.size(), 1u);
    DestroyToken token{};
    // The size must match before the bytes are copied into the struct, or the copy could read past
    // the token's end.
    ASSERT_EQ(tokens[0].size(), sizeof token);
    std::memcpy(&token, tokens[0].data(), sizeof token);
    EXPECT_EQ(token.magic, kDestroyTokenMagic);
    // Fatal because the loop below indexes the depths up to kControlCount.
    ASSERT_EQ(token.controlCount, kControlCount);
    for (int i = 0; i < kControlCount; ++i) EXPECT_EQ(token.touchDepth[i], 0) << "control " << i + 1;
    // Destroying the process leaves the bundle loaded, so that pass unloads it here; the other
    // pass has already done so.
    if (plugIn) Unload();
  }
}

}  // namespace
