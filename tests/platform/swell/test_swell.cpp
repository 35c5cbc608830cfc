// Native fonts: faces through fontconfig, glyphs and metrics from FreeType.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>

#include "swell.h"

namespace {

// Makes fonts by face name and checks their metrics and glyph bitmaps, mostly through ranges and
// comparisons between fonts, since exact pixels depend on the face that fontconfig picks. Make
// fills in the CreateFont arguments that the tests do not vary. The helpers after it reduce glyphs
// to numbers: text width, amount of ink, and where the ink of a row is centred. The last test asks
// fontconfig itself which files it sees and runs only when the environment names a font set.
HFONT Make(const char* face, int height = 12, int weight = 400, bool italic = false, int quality = 0) {
  return CreateFont(height, 0, 0, 0, weight, italic ? 1 : 0, 0, 0, 0, 0, 0, (char)quality, 0, face);
}

int Advance(HFONT f, const char* s) {
  int sum = 0;
  for (; *s; ++s) {
    SWELL_Glyph g;
    // The cast keeps bytes above 127 from turning into negative character codes where char is
    // signed.
    EXPECT_TRUE(SWELL_GetGlyph(f, (unsigned char)*s, &g));
    sum += g.advance;
  }
  return sum;
}

// Sum of a glyph's coverage: its ink.
long Coverage(const SWELL_Glyph& g) {
  long sum = 0;
  for (int k = 0; k < g.width * g.height; ++k) sum += g.coverage[k];
  return sum;
}

// Coverage-weighted mean column of one row of a glyph.
double RowCentre(const SWELL_Glyph& g, int row) {
  double sum = 0, weight = 0;
  for (int x = 0; x < g.width; ++x) {
    const double w = g.coverage[row * g.width + x];
    sum += w * x, weight += w;
  }
  // A row without ink has no mean; 0 is returned instead of dividing by zero.
  return weight > 0 ? sum / weight : 0.0;
}

}  // namespace

TEST(SwellFont, FacesResolveThroughFontconfigWhateverTheName) {
  const std::string longName(1000, 'x');
  // Empty, unknown and 1000-character names must still give a usable font of similar size.
  for (const char* face : {"Verdana", "DejaVu Sans", "", "No Such Face 1234", longName.c_str()}) {
    SCOPED_TRACE(face);
    HFONT f = Make(face);
    ASSERT_NE(f, nullptr);
    SWELL_FontMetrics m;
    ASSERT_TRUE(SWELL_GetFontMetrics(f, &m));
    EXPECT_GE(m.lineHeight, 13);
    EXPECT_LE(m.lineHeight, 16);
    EXPECT_GT(m.ascent, 8);
    EXPECT_LT(m.ascent, m.lineHeight);
    DeleteObject(f);
  }
  HFONT none = Make(nullptr);
  EXPECT_NE(none, nullptr);
  DeleteObject(none);
  // Deleting a null handle has to be harmless.
  DeleteObject(nullptr);
}

TEST(SwellFont, HeightIsTheEmSizeEitherSignAndAbsurdSizesAreRefused) {
  HFONT pos = Make("Verdana", 24), neg = Make("Verdana", -24), def = Make("Verdana", 0), twelve = Make("Verdana", 12);
  SWELL_FontMetrics a, b, c, d;
  ASSERT_TRUE(SWELL_GetFontMetrics(pos, &a) && SWELL_GetFontMetrics(neg, &b));
  ASSERT_TRUE(SWELL_GetFontMetrics(def, &c) && SWELL_GetFontMetrics(twelve, &d));
  EXPECT_EQ(a.lineHeight, b.lineHeight);
  EXPECT_EQ(c.lineHeight, d.lineHeight);
  // 24 is twice 12, so the line height doubles, give or take one pixel for rounding.
  EXPECT_NEAR(a.lineHeight, 2 * d.lineHeight, 1);
  // 4096 is the largest height accepted, so this is the first one refused.
  EXPECT_EQ(Make("Verdana", 4097), nullptr);
  HFONT largest = Make("Verdana", 4096);
  EXPECT_NE(largest, nullptr);
  DeleteObject(largest);
  // The one int whose negation does not fit in an int, so its size cannot be found by simply
  // flipping the sign.
  EXPECT_EQ(Make("Verdana", INT_MIN), nullptr);
  for (HFONT f : {pos, neg, def, twelve}) DeleteObject(f);
}

