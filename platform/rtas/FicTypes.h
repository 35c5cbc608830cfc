// Types, result codes and records shared by the host plug-in library, the
// plug-in code that derives from it and the host programs that load a bundle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "FicEngineAbi.h"

// The few Mac view types the library's hooks take.
#include "MacViewTypes.h"

// Library result codes; 0 is success. The engine's own codes are in FicEngineAbi.h.
inline constexpr int kFicNoErr = 0;
inline constexpr int kFicBundleLoadFailed = -7001;    // host helper: dlopen failed
inline constexpr int kFicLoaderEntryMissing = -7002;  // host helper: no loader entry in the bundle
inline constexpr int kFicNoGroup = -7003;             // the plug-in's factory gave no group
inline constexpr int kFicUnknownEffectType = -7004;
inline constexpr int kFicProcessNotCreated = -7005;  // no creator, or it gave null or threw
inline constexpr int kFicBadArgument = -7006;
inline constexpr int kFicAlreadyPrepared = -7007;
inline constexpr int kFicNotPrepared = -7008;
inline constexpr int kFicNoView = -7009;
inline constexpr int kFicUnexpected = -7099;  // an exception of another kind
inline constexpr int kFicChunkRejected = -7157;
inline constexpr int kFicChunkOverrun = -7158;  // a save wrote a size beyond the record
inline constexpr int kFicBadControlIndex = -7300;

// What the library raises inside the bundle; its host-facing entries turn it
// into their result code, so nothing is thrown across the bundle boundary.
struct HostLibraryError {
  int code;
};

// Process kinds: what a type's processes run as.
inline constexpr int kFicProcessKindNone = 0;
inline constexpr int kFicProcessKindOffline = 1;
inline constexpr int kFicProcessKindRealTime = 3;

// Block size of real-time processes when the engine gives none.
inline constexpr int kFicDefaultBlockSize = 32;

enum class FicControlKind : int32_t { OnOff = 1, Discrete = 2, Linear = 3, List = 4 };

// One host automation point: set while the control was touched.
struct HostAutomationPoint {
  uint64_t sequence;  // running number of the process's automation points, from 1
  int32_t value;
};

// A plug-in chunk record, laid out in bytes. The host allocates capacity bytes
// for the whole record and says so in the header, so that a plug-in can refuse
// a size it cannot hold (saving) or that claims more than the record (loading).
inline constexpr int kFicChunkHeaderBytes = 56;
struct SFicPlugInChunk {
  int32_t size;      // 0: total bytes written, header included
  int32_t capacity;  // 4: bytes available for the whole record, header included
  int32_t version;   // 8
  OSType makerId;    // 12
  OSType productId;  // 16
  OSType chunkId;    // 20
  OSType typeId;     // 24
  char name[28];     // 28: host's label
  // payload from byte 56

  uint8_t* Payload() { return reinterpret_cast<uint8_t*>(this) + kFicChunkHeaderBytes; }
  const uint8_t* Payload() const { return reinterpret_cast<const uint8_t*>(this) + kFicChunkHeaderBytes; }
  int PayloadCapacity() const { return capacity - kFicChunkHeaderBytes; }
};
static_assert(sizeof(SFicPlugInChunk) == kFicChunkHeaderBytes);
static_assert(offsetof(SFicPlugInChunk, size) == 0);
static_assert(offsetof(SFicPlugInChunk, capacity) == 4);
static_assert(offsetof(SFicPlugInChunk, chunkId) == 20);

struct FicChunkRecordDeleter {
  void operator()(SFicPlugInChunk* chunk) const { ::operator delete(chunk); }
};
using FicChunkRecord = std::unique_ptr<SFicPlugInChunk, FicChunkRecordDeleter>;

// A zeroed record of capacityBytes (at least the header) with its capacity set.
inline FicChunkRecord NewChunkRecord(int capacityBytes) {
  const int bytes = capacityBytes < kFicChunkHeaderBytes ? kFicChunkHeaderBytes : capacityBytes;
  void* memory = ::operator new(static_cast<size_t>(bytes));
  std::memset(memory, 0, static_cast<size_t>(bytes));
  auto* chunk = new (memory) SFicPlugInChunk{};
  chunk->capacity = bytes;
  return FicChunkRecord(chunk);
}
