#pragma once
// Pixel blending shared by the raster operations (internal to the raster library).
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "lice.h"

namespace lice {

// round(v / 255) for v in 0..65280, exact.
inline unsigned Div255(unsigned v) {
  v += 128;
  return (v + (v >> 8)) >> 8;
}

// Weight 0..255 of the whole operation.
inline unsigned OpacityWeight(float alpha) {
  if (!(alpha > 0.0f)) return 0;  // also NaN
  if (alpha >= 1.0f) return 255;
  return (unsigned)(alpha * 255.0f + 0.5f);
}

// Every byte of d moved toward x by w / 255, rounded: two bytes per multiply.
inline LICE_pixel Lerp(LICE_pixel d, LICE_pixel x, unsigned w) {
  if (w == 0) return d;
  if (w >= 255) return x;
  const uint32_t iw = 255 - w;
  uint32_t lo = (x & 0x00ff00ffu) * w + (d & 0x00ff00ffu) * iw + 0x00800080u;
  uint32_t hi = ((x >> 8) & 0x00ff00ffu) * w + ((d >> 8) & 0x00ff00ffu) * iw + 0x00800080u;
  lo = ((lo + ((lo >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  hi = ((hi + ((hi >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  return lo | (hi << 8);
}

enum class Mode { Copy, Add, Dodge };

inline Mode ModeOf(int blendWord) {
  switch (blendWord & LICE_BLIT_MODE_MASK) {
    case LICE_BLIT_MODE_ADD: return Mode::Add;
    case LICE_BLIT_MODE_DODGE: return Mode::Dodge;
    default: return Mode::Copy;
  }
}

inline unsigned DodgeByte(unsigned d, unsigned s) {
  if (d == 0) return 0;
  if (s == 255) return 255;
  const unsigned v = d * 255 / (255 - s);
  return v > 255 ? 255 : v;
}

// The colour the destination moves toward; its alpha byte is s's alpha, or 255 when weighted.
template <Mode M, bool Weighted>
inline LICE_pixel Target(LICE_pixel d, LICE_pixel s) {
  LICE_pixel x = s;
  if constexpr (M == Mode::Add) {
    x = s & 0xffu;
    for (int shift = 8; shift < 32; shift += 8) {
      const unsigned v = ((d >> shift) & 0xffu) + ((s >> shift) & 0xffu);
      x |= (v > 255 ? 255u : v) << shift;
    }
  } else if constexpr (M == Mode::Dodge) {
    x = s & 0xffu;
    for (int shift = 8; shift < 32; shift += 8) x |= DodgeByte((d >> shift) & 0xffu, (s >> shift) & 0xffu) << shift;
  }
  if constexpr (Weighted) x |= 0xffu;
  return x;
}

// One pixel; w is the operation's weight (opacity, times coverage where there is one).
template <Mode M, bool Weighted>
inline LICE_pixel Blend(LICE_pixel d, LICE_pixel s, unsigned w) {
  if constexpr (Weighted) w = Div255(w * (s & 0xffu));
  if (w == 0) return d;
  return Lerp(d, Target<M, Weighted>(d, s), w);
}

// Calls f.template operator()<M, Weighted>() for the blend word's mode.
template <typename F>
inline void DispatchBlend(int blendWord, F&& f) {
  const bool weighted = (blendWord & LICE_BLIT_USE_ALPHA) != 0;
  switch (ModeOf(blendWord)) {
    case Mode::Copy:
      weighted ? f.template operator()<Mode::Copy, true>() : f.template operator()<Mode::Copy, false>();
      break;
    case Mode::Add:
      weighted ? f.template operator()<Mode::Add, true>() : f.template operator()<Mode::Add, false>();
      break;
    case Mode::Dodge:
      weighted ? f.template operator()<Mode::Dodge, true>() : f.template operator()<Mode::Dodge, false>();
      break;
  }
}

// Blends a single pixel with a run-time blend word.
inline LICE_pixel BlendAny(LICE_pixel d, LICE_pixel s, unsigned w, int blendWord) {
  LICE_pixel out = d;
  DispatchBlend(blendWord, [&]<Mode M, bool Weighted>() { out = Blend<M, Weighted>(d, s, w); });
  return out;
}

// Copy-mode rows, the editor's common case: out[i] = Blend<Copy, weighted>(out[i], in[i], w), or
// with one colour for every pixel (in == null). The plain loop is the reference; the SSE2 one
// gives the same bytes four pixels at a time.
inline void CopyRowPlain(LICE_pixel* out, const LICE_pixel* in, LICE_pixel color, size_t n, unsigned w, bool weighted) {
  for (size_t i = 0; i < n; ++i) {
    const LICE_pixel s = in ? in[i] : color;
    out[i] = weighted ? Blend<Mode::Copy, true>(out[i], s, w) : Blend<Mode::Copy, false>(out[i], s, w);
  }
}

#if defined(__SSE2__)
namespace sse2 {

// round(v / 255) in every 16-bit lane, v <= 65280.
inline __m128i Div255(__m128i v) {
  v = _mm_add_epi16(v, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// Two pixels in 16-bit lanes: d moved toward x by the per-lane weight w.
inline __m128i Lerp16(__m128i d, __m128i x, __m128i w) {
  const __m128i iw = _mm_sub_epi16(_mm_set1_epi16(255), w);
  return Div255(_mm_add_epi16(_mm_mullo_epi16(x, w), _mm_mullo_epi16(d, iw)));
}

// Each pixel's alpha (lane 0 of its four) spread over its four lanes.
inline __m128i SpreadAlpha(__m128i px16) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, _MM_SHUFFLE(0, 0, 0, 0)), _MM_SHUFFLE(0, 0, 0, 0));
}

}  // namespace sse2
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define LICE_HAVE_AVX2_PATH 1
namespace avx2 {

__attribute__((target("avx2"))) inline __m256i Div255(__m256i v) {
  v = _mm256_add_epi16(v, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

__attribute__((target("avx2"))) inline __m256i Lerp16(__m256i d, __m256i x, __m256i w) {
  const __m256i iw = _mm256_sub_epi16(_mm256_set1_epi16(255), w);
  return Div255(_mm256_add_epi16(_mm256_mullo_epi16(x, w), _mm256_mullo_epi16(d, iw)));
}

__attribute__((target("avx2"))) inline __m256i SpreadAlpha(__m256i px16) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px16, _MM_SHUFFLE(0, 0, 0, 0)), _MM_SHUFFLE(0, 0, 0, 0));
}

// Eight pixels at a time; returns how many it did.
__attribute__((target("avx2"))) inline size_t CopyRow(LICE_pixel* out, const LICE_pixel* in, LICE_pixel color, size_t n,
                                                      unsigned w, bool weighted) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opacity = _mm256_set1_epi16((short)w);
  const __m256i alphaByte = _mm256_set1_epi32(0xff);
  const __m256i fixedSource = _mm256_set1_epi32((int)color);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = in ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)) : fixedSource;
    __m256i* at = reinterpret_cast<__m256i*>(out + i);
    if (weighted) {
      // Whole runs of clear pixels leave the destination; opaque ones at full opacity replace it.
      const __m256i alpha = _mm256_and_si256(s, alphaByte);
      const int clear = _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero));
      if (clear == -1) continue;
      if (w == 255 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaByte)) == -1) {
        _mm256_storeu_si256(at, s);
        continue;
      }
    }
    const __m256i d = _mm256_loadu_si256(at);
    const __m256i sLo = _mm256_unpacklo_epi8(s, zero), sHi = _mm256_unpackhi_epi8(s, zero);
    const __m256i x = weighted ? _mm256_or_si256(s, alphaByte) : s;
    __m256i wLo = opacity, wHi = opacity;
    if (weighted && w == 255) {  // round(255 * a / 255) = a
      wLo = SpreadAlpha(sLo);
      wHi = SpreadAlpha(sHi);
    } else if (weighted) {
      wLo = Div255(_mm256_mullo_epi16(SpreadAlpha(sLo), opacity));
      wHi = Div255(_mm256_mullo_epi16(SpreadAlpha(sHi), opacity));
    }
    const __m256i lo = Lerp16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(x, zero), wLo);
    const __m256i hi = Lerp16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(x, zero), wHi);
    _mm256_storeu_si256(at, _mm256_packus_epi16(lo, hi));
  }
  return i;
}

