#include <gtest/gtest.h>

#include <vector>

#include "FakeProcess.h"
#include "NullGraphics.h"
#include "ThreadRole.h"

namespace {

enum { kDouble, kInt, kEnum, kShaped };

class RtasPlug : public IPlugRTAS {
public:
  RtasPlug() : IPlugRTAS(3, 6, "2-1 3-2", 0, "Test", "", "Maker", 0x10012, 'QKVD', 'QKVA', 0, true, false, false, 1) {
    GetParam(kDouble)->DefineDouble("Double", 0.5, -10, 10, 0.1);
    GetParam(kInt)->DefineInt("Int", 2, 0, 10);
    GetParam(kEnum)->DefineEnum("Enum", 1, 3);
    GetParam(kShaped)->DefineDouble("Shaped", 400, 10, 3000, 1, "ms", "", 2.0);
  }
  void HandleParamChange(int i) override {
    IPlugBase::HandleParamChange(i);
    changes.push_back(i);
  }
  void ProcessDoubles(double** in, double** out, int n) override {
    lockHeld = Lock().TryEnter();  // recursive: succeeds only on the thread that holds it
    if (lockHeld) Lock().Leave();
    renderRole = zv::CurrentThreadRole();
    for (int c = 0; c < NInChannels(); ++c) seen[c] = in[c][0];
    for (int t = 0; t < n; ++t) out[0][t] = out[1][t] = in[0][t] * 2;
  }
  using IPlugBase::mHostKind;
  std::vector<int> changes;
  double seen[3] = {};
  bool lockHeld = false;
  zv::ThreadRole renderRole = zv::ThreadRole::UserInterface;
};

struct Recorder : NullGraphics {
  void ForwardParamValue(int i, double v, bool normalised) override { got.push_back({i, v, normalised}); }
  struct Fwd {
    int i;
    double v;
    bool n;
  };
  std::vector<Fwd> got;
};

}  // namespace

TEST(PlugRtas, ConstructionConnectsEverythingWithABlockOf1024) {
  RtasPlug plug;
  EXPECT_EQ(plug.GetBlockSize(), 1024);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(plug.InputIsConnected(i));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(plug.OutputIsConnected(i));
  ASSERT_NE(plug.GetDelayRing(), nullptr);
  EXPECT_EQ(plug.GetDelayRing()->nIn, 3);
  EXPECT_EQ(plug.QueryPluginApi(), static_cast<int>(PluginApi::RTAS));
}

TEST(PlugRtas, WithoutAProcessHostServicesDoNothing) {
  RtasPlug plug;
  plug.StartHostAutomation(0);
  plug.SendHostAutomation(0, 0.5);
  plug.FinishHostAutomation(0);
  EXPECT_EQ(plug.QueryHostSamplePosition(), 0);
  EXPECT_EQ(plug.QueryHostTempo(), 0.0);
  int num = 7, den = 7;
  plug.QueryHostTimeSignature(&num, &den);
  EXPECT_EQ(num, 7);
  TransportSnapshot t;
  plug.QueryHostTransport(&t);
  EXPECT_EQ(t.tempo, -1.0);
  EXPECT_TRUE(plug.ResizeEditorInHost(10, 10, false));
  MidiShortEvent ev;
  EXPECT_FALSE(plug.ForwardMidiMessage(&ev));
  // Detected as ProTools with version 10 on the first query, stored after that.
  EXPECT_EQ(plug.QueryHostKind(), static_cast<int>(HostKind::ProTools));
  EXPECT_EQ(plug.HostVersionCode(), 10);
  plug.mHostKind = 5;
  EXPECT_EQ(plug.QueryHostKind(), 5);
}

TEST(PlugRtas, AttachingTheProcessTakesItsBlockSizeAndVersion) {
  RtasPlug plug;
  FakeProcess host(&plug);
  host.blockSize = 256;
  plug.AttachHostProcess(&host);
  EXPECT_EQ(plug.GetBlockSize(), 256);
  EXPECT_EQ(plug.QueryHostKind(), static_cast<int>(HostKind::ProTools));
  EXPECT_EQ(plug.HostVersionCode(), 0x0A0300);
  plug.NotifyHostStateChanged();
  EXPECT_EQ(host.changeCount, 1);
}

