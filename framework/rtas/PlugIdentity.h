#pragma once
// The compiled-in identity of the plug-in a bundle carries, as the host adapter's group declares it.
#include <cstdint>

struct PlugIdentity {
  const char* makerName;
  uint32_t makerId;
  const char* productName;
  int productVersion;
  uint32_t productId;
  const char* category;
  const char* channelIO;  // "in-out" tokens separated by blanks; the last input of each is the key
};

// Defined by the plug-in beside CreatePlugInstance. The group declares the effect types before any
// plug-in exists, so the identity cannot come from an instance.
const PlugIdentity& BundledPlugIdentity();
