// Text checked by where its ink lands: extents, alignment, clipping, colour alpha, quality and
// turned lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TextInk.h"

namespace {

const LICE_pixel kWhite = LICE_RGBA(255, 255, 255, 255);
const LICE_pixel kBlack = LICE_RGBA(0, 0, 0, 255);
constexpr const char* kSample = "Gain 12.5 dB";

// Starts from an empty rectangle at the origin, so right and bottom are directly the width and
// height. No bitmap is needed for measuring, and n = -1 takes the text up to its terminator.
RECT Measure(LICE_CachedFont& f, const char* s, int n = -1) {
  RECT r{0, 0, 0, 0};
  f.DrawText(nullptr, s, n, &r, LICE_DT_MEASURE);
  return r;
}

}  // namespace

// Each test gets its own 12-pixel font and a white bitmap. Draw repaints that bitmap before every
// use, so it holds the result of the latest call only, and a test that needs an earlier picture
// has to copy it or use a second bitmap.
class LiceText : public testing::Test {
protected:
  void SetUp() override {
    MakeFont(mFont, 12);
    // A font without a face reports a line height of 0. A fatal failure here makes the framework
    // skip the test body, giving one clear message in place of many confusing ones.
    ASSERT_GT(mFont.GetLineHeight(), 0) << "no face for Verdana: is fonts-dejavu-core installed?";
    mFont.SetTextColor(kBlack);
    PaintBackground(mBitmap, kWhite);
  }
  void TearDown() override { KeepPictureOnFailure(mBitmap); }

  // The rectangle is taken by value because DrawText wants a pointer it may write through; the
  // caller's box stays as it was for later comparisons. Without a font argument the fixture's own
  // is used.
  InkBox Draw(const char* s, RECT r, unsigned flags, LICE_CachedFont* font = nullptr) {
    PaintBackground(mBitmap, kWhite);
    (font ? font : &mFont)->DrawText(&mBitmap, s, -1, &r, flags);
    return FindInk(mBitmap, kWhite);
  }

  LICE_CachedFont mFont;
  LICE_SysBitmap mBitmap{240, 120};
};

TEST_F(LiceText, MeasureWritesTheExtentAndDrawsNothing) {
  const int lh = mFont.GetLineHeight();
  EXPECT_GE(lh, 13);  // a 12-pixel face keeps some room above and below
  EXPECT_LE(lh, 16);
  RECT r{0, 0, 0, 0};
  // The centring flag must not move or shrink a measurement, and the return value is the line
  // height.
  EXPECT_EQ(mFont.DrawText(&mBitmap, kSample, -1, &r, LICE_DT_MEASURE | LICE_DT_CENTER), lh);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_GT(r.right, 50);
  EXPECT_LT(r.right, 110);
  EXPECT_EQ(r.bottom, lh);
  // A real bitmap was passed this time, so this shows that measuring leaves it alone.
  EXPECT_EQ(FindInk(mBitmap, kWhite).pixels, 0);

  // The extent is added to the rectangle's own corner, so left and top stay put and only the
  // differences equal the size.
  RECT moved{5, 7, 5, 7};
  mFont.DrawText(nullptr, kSample, -1, &moved, LICE_DT_MEASURE);
  EXPECT_EQ(moved.right - moved.left, r.right);
  EXPECT_EQ(moved.bottom - moved.top, lh);
  EXPECT_EQ(moved.left, 5);

  // Empty text has no width but still takes up a full line, so a layout can place it like any
  // other.
  EXPECT_EQ(Measure(mFont, "").right, 0);
  EXPECT_EQ(Measure(mFont, "").bottom, lh);
  // The count limits the text to its first bytes, so "Gain" with 2 measures like "Ga".
  EXPECT_EQ(Measure(mFont, "Gain", 2).right, Measure(mFont, "Ga").right);
  EXPECT_EQ(Measure(mFont, "Ga\0in", 5).right, Measure(mFont, "Ga").right);  // stops at the 0
  EXPECT_LT(Measure(mFont, "Gai").right, Measure(mFont, "Gain").right);
  // Advances simply add up, with no kerning for this pair and no rounding of the total that
  // differs from rounding the parts.
  EXPECT_EQ(Measure(mFont, "ab").right, Measure(mFont, "a").right + Measure(mFont, "b").right);
}

