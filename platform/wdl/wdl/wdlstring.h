/*
 * Holds text in a std::string behind a C-string interface; a null pointer sets empty text and
 * appends nothing.
 */
#pragma once
// Growable text (container stand-in).
#include <cstdarg>
#include <cstdio>
#include <string>

class WDL_String {
public:
  WDL_String() = default;
  explicit WDL_String(const char* s) { Set(s); }
  const char* Get() const { return mStr.c_str(); }
  int GetLength() const { return static_cast<int>(mStr.size()); }
  void Set(const char* s) { mStr = s ? s : ""; }
  void Append(const char* s) {
    if (s) mStr += s;
  }
  void SetFormatted(int maxLen, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    if (maxLen <= 0) {
      mStr.clear();
      return;
    }
    // The extra byte holds the terminator, so maxLen 3 turns "hello" into "hel".
    std::string buf(static_cast<size_t>(maxLen) + 1, '\0');
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    va_end(ap);
    // Assigning from the C string drops the buffer's unused zeros.
    mStr = buf.c_str();
  }

private:
  std::string mStr;
};
