// The plug-in's own bundle as a host sees it: identity, host controls and their scales, master
// bypass, latency and the state chunk.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "BundleHost.h"

namespace {

// Parameters 0 to 29 have host controls 2 to 31; the remaining eight are still stored in the
// chunk.
constexpr int kParams = 38;
// The values take 8 x 38 = 304 bytes, which leaves 56 for the header.
constexpr int kChunkBytes = kFicChunkHeaderBytes + 8 * kParams;  // 360
// Control i + 2 is parameter i.
enum Control : int {
  kBypass = 1,
  kCurrentGain = 2,
  kMode = 6,
  kTargetLevel = 7,
  kPreDelay = 9,
  kVolume = 14,
  kAB = 15,
  kAutomation = 16,
  kLastControl = 31
};
// Turns a host control number into a parameter index: kTargetLevel, 7, gives 5. Not for kBypass,
// which would give -1 and, once cast to size_t, a huge index.
constexpr int Param(int control) { return control - 2; }

// Runs the product's own bundle against the scripted engine; each test makes the processes it
// needs.
class PlugInBundle : public BundleHost {
protected:
  void SetUp() override {
    // Comes before the load, so that the bundle meets an engine without clients or settings from
    // an earlier test.
    dae::Reset();
    Load(ZV_PLUGIN_BUNDLE);
  }

  // Renders frames of the two channels through p in blocks of `block`; answers the outputs.
  static std::vector<std::vector<float>> RenderStereo(IHostProcess* p, const std::vector<std::vector<float>>& in,
                                                      int block) {
    // The first channel's length is used for both, so the two must be equally long.
    const size_t frames = in[0].size();
    std::vector<std::vector<float>> out(2, std::vector<float>(frames));
    // block has to be above 0, or pos would not advance. With 1000 frames and a block of 256 the
    // calls take 256, 256, 256 and 232 frames.
    for (size_t pos = 0; pos < frames; pos += static_cast<size_t>(block)) {
      const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), frames - pos));
      // Render takes pointers to plain float, hence the const_cast on the input. The output has
      // buffers of its own.
      float* ins[] = {const_cast<float*>(in[0].data() + pos), const_cast<float*>(in[1].data() + pos)};
      float* outs[] = {out[0].data() + pos, out[1].data() + pos};
      // EXPECT and not ASSERT, because ASSERT can only return from a void function.
      EXPECT_EQ(p->Render(ins, outs, n), kFicNoErr);
    }
    return out;
  }
};

TEST_F(PlugInBundle, GroupAndEffectTypesCarryThePlugInsIdentity) {
  HostGroupInfo group{};
  ASSERT_EQ(plugIn->GetGroupInfo(&group), kFicNoErr);
  EXPECT_STREQ(group.makerName, "Kestravone");
  EXPECT_EQ(group.makerId, MakeOSType("QKVA"));
  EXPECT_STREQ(group.productName, "Zarvolint2");
  EXPECT_EQ(group.productVersion, 1);
  // ASSERT, since the first code is read next.
  ASSERT_EQ(group.featureCodeCount, 1);
  EXPECT_EQ(group.featureCodes[0], 14);
  EXPECT_EQ(group.started, 1);

  // Stem codes 0 and 1 are the library's mono and stereo.
  const struct {
    OSType id;
    int channels;
    int stem;
  } kTypes[] = {{kMono, 1, 0}, {kStereo, 2, 1}};
  int count = 0;
  ASSERT_EQ(plugIn->CountEffectTypes(&count), kFicNoErr);
  // Stops the test on another count, because kTypes has two rows and is indexed by i; mono has to
  // come first.
  ASSERT_EQ(count, 2);
  for (int i = 0; i < count; ++i) {
    HostEffectTypeInfo t{};
    ASSERT_EQ(plugIn->GetEffectTypeInfo(i, &t), kFicNoErr);
    EXPECT_EQ(t.typeId, kTypes[i].id);
    EXPECT_EQ(t.productId, MakeOSType("QKVD"));
    EXPECT_EQ(t.categoryBits, 2u);
    EXPECT_STREQ(t.name, "Zarvolint2");
    EXPECT_EQ(t.featureValue, 6);
    EXPECT_EQ(t.inputStem, kTypes[i].stem);
    EXPECT_EQ(t.outputStem, kTypes[i].stem);
    EXPECT_EQ(t.stemArgument, 0);
    EXPECT_EQ(t.inputChannels, kTypes[i].channels);
    EXPECT_EQ(t.outputChannels, kTypes[i].channels);
    EXPECT_EQ(t.processKind, kFicProcessKindRealTime);
    // Has to hold before the next line copies four codes out of the array.
    ASSERT_EQ(t.featureCodeCount, 4);
    EXPECT_EQ(std::vector<int>(t.featureCodes, t.featureCodes + 4), (std::vector<int>{8, 48, 55, 5}));
    // Pins the order of the description as well: three of the four codes precede the creator.
    EXPECT_EQ(t.featuresBeforeCreator, 3);
    EXPECT_EQ(t.hasCreator, 1);
  }
}

