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

namespace {

// Length of the well-formed UTF-8 sequence at p (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF), or 0.
int Utf8SequenceLength(const unsigned char* p) {
  const unsigned c = p[0];
  if (c < 0x80) return 1;
  auto cont = [&](int i) { return (p[i] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return p[1] >= lo && p[1] <= hi && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::string WellFormedUtf8(const char* text) {
  std::string out;
  if (!text) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    // A terminator inside a sequence fails its continuation test, so no read passes the end.
    const int n = Utf8SequenceLength(p);
    if (n == 0) {
      out += '?';
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
      p += n;
    }
  }
  return out;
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
