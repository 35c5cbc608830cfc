// Carbon events: parameters, handler chains, call-next-handler and dispatch to targets.
#include <cstring>

#include "CarbonInternal.h"

using namespace carbonimpl;

namespace {

// A handler that answers eventNotHandledErr passes the event on to the next one, as does
// CallNextEventHandler; the target's standard handler is tried once, last.
OSStatus RunChain(OpaqueEventHandlerCallRef& call, EventRef event) {
  // The position moves on before the handler runs, so CallNextEventHandler resumes at the handler
  // after it, and this loop does not repeat those once control returns here.
  while (call.next < call.chain.size()) {
    auto handler = call.chain[call.next++];
    // The chain is a snapshot, so a handler removed during the dispatch is still in it and has to
    // be skipped.
    if (handler->removed) continue;
    const OSStatus result = handler->proc(&call, event, handler->userData);
    if (result != eventNotHandledErr) return result;
  }
  // A handler that calls CallNextEventHandler and then answers eventNotHandledErr itself brings
  // the chain here twice; standardTried keeps the standard handler to one run.
  if (call.standardTried || !call.target->alive || !call.target->standard) return eventNotHandledErr;
  call.standardTried = true;
  return call.target->standard(event);
}

}  // namespace

namespace carbonimpl {

OSStatus Dispatch(std::shared_ptr<OpaqueEventTargetRef> target, EventRef event) {
  OpaqueEventHandlerCallRef call;
  call.target = target;
  // Walking backwards puts the newest handler first: A then B installed gives the chain B, A. The
  // copied pointers keep the handlers alive, and changes to the target's list meanwhile do not
  // disturb the chain.
  for (auto it = target->handlers.rbegin(); it != target->handlers.rend(); ++it)
    if ((*it)->Wants(event)) call.chain.push_back(*it);
  RetainEvent(event);
  OSStatus result = RunChain(call, event);
  // Only eventNotHandledErr travels on; any other result, errors included, ends the dispatch here.
  if (result == eventNotHandledErr && target->next && target->next->alive) result = Dispatch(target->next, event);
  ReleaseEvent(event);
  return result;
}

}  // namespace carbonimpl

OSStatus CreateEvent(CFAllocatorRef, UInt32 eventClass, UInt32 kind, EventTime, EventAttributes, EventRef* outEvent) {
  if (!outEvent) return paramErr;
  auto* e = new OpaqueEventRef;
  e->eventClass = eventClass;
  e->kind = kind;
  *outEvent = e;
  return noErr;
}
EventRef RetainEvent(EventRef event) {
  CFRetain(event);
  return event;
}
void ReleaseEvent(EventRef event) { CFRelease(event); }
UInt32 GetEventClass(EventRef event) { return event->eventClass; }
UInt32 GetEventKind(EventRef event) { return event->kind; }

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size, const void* data) {
  if (!event || (size && !data)) return paramErr;
  auto& p = event->params[name];
  p.type = type;
  p.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  return noErr;
}

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType, EventParamType* actualType,
                           ByteCount bufferSize, ByteCount* actualSize, void* data) {
  if (!event) return paramErr;
  auto it = event->params.find(name);
  if (it == event->params.end()) return eventParameterNotFoundErr;
  // Types are not converted: a mismatch answers as if the parameter were absent.
  if (desiredType != typeWildCard && desiredType != it->second.type) return eventParameterNotFoundErr;
  if (actualType) *actualType = it->second.type;
  // A short buffer gets the leading bytes and still noErr, while actualSize reports the full
  // length: 6 stored bytes and a buffer of 4 copy 4 and report 6. A first call with size 0 thus
  // asks for the length.
  const ByteCount n = std::min<ByteCount>(bufferSize, it->second.bytes.size());
  if (data && n) std::memcpy(data, it->second.bytes.data(), n);
  if (actualSize) *actualSize = it->second.bytes.size();
  return noErr;
}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, UInt32 numTypes,
                             const EventTypeSpec* types, void* userData, EventHandlerRef* outRef) {
  if (!target || !handler || (numTypes && !types)) return paramErr;
  auto h = std::make_shared<OpaqueEventHandlerRef>();
  h->proc = handler;
  h->types.assign(types, types + numTypes);
  h->userData = userData;
  // A plain pointer, since the target owns its handlers and a shared one would form a cycle.
  h->target = target;
  target->handlers.push_back(h);
  if (outRef) *outRef = h.get();
  return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler) {
  if (!handler || handler->removed) return paramErr;
  // Set before the erase, for a running chain that still holds the handler and must pass over it.
  handler->removed = true;
  auto& list = handler->target->handlers;
  std::erase_if(list, [handler](const auto& h) { return h.get() == handler; });  // may free the handler
  return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event) {
  if (!callRef) return paramErr;
  return RunChain(*callRef, event);
}