TEST_F(LiceText, InkLandsInTheLineBoxAtTheTopLeft) {
  const RECT m = Measure(mFont, kSample);
  const InkBox ink = Draw(kSample, RECT{10, 20, 230, 110}, 0);
  ASSERT_GT(ink.pixels, 50);
  EXPECT_GE(ink.left, 10);
  // The bounds allow for the blank margin that glyphs have around their ink, so the test pins the
  // position without fixing exact pixels of the face.
  EXPECT_LE(ink.left, 12);
  EXPECT_GE(ink.top, 20);  // capitals start a little below the top of the line box
  EXPECT_LE(ink.top, 24);
  EXPECT_LE(ink.right, 10 + m.right + 1);
  // The last glyph's ink may end a few pixels before its advance does, hence the lower bound of 3
  // less.
  EXPECT_GE(ink.right, 10 + m.right - 3);
  EXPECT_LE(ink.bottom, 20 + m.bottom);  // descenders included
}

// Draws once at the top left and expects each alignment to be a pure shift of that ink by all or
// half of the spare room.
TEST_F(LiceText, AlignmentFlagsMoveTheInkByTheSpareRoom) {
  const RECT m = Measure(mFont, kSample);
  const RECT box{10, 20, 230, 110};
  // The measured rectangle starts at 0, so its right and bottom are sizes and can be subtracted
  // directly. Halves use integer division, so an odd remainder goes to the right or the bottom.
  const int spareW = (box.right - box.left) - m.right, spareH = (box.bottom - box.top) - m.bottom;
  const InkBox base = Draw(kSample, box, 0);
  struct {
    unsigned flags;
    int dx, dy;
  } cases[] = {
      {LICE_DT_CENTER, spareW / 2, 0},
      {LICE_DT_RIGHT, spareW, 0},
      {LICE_DT_VCENTER, 0, spareH / 2},
      {LICE_DT_BOTTOM, 0, spareH},
      {LICE_DT_CENTER | LICE_DT_VCENTER, spareW / 2, spareH / 2},
      {LICE_DT_RIGHT | LICE_DT_BOTTOM, spareW, spareH},
      {LICE_DT_NOCLIP | LICE_DT_CENTER | LICE_DT_BOTTOM, spareW / 2, spareH},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
    const InkBox ink = Draw(kSample, box, c.flags);
    // An equal pixel count shows that glyphs move by whole pixels; a fractional shift would change
    // their antialiased edges.
    EXPECT_EQ(ink.pixels, base.pixels);
    EXPECT_EQ(ink.left, base.left + c.dx);
    EXPECT_EQ(ink.top, base.top + c.dy);
    EXPECT_EQ(ink.right, base.right + c.dx);
    EXPECT_EQ(ink.bottom, base.bottom + c.dy);
  }
  // Centred text sits in the middle of the rectangle, by its ink too.
  const InkBox centred = Draw(kSample, box, LICE_DT_CENTER | LICE_DT_VCENTER);
  // Looser than the checks above, as the ink is not centred in its own line box: ascenders and
  // descenders take different amounts of room.
  EXPECT_NEAR((centred.left + centred.right) / 2.0, (box.left + box.right) / 2.0, 2.0);
  EXPECT_NEAR((centred.top + centred.bottom) / 2.0, (box.top + box.bottom) / 2.0, 3.0);
}

