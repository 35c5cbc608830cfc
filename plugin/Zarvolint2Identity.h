#pragma once
// Compiled-in identity and configuration of the gain rider, shared by the plug-in class and the
// host adapter's group (through BundledPlugIdentity).
#include <cstdint>

#include "PlugIdentity.h"

inline constexpr char kPlugMakerName[] = "Kestravone";
inline constexpr uint32_t kPlugMakerId = 'QKVA';
inline constexpr char kPlugProductName[] = "Zarvolint2";
inline constexpr int kPlugProductVersion = 1;
inline constexpr uint32_t kPlugProductId = 'QKVD';
inline constexpr char kPlugCategory[] = "Dynamics";
inline constexpr char kPlugChannelIO[] = "2-1 3-2";
inline constexpr int kPlugVersionCode = 0x10012;  // 1.0.18
// The bundle's own identifier: the editor finds its images through it; the build writes it into
// the bundle's Info file.
inline constexpr char kPlugBundleId[] = "com.kestravone.rtas.Zarvolint2";

inline constexpr PlugIdentity kZarvolint2Identity{kPlugMakerName, kPlugMakerId,  kPlugProductName, kPlugProductVersion,
                                                  kPlugProductId, kPlugCategory, kPlugChannelIO};
