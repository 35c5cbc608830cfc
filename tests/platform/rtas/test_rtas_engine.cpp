// The engine entries as the plug-in calls them: resolved by name at each call.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DaeEngine.h"
#include "FicEngine.h"

namespace {

// An engine that is there but knows no name, unlike a null lookup, which means no engine; the two
// give different error codes.
void* NoEntries(const char*) { return nullptr; }

struct EntryCase {
  const char* name;
  std::function<int32_t()> call;
  int32_t answer;  // from the default engine
};

class EngineEntryTest : public testing::Test {
protected:
  void SetUp() override { dae::Reset(); }
  void TearDown() override {
    // The lookup is global to the program, so it is taken back here or the next test would start
    // with this one's engine.
    SetEngineLookup(nullptr);
    dae::Reset();
  }

  HostMidiClient* client = nullptr;
  int32_t response = 0;
  uint8_t token[kFicTokenMinBytes] = {0, 0, 0, 0, 'S', 'E', 'T', 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,
                                      0, 0, 0, 0, 0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 38, 0};
  // The calls capture the fixture and write into client and response, which the tests read
  // afterwards. The unregister case passes null, so the client registered just before it stays
  // with the engine.
  std::vector<EntryCase> Cases() {
    return {
        {kFicGetVersionName, [] { return FicGetVersion(); }, dae::kDefaultVersionWord},
        {kFicGestaltName, [this] { return FicGestalt(kFicGestaltVariableQuantum, &response); }, 0},
        {kFicGetMaximumRTASQuantumName, [] { return FicGetMaximumRTASQuantum(); }, dae::kDefaultMaximumQuantum},
        {kFicRegisterDirectMIDIClientName, [this] { return FicRegisterDirectMIDIClient(7, this, nullptr, &client); },
         0},
        {kFicUnRegisterDirectMIDIClientName, [] { return FicUnRegisterDirectMIDIClient(nullptr); }, 0},
        {kFicSDSDispatchTokenName, [this] { return FicSDSDispatchToken(token); }, 0},
    };
  }
};

TEST_F(EngineEntryTest, AbsentEngineAnswers2812) {
  SetEngineLookup(nullptr);
  for (const auto& c : Cases()) EXPECT_EQ(c.call(), kFicEngineAbsent) << c.name;
  EXPECT_EQ(client, nullptr);
}

TEST_F(EngineEntryTest, MissingEntryAnswers2802) {
  SetEngineLookup(&NoEntries);
  for (const auto& c : Cases()) EXPECT_EQ(c.call(), kFicEntryMissing) << c.name;
  // One entry withdrawn from a working engine: only that one is missing.
  SetEngineLookup(&dae::LookupEntry);
  for (const auto& hidden : Cases()) {
    // Each round registers number 7 and hides one entry. The reset frees the number and brings the
    // entry back, so it must come before HideEntry.
    dae::Reset();
    dae::HideEntry(hidden.name);
    for (const auto& c : Cases())
      EXPECT_EQ(c.call(), std::string(c.name) == hidden.name ? kFicEntryMissing : c.answer)
          << hidden.name << " / " << c.name;
  }
}

TEST_F(EngineEntryTest, PresentEngineAnswersThroughItsEntries) {
  SetEngineLookup(&dae::LookupEntry);
  for (const auto& c : Cases()) {
    EXPECT_EQ(c.call(), c.answer) << c.name;
    // One call must reach the engine exactly once, with no extra probing of the entry.
    EXPECT_EQ(dae::EntryCallCount(c.name), 1) << c.name;
  }
  // Written through the pointer given to FicGestalt; the return value is only the status.
  EXPECT_EQ(response, 1);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(dae::FindMidiClient(7), client);
  EXPECT_EQ(dae::DispatchedTokens().size(), 1u);
  dae::SetVersionWord(0x0912);
  EXPECT_EQ(FicGetVersion(), 0x0912);  // resolved again at each call
}

TEST_F(EngineEntryTest, RefusedRegistrationLeavesNoClient) {
  SetEngineLookup(&dae::LookupEntry);
  dae::SetMidiAnswer(7, dae::MidiAnswer::Refuse);
  // A non-null start value, never dereferenced here, shows that the refused call itself clears the
  // pointer.
  client = reinterpret_cast<HostMidiClient*>(0x1);
  EXPECT_EQ(FicRegisterDirectMIDIClient(7, this, nullptr, &client), kFicMidiClientRefused);
  EXPECT_EQ(client, nullptr);
}

}  // namespace