TEST_F(LiceText, ClipsToTheRectangleUnlessTold) {
  // It is 30 wide and 8 high, while a line is at least 13 high, so both the right and the bottom
  // edge cut the text.
  const RECT narrow{30, 30, 60, 38};  // narrower and lower than the text
  const InkBox clipped = Draw(kSample, narrow, 0);
  ASSERT_GT(clipped.pixels, 0);
  EXPECT_GE(clipped.left, narrow.left);
  EXPECT_GE(clipped.top, narrow.top);
  EXPECT_LE(clipped.right, narrow.right);
  EXPECT_LE(clipped.bottom, narrow.bottom);

  const InkBox free = Draw(kSample, narrow, LICE_DT_NOCLIP);
  EXPECT_GT(free.right, narrow.right + 20);
  EXPECT_GT(free.bottom, narrow.bottom);
  // Inside the rectangle both are the same pixels.
  LICE_SysBitmap unclipped(240, 120);
  PaintBackground(unclipped, kWhite);
  RECT r = narrow;
  // Needs its own bitmap, since the Draw call that follows repaints the fixture's.
  mFont.DrawText(&unclipped, kSample, -1, &r, LICE_DT_NOCLIP);
  // Drawn again because the latest picture in the fixture's bitmap was the unclipped one.
  Draw(kSample, narrow, 0);
  for (int y = narrow.top; y < narrow.bottom; ++y)
    for (int x = narrow.left; x < narrow.right; ++x) ASSERT_EQ(PixelOf(mBitmap, x, y), PixelOf(unclipped, x, y));

  // An empty or inverted rectangle shows nothing without the flag.
  EXPECT_EQ(Draw(kSample, RECT{40, 40, 40, 80}, 0).pixels, 0);
  // Here right is less than left. The width is negative and must not be taken as a rectangle from
  // 30 to 90.
  EXPECT_EQ(Draw(kSample, RECT{90, 40, 30, 80}, 0).pixels, 0);
  // With clipping off the rectangle serves only as an anchor, so even an empty one gets its text.
  EXPECT_GT(Draw(kSample, RECT{40, 40, 40, 40}, LICE_DT_NOCLIP).pixels, 0);
}

TEST_F(LiceText, TextAcrossTheBitmapEdgesIsCutByTheBitmap) {
  // The INT_MIN to INT_MAX rectangle has a width that doesn't fit an int, and the one near INT_MAX
  // overflows if a text width is added to its left edge.
  for (RECT r : {RECT{-30, -5, 40, 20}, RECT{200, 110, 400, 200}, RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                 RECT{INT_MAX - 5, 0, INT_MAX, 10}}) {
    for (unsigned flags : {0u, unsigned(LICE_DT_NOCLIP), unsigned(LICE_DT_CENTER | LICE_DT_VCENTER | LICE_DT_NOCLIP),
                           unsigned(LICE_DT_RIGHT | LICE_DT_BOTTOM)})
      Draw(kSample, r, flags);  // no write outside the bitmap (sanitizers watch)
  }
  // What stays is the same as the part of the whole text that lies in the bitmap.
  LICE_SysBitmap whole(240, 120);
  PaintBackground(whole, kWhite);
  RECT r{10, 10, 200, 100};
  mFont.DrawText(&whole, kSample, -1, &r, 0);
  // Has the same 190 x 90 size as the rectangle above but sits 40 further left and 15 higher, so
  // pixel (x, y) here must equal (x + 40, y + 15) there.
  const InkBox ink = Draw(kSample, RECT{-30, -5, 160, 85}, 0);
  // The line box starts at -5 and its ink is cut by the top edge, so ink begins in row 0.
  EXPECT_EQ(ink.top, 0);
  int compared = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 150; ++x) {
      ASSERT_EQ(PixelOf(mBitmap, x, y), PixelOf(whole, x + 40, y + 15)) << x << "," << y;
      // Counts inked pixels among those compared, as two blank areas would match as well.
      compared += PixelOf(mBitmap, x, y) != kWhite;
    }
  EXPECT_GT(compared, 50);
}

