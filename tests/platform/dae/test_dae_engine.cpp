// The engine stand-in: its named entries, scripted MIDI registration, the MIDI
// buffer layouts a plug-in reads, and the transport.
#include <gtest/gtest.h>

#include <cstring>

#include "DaeEngine.h"

namespace {

// The caller must name the type that belongs to the entry, since the cast checks nothing. An
// unknown or hidden name gives a null pointer, which must not be called; tests for those use
// LookupEntry directly.
template <class Proc>
Proc Entry(const char* name) {
  return reinterpret_cast<Proc>(dae::LookupEntry(name));
}

// Asks for one client number through the named entry, as a plug-in would. The same identity fills
// both identity arguments, and being static it outlives the call.
int32_t Register(int number, HostMidiClient** client) {
  static SFicProcessIdentity identity{42, MakeOSType("Mkr1"), MakeOSType("Prd1"), MakeOSType("Typ1")};
  return Entry<FicRegisterDirectMIDIClientProc>(kFicRegisterDirectMIDIClientName)(number, &identity, &identity, client);
}

// The engine's state sits behind free functions and is shared by the tests. Resetting on both
// sides keeps settings, hidden entries and clients of one test out of the next.
class EngineTest : public testing::Test {
protected:
  void SetUp() override { dae::Reset(); }
  void TearDown() override { dae::Reset(); }
};

TEST_F(EngineTest, AnswersItsEntriesByName) {
  EXPECT_EQ(Entry<FicGetVersionProc>(kFicGetVersionName)(), dae::kDefaultVersionWord);
  auto gestalt = [](OSType selector) {
    // Starts at -1 so that an answer of 0 shows the entry really wrote a response.
    int32_t response = -1;
    EXPECT_EQ(Entry<FicGestaltProc>(kFicGestaltName)(selector, &response), 0);
    return response;
  };
  EXPECT_EQ(gestalt(kFicGestaltVariableQuantum), 1);
  // An unknown selector is no error: the call succeeds and answers 0.
  EXPECT_EQ(gestalt(MakeOSType("what")), 0);
  EXPECT_EQ(Entry<FicGestaltProc>(kFicGestaltName)(kFicGestaltVariableQuantum, nullptr), kFicBadParameter);
  EXPECT_EQ(Entry<FicGetMaximumRTASQuantumProc>(kFicGetMaximumRTASQuantumName)(), dae::kDefaultMaximumQuantum);
  dae::SetVersionWord(0x1234);
  dae::SetVariableQuantum(false);
  dae::SetMaximumQuantum(64);
  EXPECT_EQ(Entry<FicGetVersionProc>(kFicGetVersionName)(), 0x1234);
  EXPECT_EQ(gestalt(kFicGestaltVariableQuantum), 0);
  EXPECT_EQ(Entry<FicGetMaximumRTASQuantumProc>(kFicGetMaximumRTASQuantumName)(), 64);
  // Three calls went through the lambda and one had a null response, so the refused call counts
  // too.
  EXPECT_EQ(dae::EntryCallCount(kFicGestaltName), 4);

  EXPECT_EQ(dae::LookupEntry("FicNoSuchEntry"), nullptr);
  EXPECT_EQ(dae::LookupEntry(nullptr), nullptr);
  // Hiding takes away one name only; the version entry can still be found until all are shown
  // again.
  dae::HideEntry(kFicGestaltName);
  EXPECT_EQ(dae::LookupEntry(kFicGestaltName), nullptr);
  EXPECT_NE(dae::LookupEntry(kFicGetVersionName), nullptr);
  dae::ShowAllEntries();
  EXPECT_NE(dae::LookupEntry(kFicGestaltName), nullptr);
}

TEST_F(EngineTest, RegistrationIsRefusedForChosenNumbers) {
  dae::SetMidiAnswer(7, dae::MidiAnswer::Refuse);
  dae::SetMidiAnswer(6, dae::MidiAnswer::Refuse);
  dae::SetMidiAnswer(5, dae::MidiAnswer::AcceptWithoutClient);
  struct Case {
    int number;
    int32_t result;
    bool client;
  };
  // The rows run in order against one engine, so the order matters: number 4 succeeds once and is
  // then refused because it is in use. The last two rows lie just outside the range 1 to
  // kMaxMidiClientNumber.
  const Case cases[] = {
      {7, kFicMidiClientRefused, false},
      {6, kFicMidiClientRefused, false},
      {5, 0, false},
      {4, 0, true},
      {4, kFicMidiClientRefused, false},  // taken by the client just made
      {0, kFicMidiClientRefused, false},
      {dae::kMaxMidiClientNumber + 1, kFicMidiClientRefused, false},
  };
  for (const auto& c : cases) {
    // A non-null start value proves that the entry clears the pointer itself. Number 5 needs this
    // most: its result is 0, yet no client is handed out, so a caller has to check the pointer as
    // well as the result.
    HostMidiClient* client = reinterpret_cast<HostMidiClient*>(0x1);
    EXPECT_EQ(Register(c.number, &client), c.result) << c.number;
    EXPECT_EQ(client != nullptr, c.client) << c.number;
  }
  // Only number 4 left a client behind; accepting without a client adds none.
  ASSERT_EQ(dae::MidiClientCount(), 1);
  dae::MidiClient* made = dae::MidiClientAt(0);
  EXPECT_EQ(made->Number(), 4);
  EXPECT_EQ(made->Identity().hostId, 42);
  EXPECT_EQ(made->Identity().typeId, MakeOSType("Typ1"));
  EXPECT_EQ(Register(3, nullptr), kFicBadParameter);

  // One call now overrides the answers per number, and the whole valid range is refused.
  dae::SetMidiAnswerForAll(dae::MidiAnswer::Refuse);
  HostMidiClient* client = nullptr;
  for (int n = 1; n <= dae::kMaxMidiClientNumber; ++n) EXPECT_EQ(Register(n, &client), kFicMidiClientRefused);
}

TEST_F(EngineTest, UnregisterAcceptsNullAndKnownClientsOnly) {
  auto unregister = Entry<FicUnRegisterDirectMIDIClientProc>(kFicUnRegisterDirectMIDIClientName);
  HostMidiClient* client = nullptr;
  ASSERT_EQ(Register(7, &client), 0);
  EXPECT_EQ(unregister(nullptr), 0);
  EXPECT_EQ(dae::UnregisteredNullCount(), 1);
  // Built here and never registered, so the engine does not know it and must refuse it, even
  // though it is a real client object.
  dae::MidiClient stray(1, nullptr, SFicProcessIdentity{});
  EXPECT_EQ(unregister(&stray), kFicUnknownMidiClient);
  EXPECT_EQ(unregister(client), 0);
  EXPECT_EQ(dae::MidiClientCount(), 0);
  EXPECT_EQ(Register(7, &client), 0);  // the number is free again
}

TEST_F(EngineTest, ClientOpensAndDeliversBuffersInTheHostLayout) {
  HostMidiClient* client = nullptr;
  ASSERT_EQ(Register(7, &client), 0);
  EXPECT_EQ(client->Open(0, "Plug Midi", 1, 0), 0);
  // Both pointers reach the same client: the plug-in's side opens and reads, the engine's side
  // supplies the events and sees what was opened.
  dae::MidiClient* engineSide = dae::FindMidiClient(7);
  EXPECT_TRUE(engineSide->IsOpen());
  EXPECT_EQ(engineSide->Name(), "Plug Midi");
  EXPECT_EQ(engineSide->OpenKind(), 1);

  EXPECT_EQ(client->IncomingBuffers()->count, 0u);
  // Two buffers go in, the second one empty. It keeps its place in the list with a count of 0 and
  // is not dropped.
  engineSide->SetIncoming(
      {{dae::MakeMidiEvent(0, 0x90, 60, 100), dae::MakeMidiEvent(5, 0x80, 60, 0), dae::MakeMidiEvent(31, 0xB0, 7, 127)},
       {}});
  const HostMidiBufferList* list = client->IncomingBuffers();
  ASSERT_EQ(list->count, 2u);
  ASSERT_EQ(list->buffers[0]->count, 3u);
  EXPECT_EQ(list->buffers[1]->count, 0u);
  // Read as the plug-in does: by byte offset.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&list->buffers[0]->events[2]);
  int32_t frame = 0;
  // Fixes the layout by offset: the frame is in bytes 0 to 3, and the three MIDI bytes are at 8, 9
  // and 10. Reordering the event's fields would break a plug-in that reads it this way.
  std::memcpy(&frame, bytes, 4);
  EXPECT_EQ(frame, 31);
  EXPECT_EQ(bytes[8], 0xB0);
  EXPECT_EQ(bytes[9], 7);
  EXPECT_EQ(bytes[10], 127);
  const auto* second = reinterpret_cast<const uint8_t*>(&list->buffers[0]->events[1]);
  EXPECT_EQ(second - bytes, -16);  // consecutive 16-byte events

  // Three buffers too many are offered; the list stops at its maximum.
  engineSide->SetIncoming(std::vector<std::vector<HostMidiEvent>>(kHostMidiMaxBuffers + 3));
  EXPECT_EQ(client->IncomingBuffers()->count, kHostMidiMaxBuffers);
  engineSide->ClearIncoming();
  EXPECT_EQ(client->IncomingBuffers()->count, 0u);
}

TEST_F(EngineTest, TransportAndTicks) {
  HostMidiClient* client = nullptr;
  ASSERT_EQ(Register(7, &client), 0);
  dae::SetTempo(90.0);
  dae::SetTimeSignature(6, 8);
  dae::SetStoppedPosition(1000);
  dae::SetCurrentSamplePosition(5000);
  double tempo = 0;
  int32_t num = 0, den = 0;
  // Starts as true, so the false expected below must have been written by the call.
  bool playing = true;
  int64_t stopped = 0, current = 0;
  EXPECT_EQ(client->GetTempo(&tempo), 0);
  EXPECT_EQ(client->GetTimeSignature(&num, &den), 0);
  EXPECT_EQ(client->IsPlaying(&playing), 0);
  EXPECT_EQ(client->GetStoppedPosition(&stopped), 0);
  EXPECT_EQ(client->GetCurrentSamplePosition(&current), 0);
  EXPECT_EQ(tempo, 90.0);
  EXPECT_EQ(num, 6);
  EXPECT_EQ(den, 8);
  EXPECT_FALSE(playing);
  EXPECT_EQ(stopped, 1000);
  EXPECT_EQ(current, 5000);
  EXPECT_EQ(client->GetTempo(nullptr), kFicBadParameter);

  dae::AdvanceTransport(100);  // stopped: no movement
  dae::SetPlaying(true);
  dae::AdvanceTransport(100);
  ASSERT_EQ(client->GetCurrentSamplePosition(&current), 0);
  // Only the advance made while playing counts: 5000 + 100.
  EXPECT_EQ(current, 5100);

  struct Case {
    double rate, tempo;
    int64_t position, ticks;
  };
  // Ticks are position / rate * tempo / 60 * 960000, with 960000 ticks to a quarter. For 48000
  // samples at 48000 Hz and 90 bpm that is 1 * 1.5 * 960000 = 1440000. A rate of 0 must give 0
  // ticks and still succeed, not divide.
  const Case cases[] = {
      {44100, 120, 44100, 1920000},                      // one second at 120 bpm: two quarters
      {44100, 120, 22050, 960000},                       // one quarter
      {48000, 90, 48000, 1440000},                       // 1.5 quarters
      {44100, 120, 1, 43},                               // 43.54 ticks, floored
      {44100, 120, 0, 0},           {0, 120, 44100, 0},  // no rate, no ticks
  };
  for (const auto& c : cases) {
    dae::SetSampleRate(c.rate);
    dae::SetTempo(c.tempo);
    int64_t ticks = -1;
    EXPECT_EQ(client->GetTicksOfSamplePosition(&ticks, c.position), 0);
    EXPECT_EQ(ticks, c.ticks) << c.rate << " Hz, " << c.tempo << " bpm, " << c.position;
  }
}

TEST_F(EngineTest, KeepsDispatchedTokens) {
  auto dispatch = Entry<FicSDSDispatchTokenProc>(kFicSDSDispatchTokenName);
  // The token carries its own length as a 16-bit number at kFicTokenSizeOffset. 38 is accepted,
  // and the kept token has 38 bytes, not the 40 of this array.
  uint8_t token[40] = {};
  std::memcpy(token + 4, "SETV", 4);
  int16_t size = 38;
  std::memcpy(token + kFicTokenSizeOffset, &size, 2);
  EXPECT_EQ(dispatch(token), 0);
  // The same bytes with a length of 20 are refused. Neither this token nor the null one is kept,
  // so the list below has one entry.
  size = 20;
  std::memcpy(token + kFicTokenSizeOffset, &size, 2);
  EXPECT_EQ(dispatch(token), kFicBadToken);
  EXPECT_EQ(dispatch(nullptr), kFicBadToken);
  const auto tokens = dae::DispatchedTokens();
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].size(), 38u);
  EXPECT_EQ(std::memcmp(tokens[0].data() + 4, "SETV", 4), 0);
}

}  // namespace
