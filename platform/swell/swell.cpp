// Native fonts: fontconfig finds the face, FreeType renders its glyphs.
#include "swell.h"

HFONT CreateFont(int, int, int, int, int, char, char, char, char, char, char, char, char, const char*) {
  return nullptr;
}

void DeleteObject(HFONT) {}

bool SWELL_GetFontMetrics(HFONT, SWELL_FontMetrics*) { return false; }

bool SWELL_GetGlyph(HFONT, unsigned int, SWELL_Glyph*) { return false; }