TEST_F(LiceText, ColourAlphaCountsOnlyWithItsFlag) {
  mFont.SetTextColor(LICE_RGBA(0, 0, 0, 128));
  // Draws with the given flags and returns the lowest red value, that is, the strongest ink found.
  // On white, full black gives 0 and half coverage about 127.
  auto darkest = [&](unsigned flags) {
    Draw(kSample, RECT{10, 10, 230, 110}, flags);
    unsigned low = 255;
    for (int y = 0; y < mBitmap.getHeight(); ++y)
      for (int x = 0; x < mBitmap.getWidth(); ++x) low = std::min(low, LICE_GETR(PixelOf(mBitmap, x, y)));
    return low;
  };
  EXPECT_EQ(darkest(0), 0u);  // opaque ink where a stem covers a whole pixel
  const unsigned half = darkest(LICE_DT_USEFGALPHA);
  // Alpha 128 leaves 127 / 255 of the white, so 127, with one step either way for rounding.
  EXPECT_GE(half, 126u);
  EXPECT_LE(half, 128u);
  // The backing bitmap stays opaque under the ink.
  for (int y = 0; y < mBitmap.getHeight(); ++y)
    for (int x = 0; x < mBitmap.getWidth(); ++x) ASSERT_EQ(LICE_GETA(PixelOf(mBitmap, x, y)), 255u);
}

// A pixel that is neither pure black nor pure white is a partly covered one: one-bit rendering has
// none, while antialiased text this small has many.
TEST_F(LiceText, QualityThreeIsOneBitAndTheOthersAntialiased) {
  for (int quality : {0, 3, 4}) {
    SCOPED_TRACE(quality);
    LICE_CachedFont f;
    // The arguments after the height are the turn, the weight, italic and the quality.
    MakeFont(f, 12, 0, 400, false, quality);
    f.SetTextColor(LICE_RGBA(0, 0, 0, 255));
    const InkBox ink = Draw(kSample, RECT{10, 10, 230, 110}, 0, &f);
    ASSERT_GT(ink.pixels, 50);
    int grey = 0;
    for (int y = 0; y < mBitmap.getHeight(); ++y)
      for (int x = 0; x < mBitmap.getWidth(); ++x) {
        const LICE_pixel p = PixelOf(mBitmap, x, y);
        grey += p != kWhite && p != kBlack;
      }
    if (quality == 3)
      EXPECT_EQ(grey, 0);
    else
      EXPECT_GT(grey, ink.pixels / 4);
  }
}

TEST_F(LiceText, BoldIsWiderAndItalicLeans) {
  LICE_CachedFont bold, italic;
  MakeFont(bold, 12, 0, 700);
  MakeFont(italic, 12, 0, 400, true);
  EXPECT_GT(Measure(bold, kSample).right, Measure(mFont, kSample).right);
  const InkBox upright = Draw("llll", RECT{10, 10, 230, 110}, 0);
  const InkBox leaning = Draw("llll", RECT{10, 10, 230, 110}, 0, &italic);
  bold.SetTextColor(kBlack);
  italic.SetTextColor(kBlack);
  const InkBox heavy = Draw("llll", RECT{10, 10, 230, 110}, 0, &bold);
  // More ink, not merely more pixels touched: a synthesised bold stem may snap to whole pixels.
  EXPECT_GT(heavy.darkness, upright.darkness * 5 / 4);
  // An upright l is a straight stem; a leaning one's top row lies right of its bottom row.
  Draw("l", RECT{10, 10, 230, 110}, 0, &italic);
  // Measured again from the bitmap, which now holds the single letter; the box limits the columns
  // scanned below.
  const InkBox l = FindInk(mBitmap, kWhite);
  // Averages the columns of a row weighted by how dark they are, which places a soft-edged stem
  // more finely than a whole pixel. The floor of 1 on the weight avoids dividing by zero in a
  // blank row.
  auto rowCentre = [&](int y) {
    double sum = 0, weight = 0;
    for (int x = l.left; x < l.right; ++x) {
      const double w = 255 - LICE_GETR(PixelOf(mBitmap, x, y));
      sum += w * x, weight += w;
    }
    return sum / std::max(weight, 1.0);
  };
  // The bottom of an ink box is exclusive, so the last inked row is bottom - 1.
  EXPECT_GT(rowCentre(l.top) - rowCentre(l.bottom - 1), 1.0);
  EXPECT_GT(leaning.pixels, 0);
}

