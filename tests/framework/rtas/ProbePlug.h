#pragma once
// A recording plug-in on the RTAS adapter, for tests of the process object. What the host hands
// it (MIDI, transport, block size, version, connected inputs) lands in parameters of kind None:
// they have no host control but travel in the state chunk, so a host reads them back exactly from
// a saved chunk. Its editor only records host control clicks. When it goes, it dispatches an engine token with the touch depth of every host
// control, because the controls die with the process.
#include <cstddef>
#include <cstdint>

#include "FicEngineAbi.h"

namespace probe {

inline constexpr int kMaxEvents = 8;

enum Param : int {
  kGain = 0,  // Double -10..10: output = input x gain
  kTouch,     // Int 0..1: 1 touches the Gain control at the host, 0 releases it
  kChoice,    // Enum: Red, Green, Blue
  kClick,     // Int 0..7: the editor records a host control click on that parameter
  // Kind None from here on: what the plug-in received.
  kBlocks,                                     // ProcessDoubles calls
  kEventCount,                                 // MIDI events received
  kFirstEvent,                                 // the first kMaxEvents events, PackEvent
  kSamplePosition = kFirstEvent + kMaxEvents,  // the last block's transport snapshot ...
  kTempo,
  kQuarterNotes,
  kNumerator,
  kDenominator,
  kPlaying,
  kSpare1,
  kFlag2,
  kQueriedTempo,  // ... and the single queries
  kQueriedSamplePosition,
  kQueriedNumerator,
  kQueriedDenominator,
  kVersionCode,
  kBlockSize,
  kConnectedInputs,
  kParamCount
};

inline constexpr int kControlCount = 1 + kBlocks;  // master bypass, then Gain, Touch, Choice, Click

// One MIDI event with the number of blocks processed before it arrived, in one exact double.
inline double PackEvent(int blocksBefore, int frameOffset, int status, int data1, int data2) {
  return (static_cast<double>(blocksBefore) * 4096.0 + frameOffset) * 16777216.0 + status * 65536.0 + data1 * 256.0 +
         data2;
}

inline constexpr OSType kDestroyTokenMagic = MakeOSType("PbDn");
struct DestroyToken {
  OSType magic;
  int32_t controlCount;
  int32_t touchDepth[7];  // controls 1 to 7
  int16_t size;           // the engine's token size field
  int16_t unused;
};
static_assert(offsetof(DestroyToken, size) == kFicTokenSizeOffset);
static_assert(sizeof(DestroyToken) >= kFicTokenMinBytes);

}  // namespace probe
