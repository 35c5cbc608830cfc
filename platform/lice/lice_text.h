#pragma once
// Text drawing with a native font (platform/swell).
//
// Threads: one LICE_CachedFont may measure and draw on several threads at once (into distinct
// bitmaps), as editors on different threads share cached fonts. The text colour is kept per thread
// as well as per font: a draw uses the colour its own thread set last on this font (or, when this
// thread never set one, the last one set by any thread), so editors sharing a font never draw in
// each other's colours. SetFromHFont must not run while another thread uses the font.
#include <atomic>

#include "lice.h"
#include "swell.h"

enum {
  LICE_DT_MEASURE = 1,  // write the extent into the rectangle, draw nothing
  LICE_DT_VCENTER = 2,
  LICE_DT_CENTER = 4,
  LICE_DT_BOTTOM = 0x10,
  LICE_DT_RIGHT = 0x20,
  LICE_DT_NOCLIP = 0x100,           // clip to the bitmap only, not to the rectangle
  LICE_DT_USEFGALPHA = 0x40000000,  // weight the ink by the text colour's alpha (else opaque)
};

// SetFromHFont flags.
enum {
  LICE_FONT_FLAG_NATIVE = 0x200,     // draw through the native font (always the case here)
  LICE_FONT_FLAG_OWNS_FONT = 0x400,  // the cached font deletes the native font
};

class LICE_CachedFont {
public:
  LICE_CachedFont();
  ~LICE_CachedFont();  // deletes its native font when it owns it
  LICE_CachedFont(const LICE_CachedFont&) = delete;
  LICE_CachedFont& operator=(const LICE_CachedFont&) = delete;

  // Replaces the native font (the previous one is deleted when owned). With
  // LICE_FONT_FLAG_OWNS_FONT (the editor passes 0x600) the font is owned from now on.
  void SetFromHFont(HFONT font, int flags);
  void SetTextColor(LICE_pixel color);
  // Pixels from one line's top to the next; 0 without a font.
  int GetLineHeight();

  // Draws one line of UTF-8 text (strcnt < 0: up to the terminating 0; else at most strcnt bytes,
  // stopping at a 0) inside rect, aligned by the flags: left/top by default, LICE_DT_CENTER or
  // LICE_DT_RIGHT across, LICE_DT_VCENTER or LICE_DT_BOTTOM down; the extent is the turned line
  // box for a font with escapement. The ink is clipped to rect (unless LICE_DT_NOCLIP) and to the
  // bitmap. With LICE_DT_MEASURE nothing is drawn and rect becomes {left, top, left + width,
  // top + height}; bm may then be null. Line feeds are not broken. Escapements that are multiples
  // of 90 degrees turn the line exactly; other angles resample it.
  // Returns the extent's height in pixels, 0 when nothing can be drawn (no font, null string or
  // rect).
  int DrawText(LICE_IBitmap* bm, const char* str, int strcnt, RECT* rect, unsigned int dtFlags);

private:
  HFONT mFont = nullptr;
  bool mOwnsFont = false;
  LICE_pixel ColorForThisThread() const;

  const unsigned long long mSerial;  // tells this font's per-thread colours from a freed one's
  std::atomic<LICE_pixel> mColor;    // the colour set last by any thread
};
