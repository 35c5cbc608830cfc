/*
 * Keeps reference-counted objects, strings held as UTF-8, and an alert answered from a queue of
 * prepared answers. Each object enters a shared registry of live addresses when constructed, and
 * retain, release and the count query look it up there before they touch its memory. The release
 * that brings the count to zero records the object's kind and then deletes it, so a later call
 * with the same address can still be described. Text enters through one creation helper that
 * converts it to UTF-8, and lengths are worked out by decoding it again.
 */
#include "CoreFoundation.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "Desktop.h"

namespace {

std::atomic<int> gLive{0};

// Objects alive, and the kind of those deallocated (until their address is used again), so that
// a call with a dead object is told apart without touching its memory.
struct Registry {
  std::mutex lock;
  std::unordered_set<const CFObject*> live;
  std::unordered_map<const CFObject*, const char*> dead;
};
// The registry is allocated on first use and never destroyed, so objects deleted while the process
// shuts down can still lock it.
Registry& Objects() {
  static auto* registry = new Registry;
  return *registry;
}

// Needs a fully alive object, because dynamic_cast reads its run-time type. Anything other than a
// string is reported as "CFType".
const char* KindOf(const CFObject* object) {
  return dynamic_cast<const CFStringObject*>(object) ? "CFString" : "CFType";
}

// Crashes, naming the object, unless it is alive.
void CheckAlive(CFTypeRef object, const char* call) {
  if (!object) CFCrash(std::string(call) + " called with NULL");
  Registry& r = Objects();
  std::lock_guard<std::mutex> hold(r.lock);
  if (r.live.count(object)) return;
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(object));
  // Reached only for an address that is not live. The search compares addresses and never
  // dereferences one, and a hit yields a reason such as "CFRelease called with a deallocated
  // CFString" followed by the address.
  const auto dead = r.dead.find(object);
  CFCrash(std::string(call) + " called with " + (dead != r.dead.end() ? "a deallocated " : "an unknown object ") +
          (dead != r.dead.end() ? dead->second : "") + " " + address);
}

// Mac OS Roman 0x80..0xFF as Unicode code points.
constexpr char32_t kMacRomanHigh[128] = {
    0xC4,   0xC5,   0xC7,   0xC9,   0xD1,   0xD6,   0xDC,   0xE1,   0xE0,   0xE2,   0xE4, 0xE3,   0xE5,
    0xE7,   0xE9,   0xE8,   0xEA,   0xEB,   0xED,   0xEC,   0xEE,   0xEF,   0xF1,   0xF3, 0xF2,   0xF4,
    0xF6,   0xF5,   0xFA,   0xF9,   0xFB,   0xFC,   0x2020, 0xB0,   0xA2,   0xA3,   0xA7, 0x2022, 0xB6,
    0xDF,   0xAE,   0xA9,   0x2122, 0xB4,   0xA8,   0x2260, 0xC6,   0xD8,   0x221E, 0xB1, 0x2264, 0x2265,
    0xA5,   0xB5,   0x2202, 0x2211, 0x220F, 0x3C0,  0x222B, 0xAA,   0xBA,   0x3A9,  0xE6, 0xF8,   0xBF,
    0xA1,   0xAC,   0x221A, 0x192,  0x2248, 0x2206, 0xAB,   0xBB,   0x2026, 0xA0,   0xC0, 0xC3,   0xD5,
    0x152,  0x153,  0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0xF7,   0x25CA, 0xFF, 0x178,  0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0xB7,   0x201A, 0x201E, 0x2030, 0xC2, 0xCA,   0xC1,
    0xCB,   0xC8,   0xCD,   0xCE,   0xCF,   0xCC,   0xD3,   0xD4,   0xF8FF, 0xD2,   0xDA, 0xDB,   0xD9,
    0x131,  0x2C6,  0x2DC,  0xAF,   0x2D8,  0x2D9,  0x2DA,  0xB8,   0x2DD,  0x2DB,  0x2C7};

// The new string starts with one reference, which belongs to the caller; null text gives a null
// string. For example, the MacRoman byte 0x8E picks table entry 14, U+00E9, which is stored as the
// bytes C3 A9.
CFStringRef MakeString(const char* text, CFStringEncoding encoding) {
  if (!text) return nullptr;
  auto* s = new CFStringObject;
  if (encoding == kCFStringEncodingMacRoman) {
    // Bytes are read as unsigned so that those from 0x80 up give a table index of 0 to 127 and not
    // a negative one.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
      CFAppendUTF8(s->utf8, *p < 0x80 ? *p : kMacRomanHigh[*p - 0x80]);
  } else {
    // The bytes are stored unchecked; a malformed sequence shows only when CFDecodeUTF8 reads it.
    s->utf8 = text;
  }
  return s;
}

}  // namespace

CFObject::CFObject() {
  ++gLive;
  Registry& r = Objects();
  std::lock_guard<std::mutex> hold(r.lock);
  r.live.insert(this);
  // The allocator may hand out the address of a deleted object again, so the old record goes and
  // cannot describe the new object.
  r.dead.erase(this);
}
CFObject::~CFObject() {
  --gLive;
  Registry& r = Objects();
  std::lock_guard<std::mutex> hold(r.lock);
  // This base destructor runs after the derived one, so an object still counts as live while its
  // own destructor releases what it holds.
  r.live.erase(this);
}

