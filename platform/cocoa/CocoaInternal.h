// What the Cocoa stand-in's sources share; not part of its interface.
#pragma once

#include <string>
#include <vector>

#include "Cocoa.h"
#include "CoreFoundation.h"

namespace cocoa::detail {

// Unicode of the function keys Cocoa reports as characters.
inline constexpr char32_t kUpArrowKey = 0xF700, kDownArrowKey = 0xF701, kLeftArrowKey = 0xF702, kRightArrowKey = 0xF703;

inline std::string EncodeUtf8(char32_t c) {
  std::string out;
  CFAppendUTF8(out, c);
  return out;
}

// Windows alive in the process, in the order they were made.
std::vector<NSWindow*>& Windows();

}  // namespace cocoa::detail