TEST_F(LiceText, QuarterTurnsTurnTheLineExactly) {
  const RECT m = Measure(mFont, kSample);
  const int w = m.right, h = m.bottom;
  // The bitmap is exactly as large as the measured line, so every pixel of it has a counterpart in
  // the turned picture.
  LICE_SysBitmap upright(w, h);
  PaintBackground(upright, kWhite);
  RECT r{0, 0, w, h};
  mFont.DrawText(&upright, kSample, -1, &r, 0);
  for (int quarter : {1, 2, 3}) {
    SCOPED_TRACE(quarter);
    LICE_CachedFont turned;
    // The turn is given in tenths of a degree, so 900 is a quarter.
    MakeFont(turned, 12, quarter * 900);
    turned.SetTextColor(kBlack);
    const RECT tm = Measure(turned, kSample);
    // An odd number of quarter turns swaps width and height.
    const int tw = (quarter & 1) ? h : w, th = (quarter & 1) ? w : h;
    ASSERT_EQ(tm.right, tw);
    ASSERT_EQ(tm.bottom, th);
    LICE_SysBitmap out(tw, th);
    PaintBackground(out, kWhite);
    RECT tr{0, 0, tw, th};
    turned.DrawText(&out, kSample, -1, &tr, 0);
    // Counter-clockwise on the screen: at 90 degrees the text reads upward from the bottom left.
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        // Finds the upright pixel (u, v) that belongs at (x, y). For one quarter turn, the bottom
        // left pixel (0, w - 1) maps to u = 0, v = 0, the start of the text; for three quarters
        // the start is found at the top right, (h - 1, 0).
        int u = x, v = y;
        if (quarter == 1) u = w - 1 - y, v = x;
        if (quarter == 2) u = w - 1 - x, v = h - 1 - y;
        if (quarter == 3) u = y, v = h - 1 - x;
        ASSERT_EQ(PixelOf(out, x, y), PixelOf(upright, u, v)) << x << "," << y;
      }
    KeepPictureOnFailure(out, "_turned");
  }
}

TEST_F(LiceText, OtherAnglesLandInsideTheirTurnedExtent) {
  LICE_CachedFont slanted;
  MakeFont(slanted, 12, 450);
  slanted.SetTextColor(kBlack);
  const RECT flat = Measure(mFont, kSample), m = Measure(slanted, kSample);
  // At 45 degrees sine and cosine are equal, so the turned box is (w + h) * 0.7071 on both sides.
  const double expect = (flat.right + flat.bottom) * 0.70710678;
  EXPECT_NEAR(m.right, expect, 1.0);
  EXPECT_NEAR(m.bottom, expect, 1.0);
  // Just as large as the measured extent and drawn with clipping on, so an extent measured too
  // small would cut off ink.
  const RECT box{20, 10, 20 + m.right, 10 + m.bottom};
  const InkBox ink = Draw(kSample, box, 0, &slanted);
  ASSERT_GT(ink.pixels, 50);
  EXPECT_GE(ink.left, box.left);
  EXPECT_LE(ink.right, box.right);
  // Rising to the right: the first letter is low at the left, the last high at the right.
  EXPECT_GT(ink.bottom, box.top + m.bottom * 3 / 4);
  EXPECT_LT(ink.top, box.top + m.bottom / 4);
}

TEST_F(LiceText, SameTextSamePixels) {
  Draw(kSample, RECT{10, 10, 230, 110}, LICE_DT_CENTER);
  // A copy of all the words, padding included, because the next Draw overwrites the bitmap.
  std::vector<LICE_pixel> first(mBitmap.getBits(), mBitmap.getBits() + mBitmap.getRowSpan() * mBitmap.getHeight());
  // A second font object starts with nothing cached, so the match shows that the pixels do not
  // depend on what a font has drawn before.
  LICE_CachedFont again;
  MakeFont(again, 12);
  again.SetTextColor(kBlack);
  Draw(kSample, RECT{10, 10, 230, 110}, LICE_DT_CENTER, &again);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), mBitmap.getBits()));
}

