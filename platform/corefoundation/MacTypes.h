// Basic Mac types and result codes shared by the Carbon, Core Graphics and Cocoa stand-ins.
#pragma once

#include <cstdint>

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef unsigned char Boolean;
typedef int32_t OSStatus;
typedef int16_t OSErr;
typedef uint32_t OSType;
typedef uint32_t FourCharCode;
typedef OSType ResType;
typedef uintptr_t URefCon;
typedef unsigned long ByteCount;
typedef unsigned long ItemCount;
typedef const unsigned char* ConstStr255Param;
// A Pascal string: the first byte is the length, leaving room for up to 255 characters.
typedef unsigned char Str255[256];

#include "MacViewTypes.h"
typedef GrafPtr CGrafPtr;

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus memFullErr = -108;
inline constexpr OSStatus eventNotHandledErr = -9874;
inline constexpr OSStatus eventParameterNotFoundErr = -9870;
inline constexpr OSStatus errNoRootControl = -30590;
inline constexpr OSStatus errUnknownControl = -30584;
inline constexpr OSStatus errInvalidWindowRef = -5600;
inline constexpr OSStatus gestaltUndefSelectorErr = -5551;

// Packs four characters with the first in the highest byte, so "abcd" gives 0x61626364. The array
// parameter of five takes a four-character literal plus its terminator and rejects other lengths
// at compile time. The uint8_t casts keep a character above 0x7F from sign-extending over its
// neighbours.
constexpr FourCharCode FourCC(const char (&c)[5]) {
  return (FourCharCode(uint8_t(c[0])) << 24) | (FourCharCode(uint8_t(c[1])) << 16) |
         (FourCharCode(uint8_t(c[2])) << 8) | FourCharCode(uint8_t(c[3]));
}
