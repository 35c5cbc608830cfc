// Native fonts: fontconfig finds the face, FreeType renders its glyphs.
//
// One FreeType library and one fontconfig configuration serve the process. Opening and closing
// faces and every fontconfig query run under gLibraryMutex (neither library allows them
// concurrently); each font renders under its own mutex, as FreeType allows different faces of
// one library to be used from different threads.
#include "swell.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "FontconfigLeakSuppression.h"

namespace {

constexpr int kDefaultEmPixels = 12;
// Larger faces would make single glyphs of many megabytes.
constexpr long long kMaxEmPixels = 4096;
constexpr size_t kMaxFaceNameLength = 255;
constexpr const char* kDefaultFamily = "sans-serif";
constexpr int kRegularWeight = 400;
constexpr int kBoldFromWeight = 600;
// Slant of a synthesised oblique face: x moves by this share of y (16.16 fixed point, ~12 degrees).
constexpr FT_Fixed kObliqueShear = 0x0366A;
// Strike-out height above the baseline for faces that do not give one.
constexpr double kStrikeoutShareOfEm = 0.3;

std::mutex gLibraryMutex;
FT_Library gLibrary = nullptr;  // under gLibraryMutex; kept for the life of the process
FcConfig* gConfig = nullptr;

bool EnsureLibraries() {
  if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0) gLibrary = nullptr;
  if (!gConfig) gConfig = FcInitLoadConfigAndFonts();
  return gLibrary && gConfig;
}

struct GlyphData {
  SWELL_Glyph glyph{};
  std::vector<unsigned char> coverage;
};

struct FaceChoice {
  std::string file;
  int index = 0;
  bool embolden = false;
  bool transformed = false;  // matrix applies
  FT_Matrix matrix{0x10000, 0, 0, 0x10000};
};

FT_Fixed ToFixed(double v) { return (FT_Fixed)std::lround(v * 65536.0); }

// Under gLibraryMutex.
bool FindFace(const char* family, int weight, bool italic, FaceChoice* out) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(gConfig, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(gConfig, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    out->file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &out->index) != FcResultMatch) out->index = 0;
    int gotWeight = FC_WEIGHT_REGULAR, gotSlant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &gotWeight);
    FcPatternGetInteger(match, FC_SLANT, 0, &gotSlant);
    // A family without the asked-for face comes back as its regular face with synthesis hints
    // (a slanting matrix, reported as oblique; an embolden flag, reported as bold), which every
    // client is to apply. Without hints (a configuration lacking those rules) the face's own
    // weight and slant tell what is missing.
    FcBool embolden = FcFalse;
    out->embolden = FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch
                        ? embolden != FcFalse
                        : weight >= kBoldFromWeight && gotWeight < FC_WEIGHT_DEMIBOLD;
    FcMatrix* m = nullptr;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &m) == FcResultMatch && m) {
      out->matrix = FT_Matrix{ToFixed(m->xx), ToFixed(m->xy), ToFixed(m->yx), ToFixed(m->yy)};
      out->transformed = true;
    } else if (italic && gotSlant == FC_SLANT_ROMAN) {
      out->matrix = FT_Matrix{0x10000, kObliqueShear, 0, 0x10000};
      out->transformed = true;
    }
  }
  FcPatternDestroy(match);
  return ok;
}

int RoundToInt(double v) { return (int)std::lround(v); }

}  // namespace

struct SWELL_Font {
  FT_Face face = nullptr;
  bool embolden = false;
  FT_Int32 loadFlags = 0;
  FT_Render_Mode renderMode = FT_RENDER_MODE_NORMAL;
  SWELL_FontMetrics metrics{};

  std::mutex mutex;  // guards the face and the glyph cache
  std::unordered_map<unsigned int, std::unique_ptr<GlyphData>> glyphs;
};