TEST(PlugRtas, SendsTheCurrentValueOnTheControlsScale) {
  RtasPlug plug;
  FakeProcess host(&plug, false);
  plug.AttachHostProcess(&host);
  plug.GetParam(kInt)->SetValue(2.7);
  plug.SendHostAutomation(kInt, 0.9);
  EXPECT_EQ(host.At(kInt + 2).received.back(), FakeProcess::Encode(host.At(kInt + 2), 2.0));
  plug.GetParam(kDouble)->SetValue(-10);
  plug.SendHostAutomation(kDouble, 0.3);  // the argument is not what is sent
  EXPECT_EQ(host.At(kDouble + 2).received.back(), -2147483648);
  plug.GetParam(kDouble)->SetValue(10);
  plug.SendHostAutomation(kDouble, 0.3);
  EXPECT_EQ(host.At(kDouble + 2).received.back(), 2147483647);
  plug.SendHostAutomation(4, 0.3);  // a parameter without a control
  EXPECT_EQ(host.pushes, 3);
}

TEST(PlugRtas, GesturesAndResendBracketEveryControl) {
  RtasPlug plug;
  FakeProcess host(&plug, false);
  plug.AttachHostProcess(&host);
  plug.StartHostAutomation(kEnum);
  EXPECT_TRUE(host.At(kEnum + 2).touched);
  plug.SendHostAutomation(kEnum, 0);
  plug.FinishHostAutomation(kEnum);
  EXPECT_FALSE(host.At(kEnum + 2).touched);
  EXPECT_EQ(host.At(kEnum + 2).automation.size(), 1u);
  plug.StartHostAutomation(40);  // no such control: nothing
  plug.ResendHostAutomation();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(host.At(i + 2).touches, i == kEnum ? 2 : 1);
    EXPECT_FALSE(host.At(i + 2).touched);
  }
}

TEST(PlugRtas, HostControlChangeClampsStoresAndNotifies) {
  RtasPlug plug;
  FakeProcess host(&plug);
  plug.AttachHostProcess(&host);
  auto* editor = new Recorder;
  plug.AttachEditor(editor);
  editor->got.clear();
  host.At(kDouble + 2).max = 30;  // a host range wider than the parameter's
  host.HostSets(kDouble + 2, 25.0);
  ASSERT_EQ(editor->got.size(), 1u);
  EXPECT_NEAR(editor->got[0].v, 25.0, 1e-6);  // the editor sees the unclamped value first
  EXPECT_FALSE(editor->got[0].n);
  EXPECT_EQ(plug.GetParam(kDouble)->Value(), 10.0);
  EXPECT_EQ(plug.changes.back(), kDouble);
  host.HostSets(kEnum + 2, 2);
  EXPECT_EQ(plug.GetParam(kEnum)->Value(), 2.0);
  plug.changes.clear();
  plug.ApplyHostControlChange(1);   // the master bypass has no parameter
  plug.ApplyHostControlChange(99);  // outside the list
  EXPECT_TRUE(plug.changes.empty());
}

// The host feeding a value straight back leaves it exactly as stored: decoding its code would
// give 399.9999997 for 400 on a 10..3000 range.
TEST(PlugRtas, HostEchoLeavesTheValueUntouched) {
  struct {
    int idx;
    double value;
  } cases[] = {{kShaped, 400.0}, {kShaped, 350.0}, {kDouble, 0.3}, {kInt, 7}};
  for (auto c : cases) {
    RtasPlug plug;
    FakeProcess host(&plug);
    plug.AttachHostProcess(&host);
    ASSERT_NE(FakeProcess::Decode(host.At(kShaped + 2), FakeProcess::Encode(host.At(kShaped + 2), 400.0)), 400.0);
    plug.GetParam(c.idx)->SetValue(c.value);
    plug.changes.clear();
    plug.SendHostAutomation(c.idx, 0);  // echoes through ApplyHostControlChange
    EXPECT_EQ(plug.GetParam(c.idx)->Value(), c.value);
    EXPECT_EQ(plug.changes, std::vector<int>{c.idx});
  }
}

// Kept on purpose: an Int value restored from a chunk is stored unstepped (7.6 stays 7.6); the host
// is sent the code of its integer part, and that code's echo counts as "the current value", so
// the parameter goes on holding 7.6 while the host shows 7 and a hook reading it truncates to 7.
TEST(PlugRtas, HostEchoKeepsAnUnsteppedIntFromAChunk) {
  RtasPlug plug;
  FakeProcess host(&plug);
  plug.AttachHostProcess(&host);
  StateChunk chunk;
  for (double v : {0.5, 7.6, 1.0, 400.0, 0.0, 0.0}) chunk.PutDouble(v);
  ASSERT_GT(plug.UnserializeParams(&chunk, 0, false), 0);
  EXPECT_EQ(plug.GetParam(kInt)->Value(), 7.6);
  plug.SendHostAutomation(kInt, 0);
  EXPECT_EQ(FakeProcess::Decode(host.At(kInt + 2), host.At(kInt + 2).code), 7.0);
  EXPECT_EQ(plug.GetParam(kInt)->Value(), 7.6);
}

