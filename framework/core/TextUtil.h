#pragma once
// Bounded text helpers: every fixed-size text of the framework is copied through these.
#include <cstddef>
#include <cstdio>

namespace zv {

// Copies at most cap - 1 characters of src (null reads as empty) and always terminates.
inline void CopyText(char* dst, size_t cap, const char* src) {
  if (!dst || cap == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < cap && src[i]; ++i) dst[i] = src[i];
  dst[i] = '\0';
}

template <size_t N>
inline void CopyText(char (&dst)[N], const char* src) {
  CopyText(dst, N, src);
}

}  // namespace zv

// Trace sink: operations hand it their name and a message; nothing is logged.
inline void EmitTrace(const char*, const char*, ...) __attribute__((format(printf, 2, 3)));
inline void EmitTrace(const char*, const char*, ...) {}