TEST_F(PlugInBundle, HostControlsFollowTheParameters) {
  IHostProcess* p = Create(kStereo);
  int count = 0;
  // Controls are numbered from 1, so the last number is also the count: the bypass and parameters
  // 0 to 29 make 31.
  ASSERT_EQ(p->CountControls(&count), kFicNoErr);
  // Parameters 30 to 37 have kind None and no control.
  EXPECT_EQ(count, kLastControl);
  EXPECT_EQ(State(p).masterBypassIndex, kBypass);
  HostControlInfo info{};
  EXPECT_EQ(p->GetControlInfo(kLastControl + 1, &info), kFicBadControlIndex);

  ASSERT_EQ(p->GetControlInfo(kBypass, &info), kFicNoErr);
  EXPECT_EQ(info.id, MakeOSType("bypa"));
  EXPECT_EQ(info.kind, FicControlKind::OnOff);
  // One string carries four forms of the name, from long to short, parted by newlines.
  EXPECT_STREQ(info.name, "Master Bypass\nMastrByp\nMByp\nByp");
  EXPECT_EQ(info.defaultPlain, 0.0);
  EXPECT_EQ(info.automatable, 1);

  for (int c = 2; c <= kLastControl; ++c) {
    ASSERT_EQ(p->GetControlInfo(c, &info), kFicNoErr);
    // Ids run on without gaps from that of control 2, so control 31 has the base plus 29. A
    // control added in the middle would shift the ids of those after it.
    EXPECT_EQ(info.id, 0x206C6420u + static_cast<OSType>(c - 2)) << c;
  }

  // One control of each kind and the ends of the list.
  const struct {
    int control;
    const char* name;
    FicControlKind kind;
    double min, max, defaultPlain;
  } kCases[] = {
      {kCurrentGain, "CurrentGain", FicControlKind::Linear, -24, 24, 0},
      {kMode, "Mode", FicControlKind::List, 0, 2, 0},
      {kTargetLevel, "TargetLevel", FicControlKind::Linear, -90, 0, -18},
      {kAutomation, "Automation", FicControlKind::Discrete, 0, 2, 0},
      {kLastControl, "NoiseDetectionTiming", FicControlKind::Linear, 1, 3000, 100},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(p->GetControlInfo(k.control, &info), kFicNoErr);
    EXPECT_STREQ(info.name, k.name);
    EXPECT_EQ(info.kind, k.kind);
    EXPECT_EQ(info.minimum, k.min);
    EXPECT_EQ(info.maximum, k.max);
    EXPECT_EQ(info.defaultPlain, k.defaultPlain);
    EXPECT_EQ(info.automatable, 1);
    // The prefix range is checked for linear controls only, not for lists or discrete ones.
    if (k.kind == FicControlKind::Linear) {
      EXPECT_EQ(info.prefixLowest, -3);
      EXPECT_EQ(info.prefixHighest, 3);
    }
  }
  ASSERT_EQ(p->GetControlInfo(kCurrentGain, &info), kFicNoErr);
  EXPECT_EQ(info.step, 0.1);

  const char* kModes[] = {"Internal", "SideChain1", "SideChain2"};
  ASSERT_EQ(p->GetControlInfo(kMode, &info), kFicNoErr);
  // ASSERT, so that the loop asks just for items that exist.
  ASSERT_EQ(info.itemCount, 3);
  for (int i = 0; i < 3; ++i) {
    char text[kHostTextBytes];
    // List items are counted from 0, while controls and chunks are counted from 1.
    ASSERT_EQ(p->GetControlItem(kMode, i, text, sizeof text), kFicNoErr);
    EXPECT_STREQ(text, kModes[i]);
  }
}

