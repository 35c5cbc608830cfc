// Text through a native font.
#include "lice_text.h"

LICE_CachedFont::LICE_CachedFont() : mColor(LICE_RGBA(0, 0, 0, 255)) {}

LICE_CachedFont::~LICE_CachedFont() {
  if (mOwnsFont) DeleteObject(mFont);
}

void LICE_CachedFont::SetFromHFont(HFONT font, int flags) {
  if (mOwnsFont && font != mFont) DeleteObject(mFont);
  mFont = font;
  mOwnsFont = font && (flags & LICE_FONT_FLAG_OWNS_FONT);
}

void LICE_CachedFont::SetTextColor(LICE_pixel color) { mColor.store(color, std::memory_order_relaxed); }

int LICE_CachedFont::GetLineHeight() {
  SWELL_FontMetrics m;
  return SWELL_GetFontMetrics(mFont, &m) ? m.lineHeight : 0;
}

int LICE_CachedFont::DrawText(LICE_IBitmap*, const char*, int, RECT*, unsigned int) { return 0; }
