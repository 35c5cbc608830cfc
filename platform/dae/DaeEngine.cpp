/*
 * Keeps one process-wide state that two sides share: a plug-in reaches it through entry procedures
 * found by name, and a host or test scripts it through the dae functions. LookupEntry hands out a
 * procedure's address, and a successful registration can then yield a MidiClient, owned by the
 * state, that serves transport values and incoming MIDI. Switches, transport values and call
 * counts are atomics read without a lock, while clients, scripted answers and tokens sit behind
 * one mutex. A client pointer stays good only until that client is unregistered or Reset runs.
 */
#include "DaeEngine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace dae {
namespace {

// The values index hidden, calls and the table in Entries(), so a new entry needs its slot at the
// same position there; kEntryCount must stay last.
enum EntryId { kGetVersion, kGestalt, kMaxQuantum, kRegister, kUnregister, kDispatch, kEntryCount };

// Each value is atomic by itself but the group is not: a read between the two stores of
// SetTimeSignature pairs the new numerator with the old denominator.
struct Transport {
  std::atomic<double> sampleRate{44100.0};
  std::atomic<double> tempo{120.0};
  std::atomic<int32_t> numerator{4};
  std::atomic<int32_t> denominator{4};
  std::atomic<bool> playing{false};
  std::atomic<int64_t> stopped{0};
  std::atomic<int64_t> current{0};
};

struct EngineState {
  std::array<std::atomic<bool>, kEntryCount> hidden{};
  std::array<std::atomic<int>, kEntryCount> calls{};
  std::atomic<int32_t> version{kDefaultVersionWord};
  std::atomic<bool> variableQuantum{true};
  std::atomic<int32_t> maximumQuantum{kDefaultMaximumQuantum};
  Transport transport;

  // Registration and tokens arrive on the host's user-interface thread.
  std::mutex mutex;
  // This field and those below are touched only with mutex held.
  MidiAnswer defaultAnswer = MidiAnswer::Accept;
  std::map<int, MidiAnswer> answers;
  // Held by pointer so a client's address survives growth of the vector and the erasing of its
  // neighbours.
  std::vector<std::unique_ptr<MidiClient>> clients;
  int nullUnregisters = 0;
  std::vector<std::vector<uint8_t>> tokens;
};

EngineState& State() {
  static EngineState state;
  return state;
}

// Entries call this before checking arguments, so rejected calls count too. Relaxed order is
// enough because no other data depends on the counter.
void Count(EntryId id) { State().calls[id].fetch_add(1, std::memory_order_relaxed); }

int32_t EntryGetVersion() {
  Count(kGetVersion);
  return State().version.load() & 0xFFFF;
}

// An unknown selector is no error: the response is 0 and so is the result.
int32_t EntryGestalt(OSType selector, int32_t* response) {
  Count(kGestalt);
  if (!response) return kFicBadParameter;
  *response = selector == kFicGestaltVariableQuantum && State().variableQuantum.load() ? 1 : 0;
  return 0;
}

int32_t EntryGetMaximumRTASQuantum() {
  Count(kMaxQuantum);
  return State().maximumQuantum.load();
}

int32_t EntryRegister(int32_t number, void* owner, const SFicProcessIdentity* identity, HostMidiClient** client) {
  Count(kRegister);
  if (!client) return kFicBadParameter;
  *client = nullptr;
  EngineState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Checked before the scripted answers, so 0 and 17 are refused even under Accept.
  if (number < 1 || number > kMaxMidiClientNumber) return kFicMidiClientRefused;
  auto found = s.answers.find(number);
  // An answer set for this number wins over the default.
  const MidiAnswer answer = found == s.answers.end() ? s.defaultAnswer : found->second;
  if (answer == MidiAnswer::Refuse) return kFicMidiClientRefused;
  // Leaves before the duplicate check and stores nothing, so it succeeds even for a number already
  // held, with *client null.
  if (answer == MidiAnswer::AcceptWithoutClient) return 0;
  for (const auto& c : s.clients)
    if (c->Number() == number) return kFicMidiClientRefused;  // the number is taken
  s.clients.push_back(std::make_unique<MidiClient>(number, owner, identity ? *identity : SFicProcessIdentity{}));
  *client = s.clients.back().get();
  return 0;
}

int32_t EntryUnregister(HostMidiClient* client) {
  Count(kUnregister);
  EngineState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!client) {
    ++s.nullUnregisters;
    return 0;
  }
  // Compares addresses without dereferencing client, so a pointer not in the list just gets
  // kFicUnknownMidiClient.
  auto it = std::find_if(s.clients.begin(), s.clients.end(), [client](const auto& c) { return c.get() == client; });
  if (it == s.clients.end()) return kFicUnknownMidiClient;
  // Destroys the client together with the buffer list it handed out, and frees its number for a
  // new registration.
  s.clients.erase(it);
  return 0;
}

