// Objects: reference counts, zombies, autorelease and delayed messages; character sets, fonts
// and colours.
#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "CocoaInternal.h"
#include "CoreFoundation.h"
#include "Desktop.h"

namespace {
int gLiveObjects = 0;
}  // namespace

// ---- NSObject ----
namespace {

// Objects alive, and the zombies of deallocated ones with what they were; the zombies' memory is
// kept (the oldest given back beyond a bound) so that their addresses stay theirs meanwhile.
struct ObjectRegistry {
  std::unordered_set<const NSObject*> live;
  std::unordered_map<const void*, std::string> zombies;
  std::deque<void*> kept;
};
constexpr size_t kZombiesKept = 1 << 16;
ObjectRegistry& Objects() {
  static auto* registry = new ObjectRegistry;  // outlives every static object that may release
  return *registry;
}

std::string Address(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

std::string ClassName(const NSObject& object) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(object).name();
  std::free(name);
  return out;
}

// A request of performSelector_withObject_afterDelay; what it retains goes with it.
struct DelayedPerform {
  DelayedPerform(NSObject* t, NSObject* a, std::string s) : target(t->retain()), argument(a), selector(std::move(s)) {
    if (argument) argument->retain();
  }
  DelayedPerform(const DelayedPerform&) = delete;
  DelayedPerform& operator=(const DelayedPerform&) = delete;
  ~DelayedPerform() {
    if (argument) argument->release();
    target->release();
  }
  NSObject* target;
  NSObject* argument;
  std::string selector;
  desktop::TimerId timer = 0;
};
// The clock's callback owns a request: the clock dropping it (a reset) lets its objects go.
std::vector<std::weak_ptr<DelayedPerform>> gDelayedPerforms;

}  // namespace

NSObject::NSObject() {
  ++gLiveObjects;
  Objects().live.insert(this);
  Objects().zombies.erase(this);
}
NSObject::~NSObject() {
  --gLiveObjects;
  Objects().live.erase(this);
}

void* NSObject::operator new(size_t size) { return ::operator new(size); }
void NSObject::operator delete(void* memory) noexcept {
  ObjectRegistry& r = Objects();
  r.zombies.try_emplace(memory, "<NSObject: " + Address(memory) + ">");
  r.kept.push_back(memory);
  if (r.kept.size() > kZombiesKept) {
    void* oldest = r.kept.front();
    r.kept.pop_front();
    r.zombies.erase(oldest);
    ::operator delete(oldest);
  }
}

bool NSObject::IsAlive(const NSObject* object) { return object && Objects().live.count(object) != 0; }

void NSObject::CheckAlive(const char* message) const { CheckAlive(static_cast<const void*>(this), message); }

void NSObject::CheckAlive(const void* object, const char* message) {
  if (Objects().live.count(static_cast<const NSObject*>(object))) return;
  const auto zombie = Objects().zombies.find(object);
  if (zombie != Objects().zombies.end())
    CFCrash(std::string("-") + message + ": message sent to deallocated instance " + zombie->second);
  CFCrash(std::string("-") + message + ": message sent to " + Address(object) + ", which is no object");
}

// A pool's release: the object is looked up before anything of it is touched.
void NSObject::PoolRelease(void* object) {
  CheckAlive(object, "release");
  static_cast<NSObject*>(object)->release();
}

NSObject* NSObject::retain() {
  CheckAlive("retain");
  ++mRefs;
  return this;
}
void NSObject::release() {
  CheckAlive("release");
  if (--mRefs > 0) return;
  Objects().zombies[this] = description();  // named while it still is what it was
  delete this;
}
NSObject* NSObject::autorelease() {
  CheckAlive("autorelease");
  NSAutoreleasePool::addObject(this, PoolRelease);
  return this;
}
int NSObject::retainCount() const {
  CheckAlive("retainCount");
  return mRefs;
}
std::string NSObject::description() const { return "<" + ClassName(*this) + ": " + Address(this) + ">"; }
bool NSObject::performAction(const std::string&, NSObject*) { return false; }
int NSObject::LiveObjects() { return gLiveObjects; }

void NSObject::performSelector_withObject_afterDelay(const std::string& selector, NSObject* object, double delay) {
  auto request = std::make_shared<DelayedPerform>(this, object, selector);
  const desktop::Nanos wait = std::max<desktop::Nanos>(desktop::SecondsToNanos(delay), 1);
  request->timer = desktop::TheDesktop().Schedule(wait, 0, [request] {
    const std::shared_ptr<DelayedPerform> hold = request;  // the clock drops its copy now
    std::erase_if(gDelayedPerforms, [&](const auto& w) { return w.expired() || w.lock() == hold; });
    NSAutoreleasePool pool;
    hold->target->performAction(hold->selector, hold->argument);
  });
  gDelayedPerforms.push_back(request);
}

namespace {
void CancelPerforms(const std::function<bool(const DelayedPerform&)>& matches) {
  std::vector<std::shared_ptr<DelayedPerform>> cancelled;  // released once the list is settled
  std::erase_if(gDelayedPerforms, [&](const std::weak_ptr<DelayedPerform>& w) {
    const auto request = w.lock();
    if (!request) return true;
    if (!matches(*request)) return false;
    cancelled.push_back(request);
    return true;
  });
  for (const auto& request : cancelled) desktop::TheDesktop().Cancel(request->timer);
}
}  // namespace

void NSObject::cancelPreviousPerformRequestsWithTarget_selector_object(NSObject* target, const std::string& selector,
                                                                       NSObject* object) {
  CancelPerforms(
      [&](const DelayedPerform& r) { return r.target == target && r.selector == selector && r.argument == object; });
}

void NSObject::cancelPreviousPerformRequestsWithTarget(NSObject* target) {
  CancelPerforms([&](const DelayedPerform& r) { return r.target == target; });
}

// ---- Characters, fonts, colours ----
void NSMutableCharacterSet::addCharactersInString(const NSStringRef& text) {
  if (!text) return;
  for (char32_t c : CFDecodeUTF8(text->str())) mChars.insert(c);
}

std::shared_ptr<NSFont> NSFont::fontWithName_size(const NSStringRef& name, CGFloat size) {
  auto f = std::make_shared<NSFont>();
  f->fontName = name ? name->str() : std::string();
  // Cocoa gives the user's font size for 0 and below.
  f->pointSize = size > 0 ? size : 12.0;
  return f;
}

std::shared_ptr<NSColor> NSColor::colorWithCalibratedRed_green_blue_alpha(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  auto c = std::make_shared<NSColor>();
  *c = NSColor{r, g, b, a};
  return c;
}