TEST_F(LiceText, WithoutAFontNothingIsDrawnOrMeasured) {
  LICE_CachedFont none;
  EXPECT_EQ(none.GetLineHeight(), 0);
  RECT r{3, 4, 0, 0};
  EXPECT_EQ(none.DrawText(&mBitmap, kSample, -1, &r, LICE_DT_MEASURE), 0);
  // Measuring nothing moves right and bottom onto left and top, so the rectangle becomes empty at
  // its own corner.
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 4);
  // Clipping is off here, so the missing ink can't be put down to the rectangle.
  EXPECT_EQ(Draw(kSample, RECT{0, 0, 100, 100}, LICE_DT_NOCLIP, &none).pixels, 0);
  // A null text or a null rectangle is accepted and returns 0, even with a working font.
  EXPECT_EQ(mFont.DrawText(&mBitmap, nullptr, -1, &r, 0), 0);
  EXPECT_EQ(mFont.DrawText(&mBitmap, kSample, -1, nullptr, 0), 0);

  // A native font handed over without ownership stays with its maker.
  HFONT native = CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Verdana");
  {
    LICE_CachedFont borrowed;
    // Without the ownership flag the destructor at the end of this block must leave the handle
    // alone.
    borrowed.SetFromHFont(native, LICE_FONT_FLAG_NATIVE);
    EXPECT_GT(borrowed.GetLineHeight(), 0);
  }
  SWELL_FontMetrics metrics;
  // The handle still has to answer after the borrowing font is gone. The test made it, so the test
  // deletes it.
  EXPECT_TRUE(SWELL_GetFontMetrics(native, &metrics));
  DeleteObject(native);
}

TEST_F(LiceText, MalformedUtf8DrawsReplacementsAndOtherScriptsDraw) {
  // 0xC3 wants a continuation byte but meets 'B', 0xE2 0x82 is a three-byte sequence cut short,
  // and 0xFF can't occur in UTF-8. The casts are needed because these values do not fit a signed
  // char inside braces.
  const char bad[] = {'A', (char)0xC3, 'B', (char)0xE2, (char)0x82, (char)0xFF, 0};
  EXPECT_GT(Draw(bad, RECT{10, 10, 230, 110}, 0).pixels, 0);
  // There are eight characters here, so the text must be wider than four letters; dropping all the
  // multi-byte ones would leave too little.
  EXPECT_GT(Measure(mFont, "\xC2\xB5s \xC3\xA9t\xC3\xA9 \xE2\x88\x9E").right, Measure(mFont, "s").right * 4);
}