// A non-null token must have at least 38 readable bytes, since the size at bytes 36 and 37 is read
// before it can be judged.
int32_t EntryDispatchToken(const void* token) {
  Count(kDispatch);
  if (!token) return kFicBadToken;
  const auto* bytes = static_cast<const uint8_t*>(token);
  int16_t size = 0;
  std::memcpy(&size, bytes + kFicTokenSizeOffset, sizeof size);
  if (size < kFicTokenMinBytes) return kFicBadToken;
  // A stated size of 300 keeps the first 256 bytes and still succeeds; 37 or a negative size was
  // refused above.
  const int n = std::min<int>(size, kFicTokenMaxBytes);
  EngineState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.tokens.emplace_back(bytes, bytes + n);
  return 0;
}

struct EntrySlot {
  const char* name;
  void* proc;
};

// Slots follow EntryId order, because the index FindEntry gets here also selects the hidden flag
// and the call counter.
const std::array<EntrySlot, kEntryCount>& Entries() {
  static const std::array<EntrySlot, kEntryCount> entries{{
      {kFicGetVersionName, reinterpret_cast<void*>(&EntryGetVersion)},
      {kFicGestaltName, reinterpret_cast<void*>(&EntryGestalt)},
      {kFicGetMaximumRTASQuantumName, reinterpret_cast<void*>(&EntryGetMaximumRTASQuantum)},
      {kFicRegisterDirectMIDIClientName, reinterpret_cast<void*>(&EntryRegister)},
      {kFicUnRegisterDirectMIDIClientName, reinterpret_cast<void*>(&EntryUnregister)},
      {kFicSDSDispatchTokenName, reinterpret_cast<void*>(&EntryDispatchToken)},
  }};
  return entries;
}

int FindEntry(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kEntryCount; ++i)
    if (std::strcmp(Entries()[i].name, name) == 0) return i;
  return -1;
}

}  // namespace

MidiClient::MidiClient(int number, void* owner, const SFicProcessIdentity& identity)
    : mNumber(number), mOwner(owner), mIdentity(identity) {}

// Rebuilds the list from the bottom up: events, then buffer records, then pointers to them. Both
// vectors have their final size before any address is taken. Inner vectors of 3 and 0 events give
// a list count of 2 whose second buffer has count 0.
void MidiClient::SetIncoming(std::vector<std::vector<HostMidiEvent>> buffers) {
  // mList has just this many pointer slots; without the cut the loop would write past them.
  if (buffers.size() > kHostMidiMaxBuffers) buffers.resize(kHostMidiMaxBuffers);
  mEventStore = std::move(buffers);
  mBufferStore.assign(mEventStore.size(), HostMidiBuffer{});
  mList = HostMidiBufferList{};
  for (size_t i = 0; i < mEventStore.size(); ++i) {
    mBufferStore[i].count = static_cast<uint32_t>(mEventStore[i].size());
    mBufferStore[i].events = mEventStore[i].data();
    mList.buffers[i] = &mBufferStore[i];
  }
  mList.count = static_cast<uint32_t>(mEventStore.size());
}

void MidiClient::ClearIncoming() { SetIncoming({}); }

// A null name changes nothing; a repeated call overwrites the earlier name and arguments.
int32_t MidiClient::Open(int32_t reserved, const char* name, int32_t kind, int32_t flags) {
  if (!name) return kFicBadParameter;
  mName = name;
  mOpenReserved = reserved;
  mOpenKind = kind;
  mOpenFlags = flags;
  mOpen = true;
  return 0;
}

int32_t MidiClient::GetTempo(double* beatsPerMinute) {
  if (!beatsPerMinute) return kFicBadParameter;
  *beatsPerMinute = State().transport.tempo.load();
  return 0;
}

int32_t MidiClient::GetTimeSignature(int32_t* numerator, int32_t* denominator) {
  if (!numerator || !denominator) return kFicBadParameter;
  *numerator = State().transport.numerator.load();
  *denominator = State().transport.denominator.load();
  return 0;
}

int32_t MidiClient::IsPlaying(bool* playing) {
  if (!playing) return kFicBadParameter;
  *playing = State().transport.playing.load();
  return 0;
}

int32_t MidiClient::GetStoppedPosition(int64_t* samples) {
  if (!samples) return kFicBadParameter;
  *samples = State().transport.stopped.load();
  return 0;
}

int32_t MidiClient::GetCurrentSamplePosition(int64_t* samples) {
  if (!samples) return kFicBadParameter;
  *samples = State().transport.current.load();
  return 0;
}

int32_t MidiClient::GetTicksOfSamplePosition(int64_t* ticks, int64_t samplePosition) {
  if (!ticks) return kFicBadParameter;
  *ticks = TicksOfSamplePosition(samplePosition);
  return 0;
}