TEST(SwellFont, GlyphsCarryTheirInkAndAdvance) {
  HFONT aa = Make("Verdana"), mono = Make("Verdana", 12, 400, false, SWELL_QUALITY_NONANTIALIASED);
  SWELL_Glyph a, space;
  ASSERT_TRUE(SWELL_GetGlyph(aa, 'A', &a));
  EXPECT_GT(a.width, 4);
  EXPECT_GT(a.height, 6);
  EXPECT_GT(a.advance, 4);
  EXPECT_NE(a.coverage, nullptr);
  ASSERT_TRUE(SWELL_GetGlyph(aa, ' ', &space));
  // A space has no bitmap, hence the null coverage, but it still moves the pen.
  EXPECT_EQ(space.width, 0);
  EXPECT_EQ(space.coverage, nullptr);
  EXPECT_GT(space.advance, 1);
  SWELL_Glyph again;
  ASSERT_TRUE(SWELL_GetGlyph(aa, 'A', &again));
  EXPECT_EQ(again.coverage, a.coverage);  // rendered once, kept

  // Counts pixels that are neither empty nor full; without antialiasing there must be none.
  auto greys = [](const SWELL_Glyph& g) {
    int n = 0;
    for (int i = 0; i < g.width * g.height; ++i) n += g.coverage[i] != 0 && g.coverage[i] != 255;
    return n;
  };
  SWELL_Glyph m;
  ASSERT_TRUE(SWELL_GetGlyph(mono, 'A', &m));
  EXPECT_GT(m.width, 4);
  EXPECT_EQ(greys(m), 0);
  EXPECT_GT(greys(a), 3);
  SWELL_FontMetrics mm;
  ASSERT_TRUE(SWELL_GetFontMetrics(mono, &mm));
  EXPECT_FALSE(mm.antialiased);

  SWELL_Glyph missing;
  EXPECT_TRUE(SWELL_GetGlyph(aa, 0x10FFFD, &missing));  // the face's missing-glyph box
  EXPECT_FALSE(SWELL_GetGlyph(nullptr, 'A', &a));
  DeleteObject(aa);
  DeleteObject(mono);
}

TEST(SwellFont, WeightAndItalicPickOrMakeTheirFaces) {
  HFONT regular = Make("Verdana"), bold = Make("Verdana", 12, 700), italic = Make("Verdana", 12, 400, true);
  EXPECT_GT(Advance(bold, "Gain 12.5 dB"), Advance(regular, "Gain 12.5 dB"));
  SWELL_Glyph r, b, i;
  ASSERT_TRUE(SWELL_GetGlyph(regular, 'l', &r));
  ASSERT_TRUE(SWELL_GetGlyph(bold, 'l', &b));
  ASSERT_TRUE(SWELL_GetGlyph(italic, 'l', &i));
  EXPECT_GT(i.width, r.width);  // a leaning stem spans more columns
  // The stem itself: a bold one carries more ink in every row, a leaning one's top row lies right
  // of its bottom row (by about a fifth of the stem's height).
  EXPECT_GT(Coverage(b), Coverage(r) * 5 / 4);
  // An upright stem has its top and bottom rows centred within half a column of each other.
  EXPECT_NEAR(RowCentre(r, 0), RowCentre(r, r.height - 1), 0.5);
  // Half of the expected lean is enough: a stem 10 rows high should shift by about 2 columns and
  // must shift by more than 1.
  EXPECT_GT(RowCentre(i, 0) - RowCentre(i, i.height - 1), 0.1 * i.height);
  for (HFONT f : {regular, bold, italic}) DeleteObject(f);
}

// Run under a font set that hides the other faces (see tests/CMakeLists.txt): fontconfig sees
// exactly the files the set names, so the tests above met the faces they were meant to.
TEST(SwellFont, AFontSetRunSeesOnlyItsFiles) {
  const char* expected = std::getenv("ZV_FONT_SET_FILES");
  if (!expected) GTEST_SKIP() << "not a font set run";
  std::set<std::string> want;
  // Splits the list at its colons: "a:b" inserts a, leaves b, then inserts b and ends. With no
  // colon left, substr takes the whole rest.
  for (std::string rest = expected; !rest.empty();) {
    const size_t colon = rest.find(':');
    want.insert(rest.substr(0, colon));
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
  }
  // Loads a new configuration with its fonts, which the test owns and destroys at the end.
  FcConfig* config = FcInitLoadConfigAndFonts();
  ASSERT_NE(config, nullptr);
  FcPattern* all = FcPatternCreate();
  FcObjectSet* files = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* set = FcFontList(config, all, files);
  std::set<std::string> seen;
  for (int k = 0; set && k < set->nfont; ++k) {
    FcChar8* file = nullptr;
    // The string belongs to the pattern, so it is copied into the set before the font set is
    // destroyed. A file that holds several faces is listed more than once but kept once.
    if (FcPatternGetString(set->fonts[k], FC_FILE, 0, &file) == FcResultMatch) seen.insert((const char*)file);
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(files);
  FcPatternDestroy(all);
  FcConfigDestroy(config);
  EXPECT_EQ(seen, want);
}
