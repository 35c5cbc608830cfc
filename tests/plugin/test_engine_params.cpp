// The rider's parameters as a host and an editor meet them: the table, the factory presets, the
// parameter-change handler, the cross-limits and the automation writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "EngineHost.h"
#include "NullGraphics.h"

using namespace enginetest;

namespace {

constexpr double kRate = 48000.0;

struct ParamRow {
  int index;
  const char* name;
  ParamKind kind;
  double defaultValue, min, max;
  const char* label;
  double shape;
  int precision;
};

// The vocabulary the host, the editor and the saved state share.
const ParamRow kTable[] = {
    {0, "CurrentGain", kTypeDouble, 0.0, -24.0, 24.0, "dB", 1.0, 1},
    {1, "FilterMode", kTypeInt, 0, 0, 1, "", 1.0, 0},
    {2, "LowCut", kTypeDouble, 300.0, 10.0, 22000.0, "Hz", 2.0, 0},
    {3, "HighCut", kTypeDouble, 3400.0, 10.0, 22000.0, "Hz", 2.0, 0},
    {4, "Mode", kTypeEnum, 0, 0, 2, "", 1.0, 0},
    {5, "TargetLevel", kTypeDouble, -18.0, -90.0, 0.0, "dB", 1.0, 0},
    {6, "Sensitivity", kTypeDouble, 400.0, 10.0, 3000.0, "ms", 2.0, 0},
    {7, "PreDelay", kTypeDouble, 0.0, 0.0, 3000.0, "ms", 2.0, 0},
    {8, "NoiseLevel", kTypeDouble, -48.0, -90.0, 0.0, "dB", 1.0, 0},
    {9, "RangeMin", kTypeDouble, -9.0, -24.0, 24.0, "dB", 1.0, 0},
    {10, "RangeMax", kTypeDouble, 9.0, -24.0, 24.0, "dB", 1.0, 0},
    {11, "IdleGain", kTypeDouble, 0.0, -24.0, 24.0, "dB", 1.0, 0},
    {12, "Volume", kTypeDouble, 0.0, -24.0, 24.0, "dB", 1.0, 0},
    {13, "AB", kTypeInt, 0, 0, 1, "", 1.0, 0},
    {14, "Automation", kTypeInt, 0, 0, 2, "", 1.0, 0},
    {15, "Sync", kTypeInt, 0, 0, 1, "", 1.0, 0},
    {16, "ScopeXScale", kTypeDouble, 1.0, 0.0, 1.0, "%", 1.0, 1},
    {17, "ScopeXOffset", kTypeDouble, 0.0, 0.0, 1.0, "%", 1.0, 1},
    {18, "ScopeYScale", kTypeDouble, 1.0, 0.0, 1.0, "%", 1.0, 1},
    {19, "ScopeYOffset", kTypeDouble, 1.0, 0.0, 1.0, "%", 1.0, 1},
    {20, "ScopeInputOnOff", kTypeInt, 1, 0, 1, "", 1.0, 0},
    {21, "ScopeOutputOnOff", kTypeInt, 1, 0, 1, "", 1.0, 0},
    {22, "ScopeGainOnOff", kTypeInt, 1, 0, 1, "", 1.0, 0},
    {23, "ScopeRideOnOff", kTypeInt, 1, 0, 1, "", 1.0, 0},
    {24, "ScopePauseOnOff", kTypeInt, 0, 0, 1, "", 1.0, 0},
    {25, "ScopeReset", kTypeInt, 0, 0, 1, "", 1.0, 0},
    {26, "ScopeScreenOn", kTypeInt, 1, 0, 1, "", 1.0, 0},
    {27, "GainHold", kTypeInt, 0, 0, 1, "", 1.0, 0},
    {28, "EnableNoiseDetection", kTypeInt, 0, 0, 1, "", 1.0, 0},
    {29, "NoiseDetectionTiming", kTypeDouble, 100.0, 1.0, 3000.0, "ms", 2.0, 0},
};

std::vector<double> Doubles(const StateChunk& chunk) {
  std::vector<double> v;
  double x;
  for (int pos = 0; (pos = chunk.GetDouble(&x, pos)) > 0;) v.push_back(x);
  return v;
}

std::vector<double> TableDefaults() {
  std::vector<double> v(kParamCount, 0.0);
  for (const ParamRow& r : kTable) v[r.index] = r.defaultValue;
  return v;
}

Signal Tone(double levelDb, int frames) { return Sine(1000.0, AmplitudeForLevel(levelDb), frames, kRate); }

}  // namespace

