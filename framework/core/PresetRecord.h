#pragma once
// One factory preset of the plug-in object.
#include "StateChunk.h"

// Bit pattern 0x3E7AD742AEBDA37D: marks preset values that no pair set.
inline constexpr double kPresetUnsetValue = 9.999e-08;

struct PresetRecord {
  static constexpr int kNameSize = 256;
  bool mInitialised = false;
  char mName[kNameSize] = {};
  StateChunk mData;
  bool mUserAdded = false;
};
