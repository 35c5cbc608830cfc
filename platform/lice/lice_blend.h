#pragma once
// Pixel blending shared by the raster operations (internal to the raster library).
#include <cstdint>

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
    for (int shift = 8; shift < 32; shift += 8)
      x |= DodgeByte((d >> shift) & 0xffu, (s >> shift) & 0xffu) << shift;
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

}  // namespace lice