HFONT CreateFont(int height, int /*width*/, int escapement, int /*orientation*/, int weight, char italic,
                 char underline, char strikeout, char /*charset*/, char /*outPrecision*/, char /*clipPrecision*/,
                 char quality, char /*pitchAndFamily*/, const char* face) {
  const long long em = height == 0 ? kDefaultEmPixels : std::llabs((long long)height);
  if (em > kMaxEmPixels) return nullptr;
  if (weight <= 0) weight = kRegularWeight;
  weight = std::clamp(weight, 1, 1000);
  std::string family = face ? std::string(face, strnlen(face, kMaxFaceNameLength)) : std::string();
  if (family.empty()) family = kDefaultFamily;

  auto font = std::make_unique<SWELL_Font>();
  {
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    if (!EnsureLibraries()) return nullptr;
    FaceChoice choice;
    if (!FindFace(family.c_str(), weight, italic != 0, &choice)) return nullptr;
    if (FT_New_Face(gLibrary, choice.file.c_str(), choice.index, &font->face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(font->face) || FT_Set_Pixel_Sizes(font->face, 0, (FT_UInt)em) != 0) {
      FT_Done_Face(font->face);
      return nullptr;
    }
    FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);
    font->embolden = choice.embolden;
    if (choice.transformed) FT_Set_Transform(font->face, &choice.matrix, nullptr);
  }
  const bool mono = quality == SWELL_QUALITY_NONANTIALIASED;
  font->loadFlags = mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT;
  font->renderMode = mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_LIGHT;

  const FT_Face f = font->face;
  const double scale = (double)em / (double)f->units_per_EM;
  SWELL_FontMetrics& m = font->metrics;
  m.ascent = RoundToInt(f->ascender * scale);
  m.lineHeight = std::max(1, std::max(RoundToInt(f->height * scale), RoundToInt((f->ascender - f->descender) * scale)));
  m.barThickness = std::max(1, RoundToInt(f->underline_thickness * scale));
  m.underlineY = std::max(1, RoundToInt(-f->underline_position * scale - 0.5 * m.barThickness));
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  const double strikeUnits = (os2 && os2->version != 0xFFFF && os2->yStrikeoutPosition > 0)
                                 ? os2->yStrikeoutPosition
                                 : f->units_per_EM * kStrikeoutShareOfEm;
  m.strikeoutY = std::max(1, RoundToInt(strikeUnits * scale));
  m.escapement = escapement;
  m.antialiased = !mono;
  m.underline = underline != 0;
  m.strikeout = strikeout != 0;
  return font.release();
}

void DeleteObject(HFONT font) {
  if (!font) return;
  {
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    FT_Done_Face(font->face);
  }
  delete font;
}

bool SWELL_GetFontMetrics(HFONT font, SWELL_FontMetrics* out) {
  if (!font || !out) return false;
  *out = font->metrics;  // fixed at creation
  return true;
}

namespace {

// Renders one glyph into data; under the font's mutex.
bool Render(SWELL_Font* font, unsigned int codepoint, GlyphData* data) {
  FT_Face f = font->face;
  if (FT_Load_Char(f, codepoint, font->loadFlags) != 0) return false;
  FT_GlyphSlot slot = f->glyph;
  if (font->embolden) FT_GlyphSlot_Embolden(slot);
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, font->renderMode) != 0) return false;
  const FT_Bitmap& bm = slot->bitmap;
  SWELL_Glyph& g = data->glyph;
  g.advance = (int)((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = (int)bm.width;
  g.height = (int)bm.rows;
  if (g.width <= 0 || g.height <= 0 || !bm.buffer) {
    g.width = g.height = 0;
    return true;
  }
  data->coverage.assign((size_t)g.width * (size_t)g.height, 0);
  for (int y = 0; y < g.height; ++y) {
    const unsigned char* row =
        bm.pitch >= 0 ? bm.buffer + (size_t)y * bm.pitch : bm.buffer + (size_t)(g.height - 1 - y) * (size_t)(-bm.pitch);
    unsigned char* out = &data->coverage[(size_t)y * (size_t)g.width];
    for (int x = 0; x < g.width; ++x) {
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
        out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
        out[x] = (unsigned char)(bm.num_grays == 256 ? row[x] : row[x] * 255 / std::max(1, bm.num_grays - 1));
      else
        return false;
    }
  }
  return true;
}

}  // namespace

bool SWELL_GetGlyph(HFONT font, unsigned int codepoint, SWELL_Glyph* out) {
  if (!font || !out) return false;
  std::lock_guard<std::mutex> lock(font->mutex);
  auto it = font->glyphs.find(codepoint);
  if (it == font->glyphs.end()) {
    auto data = std::make_unique<GlyphData>();
    if (!Render(font, codepoint, data.get())) return false;
    data->glyph.coverage = data->coverage.empty() ? nullptr : data->coverage.data();
    it = font->glyphs.emplace(codepoint, std::move(data)).first;
  }
  *out = it->second->glyph;
  return true;
}