void CFCrash(const std::string& reason) {
  std::fprintf(stderr, "*** crashed: %s\n", reason.c_str());
  std::fflush(stderr);
  std::abort();
}

int CFLiveObjectCount() { return gLive.load(); }

// Each branch puts the top bits in the lead byte and six bits in each byte after it. U+20AC takes
// the three-byte branch and becomes E2 82 AC.
void CFAppendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string CFDecodeUTF8(std::string_view text) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The sequence length comes from the lead byte; 0 marks a byte that cannot start a sequence,
    // such as a stray continuation byte.
    const size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    bool ok = n != 0 && i + n <= text.size();
    for (size_t k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(text[i + k]);
      ok = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    // Indexed by sequence length, this is the smallest code point that needs that many bytes. C0
    // 80 decodes to 0, which is below 0x80, and is refused as overlong.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && c >= kLeast[n] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    out.push_back(ok ? c : kReplacement);
    // Stepping one byte after a failure keeps a good character that follows: E2 41 gives U+FFFD
    // and then "A".
    i += ok ? n : 1;
  }
  return out;
}

CFTypeRef CFRetain(CFTypeRef object) {
  CheckAlive(object, "CFRetain");
  ++object->refCount;
  return object;
}

void CFRelease(CFTypeRef object) {
  CheckAlive(object, "CFRelease");
  if (--object->refCount > 0) return;
  {
    // The kind is recorded before the delete, while the type can still be read. The inner block
    // must end first, because the destructor locks the same mutex and would otherwise deadlock.
    Registry& r = Objects();
    std::lock_guard<std::mutex> hold(r.lock);
    r.dead[object] = KindOf(object);
  }
  delete object;
}

CFIndex CFGetRetainCount(CFTypeRef object) {
  CheckAlive(object, "CFGetRetainCount");
  return object->refCount;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
  return MakeString(text, encoding);
}

CFStringRef CFStringCreateWithCStringNoCopy(CFAllocatorRef, const char* text, CFStringEncoding encoding,
                                            CFAllocatorRef) {
  return MakeString(text, encoding);
}

CFIndex CFStringGetLength(CFStringRef text) {
  CFIndex units = 0;
  for (char32_t c : CFDecodeUTF8(text->utf8)) units += c >= 0x10000 ? 2 : 1;  // a surrogate pair past the BMP
  return units;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units. The terminator is not included.
  return encoding == kCFStringEncodingUTF8 ? length * 3 : length;
}

Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex bufferSize, CFStringEncoding) {
  // The extra byte is for the terminator, so "abc" needs a buffer of at least 4.
  if (!text || !buffer || bufferSize <= 0 || static_cast<CFIndex>(text->utf8.size()) + 1 > bufferSize) return false;
  std::memcpy(buffer, text->utf8.c_str(), text->utf8.size() + 1);
  return true;
}

std::string CFStringUTF8(CFStringRef text) { return text ? text->utf8 : std::string(); }

SInt32 CFUserNotificationDisplayAlert(CFTimeInterval, CFOptionFlags, CFURLRef, CFURLRef, CFURLRef,
                                      CFStringRef alertHeader, CFStringRef alertMessage, CFStringRef defaultButtonTitle,
                                      CFStringRef alternateButtonTitle, CFStringRef otherButtonTitle,
                                      CFOptionFlags* responseFlags) {
  desktop::Desktop& desk = desktop::TheDesktop();
  desktop::ShownAlert shown;
  shown.header = CFStringUTF8(alertHeader);
  shown.message = CFStringUTF8(alertMessage);
  // There is at least one button, and absent ones leave no gap: without an alternate title, the
  // other button is second in the list.
  shown.buttons.push_back(defaultButtonTitle ? CFStringUTF8(defaultButtonTitle) : "OK");
  if (alternateButtonTitle) shown.buttons.push_back(CFStringUTF8(alternateButtonTitle));
  if (otherButtonTitle) shown.buttons.push_back(CFStringUTF8(otherButtonTitle));
  CFOptionFlags response = kCFUserNotificationDefaultResponse;
  // With no answer queued the call does not wait: it reports the default response. Each call uses
  // up at most one answer, and the alert is recorded either way.
  if (!desk.alertAnswers.empty()) {
    shown.answered = true;
    switch (desk.alertAnswers.front()) {
      case desktop::AlertButton::Default: response = kCFUserNotificationDefaultResponse; break;
      // A button that is not there cannot be pressed: the alert stays until one that is.
      case desktop::AlertButton::Alternate:
        response = alternateButtonTitle ? kCFUserNotificationAlternateResponse : kCFUserNotificationDefaultResponse;
        break;
      case desktop::AlertButton::Other:
        response = otherButtonTitle ? kCFUserNotificationOtherResponse : kCFUserNotificationDefaultResponse;
        break;
      case desktop::AlertButton::Dismiss: response = kCFUserNotificationCancelResponse; break;
    }
    desk.alertAnswers.pop_front();
  }
  desk.shownAlerts.push_back(std::move(shown));
  if (responseFlags) *responseFlags = response;
  return 0;
}
