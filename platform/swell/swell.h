#pragma once
// Native font services under the raster text layer: faces are found through fontconfig and
// rasterised with FreeType.
//
// Threads: every function may be called from any thread. One font handle may be used by several
// threads at once (glyph lookups are serialised inside it); deleting a font while another thread
// uses it is the caller's fault.

struct RECT {
  int left, top, right, bottom;
};

typedef struct SWELL_Font* HFONT;  // opaque native font

// Font quality values.
enum {
  SWELL_QUALITY_DEFAULT = 0,  // antialiased
  SWELL_QUALITY_NONANTIALIASED = 3,
  SWELL_QUALITY_ANTIALIASED = 4,
};

// height: the em size in pixels (either sign); 0 takes a 12-pixel default; beyond 4096 gives null.
// width: ignored (the face's own proportions are kept).
// escapement: text direction in tenths of a degree, counter-clockwise; orientation is ignored
// (glyphs are turned with the text).
// weight: 100..900; 600 or more asks for a bold face (synthesised when the family has none).
// italic: non-zero asks for an italic or oblique face (slanted when the family has none).
// underline, strikeout: non-zero draws the bar with the text.
// charset, outPrecision, clipPrecision, pitchAndFamily: ignored.
// quality: 0 default (antialiased), 3 not antialiased (one-bit glyphs), 4 antialiased.
// face: family name resolved through fontconfig (null or "" means the default sans face);
// at most 255 characters are read.
// Returns null when no usable scalable face can be had.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, char italic, char underline,
                 char strikeout, char charset, char outPrecision, char clipPrecision, char quality, char pitchAndFamily,
                 const char* face);
void DeleteObject(HFONT font);  // null is a no-op

// Glyph and metrics access for the raster text layer. ---------------------------------------

struct SWELL_FontMetrics {
  int ascent;        // baseline below the top of the line box, pixels
  int lineHeight;    // height of one line box, pixels (> 0)
  int underlineY;    // top of the underline bar below the baseline, pixels
  int strikeoutY;    // top of the strike-out bar above the baseline, pixels (positive)
  int barThickness;  // thickness of both bars, pixels (>= 1)
  int escapement;    // as given to CreateFont, tenths of a degree
  bool antialiased;  // false: glyph coverage is only 0 or 255
  bool underline, strikeout;
};

// Metrics of the font; false (and *out untouched) for a null font.
bool SWELL_GetFontMetrics(HFONT font, SWELL_FontMetrics* out);

// One rendered glyph, upright (the raster layer turns the whole line).
struct SWELL_Glyph {
  int advance;                    // pen advance, pixels
  int left;                       // ink box left of the pen position, pixels
  int top;                        // ink box top above the baseline, pixels
  int width, height;              // ink box size; 0 for blank glyphs
  const unsigned char* coverage;  // width * height bytes, row by row, 0..255; null when empty
};

// The glyph of a Unicode code point (a missing one gives the face's missing-glyph box). The
// data stays valid and unchanged until the font is deleted. False for a null font or when the
// face cannot render the glyph.
bool SWELL_GetGlyph(HFONT font, unsigned int codepoint, SWELL_Glyph* out);
