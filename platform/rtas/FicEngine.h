// The audio engine's entries as the plug-in calls them. Every call resolves
// its entry by name through the lookup the host gave the loader, at the moment
// of the call: without a lookup the engine is absent (kFicEngineAbsent); a
// lookup that answers null means the entry is missing (kFicEntryMissing). A
// failed registration leaves *client null. None of these run on the render path.
#pragma once

#include "FicTypes.h"

// Set by NewMachOPlugIn; null clears it.
void SetEngineLookup(FicEntryLookup lookup);
FicEntryLookup GetEngineLookup();

int32_t FicGetVersion();  // the engine's 16-bit version word, or an error
int32_t FicGestalt(OSType selector, int32_t* response);
int32_t FicGetMaximumRTASQuantum();
int32_t FicRegisterDirectMIDIClient(int32_t number, void* owner, const SFicProcessIdentity* identity,
                                    HostMidiClient** client);
int32_t FicUnRegisterDirectMIDIClient(HostMidiClient* client);
int32_t FicSDSDispatchToken(const void* token);