TEST_F(PlugInBundle, HostCodesReachTheParametersOnTheControlsScales) {
  // Codes span the whole signed 32-bit range. For kTargetLevel, -90 to 0, code 715827882 is
  // 2863311530 steps above the lowest, exactly two thirds of 4294967295, so -90 + 60 = -30. Code 0
  // lies half a step above the middle, which is why it gives slightly more than -45, and why the
  // two-valued kAB changes from 0 to 1 between codes -1 and 0.
  IHostProcess* p = Create(kStereo);
  // Continuous: min + (k + 2^31) / (2^32 - 1) x range, unrounded; discrete: rounded to the nearest whole.
  const struct {
    int control;
    int code;
    double plain;
  } kCases[] = {
      {kTargetLevel, 715827882, -30.0},
      {kTargetLevel, 0, -44.99999998952262},
      {kTargetLevel, INT_MIN, -90.0},
      {kTargetLevel, INT_MAX, 0.0},
      {kVolume, 1000, 1.1181458830833435e-05},
      {kAB, -1, 0.0},
      {kAB, 0, 1.0},
      {kMode, 0, 1.0},
      {kMode, INT_MAX, 2.0},
      {kAutomation, INT_MIN, 0.0},
      {kAutomation, 0, 1.0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(testing::Message() << "control " << k.control << " code " << k.code);
    ASSERT_EQ(p->SetControlValue(k.control, k.code), kFicNoErr);
    // Compared exactly: a continuous value is not rounded to the parameter's step on its way in.
    EXPECT_EQ(Values(p)[static_cast<size_t>(Param(k.control))], k.plain);
  }
  // The master bypass is the host's: it reaches no parameter.
  const std::vector<double> before = Values(p);
  ASSERT_EQ(p->SetMasterBypass(true), kFicNoErr);
  EXPECT_EQ(Values(p), before);
}

TEST_F(PlugInBundle, RestoredValuesReachTheHostControlsOnTheirScales) {
  IHostProcess* p = Create(kStereo);
  // Starts from the current values, so the parameters not named below are restored to what they
  // already hold.
  std::vector<double> values = Values(p);
  values[Param(kTargetLevel)] = -30.0;
  values[Param(kVolume)] = 6.0;
  values[Param(kPreDelay)] = 10.01;
  values[Param(kMode)] = 2.0;
  values[Param(kAB)] = 0.0;
  values[Param(kAutomation)] = 1.7;  // an Int holding 1.7 goes to the host as 1
  const int changesBefore = State(p).changeCount;
  ASSERT_EQ(p->LoadChunk(ChunkId(p), Record(ChunkId(p), values).get()), kFicNoErr);
  // A whole chunk counts as one change, however many values it moves.
  EXPECT_EQ(State(p).changeCount, changesBefore + 1);

  // floor(x + 0.5) for continuous controls, trunc(x) for discrete ones, x = (v - min) / range x (2^32 - 1) - 2^31.
  const struct {
    // For kVolume, -24 to 24, a value of 6 is 0.625 of the range: 2684354559.375 - 2147483648 =
    // 536870911.375, and the floor after adding 0.5 gives 536870911. For kAutomation 1.7 is first
    // cut to 1, half the range, so x is -0.5 and truncates to 0.
    int control;
    int code;
  } kCases[] = {
      {kTargetLevel, 715827882}, {kVolume, 536870911}, {kPreDelay, -2133152774},
      {kMode, INT_MAX},          {kAB, INT_MIN},       {kAutomation, 0},
  };
  for (const auto& k : kCases) {
    // 1 is none of the expected codes, so a call that writes nothing would fail.
    int code = 1;
    ASSERT_EQ(p->GetControlValue(k.control, &code), kFicNoErr);
    EXPECT_EQ(code, k.code) << "control " << k.control;
  }
  // Every control was told, and the host's echo left each value exactly as restored.
  for (int c = 2; c <= kLastControl; ++c) {
    HostControlRecord record{};
    ASSERT_EQ(p->GetControlRecord(c, &record), kFicNoErr);
    // Counts one set for each control, also for those whose value did not change.
    EXPECT_EQ(record.setCount, 1) << c;
  }
  // Exact equality matters for the 1.7: going back through code 0 it would have become 1.0.
  EXPECT_EQ(Values(p), values);
}

TEST_F(PlugInBundle, MasterBypassPassesTheInputDelayedByTheLatency) {
  const struct {
    double preDelayMs;
    // In frames at 48000 Hz: 10.01 ms is 480.48 frames, of which the whole 480 count.
    int latency;
  } kCases[] = {{0.0, 0}, {10.01, 480}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.preDelayMs);
    // A new process for each case, so no delayed audio or bypass state is carried over.
    IHostProcess* p = Create(kStereo, 48000, 256);
    SetPlain(p, kPreDelay, k.preDelayMs);
    // The plug-in takes its new latency with the next block it processes.
    std::vector<std::vector<float>> silence(2, std::vector<float>(256, 0.0f));
    RenderStereo(p, silence, 256);
    int latency = -1;
    ASSERT_EQ(p->GetLatency(&latency), kFicNoErr);
    EXPECT_EQ(latency, k.latency);

    ASSERT_EQ(p->SetMasterBypass(true), kFicNoErr);
    EXPECT_EQ(State(p).bypassed, 1);
    const int frames = 1000;  // several blocks, the last one short
    std::vector<std::vector<float>> in(2, std::vector<float>(frames));
    for (int t = 0; t < frames; ++t) {
      // The samples differ from frame to frame, and the channels in sign and size, so a shift by
      // one frame or a swap of channels shows. Dividing by a power of two is exact in float, which
      // allows the comparison with == below.
      in[0][static_cast<size_t>(t)] = static_cast<float>(t + 1) / 1024.0f;
      in[1][static_cast<size_t>(t)] = -static_cast<float>(t + 1) / 2048.0f;
    }
    const auto out = RenderStereo(p, in, 256);
    for (int c = 0; c < 2; ++c)
      for (int t = 0; t < frames; ++t) {
        // With a latency of 480, frames 0 to 479 are 0 and frame 480 is the first input sample,
        // 1/1024. That delay is longer than a block of 256, so it has to be carried across calls.
        const float expected = t >= k.latency ? in[static_cast<size_t>(c)][static_cast<size_t>(t - k.latency)] : 0.0f;
        ASSERT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(t)], expected) << "channel " << c << " frame " << t;
      }
    Destroy(p);
  }
}

