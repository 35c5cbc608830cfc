#pragma once
// What a host hands the plug-in with a block: MIDI short messages and the transport.
#include <cstdint>

struct MidiShortEvent {
  int32_t frameOffset = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

// Host transport at the start of a block; fields the host does not supply keep these values.
struct TransportSnapshot {
  double tempo = -1.0;
  double samplePosition = -1.0;
  double quarterNotePosition = -1.0;
  double spare1 = -1.0;
  double spare2 = -1.0;
  double spare3 = -1.0;
  int32_t timeSigNumerator = 4;
  int32_t timeSigDenominator = 4;
  bool playing = false;
  bool flag2 = false;
};
