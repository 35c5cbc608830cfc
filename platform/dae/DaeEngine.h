// Scriptable stand-in for the host's audio engine, linked by a host program or
// a test. The engine is one per host process (as the real one is); Reset puts
// it back to its defaults. A host hands LookupEntry to the bundle's loader, and
// scripts the engine between blocks from the thread that renders: transport
// values are atomics, but a client's incoming MIDI must not change while a
// block is being rendered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FicEngineAbi.h"

namespace dae {

inline constexpr int32_t kDefaultVersionWord = 0x0A30;
inline constexpr int32_t kDefaultMaximumQuantum = 1024;
inline constexpr int kMaxMidiClientNumber = 16;

// How the engine answers a registration with a given client number.
enum class MidiAnswer {
  Accept,               // 0 and a client, unless that number is already taken
  Refuse,               // kFicMidiClientRefused, no client
  AcceptWithoutClient,  // 0 but no client (a misbehaving engine)
};

class MidiClient final : public HostMidiClient {
public:
  MidiClient(int number, void* owner, const SFicProcessIdentity& identity);
  MidiClient(const MidiClient&) = delete;
  MidiClient& operator=(const MidiClient&) = delete;
  ~MidiClient() = default;

  int Number() const { return mNumber; }
  void* Owner() const { return mOwner; }
  const SFicProcessIdentity& Identity() const { return mIdentity; }
  bool IsOpen() const { return mOpen; }
  const std::string& Name() const { return mName; }
  // The arguments of the last Open besides the name.
  int32_t OpenReserved() const { return mOpenReserved; }
  int32_t OpenKind() const { return mOpenKind; }
  int32_t OpenFlags() const { return mOpenFlags; }

  // The MIDI of the next block: one inner vector per buffer, in buffer order.
  // Buffers beyond kHostMidiMaxBuffers are dropped.
  void SetIncoming(std::vector<std::vector<HostMidiEvent>> buffers);
  void ClearIncoming();

  int32_t Open(int32_t reserved, const char* name, int32_t kind, int32_t flags) override;
  const HostMidiBufferList* IncomingBuffers() override { return &mList; }
  int32_t GetTempo(double* beatsPerMinute) override;
  int32_t GetTimeSignature(int32_t* numerator, int32_t* denominator) override;
  int32_t IsPlaying(bool* playing) override;
  int32_t GetStoppedPosition(int64_t* samples) override;
  int32_t GetCurrentSamplePosition(int64_t* samples) override;
  int32_t GetTicksOfSamplePosition(int64_t* ticks, int64_t samplePosition) override;

private:
  int mNumber;
  void* mOwner;
  SFicProcessIdentity mIdentity;
  bool mOpen = false;
  std::string mName;
  int32_t mOpenReserved = 0, mOpenKind = 0, mOpenFlags = 0;
  std::vector<std::vector<HostMidiEvent>> mEventStore;
  std::vector<HostMidiBuffer> mBufferStore;
  HostMidiBufferList mList{};
};

// Builds an event; the bytes the plug-in does not read stay zero.
HostMidiEvent MakeMidiEvent(int32_t frameOffset, uint8_t status, uint8_t data1, uint8_t data2);

// Back to defaults: every entry present, version kDefaultVersionWord, variable
// quantum on with kDefaultMaximumQuantum, every registration accepted, no
// clients, 44100 Hz, 120 bpm, 4/4, stopped at 0, no tokens, call counts 0.
void Reset();

// The FicEntryLookup for the bundle's loader.
void* LookupEntry(const char* name);
// Withdraws one entry from LookupEntry (it answers null), or restores all.
void HideEntry(const char* name);
void ShowAllEntries();
// How often the plug-in called an entry (by its name) since Reset.
int EntryCallCount(const char* name);

void SetVersionWord(int32_t word);
void SetVariableQuantum(bool on);
void SetMaximumQuantum(int32_t frames);

void SetMidiAnswer(int number, MidiAnswer answer);
void SetMidiAnswerForAll(MidiAnswer answer);
int MidiClientCount();
MidiClient* MidiClientAt(int index);     // in order of registration
MidiClient* FindMidiClient(int number);  // null when none holds that number
int UnregisteredNullCount();             // unregister calls that passed null

// Transport. The tick count of a sample position p is p / sampleRate * tempo
// / 60 * kFicTicksPerQuarterNote, computed as floor(p * tempo * 16000 /
// sampleRate) in double at the current tempo (the engine has a constant tempo
// map); 0 when the sample rate is not positive.
void SetSampleRate(double rate);
void SetTempo(double beatsPerMinute);
void SetTimeSignature(int32_t numerator, int32_t denominator);
void SetPlaying(bool playing);
void SetStoppedPosition(int64_t samples);
void SetCurrentSamplePosition(int64_t samples);
// Moves the current position by frames while playing (a host calls it after each block).
void AdvanceTransport(int64_t frames);
int64_t TicksOfSamplePosition(int64_t samplePosition);

// The tokens dispatched through FicSDSDispatchToken, each as its bytes.
std::vector<std::vector<uint8_t>> DispatchedTokens();

}  // namespace dae