TEST_F(PlugInBundle, OneChunkOfTheProductId) {
  IHostProcess* p = Create(kStereo);
  const OSType qkvd = MakeOSType("QKVD"), other = MakeOSType("QKVE");
  int count = 0;
  ASSERT_EQ(p->CountChunks(&count), kFicNoErr);
  EXPECT_EQ(count, 1);
  OSType id = 0;
  // Chunks are counted from 1, so with one chunk both 0 and 2 are refused.
  EXPECT_EQ(p->GetChunkId(0, &id), kFicChunkRejected);
  EXPECT_EQ(p->GetChunkId(2, &id), kFicChunkRejected);
  ASSERT_EQ(p->GetChunkId(1, &id), kFicNoErr);
  EXPECT_EQ(id, qkvd);
  int size = 0;
  EXPECT_EQ(p->GetChunkSize(other, &size), kFicChunkRejected);
  ASSERT_EQ(p->GetChunkSize(qkvd, &size), kFicNoErr);
  EXPECT_EQ(size, kChunkBytes);

  // A save writes the size and the payload and nothing else of a record larger than needed.
  FicChunkRecord record = NewChunkRecord(kChunkBytes + 40);
  // The record is looked at as raw bytes, so that a write to any part of it can be seen.
  auto* bytes = reinterpret_cast<uint8_t*>(record.get());
  // Fills the record from byte 8 on with a pattern a save would not leave there by chance; the
  // first 8 bytes stay as they were made.
  std::memset(bytes + 8, 0xA5, static_cast<size_t>(kChunkBytes + 40 - 8));
  const std::vector<uint8_t> untouched(bytes, bytes + kChunkBytes + 40);
  // The id is checked before anything is written: the record is the same byte for byte afterwards.
  EXPECT_EQ(p->SaveChunk(other, record.get()), kFicChunkRejected);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + kChunkBytes + 40), untouched);
  ASSERT_EQ(p->SaveChunk(qkvd, record.get()), kFicNoErr);
  EXPECT_EQ(record->size, kChunkBytes);
  // The size takes bytes 0 to 3; the rest of the header, bytes 4 to 55, is the caller's to fill.
  EXPECT_EQ(std::vector<uint8_t>(bytes + 4, bytes + kFicChunkHeaderBytes),
            std::vector<uint8_t>(untouched.begin() + 4, untouched.begin() + kFicChunkHeaderBytes));
  // The 40 spare bytes start where the 360 of the chunk end.
  EXPECT_EQ(std::vector<uint8_t>(bytes + kChunkBytes, bytes + kChunkBytes + 40),
            std::vector<uint8_t>(untouched.begin() + kChunkBytes, untouched.end()));
  // The payload is the parameters' values, little-endian doubles in index order.
  double targetLevel = 0, lowCut = 0;
  // Parameter 5 starts 40 bytes into the payload, and parameter 2, read next, at 16. memcpy avoids
  // reading a double from an address that may not be aligned for it.
  std::memcpy(&targetLevel, record->Payload() + 8 * Param(kTargetLevel), 8);
  std::memcpy(&lowCut, record->Payload() + 8 * 2, 8);
  EXPECT_EQ(targetLevel, -18.0);
  EXPECT_EQ(lowCut, 300.0);

  // A save leaves the id alone, so it is set by hand. The record now matches, and the load is
  // refused for the id passed beside it.
  record->chunkId = qkvd;
  EXPECT_EQ(p->LoadChunk(other, record.get()), kFicChunkRejected);
  bool same = false;
  // Compare takes no id argument and goes by the one in the record.
  record->chunkId = other;
  EXPECT_EQ(p->CompareChunk(record.get(), &same), kFicChunkRejected);
}