// ---------------------------------------------------------------- construction

TEST(Construction, DefinesTheParameterTable) {
  EngineHost host(kRate);
  Zarvolint2& plug = *host.plug;
  ASSERT_EQ(plug.NParams(), 38);
  for (const ParamRow& r : kTable) {
    SCOPED_TRACE(r.name);
    const IParam* p = plug.GetParam(r.index);
    EXPECT_STREQ(p->ParamName(), r.name);
    EXPECT_EQ(p->Kind(), r.kind);
    EXPECT_EQ(p->Value(), r.defaultValue);
    EXPECT_EQ(p->Default(), r.defaultValue);
    EXPECT_EQ(p->Min(), r.min);
    EXPECT_EQ(p->Max(), r.max);
    EXPECT_STREQ(p->Label(), r.label);
    EXPECT_STREQ(p->Group(), "");
    EXPECT_EQ(p->Shape(), r.shape);
    EXPECT_EQ(p->DisplayPrecision(), r.precision);
  }
  for (int i = 30; i < 38; ++i) {
    EXPECT_EQ(plug.GetParam(i)->Kind(), kTypeNone);
    EXPECT_EQ(plug.GetParam(i)->Value(), 0.0);
  }
  const IParam* mode = plug.GetParam(kInputmode);
  ASSERT_EQ(mode->DisplayTextCount(), 3);
  EXPECT_STREQ(mode->DisplayTextFor(0), "Internal");
  EXPECT_STREQ(mode->DisplayTextFor(1), "SideChain1");
  EXPECT_STREQ(mode->DisplayTextFor(2), "SideChain2");
}

TEST(Construction, IdentifiesThePlugIn) {
  EngineHost host(kRate);
  Zarvolint2& plug = *host.plug;
  EXPECT_STREQ(plug.EffectTitle(), "Zarvolint2");
  EXPECT_STREQ(plug.ProductTitle(), "");
  EXPECT_STREQ(plug.MakerTitle(), "Kestravone");
  EXPECT_EQ(plug.VersionCode(), 0x10012);
  EXPECT_EQ(plug.PluginId(), 'QKVD');
  EXPECT_EQ(plug.MakerId(), 'QKVA');
  EXPECT_EQ(plug.NInChannels(), 3);
  EXPECT_EQ(plug.NOutChannels(), 2);
  EXPECT_EQ(plug.GetLatency(), 0);
  // Parameters 0 to 29 are host controls 2 to 31.
  EXPECT_EQ(host.process.controls.size(), 31u);
}

// Both factory presets, and the state saved right after construction, hold the table's defaults
// and 0.0 for the eight undefined parameters.
TEST(Construction, FactoryPresetsAndInitialStateHoldTheDefaults) {
  EngineHost host(kRate);
  Zarvolint2& plug = *host.plug;
  ASSERT_EQ(plug.NPresets(), 2);
  EXPECT_STREQ(plug.GetPreset(0)->mName, "Default");
  EXPECT_STREQ(plug.GetPreset(1)->mName, "Reset");
  const std::vector<double> defaults = TableDefaults();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(plug.GetPreset(i)->mInitialised);
    EXPECT_EQ(Doubles(plug.GetPreset(i)->mData), defaults) << plug.GetPreset(i)->mName;
  }
  StateChunk state;
  ASSERT_TRUE(plug.SerializeParams(&state));
  EXPECT_EQ(Doubles(state), defaults);
  EXPECT_TRUE(plug.StateChunkMatches(defaults.data(), 0, static_cast<int>(defaults.size())));
}

// ---------------------------------------------------------------- the handler's table

enum class Effect { None, ResetsDetectors };

struct ChangeCase {
  const char* name;
  int paramIdx;
  double value;
  Effect effect;
};

class ParamChange : public testing::TestWithParam<ChangeCase> {};