HostMidiEvent MakeMidiEvent(int32_t frameOffset, uint8_t status, uint8_t data1, uint8_t data2) {
  HostMidiEvent e{};
  e.frameOffset = frameOffset;
  e.status = status;
  e.data1 = data1;
  e.data2 = data2;
  return e;
}

// Destroys the registered clients, so drop pointers from MidiClientAt or FindMidiClient first. The
// atomics are restored before the lock is taken, so a concurrent reader can see a half-reset
// engine.
void Reset() {
  EngineState& s = State();
  for (auto& h : s.hidden) h = false;
  for (auto& c : s.calls) c = 0;
  s.version = kDefaultVersionWord;
  s.variableQuantum = true;
  s.maximumQuantum = kDefaultMaximumQuantum;
  s.transport.sampleRate = 44100.0;
  s.transport.tempo = 120.0;
  s.transport.numerator = 4;
  s.transport.denominator = 4;
  s.transport.playing = false;
  s.transport.stopped = 0;
  s.transport.current = 0;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.defaultAnswer = MidiAnswer::Accept;
  s.answers.clear();
  s.clients.clear();
  s.nullUnregisters = 0;
  s.tokens.clear();
}

// The hidden flag matters only here: a procedure pointer fetched before HideEntry keeps working.
void* LookupEntry(const char* name) {
  const int i = FindEntry(name);
  if (i < 0 || State().hidden[i].load()) return nullptr;
  return Entries()[i].proc;
}

void HideEntry(const char* name) {
  const int i = FindEntry(name);
  if (i >= 0) State().hidden[i] = true;
}

void ShowAllEntries() {
  for (auto& h : State().hidden) h = false;
}

// An unknown name gives 0, the same as an entry that was not called.
int EntryCallCount(const char* name) {
  const int i = FindEntry(name);
  return i < 0 ? 0 : State().calls[i].load();
}

void SetVersionWord(int32_t word) { State().version = word; }
void SetVariableQuantum(bool on) { State().variableQuantum = on; }
void SetMaximumQuantum(int32_t frames) { State().maximumQuantum = frames; }

void SetMidiAnswer(int number, MidiAnswer answer) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().answers[number] = answer;
}

// Also drops the per-number answers, so call it before SetMidiAnswer when scripting exceptions.
// Clients already registered stay.
void SetMidiAnswerForAll(MidiAnswer answer) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().answers.clear();
  State().defaultAnswer = answer;
}

int MidiClientCount() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return static_cast<int>(State().clients.size());
}

// Indexes shift down when an earlier client is unregistered.
MidiClient* MidiClientAt(int index) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto& clients = State().clients;
  return index >= 0 && index < static_cast<int>(clients.size()) ? clients[index].get() : nullptr;
}

MidiClient* FindMidiClient(int number) {
  std::lock_guard<std::mutex> lock(State().mutex);
  for (const auto& c : State().clients)
    if (c->Number() == number) return c.get();
  return nullptr;
}

int UnregisteredNullCount() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().nullUnregisters;
}

void SetSampleRate(double rate) { State().transport.sampleRate = rate; }
void SetTempo(double beatsPerMinute) { State().transport.tempo = beatsPerMinute; }
void SetTimeSignature(int32_t numerator, int32_t denominator) {
  State().transport.numerator = numerator;
  State().transport.denominator = denominator;
}
// Changes the flag alone; the stopped and current positions keep their values until set
// separately.
void SetPlaying(bool playing) { State().transport.playing = playing; }
void SetStoppedPosition(int64_t samples) { State().transport.stopped = samples; }
void SetCurrentSamplePosition(int64_t samples) { State().transport.current = samples; }

void AdvanceTransport(int64_t frames) {
  if (State().transport.playing.load()) State().transport.current.fetch_add(frames);
}

// At 44100 Hz and 120 bpm, sample 44100 gives 1920000 ticks, two quarter notes. Floor rounds
// towards minus infinity: sample 1 gives 43 (from 43.54) and sample -1 gives -44.
int64_t TicksOfSamplePosition(int64_t samplePosition) {
  const double rate = State().transport.sampleRate.load();
  // Written as a negation so that a NaN rate also gives 0.
  if (!(rate > 0.0)) return 0;
  // ticks per sample = tempo / 60 * 960000 / rate = tempo * 16000 / rate
  const double ticks = std::floor(static_cast<double>(samplePosition) * State().transport.tempo.load() *
                                  (static_cast<double>(kFicTicksPerQuarterNote) / 60.0) / rate);
  // Keeps the cast within int64_t, whose limit is about 9.22e18; NaN and infinity fail the test as
  // well.
  if (!(std::fabs(ticks) < 9.0e18)) return 0;
  return static_cast<int64_t>(ticks);
}

// Returns a copy in dispatch order, which later dispatches or Reset do not alter.
std::vector<std::vector<uint8_t>> DispatchedTokens() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().tokens;
}

}  // namespace dae
