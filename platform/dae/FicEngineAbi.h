// The audio engine's named entries and the records it exchanges with a plug-in.
//
// A plug-in bundle never links the engine. The host hands the bundle's loader a
// FicEntryLookup; the plug-in library resolves every entry by its name through
// it at the moment of the call. A null lookup means no engine is present
// (kFicEngineAbsent); a lookup that answers null for a name means the engine
// lacks that entry (kFicEntryMissing). Everything here is plain data or called
// through a vtable, so it crosses the boundary of a dlopen'ed bundle unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef ZV_OSTYPE_DEFINED
#define ZV_OSTYPE_DEFINED
typedef uint32_t OSType;
#endif

// Four characters packed big-end first, the value of the literal 'abcd' without
// relying on multi-character constants (which warn).
constexpr OSType MakeOSType(const char (&c)[5]) {
  return (OSType(uint8_t(c[0])) << 24) | (OSType(uint8_t(c[1])) << 16) | (OSType(uint8_t(c[2])) << 8) |
         OSType(uint8_t(c[3]));
}

// Engine result codes.
inline constexpr int32_t kFicEngineAbsent = -2812;
inline constexpr int32_t kFicEntryMissing = -2802;
inline constexpr int32_t kFicBadToken = -2804;
inline constexpr int32_t kFicBadParameter = -2805;
inline constexpr int32_t kFicMidiClientRefused = -2810;
inline constexpr int32_t kFicUnknownMidiClient = -2811;

// Gestalt selector: a non-zero response when the engine runs variable block
// sizes, whose upper bound FicGetMaximumRTASQuantum gives.
inline constexpr OSType kFicGestaltVariableQuantum = MakeOSType("vqta");

inline constexpr int64_t kFicTicksPerQuarterNote = 960000;

// Who a process is, as the plug-in library tells the engine.
struct SFicProcessIdentity {
  int32_t hostId;  // the library's ID of the process instance
  OSType makerId;
  OSType productId;
  OSType typeId;
};

// One incoming MIDI event, 16 bytes.
struct HostMidiEvent {
  int32_t frameOffset;  // frame of the block the event belongs to
  uint8_t reserved0[4];
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  uint8_t reserved1[5];
};
static_assert(sizeof(HostMidiEvent) == 16);
static_assert(offsetof(HostMidiEvent, frameOffset) == 0);
static_assert(offsetof(HostMidiEvent, status) == 8);
static_assert(offsetof(HostMidiEvent, data1) == 9);
static_assert(offsetof(HostMidiEvent, data2) == 10);

// count consecutive events.
struct HostMidiBuffer {
  uint32_t count;
  HostMidiEvent* events;
};

// count, then that many buffer pointers. The engine's list has a fixed
// capacity so that the per-block hand-over allocates nothing.
inline constexpr uint32_t kHostMidiMaxBuffers = 16;
struct HostMidiBufferList {
  uint32_t count;
  HostMidiBuffer* buffers[kHostMidiMaxBuffers];
};

// The engine's direct MIDI client: incoming MIDI and the transport. All calls
// answer 0 on success. The engine owns the object; a plug-in hands it back
// through FicUnRegisterDirectMIDIClient.
class HostMidiClient {
public:
  // Called once after registration; a plug-in opens its input with (0, name, 1, 0).
  virtual int32_t Open(int32_t reserved, const char* name, int32_t kind, int32_t flags) = 0;
  // The buffers of the block now being rendered.
  virtual const HostMidiBufferList* IncomingBuffers() = 0;
  virtual int32_t GetTempo(double* beatsPerMinute) = 0;
  virtual int32_t GetTimeSignature(int32_t* numerator, int32_t* denominator) = 0;
  virtual int32_t IsPlaying(bool* playing) = 0;
  virtual int32_t GetStoppedPosition(int64_t* samples) = 0;
  virtual int32_t GetCurrentSamplePosition(int64_t* samples) = 0;
  virtual int32_t GetTicksOfSamplePosition(int64_t* ticks, int64_t samplePosition) = 0;

protected:
  ~HostMidiClient() = default;
};

// A token for FicSDSDispatchToken carries its int16 total size at byte 36 and
// is at least 38 bytes long; the engine copies that many bytes (up to its cap).
inline constexpr int kFicTokenSizeOffset = 36;
inline constexpr int kFicTokenMinBytes = 38;
inline constexpr int kFicTokenMaxBytes = 256;

typedef void* (*FicEntryLookup)(const char* name);

typedef int32_t (*FicGetVersionProc)();                                 // 16-bit version word
typedef int32_t (*FicGestaltProc)(OSType selector, int32_t* response);  // 0, response set
typedef int32_t (*FicGetMaximumRTASQuantumProc)();                      // largest block, frames
typedef int32_t (*FicRegisterDirectMIDIClientProc)(int32_t number, void* owner, const SFicProcessIdentity* identity,
                                                   HostMidiClient** client);
typedef int32_t (*FicUnRegisterDirectMIDIClientProc)(HostMidiClient* client);  // null accepted
typedef int32_t (*FicSDSDispatchTokenProc)(const void* token);

inline constexpr char kFicGetVersionName[] = "FicGetVersion";
inline constexpr char kFicGestaltName[] = "FicGestalt";
inline constexpr char kFicGetMaximumRTASQuantumName[] = "FicGetMaximumRTASQuantum";
inline constexpr char kFicRegisterDirectMIDIClientName[] = "FicRegisterDirectMIDIClient";
inline constexpr char kFicUnRegisterDirectMIDIClientName[] = "FicUnRegisterDirectMIDIClient";
inline constexpr char kFicSDSDispatchTokenName[] = "FicSDSDispatchToken";