// Riding a steady tone at +6 dB, a host change of each row either leaves the audio bit for bit as
// an untouched twin renders it, or resets the detectors, after which the gate starts closed and
// the gain restarts from 0 dB.
TEST_P(ParamChange, AffectsTheRiderAsItsRowSays) {
  const ChangeCase& c = GetParam();
  EngineHost host(kRate), twin(kRate);
  for (EngineHost* h : {&host, &twin}) h->Restore({{kSensitivityMode, 10.0}});
  const Signal settle = Tone(-24.0, 2 * 48000);
  EXPECT_EQ(host.Render({settle, settle}), twin.Render({settle, settle}));

  if (c.paramIdx >= 0 && c.paramIdx < host.plug->NParams() && host.plug->GetParam(c.paramIdx)->Kind() != kTypeNone)
    host.HostSets(c.paramIdx, c.value);
  else
    host.plug->HandleParamChange(c.paramIdx);
  const Signal next = Tone(-24.0, 9600);
  const Signal out = host.Render({next, next})[0], reference = twin.Render({next, next})[0];
  if (c.effect == Effect::None) {
    EXPECT_EQ(out, reference);
  } else {
    for (int n = 0; n < 24; ++n) ASSERT_EQ(out[n], next[n]) << "sample " << n;
    EXPECT_NEAR(GainDb(next, reference, 0, 48), 6.0, 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParamChange,
    testing::Values(
        ChangeCase{"CurrentGainOutsideReadMode", kCurrentGain, 12.0, Effect::None},
        ChangeCase{"FilterModeSameValue", kFiltermode, 0, Effect::ResetsDetectors},
        ChangeCase{"ModeSameValue", kInputmode, 0, Effect::ResetsDetectors},
        ChangeCase{"TargetLevelSameValue", kTargetLevel, -18.0, Effect::None},
        ChangeCase{"SensitivitySameWholeValue", kSensitivityMode, 10.7, Effect::None},
        ChangeCase{"SensitivityNewValue", kSensitivityMode, 11.0, Effect::ResetsDetectors},
        ChangeCase{"PreDelaySameValue", kPreDelay, 0.0, Effect::None},
        ChangeCase{"NoiseLevelSameValue", kNoiseLevel, -48.0, Effect::None},
        ChangeCase{"RangeMinSameValue", kRangeMin, -9.0, Effect::None},
        ChangeCase{"RangeMaxSameValue", kRangeMax, 9.0, Effect::None},
        ChangeCase{"IdleGainSameValue", kIdleGain, 0.0, Effect::None},
        ChangeCase{"VolumeSameValue", kVolume, 0.0, Effect::None}, ChangeCase{"ABSameValue", kAB, 0, Effect::None},
        ChangeCase{"AutomationSameValue", kAutomation, 0, Effect::None},
        ChangeCase{"SyncWithoutTransport", kSync, 1, Effect::None},
        ChangeCase{"ScopeXScale", kXScale, 0.3, Effect::None}, ChangeCase{"ScopeXOffset", kXOffset, 0.5, Effect::None},
        ChangeCase{"ScopeYScale", kYScale, 0.2, Effect::None}, ChangeCase{"ScopeYOffset", kYOffset, 0.1, Effect::None},
        ChangeCase{"ScopeInputOnOff", kInputOnOff, 0, Effect::None},
        ChangeCase{"ScopeOutputOnOff", kOutputOnOff, 0, Effect::None},
        ChangeCase{"ScopeGainOnOff", kGainOnOff, 0, Effect::None},
        ChangeCase{"ScopeRideOnOff", kRideOnOff, 0, Effect::None},
        ChangeCase{"ScopePauseOnOff", kPauseOnOff, 1, Effect::None},
        ChangeCase{"ScopeResetWithoutPointer", kScopeReset, 1, Effect::None},
        ChangeCase{"ScopeScreenOn", kScreenOn, 0, Effect::None},
        ChangeCase{"GainHoldWhileRiding", kGainHold, 1, Effect::None},
        ChangeCase{"NoiseDetectionTimingUnused", kNoiseDetectionTiming, 100.0, Effect::None},
        ChangeCase{"PresetDumpWithoutPointer", kPresetDumpCommand, 0, Effect::None},
        ChangeCase{"UndefinedParameter", 31, 0, Effect::None}, ChangeCase{"OutOfRangeIndex", 45, 0, Effect::None},
        ChangeCase{"NegativeIndex", -1, 0, Effect::None}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// NoiseDetectionTiming restarts the noise meter even at its current value: with noise detection on,
// the gate shuts until the meter has risen again and the gain heads for IdleGain meanwhile.
TEST(ParamChange, NoiseDetectionTimingRestartsTheNoiseMeter) {
  EngineHost host(kRate), twin(kRate);
  for (EngineHost* h : {&host, &twin})
    h->Restore({{kEnableNoiseDetection, 1}, {kNoiseLevel, -25.0}, {kIdleGain, -24.0}, {kSensitivityMode, 10.0}});
  const Signal settle = Tone(-24.0, 2 * 48000);
  host.Render({settle, settle});
  twin.Render({settle, settle});
  host.HostSets(kNoiseDetectionTiming, 100.0);
  const Signal next = Tone(-24.0, 2400);
  EXPECT_LT(GainDb(next, host.Render({next, next})[0], 1200, 2400), -6.0);
  EXPECT_NEAR(GainDb(next, twin.Render({next, next})[0], 1200, 2400), 6.0, 0.05);
}

// ---------------------------------------------------------------- cross-limits

// An editor as the framework's editor behaves toward the handler: bound controls take a user value
// that differs from theirs and push it through SetParameterFromGUI.
class FakeEditor : public NullGraphics {
public:
  explicit FakeEditor(IPlugBase* plug) : NullGraphics(plug), mPlug(plug) {}
  void ForwardParamValue(int i, double v, bool normalised) override {
    mControls[i] = normalised ? v : mPlug->GetParam(i)->NormaliseValue(v);
  }
  void ApplyUserValueForParam(int i, double v, bool) override {
    ++userValues;
    if (mControls.count(i) && mControls[i] == v) return;
    mControls[i] = v;
    mPlug->SetParameterFromGUI(i, v);
  }
  std::map<int, double> mControls;
  int userValues = 0;

private:
  IPlugBase* mPlug;
};

enum class Path { Host, Editor, Restore };

struct LimitCase {
  const char* name;
  int param, partner;
  double partnerValue, pushed;
};

class CrossLimit : public testing::TestWithParam<std::tuple<LimitCase, Path, bool>> {};

// A bound pushed past its partner settles exactly on the partner's value after one correction,
// and the host's last word is that value: no drift, no bounce. With an editor attached the
// correction goes through its controls, whose normalised round trip misses 3400 Hz by a step.
TEST_P(CrossLimit, SettlesExactlyOnThePartnersValue) {
  const auto& [c, path, withEditor] = GetParam();
  EngineHost host(kRate);
  FakeEditor* editor = nullptr;
  if (withEditor) {
    editor = new FakeEditor(host.plug.get());
    host.plug->AttachEditor(editor);
  }
  host.Restore({{c.partner, c.partnerValue}});
  host.Control(c.param).received.clear();
  host.Control(c.partner).received.clear();
  const IParam* p = host.plug->GetParam(c.param);
  switch (path) {
    case Path::Host: host.HostSets(c.param, c.pushed); break;
    case Path::Restore: host.Restore({{c.param, c.pushed}}); break;
    case Path::Editor:
      if (editor) editor->mControls[c.param] = p->NormaliseValue(c.pushed);
      host.plug->SetParameterFromGUI(c.param, p->NormaliseValue(c.pushed));
      break;
  }
  // A restore corrects in index order: the lower bound comes first and meets the upper one.
  int corrected = c.param;
  double settled = c.partnerValue;
  if (path == Path::Restore && (c.param == kHighCut || c.param == kRangeMax)) {
    corrected = c.partner;
    settled = c.pushed;
  }
  EXPECT_EQ(host.Value(c.param), settled);
  EXPECT_EQ(host.Value(c.partner), settled);
  const std::vector<int>& received = host.Control(corrected).received;
  ASSERT_FALSE(received.empty());
  const int limitCode = CodeOf(host, corrected, settled);
  EXPECT_EQ(host.Control(corrected).code, limitCode);
  // Once the host has the corrected value it hears nothing else; before it, at most the push.
  const auto first = std::find(received.begin(), received.end(), limitCode);
  ASSERT_NE(first, received.end());
  EXPECT_TRUE(std::all_of(first, received.end(), [&](int code) { return code == limitCode; }));
  EXPECT_LE(first - received.begin(), 1);
  if (editor) {
    EXPECT_EQ(editor->mControls[corrected], host.plug->GetParam(corrected)->NormaliseValue(settled));
    EXPECT_GE(editor->userValues, 1);
  }
}

std::string CrossLimitName(const testing::TestParamInfo<std::tuple<LimitCase, Path, bool>>& info) {
  static const char* const kPaths[] = {"Host", "Editor", "Restore"};
  const auto& [c, path, withEditor] = info.param;
  return std::string(c.name) + "_" + kPaths[static_cast<int>(path)] + (withEditor ? "_WithEditor" : "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryPair, CrossLimit,
    testing::Combine(testing::Values(LimitCase{"LowCutAboveHighCut", kLowCut, kHighCut, 3400.0, 5000.0},
                                     LimitCase{"HighCutBelowLowCut", kHighCut, kLowCut, 300.0, 200.0},
                                     LimitCase{"RangeMinAboveRangeMax", kRangeMin, kRangeMax, 9.0, 12.0},
                                     LimitCase{"RangeMaxBelowRangeMin", kRangeMax, kRangeMin, -9.0, -12.0}),
                     testing::Values(Path::Host, Path::Editor, Path::Restore), testing::Bool()),
    CrossLimitName);

// The engine goes on with the corrected value: the filters are designed at it and the range is
// closed on it, exactly as for an instance restored with that value.
TEST(CrossLimit, EngineUsesTheCorrectedValue) {
  struct Case {
    int param;
    double pushed;
    int partner;
    double partnerValue;
  };
  for (const Case& c : {Case{kLowCut, 5000.0, kHighCut, 3400.0}, Case{kRangeMin, 12.0, kRangeMax, 9.0}}) {
    EngineHost host(kRate), twin(kRate);
    for (EngineHost* h : {&host, &twin}) h->Restore({{kFiltermode, 1}, {kNoiseLevel, -90.0}});
    host.HostSets(c.param, c.pushed);
    twin.Restore({{c.param, c.partnerValue}});
    const Signal in = Tone(-30.0, 48000);
    EXPECT_EQ(host.Render({in, in}), twin.Render({in, in}));
  }
}

// ---------------------------------------------------------------- automation

struct AutomationCase {
  const char* name;
  int mode;
  bool touched;  // CurrentGain's host control held by the rider
  bool writes;   // the editor tick sends CurrentGain
};

class AutomationSwitch : public testing::TestWithParam<AutomationCase> {};

TEST_P(AutomationSwitch, TouchesReleasesAndWrites) {
  const AutomationCase& c = GetParam();
  EngineHost host(kRate);
  auto& gain = host.Control(kCurrentGain);
  host.HostSets(kAutomation, c.mode);
  EXPECT_EQ(gain.touched, c.touched);
  const size_t before = gain.received.size();
  host.Render({}, 1024);
  host.plug->HandleEditorTick();
  EXPECT_EQ(gain.received.size(), before + (c.writes ? 1u : 0u));
}

INSTANTIATE_TEST_SUITE_P(Modes, AutomationSwitch,
                         testing::Values(AutomationCase{"Off", 0, false, false}, AutomationCase{"Write", 1, true, true},
                                         AutomationCase{"Read", 2, false, true}),
                         [](const testing::TestParamInfo<AutomationCase>& info) {
                           return std::string(info.param.name);
                         });

// Write mode: touch, the current gain as automation at every due tick, release when switched off.
TEST(AutomationWrite, RecordsTheCurrentGainBetweenTouchAndRelease) {
  EngineHost host(kRate);
  host.Restore({{kSensitivityMode, 10.0}, {kPreDelay, 20.0}});
  auto& gain = host.Control(kCurrentGain);
  host.plug->SetParameterFromGUI(kAutomation, host.plug->GetParam(kAutomation)->NormaliseValue(1));
  EXPECT_TRUE(gain.touched);
  // The edit runs the handler twice (the host echoes it) and a restore of the same mode runs it
  // again: the host is still touched once, so one release balances it.
  host.Restore({{kAutomation, 1.0}, {kSensitivityMode, 10.0}, {kPreDelay, 20.0}});
  const int touches = gain.touches;
  EXPECT_EQ(touches, 1);
  const Signal in = Tone(-30.0, 512);
  Signal out;
  for (int block = 0; block < 200; ++block) {
    out = host.Render({in, in})[0];
    host.plug->HandleEditorTick();
  }
  ASSERT_EQ(gain.automation.size(), 200u);
  // The written gain is the gain on the delayed output's last sample.
  const double written = host.Value(kCurrentGain);
  EXPECT_NEAR(written, 20.0 * std::log10(out[511] / in[511 - 960 + 512]), 1e-3);
  EXPECT_NEAR(written, 9.0, 0.01);
  EXPECT_EQ(gain.automation.back(), CodeOf(host, kCurrentGain, written));

  host.plug->SetParameterFromGUI(kAutomation, 0.0);
  EXPECT_FALSE(gain.touched);
  host.Render({in, in});
  host.plug->HandleEditorTick();
  EXPECT_EQ(gain.automation.size(), 200u);
  EXPECT_EQ(gain.touches, touches);
}

// Ticks fall due once per 10 ms of samples (441 samples at 44.1 kHz, 480 at 48 kHz), counted
// across blocks; a block that ends exactly on a period raises its tick at once.
struct TickCase {
  double rate;
  int block;
};

class AutomationTicks : public testing::TestWithParam<TickCase> {};

TEST_P(AutomationTicks, FallDueOncePerPeriodCountedAcrossBlocks) {
  const TickCase& c = GetParam();
  EngineHost host(c.rate, kStereo, c.block);
  host.HostSets(kAutomation, 1);
  auto& gain = host.Control(kCurrentGain);
  const int period = static_cast<int>(c.rate / 100.0);
  int written = 0;
  for (int block = 1; block <= 60; ++block) {
    const size_t before = gain.received.size();
    host.Render({}, c.block);
    host.plug->HandleEditorTick();
    const bool due = (c.block * block) / period != (c.block * (block - 1)) / period;
    EXPECT_EQ(gain.received.size() - before, due ? 1u : 0u) << "block " << block;
    written += static_cast<int>(gain.received.size() - before);
  }
  EXPECT_GT(written, 0);
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, AutomationTicks,
                         testing::Values(TickCase{44100.0, 100}, TickCase{44100.0, 441}, TickCase{48000.0, 480},
                                         TickCase{48000.0, 240}, TickCase{48000.0, 479}, TickCase{48000.0, 481},
                                         TickCase{96000.0, 960}, TickCase{48000.0, 1024}),
                         [](const testing::TestParamInfo<TickCase>& info) {
                           return "Rate" + std::to_string(static_cast<int>(info.param.rate)) + "Block" +
                                  std::to_string(info.param.block);
                         });

// The editor's automation buttons, clicked in turn: every release meets an open touch, and the
// host's echo of each click acts once.
struct SwitchSequence {
  const char* name;
  std::vector<int> modes;
  int touches, releases;
  bool touchedAtEnd;
};

class AutomationSwitchSequence : public testing::TestWithParam<SwitchSequence> {};

TEST_P(AutomationSwitchSequence, ReleasesOnlyAnOpenTouch) {
  const SwitchSequence& c = GetParam();
  EngineHost host(kRate);
  auto& gain = host.Control(kCurrentGain);
  for (int mode : c.modes) {
    host.plug->SetParameterFromGUI(kAutomation, host.plug->GetParam(kAutomation)->NormaliseValue(mode));
    EXPECT_EQ(gain.touched, mode == 1) << "after mode " << mode;
  }
  EXPECT_EQ(gain.touches, c.touches);
  EXPECT_EQ(gain.releases, c.releases);
  EXPECT_EQ(gain.strayReleases, 0);
  EXPECT_EQ(gain.touched, c.touchedAtEnd);
}

INSTANTIATE_TEST_SUITE_P(Clicks, AutomationSwitchSequence,
                         testing::Values(SwitchSequence{"WriteReadReadWriteOffOff", {1, 2, 2, 1, 0, 0}, 2, 2, false},
                                         SwitchSequence{"WriteReadWrite", {1, 2, 1}, 2, 1, true},
                                         SwitchSequence{"WriteWrite", {1, 1}, 1, 0, true},
                                         SwitchSequence{"ReadOffRead", {2, 0, 2}, 0, 0, false},
                                         SwitchSequence{"WriteOff", {1, 0}, 1, 1, false},
                                         SwitchSequence{"WriteRead", {1, 2}, 1, 1, false}),
                         [](const testing::TestParamInfo<SwitchSequence>& info) {
                           return std::string(info.param.name);
                         });

// A session restore or a host edit of the mode releases as a click does.
TEST(AutomationSwitch, HostAndRestoreReleaseOnlyAnOpenTouch) {
  EngineHost host(kRate);
  auto& gain = host.Control(kCurrentGain);
  host.Restore({{kAutomation, 2.0}});
  host.HostSets(kAutomation, 0);
  EXPECT_EQ(gain.releases, 0);
  host.HostSets(kAutomation, 1);
  host.Restore({{kAutomation, 1.0}});
  host.HostSets(kAutomation, 2);
  host.Restore({{kAutomation, 2.0}});
  EXPECT_EQ(gain.touches, 1);
  EXPECT_EQ(gain.releases, 1);
  EXPECT_EQ(gain.strayReleases, 0);
}

// While the lines refill after a pre-delay change, the written gain carries on from the gain the
// ride had reached: it neither dips to CurrentGain's minimum (-144 dB on a line that restarted from
// silence) nor leaves the parameter's range.
TEST(AutomationWrite, APreDelayChangeCarriesTheWrittenGainOn) {
  for (double preDelay : {0.0, 100.0}) {
    SCOPED_TRACE(preDelay);
    EngineHost host(kRate);
    host.Restore({{kPreDelay, preDelay}, {kSensitivityMode, 10.0}});
    host.HostSets(kAutomation, 1);
    host.Render({Tone(-30.0, 24000), Tone(-30.0, 24000)});  // rides up to RangeMax
    host.plug->HandleEditorTick();
    const double reached = host.Value(kCurrentGain);
    ASSERT_NEAR(reached, 9.0, 0.01);
    host.HostSets(kPreDelay, 500.0);
    int ticks = 0;
    for (int block = 0; block < 24; ++block) {  // 20 ms blocks, within the new 500 ms
      host.Render({Tone(-30.0, 960), Tone(-30.0, 960)});
      host.plug->HandleEditorTick();
      ASSERT_NEAR(host.Value(kCurrentGain), reached, 1e-9) << "block " << block;
      ++ticks;
    }
    EXPECT_EQ(ticks, 24);
  }
}

// Read mode sends back what the host played.
TEST(AutomationRead, EditorTickSendsBackThePlayedGain) {
  EngineHost host(kRate);
  host.HostSets(kAutomation, 2);
  host.HostSets(kCurrentGain, 4.25);
  const int played = host.Control(kCurrentGain).code;
  host.Render({}, 1024);
  host.plug->HandleEditorTick();
  EXPECT_EQ(host.Control(kCurrentGain).received.back(), played);
}

// A host detected as Reason keeps the automation state as it was.
TEST(AutomationSwitch, IgnoredUnderReason) {
  EngineHost host(kRate);
  host.plug->SetHost("Reason", 0);
  host.HostSets(kAutomation, 1);
  EXPECT_FALSE(host.Control(kCurrentGain).touched);
  host.Render({}, 1024);
  host.plug->HandleEditorTick();
  EXPECT_TRUE(host.Control(kCurrentGain).received.empty());
}

// ---------------------------------------------------------------- latency from the handler

// Hosts that take a latency change only from the parameter handler get it there; the rest, the
// RTAS host among them, with the next block.
TEST(Latency, ReachesTheFrameworkFromTheHandlerOnlyForSomeHosts) {
  struct Case {
    const char* host;
    bool fromHandler;
  };
  for (const Case& c :
       {Case{"ProTools", false}, Case{"Logic", true}, Case{"Studio One (Presonus)", true}, Case{"Cubase", false}}) {
    EngineHost host(kRate);
    host.plug->SetHost(c.host, 0);
    host.HostSets(kPreDelay, 10.0);
    const int expected = static_cast<int>(host.Value(kPreDelay) * 0.001 * kRate);
    EXPECT_EQ(host.plug->GetLatency(), c.fromHandler ? expected : 0) << c.host;
    host.Render({}, 64);
    EXPECT_EQ(host.plug->GetLatency(), expected) << c.host;
  }
}
