#include "XmlText.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace zv {

const char* FormatXmlNumber(double v, char* out) {
  auto res = std::to_chars(out, out + kXmlNumberSize - 1, v, std::chars_format::fixed, 6);
  *(res.ec == std::errc() ? res.ptr : out) = '\0';
  return out;
}

namespace {

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// from_chars answers out of range without the value: decide by the exponent's sign whether the
// text overflowed (infinity) or underflowed (zero), as strtod does.
double OutOfRangeValue(const char* first, const char* last, bool negative, bool hex) {
  const char marker = hex ? 'p' : 'e';
  bool tiny = false;
  for (const char* p = first; p < last; ++p)
    if (*p == marker || *p == marker - 32) {
      tiny = p + 1 < last && p[1] == '-';
      break;
    }
  double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  return negative ? -magnitude : magnitude;
}

}  // namespace

bool ParseXmlNumber(const char* text, double* out) {
  if (!text || !out) return false;
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  const char* last = p + std::strlen(p);
  bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  const char* digits = hex ? p + 2 : p;
  // from_chars takes no sign of its own here: the sign was read above, once.
  if (*digits == '-' || *digits == '+') return false;
  double v = 0.0;
  auto res = std::from_chars(digits, last, v, hex ? std::chars_format::hex : std::chars_format::general);
  if (res.ec == std::errc::invalid_argument) {
    return false;
  } else if (res.ec == std::errc::result_out_of_range) {
    *out = OutOfRangeValue(digits, res.ptr, negative, hex);
    return true;
  }
  *out = negative ? -v : v;
  return true;
}

int XmlNestingBound(const char* text, size_t len) {
  int depth = 0, deepest = 0;
  size_t i = 0;
  auto at = [&](size_t k) { return k < len ? text[k] : '\0'; };
  auto skipPast = [&](const char* end) {
    const size_t n = std::strlen(end);
    while (i < len && !(i + n <= len && std::memcmp(text + i, end, n) == 0)) ++i;
    i += n;
  };
  while (i < len) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    const char next = at(i + 1);
    if (next == '/') {
      if (depth > 0) --depth;
      skipPast(">");
    } else if (next == '!' && at(i + 2) == '-' && at(i + 3) == '-') {
      i += 4;
      skipPast("-->");
    } else if (next == '!' || next == '?') {
      skipPast(">");
    } else {
      // An element start: its tag runs to the first '>' outside a quoted attribute value.
      if (++depth > deepest) deepest = depth;
      char quote = '\0';
      for (++i; i < len; ++i) {
        const char c = text[i];
        if (quote) {
          if (c == quote) quote = '\0';
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '<') {
          break;  // a new tag inside this one: counted on its own
        } else if (c == '>') {
          if (text[i - 1] == '/' && depth > 0) --depth;
          ++i;
          break;
        }
      }
    }
  }
  return deepest;
}

}  // namespace zv
