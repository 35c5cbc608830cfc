/*
 * Forwards engine calls to functions looked up by name at the moment of the call. The wrappers
 * share one atomic lookup pointer and one resolver: a nonzero resolver code becomes the wrapper's
 * result and the engine is not entered, otherwise the engine's own result passes through
 * unchanged. No resolved address is kept, so replacing or clearing the lookup takes effect on the
 * next call.
 */
#include "FicEngine.h"

#include <atomic>

namespace {

std::atomic<FicEntryLookup> gLookup{nullptr};

// Resolves an entry; answers 0 with the entry, or the error code.
template <class Proc>
int32_t Resolve(const char* name, Proc* proc) {
  // Loaded once, so the null test and the call use the same pointer even if another thread clears
  // the lookup in between.
  const FicEntryLookup lookup = gLookup.load();
  if (!lookup) return kFicEngineAbsent;
  *proc = reinterpret_cast<Proc>(lookup(name));
  return *proc ? 0 : kFicEntryMissing;
}

}  // namespace

void SetEngineLookup(FicEntryLookup lookup) { gLookup.store(lookup); }
FicEntryLookup GetEngineLookup() { return gLookup.load(); }

int32_t FicGetVersion() {
  FicGetVersionProc proc = nullptr;
  const int32_t err = Resolve(kFicGetVersionName, &proc);
  return err ? err : proc();
}

int32_t FicGestalt(OSType selector, int32_t* response) {
  FicGestaltProc proc = nullptr;
  const int32_t err = Resolve(kFicGestaltName, &proc);
  return err ? err : proc(selector, response);
}

int32_t FicGetMaximumRTASQuantum() {
  FicGetMaximumRTASQuantumProc proc = nullptr;
  const int32_t err = Resolve(kFicGetMaximumRTASQuantumName, &proc);
  return err ? err : proc();
}

int32_t FicRegisterDirectMIDIClient(int32_t number, void* owner, const SFicProcessIdentity* identity,
                                    HostMidiClient** client) {
  // Cleared before resolving, because a failed resolve returns without touching it.
  if (client) *client = nullptr;
  FicRegisterDirectMIDIClientProc proc = nullptr;
  const int32_t err = Resolve(kFicRegisterDirectMIDIClientName, &proc);
  return err ? err : proc(number, owner, identity, client);
}

int32_t FicUnRegisterDirectMIDIClient(HostMidiClient* client) {
  FicUnRegisterDirectMIDIClientProc proc = nullptr;
  const int32_t err = Resolve(kFicUnRegisterDirectMIDIClientName, &proc);
  return err ? err : proc(client);
}

int32_t FicSDSDispatchToken(const void* token) {
  FicSDSDispatchTokenProc proc = nullptr;
  const int32_t err = Resolve(kFicSDSDispatchTokenName, &proc);
  return err ? err : proc(token);
}