TEST(PlugRtas, ChannelCountsFollowTheSideChainLink) {
  RtasPlug plug;
  struct {
    bool linked;
    int hostIn, hostOut;
    bool in[3];
    bool out[2];
  } cases[] = {
      {true, 1, 1, {true, true, false}, {true, false}},
      {false, 1, 1, {true, false, false}, {true, false}},
      {true, 2, 2, {true, true, true}, {true, true}},
      {false, 2, 2, {true, true, false}, {true, true}},
  };
  for (auto c : cases) {
    plug.UpdateSideChainLink(c.linked);
    plug.ApplyHostChannelCounts(c.hostIn, c.hostOut);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plug.InputIsConnected(i), c.in[i]) << c.linked << c.hostIn << i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(plug.OutputIsConnected(i), c.out[i]);
  }
}

TEST(PlugRtas, LinkingClearsTheScratchOnce) {
  RtasPlug plug;
  plug.ChangeBlockSize(4);
  plug.UpdateSideChainLink(true);
  plug.ApplyHostChannelCounts(1, 1);
  float main[4] = {1, 1, 1, 1}, key[4] = {5, 5, 5, 5}, out[4];
  float* ins[] = {main, key};
  float* outs[] = {out};
  plug.RenderHostBlock(ins, outs, 4);
  EXPECT_EQ(plug.seen[1], 5.0);
  plug.UpdateSideChainLink(true);  // unchanged: nothing is cleared
  plug.ApplyHostChannelCounts(1, 0);
  plug.ApplyHostChannelCounts(1, 1);
  plug.UpdateSideChainLink(false);
  plug.ApplyHostChannelCounts(1, 1);
  plug.RenderHostBlock(ins, outs, 4);
  EXPECT_EQ(plug.seen[1], 0.0);  // the key the host no longer delivers reads zeros
}

TEST(PlugRtas, RenderRunsUnderTheLockAndBypassDelays) {
  RtasPlug plug;
  plug.ChangeBlockSize(8);
  plug.ChangeLatency(3);
  plug.ApplyHostChannelCounts(2, 2);
  float l[8], r[8], o0[8], o1[8];
  for (int t = 0; t < 8; ++t) l[t] = static_cast<float>(t + 1), r[t] = -static_cast<float>(t + 1);
  float* ins[] = {l, r};
  float* outs[] = {o0, o1};
  plug.RenderHostBlock(ins, outs, 8);
  EXPECT_TRUE(plug.lockHeld);
  EXPECT_EQ(o0[3], 8.0f);
  plug.RenderHostBlockBypassed(ins, outs, 8);
  EXPECT_EQ(o0[0], 6.0f);  // input of three frames earlier, from the processed block
  EXPECT_EQ(o1[3], -1.0f);
}

// The render call makes its caller the audio thread for the call alone, bypassed or not: a host
// that renders on its user-interface thread has that thread back between blocks.
TEST(PlugRtas, TheRenderCallPlaysTheAudioRoleForItsLength) {
  RtasPlug plug;
  FakeProcess process(&plug);
  plug.AttachHostProcess(&process);
  float in[3][8] = {}, out[2][8] = {};
  float* ins[3] = {in[0], in[1], in[2]};
  float* outs[2] = {out[0], out[1]};
  plug.RenderHostBlock(ins, outs, 8);
  EXPECT_EQ(plug.renderRole, zv::ThreadRole::Audio);
  EXPECT_EQ(zv::CurrentThreadRole(), zv::ThreadRole::UserInterface);
  plug.RenderHostBlockBypassed(ins, outs, 8);
  EXPECT_EQ(zv::CurrentThreadRole(), zv::ThreadRole::UserInterface);
}

#ifndef NDEBUG
// A host control change is a user-interface call: from inside a render it is reported by name.
TEST(PlugRtasDeathTest, AHostControlChangeFromTheAudioThreadIsReported) {
  RtasPlug plug;
  FakeProcess process(&plug);
  plug.AttachHostProcess(&process);
  EXPECT_DEATH(
      {
        zv::ScopedThreadRole audio(zv::ThreadRole::Audio);
        plug.ApplyHostControlChange(kParamControlIndexOffset + kInt);
      },
      "ApplyHostControlChange.*called on the audio thread, expects the user-interface thread");
}
#endif
