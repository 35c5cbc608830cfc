// The Core Foundation stand-in: reference counts that stop the process on a fault, and UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "CoreFoundation.h"

// Checks the reference counts of CFString objects and the conversion between UTF-8 and code
// points. The counting tests take a string from creation at count 1 through retain and release,
// and expect misuse to end the process with a message naming the call. The conversion tests
// compare CFDecodeUTF8 with expected code points, then feed it what CFAppendUTF8 writes.
TEST(CoreFoundation, TheLastReleaseDeallocates) {
  const int before = CFLiveObjectCount();
  CFStringRef s = CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8);
  EXPECT_EQ(CFGetRetainCount(s), 1);
  CFRetain(s);
  EXPECT_EQ(CFGetRetainCount(s), 2);
  CFRelease(s);
  EXPECT_EQ(CFLiveObjectCount(), before + 1);
  CFRelease(s);
  EXPECT_EQ(CFLiveObjectCount(), before);
}

TEST(CoreFoundationDeathTest, AReleaseTooManyOrANullObjectStopsTheProcess) {
  // Each statement runs in a child process, so its stop leaves this process and its live object
  // count untouched.
  EXPECT_DEATH(
      {
        CFStringRef s = CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8);
        CFRelease(s);
        CFRelease(s);
      },
      "CFRelease called with a deallocated CFString 0x[0-9a-f]+");
  EXPECT_DEATH(
      {
        CFStringRef s = CFStringCreateWithCString(nullptr, "abc", kCFStringEncodingUTF8);
        CFRelease(s);
        CFRetain(s);
      },
      "CFRetain called with a deallocated CFString");
  EXPECT_DEATH(CFRelease(nullptr), "CFRelease called with NULL");
}

TEST(CoreFoundation, Utf8DecodesWellFormedTextAndReplacesWhatIsNot) {
  struct Case {
    std::string text;
    std::u32string code;
  };
  // Each byte of a malformed sequence gives its own U+FFFD, so the three bytes E0 80 AF give
  // three. The last literal is split because "a" is a hex digit and would otherwise join the \xFF
  // escape.
  const Case cases[] = {
      {"", U""},
      {"A~", U"A~"},
      {"\xC3\xA9", U"\u00E9"},                    // 2 bytes
      {"\xE2\x82\xAC", U"\u20AC"},                // 3 bytes
      {"\xF0\x9F\x8E\xB5", U"\U0001F3B5"},        // 4 bytes
      {"\xDF\xBF\xE0\xA0\x80", U"\u07FF\u0800"},  // the 2- and 3-byte boundaries
      {"\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\uFFFF\U00010000\U0010FFFF"},
      {"\x80", U"\uFFFD"},                                // a continuation byte alone
      {"\xC3", U"\uFFFD"},                                // cut short
      {"\xE2\x82", U"\uFFFD\uFFFD"},                      // cut short: each byte on its own
      {"\xC3(", U"\uFFFD("},                              // no continuation
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFF"
       "a",
       U"\uFFFDa"},
  };
  for (const Case& c : cases) EXPECT_EQ(CFDecodeUTF8(c.text), c.code) << c.text.size() << " bytes";
}

TEST(CoreFoundation, Utf8EncodingAndDecodingRoundTrip) {
  // The values sit at the edges of each encoded length and of the surrogate range, whose own
  // values would not survive decoding.
  for (char32_t c : {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xD7FF', U'\xE000', U'\xFFFD', U'\xFFFF',
                     U'\x10000', U'\x10FFFF'}) {
    std::string text;
    CFAppendUTF8(text, c);
    // The count of 1 keeps U+0000 as a one-element string, not an empty one.
    EXPECT_EQ(CFDecodeUTF8(text), std::u32string(1, c)) << static_cast<unsigned>(c);
  }
  // The length counts UTF-16 units: a pair past the basic plane.
  CFStringRef s = CFStringCreateWithCString(nullptr, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", kCFStringEncodingUTF8);
  // Ten bytes hold four characters: 1 + 1 + 1 + 2 = 5 units.
  EXPECT_EQ(CFStringGetLength(s), 5);
  CFRelease(s);
}