inline bool Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

}  // namespace avx2
#endif

// Four pixels at a time; returns how many it did.
inline size_t CopyRowSse2(LICE_pixel* out, const LICE_pixel* in, LICE_pixel color, size_t n, unsigned w,
                          bool weighted) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i opacity = _mm_set1_epi16((short)w);
  const __m128i alphaByte = _mm_set1_epi32(0xff);
  const __m128i fixedSource = _mm_set1_epi32((int)color);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = in ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)) : fixedSource;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
    const __m128i sLo = _mm_unpacklo_epi8(s, zero), sHi = _mm_unpackhi_epi8(s, zero);
    const __m128i x = weighted ? _mm_or_si128(s, alphaByte) : s;
    __m128i wLo = opacity, wHi = opacity;
    if (weighted && w == 255) {  // round(255 * a / 255) = a
      wLo = sse2::SpreadAlpha(sLo);
      wHi = sse2::SpreadAlpha(sHi);
    } else if (weighted) {
      wLo = sse2::Div255(_mm_mullo_epi16(sse2::SpreadAlpha(sLo), opacity));
      wHi = sse2::Div255(_mm_mullo_epi16(sse2::SpreadAlpha(sHi), opacity));
    }
    const __m128i lo = sse2::Lerp16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(x, zero), wLo);
    const __m128i hi = sse2::Lerp16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(x, zero), wHi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
#else
  (void)out, (void)in, (void)color, (void)n, (void)w, (void)weighted;
#endif
  return i;
}

// Which kernels CopyRow may use; tests run every one against the plain loop.
enum class Kernel { Plain, Sse2, Best };

inline void CopyRow(LICE_pixel* out, const LICE_pixel* in, LICE_pixel color, size_t n, unsigned w, bool weighted,
                    Kernel kernel = Kernel::Best) {
  size_t i = 0;
#if defined(LICE_HAVE_AVX2_PATH)
  if (kernel == Kernel::Best && avx2::Available()) i = avx2::CopyRow(out, in, color, n, w, weighted);
#endif
  if (kernel != Kernel::Plain) i += CopyRowSse2(out + i, in ? in + i : nullptr, color, n - i, w, weighted);
  CopyRowPlain(out + i, in ? in + i : nullptr, color, n - i, w, weighted);
}

}  // namespace lice