TEST_F(PlugInBundle, RecordsWhoseSizeDoesNotFitAreRefusedAndChangeNothing) {
  IHostProcess* p = Create(kStereo);
  const OSType id = ChunkId(p);
  std::vector<double> moved = Values(p);
  // The records hold a value the process does not have, so a load that got through would show in
  // Values.
  moved[Param(kTargetLevel)] = -30.0;
  const std::vector<double> before = Values(p);
  const int changes = State(p).changeCount;
  // Both sides of the valid range and the extremes of int: 55 is one byte short of a header, 361
  // one byte more than the full chunk.
  for (int size : {INT_MIN, -1, 0, kFicChunkHeaderBytes - 1, kChunkBytes + 1, INT_MAX}) {
    SCOPED_TRACE(size);
    // Built anew in each turn with the right id and payload, so that the size is the only reason
    // to refuse it.
    FicChunkRecord record = Record(id, moved);
    record->size = size;
    EXPECT_EQ(p->LoadChunk(id, record.get()), kFicChunkRejected);
    bool same = true;
    EXPECT_EQ(p->CompareChunk(record.get(), &same), kFicChunkRejected);
  }
  EXPECT_EQ(Values(p), before);
  EXPECT_EQ(State(p).changeCount, changes);

  // A save needs a record that holds the whole chunk.
  FicChunkRecord small = NewChunkRecord(kChunkBytes - 1);
  EXPECT_EQ(p->SaveChunk(id, small.get()), kFicChunkRejected);
  // A refused save does not write the size either.
  EXPECT_EQ(small->size, 0);
  FicChunkRecord exact = NewChunkRecord(kChunkBytes);
  EXPECT_EQ(p->SaveChunk(id, exact.get()), kFicNoErr);
  // A record of exactly 360 bytes is enough; no spare room is needed.
  EXPECT_EQ(exact->size, kChunkBytes);
}

TEST_F(PlugInBundle, SaveLoadAndCompareRoundTrip) {
  IHostProcess* p = Create(kStereo);
  const OSType id = ChunkId(p);
  // Moves away from the default of -18, so that the saved state differs from that of a new
  // process.
  SetPlain(p, kTargetLevel, -24.0);
  FicChunkRecord saved = NewChunkRecord(kChunkBytes);
  // Compare and load check this id, and the save does not fill it in.
  saved->chunkId = id;
  ASSERT_EQ(p->SaveChunk(id, saved.get()), kFicNoErr);
  const std::vector<double> values = Values(p);
  bool same = false;
  ASSERT_EQ(p->CompareChunk(saved.get(), &same), kFicNoErr);
  EXPECT_TRUE(same);

  SetPlain(p, kTargetLevel, -23.0);  // one step
  // One parameter that differs is enough for the state to count as changed.
  ASSERT_EQ(p->CompareChunk(saved.get(), &same), kFicNoErr);
  EXPECT_FALSE(same);

  const int changes = State(p).changeCount;
  ASSERT_EQ(p->LoadChunk(id, saved.get()), kFicNoErr);
  EXPECT_EQ(State(p).changeCount, changes + 1);
  // The values went through the chunk as doubles, so they come back exactly.
  EXPECT_EQ(Values(p), values);
  ASSERT_EQ(p->CompareChunk(saved.get(), &same), kFicNoErr);
  EXPECT_TRUE(same);

  // Too short a payload to compare every parameter is not the same state.
  saved->size = kFicChunkHeaderBytes + 8 * 20;
  // Set to true so that the false has to come from the call. The 20 values the shortened record
  // still covers do match, and the call answers without an error.
  same = true;
  ASSERT_EQ(p->CompareChunk(saved.get(), &same), kFicNoErr);
  EXPECT_FALSE(same);
}

