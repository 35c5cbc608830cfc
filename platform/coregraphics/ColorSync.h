// ColorSync stand-in: the system (display) profile, from which a colour space is made.
#pragma once

#include "MacTypes.h"

typedef struct OpaqueCMProfileRef* CMProfileRef;
inline constexpr OSStatus cmProfileNotFound = -4175;

// The display profile; cmProfileNotFound when the desktop has none.
OSStatus CMGetSystemProfile(CMProfileRef* profile);
OSStatus CMCloseProfile(CMProfileRef profile);
int CMOpenProfileCount();