// A picture to look at: every style and placement the editor uses.
TEST(LiceTextSample, SavesAPicture) {
  LICE_SysBitmap bm(320, 230);
  PaintBackground(bm, LICE_RGBA(230, 230, 225, 255));
  // The first five fields follow the argument order of MakeFont; the rest go to DrawText and
  // SetTextColor.
  struct {
    int height, escapement, weight;
    bool italic;
    int quality;
    RECT r;
    unsigned flags;
    LICE_pixel ink;
  } lines[] = {
      {12, 0, 400, false, 0, {4, 4, 316, 20}, 0, LICE_RGBA(0, 0, 0, 255)},
      {12, 0, 700, false, 0, {4, 20, 316, 36}, LICE_DT_CENTER, LICE_RGBA(160, 0, 0, 255)},
      {12, 0, 400, true, 0, {4, 36, 316, 52}, LICE_DT_RIGHT, LICE_RGBA(0, 0, 160, 255)},
      {12, 0, 400, false, 3, {4, 52, 316, 68}, 0, LICE_RGBA(0, 0, 0, 255)},
      {20, 0, 400, false, 4, {4, 68, 316, 96}, LICE_DT_VCENTER, LICE_RGBA(0, 0, 0, 128)},
      {12, 900, 400, false, 0, {250, 100, 270, 226}, LICE_DT_CENTER | LICE_DT_VCENTER, LICE_RGBA(0, 90, 0, 255)},
      {12, 2700, 400, false, 0, {280, 100, 300, 226}, LICE_DT_CENTER | LICE_DT_VCENTER, LICE_RGBA(0, 90, 0, 255)},
      {12, 1800, 400, false, 0, {4, 200, 200, 226}, LICE_DT_BOTTOM, LICE_RGBA(0, 0, 0, 255)},
      {12, 300, 400, false, 0, {20, 100, 240, 190}, LICE_DT_CENTER | LICE_DT_VCENTER, LICE_RGBA(0, 0, 0, 255)},
  };
  int drawn = 0;
  for (auto& l : lines) {
    LICE_CachedFont f;
    MakeFont(f, l.height, l.escapement, l.weight, l.italic, l.quality);
    f.SetTextColor(l.ink);
    RECT r = l.r;
    // The alpha flag is set for each line but shows only on the 20-pixel one, whose ink has alpha
    // 128; the others are opaque.
    f.DrawText(&bm, "Target -18.0 LUFS", -1, &r, l.flags | LICE_DT_USEFGALPHA);
    ++drawn;
  }
  EXPECT_EQ(drawn, 9);
  // The colour has to match the painted background exactly, or the whole picture would count as
  // ink.
  EXPECT_GT(FindInk(bm, LICE_RGBA(230, 230, 225, 255)).pixels, 1000);
  const std::string path = ArtifactPath("text_sample.png");
  EXPECT_TRUE(LICE_WritePNG(path.c_str(), &bm)) << path;
}

TEST_F(LiceText, UnderlineAndStrikeOutBarsSpanTheLine) {
  const RECT m = Measure(mFont, "ab cd");
  // Returns the rows, counted from the top of the line, that are inked over the full advance.
  // Letters leave the gap between the words blank, so only a bar can fill such a row.
  auto fullRows = [&](LICE_CachedFont& f) {
    Draw("ab cd", RECT{10, 10, 230, 110}, 0, &f);
    std::vector<int> rows;  // rows inked across the whole advance, the gap between words included
    // Looks 4 rows beyond the line, so a bar placed too low is found and then fails the check
    // against the line height.
    for (int y = 10; y < 10 + m.bottom + 4; ++y) {
      bool all = true;
      for (int x = 10; x < 10 + m.right && all; ++x) all = PixelOf(mBitmap, x, y) != kWhite;
      if (all) rows.push_back(y - 10);
    }
    return rows;
  };
  EXPECT_TRUE(fullRows(mFont).empty());
  LICE_CachedFont under, strike;
  // The seventh and eighth arguments of CreateFont ask for underline and strike-out. These handles
  // are created inline and handed over, so the font object has to delete them.
  under.SetFromHFont(CreateFont(12, 0, 0, 0, 400, 0, 1, 0, 0, 0, 0, 0, 0, "Verdana"), LICE_FONT_FLAG_OWNS_FONT);
  strike.SetFromHFont(CreateFont(12, 0, 0, 0, 400, 0, 0, 1, 0, 0, 0, 0, 0, "Verdana"), LICE_FONT_FLAG_OWNS_FONT);
  const std::vector<int> u = fullRows(under), s = fullRows(strike);
  ASSERT_FALSE(u.empty());
  ASSERT_FALSE(s.empty());
  const int lh = mFont.GetLineHeight();
  EXPECT_GT(u.front(), lh * 2 / 3);  // below the baseline
  EXPECT_LT(u.back(), lh);
  EXPECT_GT(s.front(), lh / 4);  // through the lower-case letters
  EXPECT_LT(s.back(), lh * 2 / 3);
  under.SetTextColor(kBlack);
  // Spaces have no ink of their own, so any width found comes from the bar.
  EXPECT_GT(Draw("   ", RECT{10, 10, 230, 110}, 0, &under).Width(), 5);  // blanks keep their bar
}