TEST_F(PlugInBundle, AShortPayloadRestoresWhatItHolds) {
  IHostProcess* p = Create(kStereo);
  std::vector<double> values = Values(p);
  const std::vector<double> before = values;
  values[Param(kTargetLevel)] = -30.0;
  values[Param(kVolume)] = 6.0;
  values[25] = 1.0;  // beyond the 20 doubles loaded
  // 20 doubles make 160 bytes of payload, so the record is 216 bytes instead of 360. Parameters 5
  // and 12 lie within it.
  values.resize(20);
  const int changes = State(p).changeCount;
  ASSERT_EQ(p->LoadChunk(ChunkId(p), Record(ChunkId(p), values).get()), kFicNoErr);
  EXPECT_EQ(State(p).changeCount, changes + 1);
  // The first 20 values come from the record, the others stay as they were, so index 25 keeps its
  // old value.
  std::vector<double> expected = before;
  std::copy(values.begin(), values.end(), expected.begin());
  EXPECT_EQ(Values(p), expected);
}

TEST_F(PlugInBundle, AutomatableFlagsControlAtPointAndTheEditorsRectangle) {
  IHostProcess* p = Create(kStereo);
  const struct {
    int control;
    short automatable;
  } kCases[] = {{kBypass, 1}, {kCurrentGain, 1}, {kLastControl, 1}, {kLastControl + 1, 0}, {40, 0}, {0, 0}};
  // A control number out of range is no error here, it is simply not automatable; GetControlInfo
  // refuses such a number instead.
  for (const auto& k : kCases) {
    short automatable = -1;
    ASSERT_EQ(p->IsAutomatable(k.control, &automatable), kFicNoErr);
    EXPECT_EQ(automatable, k.automatable) << k.control;
  }
  // Starts at 99, so the 0 is known to be the answer: no control at that point.
  int index = 99;
  ASSERT_EQ(p->ControlAtPoint(Point{10, 20}, &index), kFicNoErr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(p->HighlightControl(kCurrentGain, true, 1), kFicNoErr);
  // Works before OpenEditor, so a host can size its window first; the view nodes are read after
  // it.
  Rect rect{1, 2, 3, 4};
  ASSERT_EQ(p->GetEditorRect(&rect), kFicNoErr);
  // The rider's editor: 1008 x 584 from the top-left corner.
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.bottom, 584);
  EXPECT_EQ(rect.right, 1008);
  ASSERT_EQ(p->OpenEditor(), kFicNoErr);
  HostViewNode node{};
  // Node 0 is the container and is as wide as the editor.
  ASSERT_EQ(p->GetEditorView(0, &node), kFicNoErr);
  EXPECT_EQ(node.bounds.right, 1008);
}

