// Core Foundation stand-in: reference-counted objects, strings, and the user
// notification alert. Strings hold UTF-8; MacRoman input is converted on creation.
#pragma once

#include <string>
#include <string_view>

#include "MacTypes.h"

struct CFObject;
typedef const CFObject* CFTypeRef;
typedef const struct CFStringObject* CFStringRef;
typedef const void* CFAllocatorRef;
typedef long CFIndex;
typedef double CFTimeInterval;
typedef unsigned long CFOptionFlags;
typedef UInt32 CFStringEncoding;

inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
inline const CFAllocatorRef kCFAllocatorNull = reinterpret_cast<CFAllocatorRef>(1);
inline constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// Every Core Foundation object: a count of references; the last release deletes it.
struct CFObject {
  CFObject();
  CFObject(const CFObject&) = delete;
  CFObject& operator=(const CFObject&) = delete;
  virtual ~CFObject();
  mutable int refCount = 1;
};
struct CFStringObject : CFObject {
  std::string utf8;
};

// A null object, or one already deallocated, is a fault of the caller: the process stops, as on
// the system, naming the object.
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);
// Objects alive in the process (strings, menus, images ...): leak checks.
int CFLiveObjectCount();

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* text, CFStringEncoding encoding);
// The no-copy form converts too; the caller's text must outlive nothing.
CFStringRef CFStringCreateWithCStringNoCopy(CFAllocatorRef alloc, const char* text, CFStringEncoding encoding,
                                            CFAllocatorRef contentsDeallocator);
// Length in UTF-16 code units.
CFIndex CFStringGetLength(CFStringRef text);
// Worst-case bytes for length UTF-16 units in the encoding.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
// Copies the whole text, terminated; false (buffer untouched) when it does not fit.
Boolean CFStringGetCString(CFStringRef text, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Stand-in helpers: a code point appended as UTF-8; UTF-8 text as code points (a byte that does
// not start a well-formed sequence, an overlong form, a surrogate or a value past U+10FFFF gives
// one U+FFFD and decoding goes on at the next byte); the UTF-8 text of a string ("" for null).
void CFAppendUTF8(std::string& out, char32_t codePoint);
std::u32string CFDecodeUTF8(std::string_view text);
std::string CFStringUTF8(CFStringRef text);
// Stand-in helper: how the system ends a process whose caller broke a rule it crashes on (a
// release too many, a message to a deallocated object): the reason on the standard error, then
// abort.
[[noreturn]] void CFCrash(const std::string& reason);

// User notification alert (blocking, answered by the desktop's next alert answer).
inline constexpr CFOptionFlags kCFUserNotificationStopAlertLevel = 0;
inline constexpr CFOptionFlags kCFUserNotificationNoteAlertLevel = 1;
inline constexpr CFOptionFlags kCFUserNotificationCautionAlertLevel = 2;
inline constexpr CFOptionFlags kCFUserNotificationPlainAlertLevel = 3;
inline constexpr CFOptionFlags kCFUserNotificationDefaultResponse = 0;
inline constexpr CFOptionFlags kCFUserNotificationAlternateResponse = 1;
inline constexpr CFOptionFlags kCFUserNotificationOtherResponse = 2;
inline constexpr CFOptionFlags kCFUserNotificationCancelResponse = 3;
typedef const struct CFURLObject* CFURLRef;
// A null default button title shows the system's "OK". Answers 0 with the response.
SInt32 CFUserNotificationDisplayAlert(CFTimeInterval timeout, CFOptionFlags flags, CFURLRef iconURL, CFURLRef soundURL,
                                      CFURLRef localizationURL, CFStringRef alertHeader, CFStringRef alertMessage,
                                      CFStringRef defaultButtonTitle, CFStringRef alternateButtonTitle,
                                      CFStringRef otherButtonTitle, CFOptionFlags* responseFlags);
