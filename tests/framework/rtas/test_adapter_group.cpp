// The adapter's group and process object in-process over the library, with the recording plug-in.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "DaeEngine.h"
#include "FicEngine.h"
#include "IPlugDigiView.h"
#include "IPlugGroup.h"
#include "IPlugProcess.h"
#include "ProbePlug.h"

namespace {

TEST(AdapterGroup, CategoryBitsByExactName) {
  const struct {
    const char* text;
    uint32_t bits;
  } kCases[] = {{"None", 0},         {"Dynamics", 2}, {"SoundField", 512}, {"dynamics", 8192},
                {"Dynamics ", 8192}, {"", 8192},      {nullptr, 8192}};
  for (const auto& c : kCases) EXPECT_EQ(PlugInCategoryBits(c.text), c.bits) << (c.text ? c.text : "(null)");
}

TEST(AdapterGroup, StemCodesAreTheLibrarysAndNoStemOutsideTheTable) {
  EXPECT_EQ(StemFormatByChannels(0), kFicStemNone);
  // The library's own reading of each code gives the channel count back.
  for (int channels = 1; channels <= 8; ++channels)
    EXPECT_EQ(StemFormatChannelCount(StemFormatByChannels(channels)), channels) << channels;
  EXPECT_EQ(StemFormatByChannels(1), kFicStemMono);
  EXPECT_EQ(StemFormatByChannels(2), kFicStemStereo);
  EXPECT_EQ(StemFormatByChannels(8), kFicStem7_1);
  for (int channels : {-1, 9, 100, INT_MIN, INT_MAX})
    EXPECT_EQ(StemFormatByChannels(channels), kFicStemNone) << channels;
}

// A group declaring from another channel string than the plug-in's.
class GroupOf : public IPlugGroup {
public:
  explicit GroupOf(const char* channelIO) : mChannelIO(channelIO) {}

protected:
  const char* ChannelIO() const override { return mChannelIO; }

private:
  const char* mChannelIO;
};

struct DeclaredType {
  OSType id;
  int inputStem, outputStem;
};

TEST(AdapterGroup, DeclaresOneTypePerConfigurationUpToTheTypeIds) {
  const OSType efn1 = MakeOSType("EFN1"), efn2 = MakeOSType("EFN2");
  const struct {
    const char* channelIO;
    std::vector<DeclaredType> types;
  } kCases[] = {
      {"2-1 3-2", {{efn1, kFicStemMono, kFicStemMono}, {efn2, kFicStemStereo, kFicStemStereo}}},
      // More configurations than type IDs: the ones past the table are not declared.
      {"1-1 2-2 3-3 4-4", {{efn1, kFicStemMono, kFicStemMono}, {efn2, kFicStemMono, kFicStemStereo}}},
      // A token that does not parse uses no ID; counts past the stem table give no stem.
      {"2-1 x 10-9", {{efn1, kFicStemMono, kFicStemMono}, {efn2, kFicStemNone, kFicStemNone}}},
      {"3-2 ", {{efn1, kFicStemStereo, kFicStemStereo}}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.channelIO);
    GroupOf group(c.channelIO);
    group.StartGroup();
    ASSERT_EQ(group.GetNumEffectTypes(), static_cast<int>(c.types.size()));
    for (size_t i = 0; i < c.types.size(); ++i) {
      const CEffectType* type = group.GetEffectType(static_cast<int>(i));
      EXPECT_EQ(type->GetTypeID(), c.types[i].id);
      EXPECT_EQ(type->GetInputStem(), c.types[i].inputStem);
      EXPECT_EQ(type->GetOutputStem(), c.types[i].outputStem);
      EXPECT_EQ(type->GetProcessCreator(), &NewPlugProcess);
    }
  }
}

TEST(AdapterGroup, StartRegistersThePlaceholderViewClass) {
  CViewClassRegistry::Clear();
  IPlugGroup group;
  group.StartGroup();
  EXPECT_TRUE(CViewClassRegistry::IsRegistered("IPlugDigiView"));
  std::unique_ptr<CPlugInView> view(CViewClassRegistry::Create("IPlugDigiView"));
  EXPECT_NE(dynamic_cast<IPlugDigiView*>(view.get()), nullptr);
  CViewClassRegistry::Clear();
}

class AdapterProcess : public testing::Test {
protected:
  void SetUp() override {
    dae::Reset();
    SetEngineLookup(&dae::LookupEntry);
  }
  void TearDown() override {
    SetEngineLookup(nullptr);
    dae::Reset();
  }
};

TEST_F(AdapterProcess, ASecondPreparationPublishesNothingTwiceAndKeepsOneMidiClient) {
  auto process = std::make_unique<IPlugProcessRTAS>(MakeOSType("PRBE"));
  process->PrepareEffect();
  ASSERT_EQ(process->GetNumControls(), probe::kControlCount);
  ASSERT_EQ(dae::MidiClientCount(), 1);
  process->PrepareEffect();
  EXPECT_EQ(process->GetNumControls(), probe::kControlCount);
  EXPECT_EQ(process->GetMasterBypassControlIndex(), 1);
  EXPECT_EQ(dae::MidiClientCount(), 1);
  EXPECT_EQ(dae::EntryCallCount(kFicRegisterDirectMIDIClientName), 1);
  // The one client goes with the process: none is left registered.
  process.reset();
  EXPECT_EQ(dae::MidiClientCount(), 0);
}

// The process releases the touches it started, counted by itself; a touch the host holds on the
// same control is not the adapter's to release.
TEST_F(AdapterProcess, ReleasesOnlyTheTouchesItStarted) {
  constexpr int kGainControl = 2, kTouchControl = 3;
  auto process = std::make_unique<IPlugProcessRTAS>(MakeOSType("PRBE"));
  process->PrepareEffect();
  // The plug-in touches Gain twice (a release in between), the host once on its own.
  for (double touch : {1.0, 0.0, 1.0}) {
    const int code = process->GetControl(kTouchControl)->ValueToControl(touch);
    ASSERT_EQ(process->SetControlValue(kTouchControl, code), kFicNoErr);
  }
  process->TouchControl(kGainControl);
  ASSERT_EQ(process->GetControl(kGainControl)->GetHostLog().touchDepth, 2);
  ASSERT_EQ(process->GetControl(kGainControl)->GetHostLog().touchCount, 3);
  process.reset();
  const auto tokens = dae::DispatchedTokens();
  ASSERT_EQ(tokens.size(), 1u);
  probe::DestroyToken token{};
  ASSERT_EQ(tokens[0].size(), sizeof token);
  std::memcpy(&token, tokens[0].data(), sizeof token);
  EXPECT_EQ(token.touchDepth[kGainControl - 1], 1);  // the host's own touch stays
  for (int i = 0; i < token.controlCount && i < 7; ++i) {
    if (i != kGainControl - 1) {
      EXPECT_EQ(token.touchDepth[i], 0) << "control " << i + 1;
    }
  }
}

}  // namespace