TEST_F(PlugInBundle, RegistersItsMidiClientAndUnregistersItWhenItGoes) {
  IHostProcess* mono = Create(kMono);
  IHostProcess* stereo = Create(kStereo);
  // ASSERT, because both clients are fetched by index below. They stand in the order in which the
  // processes were made.
  ASSERT_EQ(dae::MidiClientCount(), 2);
  // The first free number from 7 down.
  const struct {
    IHostProcess* p;
    int number;
    OSType type;
  } kCases[] = {{mono, 7, kMono}, {stereo, 6, kStereo}};
  for (int i = 0; i < 2; ++i) {
    const dae::MidiClient* client = dae::MidiClientAt(i);
    EXPECT_EQ(client->Number(), kCases[i].number);
    EXPECT_TRUE(client->IsOpen());
    EXPECT_EQ(client->Name(), "Zarvolint2 Midi");
    EXPECT_EQ(client->OpenReserved(), 0);
    EXPECT_EQ(client->OpenKind(), 1);
    EXPECT_EQ(client->OpenFlags(), 0);
    EXPECT_NE(client->Owner(), nullptr);
    // Ties the client to its own process by the host's id, so that the two instances cannot be
    // mixed up.
    EXPECT_EQ(client->Identity().hostId, State(kCases[i].p).hostId);
    EXPECT_EQ(client->Identity().typeId, kCases[i].type);
    EXPECT_EQ(client->Identity().productId, MakeOSType("QKVD"));
    EXPECT_EQ(client->Identity().makerId, MakeOSType("QKVA"));
  }
  // The other process keeps its number 6 when 7 becomes free; only its place in the list moves to
  // 0.
  Destroy(mono);
  ASSERT_EQ(dae::MidiClientCount(), 1);
  EXPECT_EQ(dae::MidiClientAt(0)->Number(), 6);
  Destroy(stereo);
  EXPECT_EQ(dae::MidiClientCount(), 0);
}

// Without a MIDI client, with no engine or without its entries the plug-in still rides.
TEST_F(PlugInBundle, RunsWithoutMidiOrWithoutTheEngine) {
  const struct {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*script)();
    bool engine;
    // A refusal is followed by another try with the next number: 7 down to 1 makes the seven
    // registrations. Without the quantum entry the block size falls back to the default, while
    // MIDI still registers once.
    int clients, registrations, blockSize;
    int nullUnregisters;  // a process without a client still hands the engine its (null) client
  } kCases[] = {
      {"registration refused", [] { dae::SetMidiAnswerForAll(dae::MidiAnswer::Refuse); }, true, 0, 7, 1024, 1},
      {"no client given", [] { dae::SetMidiAnswerForAll(dae::MidiAnswer::AcceptWithoutClient); }, true, 0, 7, 1024, 1},
      {"no registration entry", [] { dae::HideEntry(kFicRegisterDirectMIDIClientName); }, true, 0, 0, 1024, 1},
      {"no quantum entry", [] { dae::HideEntry(kFicGetMaximumRTASQuantumName); }, true, 1, 1, kFicDefaultBlockSize, 0},
      {"no engine", [] {}, false, 0, 0, kFicDefaultBlockSize, 0},
  };
  // SetUp has already loaded the bundle; it has to go, so that each case can set up the engine
  // before the load.
  Unload();
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    // The reset comes before the script, or it would undo what the script sets.
    dae::Reset();
    k.script();
    Load(ZV_PLUGIN_BUNDLE, k.engine ? &dae::LookupEntry : nullptr);
    IHostProcess* p = Create(kStereo);
    EXPECT_EQ(dae::MidiClientCount(), k.clients);
    EXPECT_EQ(dae::EntryCallCount(kFicRegisterDirectMIDIClientName), k.registrations);
    EXPECT_EQ(State(p).blockSize, k.blockSize);
    // Raises the target from its default of -18 to -6, well above the tone's level, so that the
    // gain has to rise.
    SetPlain(p, kTargetLevel, -6.0);
    // Half a second of a -40 dBFS tone: the gain has risen well above 0 dB by its end.
    std::vector<std::vector<float>> in(2, std::vector<float>(24000));
    for (size_t t = 0; t < in[0].size(); ++t)
      in[0][t] = in[1][t] =
          0.01f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(t) / 48000.0));
    const auto out = RenderStereo(p, in, k.blockSize);
    double inPeak = 0, outPeak = 0;
    // Measures only the last 1000 frames, about 21 periods of the tone, when the gain has had time
    // to rise.
    for (size_t t = 23000; t < in[0].size(); ++t) {
      inPeak = std::max(inPeak, std::fabs(static_cast<double>(in[0][t])));
      outPeak = std::max(outPeak, std::fabs(static_cast<double>(out[0][t])));
    }
    // A factor of 1.5 is about 3.5 dB, so a plug-in that merely passes the input through would
    // fail.
    EXPECT_GT(outPeak, 1.5 * inPeak);
    // Both channels get the same input, so equal outputs show that they share one gain.
    EXPECT_EQ(out[0], out[1]);
    // Unloading ends the process, and only then is its client handed back, so the two counts are
    // read after it.
    Unload();
    EXPECT_EQ(dae::UnregisteredNullCount(), k.nullUnregisters);
    EXPECT_EQ(dae::MidiClientCount(), 0);
  }
}

}  // namespace
