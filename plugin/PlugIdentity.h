#pragma once
// Compiled-in identity and configuration of the plug-in, shared by the plug-in class and the
// host adapter's group (which declares the effect types before any plug-in exists).
#include <cstdint>

inline constexpr char kPlugMakerName[] = "Kestravone";
inline constexpr uint32_t kPlugMakerId = 'QKVA';
inline constexpr char kPlugProductName[] = "Zarvolint2";
inline constexpr int kPlugProductVersion = 1;
inline constexpr uint32_t kPlugProductId = 'QKVD';
inline constexpr char kPlugCategory[] = "Dynamics";
inline constexpr char kPlugChannelIO[] = "2-1 3-2";
inline constexpr int kPlugVersionCode = 0x10012;  // 1.0.18
