// Text: the font cache, alignment and measuring, judged by where the ink lands.
#include <lice.h>
#include <lice_text.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "EditorTestKit.h"

namespace {

const LICE_pixel kPaper = LICE_RGBA(255, 255, 255, 255);

class Text : public EditorFixture {
protected:
  // The order matters: Clear paints into the backing bitmap of the editor that MakeEditor has just
  // set up.
  void SetUp() override {
    EditorFixture::SetUp();
    MakeEditor(300, 120);
    Clear();
  }
  void Clear() { LICE_FillRect(editor->BackingBitmap(), 0, 0, 300, 120, kPaper, 1.0f, LICE_BLIT_MODE_COPY); }
  // Bounding box of the ink (pixels noticeably darker than the paper).
  IRECT Ink() {
    // The box is half-open: a single dark pixel at (5, 7) gives 5, 7, 6, 8. Without ink the
    // default rectangle comes back, which the tests check with IsEmpty.
    LICE_IBitmap* b = editor->BackingBitmap();
    IRECT r;
    bool any = false;
    for (int y = 0; y < b->getHeight(); ++y)
      for (int x = 0; x < b->getWidth(); ++x)
        if (LICE_GETR(b->getBits()[y * b->getRowSpan() + x]) < 160) {
          // The first dark pixel seeds the box, so the edges of the default rectangle never enter
          // the minimum and maximum.
          if (!any) r = IRECT(x, y, x + 1, y + 1);
          any = true;
          r = IRECT(std::min(r.mLeftEdge, x), std::min(r.mTopEdge, y), std::max(r.mRightEdge, x + 1),
                    std::max(r.mBottomEdge, y + 1));
        }
    return r;
  }
  IText Style(int hAlign, int vAlign, int size = 14) {
    IText s(size);
    s.mHAlign = hAlign;
    s.mVAlign = vAlign;
    return s;
  }
};

TEST_F(Text, AlignmentPlacesTheInkInsideTheRectangle) {
  const IRECT box(20, 10, 280, 110);
  // Horizontal 0, 1 and 2 are checked as left, centre and right; vertical 0, 2 and 3 as top,
  // bottom and middle.
  struct Case {
    int h, v;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {1, 3}, {2, 2}, {0, 2}};
  for (const auto& c : cases) {
    Clear();
    IText style = Style(c.h, c.v);
    // The text call takes a pointer to the rectangle, so it gets a copy and box stays fixed for
    // the comparisons.
    IRECT r = box;
    ASSERT_TRUE(editor->RenderText(&style, "Gain 12.5 dB", &r));
    const IRECT ink = Ink();
    // Edges of an empty box would mean nothing, so this stops the test before they are compared.
    ASSERT_FALSE(ink.IsEmpty()) << c.h << c.v;
    EXPECT_GT(ink.Width(), 40);
    EXPECT_LT(ink.Height(), 25);
    const int slack = 4;
    if (c.h == 0) {
      EXPECT_LE(ink.mLeftEdge - box.mLeftEdge, slack);
    }
    if (c.h == 2) {
      EXPECT_LE(box.mRightEdge - ink.mRightEdge, slack);
    }
    if (c.h == 1) {
      EXPECT_NEAR((ink.mLeftEdge + ink.mRightEdge) / 2.0, (box.mLeftEdge + box.mRightEdge) / 2.0, slack);
    }
    if (c.v == 0) {
      // Top and bottom get 8 pixels of slack instead of 4, because glyphs need not fill the full
      // height of their line.
      EXPECT_LE(ink.mTopEdge - box.mTopEdge, slack + 4);
    }
    if (c.v == 2) {
      EXPECT_LE(box.mBottomEdge - ink.mBottomEdge, slack + 4);
    }
    if (c.v == 3) {
      EXPECT_NEAR((ink.mTopEdge + ink.mBottomEdge) / 2.0, (box.mTopEdge + box.mBottomEdge) / 2.0, slack);
    }
  }
}

TEST_F(Text, MeasuringRewritesTheRectangleAndDrawsNothing) {
  IText centred = Style(1, 0);
  IRECT r(100, 20, 200, 60);
  ASSERT_TRUE(editor->MeasureText(&centred, "Level", &r));
  const int w = r.Width(), h = r.Height();
  EXPECT_GT(w, 20);
  EXPECT_GT(h, 8);
  // Centring keeps the middle of 100 to 200. The halving is in integers, so a width of 33 would
  // put the left edge at 150 - 16 = 134.
  EXPECT_EQ(r.mLeftEdge, 150 - w / 2);
  EXPECT_EQ(r.mTopEdge, 20);
  EXPECT_TRUE(Ink().IsEmpty());

  IText left = Style(0, 0);
  IRECT l(100, 20, 200, 60);
  editor->MeasureText(&left, "Level", &l);
  EXPECT_EQ(l, IRECT(100, 20, 100 + w, 20 + h));
  IText right = Style(2, 0);
  IRECT rr(100, 20, 200, 60);
  editor->MeasureText(&right, "Level", &rr);
  // Right alignment holds the right edge at 200 and moves the left one; the size must equal that
  // of the centred measurement.
  EXPECT_EQ(rr, IRECT(200 - w, 20, 200, 20 + h));

  // The measured box holds the drawn ink.
  IRECT drawn = l;
  editor->RenderText(&left, "Level", &drawn);
  const IRECT ink = Ink();
  // One pixel of tolerance on the left and right allows for soft glyph edges; top and bottom must
  // hold exactly.
  EXPECT_GE(ink.mLeftEdge, l.mLeftEdge - 1);
  EXPECT_LE(ink.mRightEdge, l.mRightEdge + 1);
  EXPECT_GE(ink.mTopEdge, l.mTopEdge);
  EXPECT_LE(ink.mBottomEdge, l.mBottomEdge);
}

TEST_F(Text, TextIsNotClippedToItsRectangle) {
  IText left = Style(0, 0);
  IRECT tiny(20, 20, 24, 24);
  editor->RenderText(&left, "Wide text", &tiny);
  // The rectangle ends at x 24, so ink beyond 40 can only come from glyphs drawn outside it.
  EXPECT_GT(Ink().mRightEdge, 40);
}

TEST_F(Text, AnEmptyTextDrawsNothing) {
  IText style = Style(1, 0);
  IRECT r(0, 0, 300, 120);
  EXPECT_TRUE(editor->RenderText(&style, "", &r));
  EXPECT_TRUE(editor->RenderText(&style, nullptr, &r));
  EXPECT_TRUE(Ink().IsEmpty());
}

TEST_F(Text, StylesShareAFontUnlessSizeAngleStyleOrFaceDiffer) {
  // Starting from an empty cache keeps fonts made by earlier tests out of the comparison.
  FontCacheClear();
  IText base(13);
  LICE_CachedFont* font = editor->CachedFontForText(&base);
  ASSERT_NE(font, nullptr);
  // The lookup also leaves the font in the style itself.
  EXPECT_EQ(base.mFontCache, font);
  IText recoloured(13, &kRedColor);
  recoloured.mHAlign = IText::kAlignRight;
  recoloured.mVAlign = IText::kVAlignBottom;
  EXPECT_EQ(editor->CachedFontForText(&recoloured), font);
  // Each of these four differs from base in just one property, so a property ignored by the cache
  // lookup would show up as a shared font.
  IText bigger(14), turned(13), bold(13), other(13);
  turned.mAngle = 90;
  bold.mFontStyle = IText::kStyleBold;
  other.SetFace("DejaVu Serif");
  for (IText* s : {&bigger, &turned, &bold, &other}) EXPECT_NE(editor->CachedFontForText(s), font);
}

TEST_F(Text, AFontComesCloseToTheLineHeightAskedFor) {
  FontCacheClear();
  for (int size : {11, 12, 13, 20}) {
    IText style(size);
    LICE_CachedFont* font = editor->CachedFontForText(&style);
    ASSERT_NE(font, nullptr);
    EXPECT_NEAR(font->GetLineHeight(), size, 2) << size;
  }
}

TEST(CorrectedFontHeight, OnceTowardTheLineHeightAndNeverByZero) {
  struct Case {
    // The expected values fit h * h / line in whole numbers: 12 * 12 / 14 gives 10, and 2 * 2 / 1
    // gives 4. A line height of zero or less leaves h as it is. For 60000 the square is
    // 3,600,000,000, beyond a signed 32-bit int, and the result is held at 65536.
    int h, line, next;
  } cases[] = {{12, 14, 10}, {12, 12, 12}, {12, 0, 12}, {12, -3, 12}, {2, 1, 4}, {60000, 1, 1 << 16}};
  for (const auto& c : cases) EXPECT_EQ(CorrectedFontHeight(c.h, c.line), c.next) << c.h << " " << c.line;
}

TEST_F(Text, ALongFaceNameIsCutToTheField) {
  IText style(12);
  style.SetFace("A face name far longer than the thirty-one characters the style holds");
  // One place of the field is kept for the terminating zero.
  EXPECT_EQ(std::strlen(style.mFace), static_cast<size_t>(IText::kFaceSize - 1));
  IRECT r(0, 0, 300, 120);
  EXPECT_TRUE(editor->RenderText(&style, "falls back to a face", &r));
}

TEST_F(Text, InkWithAlphaIsBlended) {
  IColor faint(64, 0, 0, 0);
  IText style(20, &faint);
  style.mHAlign = IText::kAlignLeft;
  IRECT r(10, 10, 290, 110);
  editor->RenderText(&style, "MMMM", &r);
  LICE_IBitmap* b = editor->BackingBitmap();
  int darkest = 255;
  // The pixels are scanned here because Ink counts only values below 160, and blended ink is
  // expected to be lighter: 255 * (1 - 64 / 255) is 191.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 300; ++x) darkest = std::min<int>(darkest, LICE_GETR(b->getBits()[y * b->getRowSpan() + x]));
  EXPECT_GT(darkest, 150);  // a quarter of black over white
  EXPECT_LT(darkest, 230);
}

// A measured rectangle keeps its top and is one line high (the font's line height), whatever
// height it had.
TEST_F(Text, AMeasuredRectangleIsOneLineHighFromItsTop) {
  for (int size : {11, 14, 20}) {
    IText style = Style(0, 0, size);
    LICE_CachedFont* font = editor->CachedFontForText(&style);
    ASSERT_NE(font, nullptr);
    // The starting heights are 40, 0 and 60, and the last rectangle is only 20 wide; none of this
    // may affect the measured height.
    for (IRECT r : {IRECT(100, 20, 200, 60), IRECT(100, 20, 200, 20), IRECT(100, 50, 120, 110)}) {
      // Saved first, because measuring overwrites r.
      const int top = r.mTopEdge;
      ASSERT_TRUE(editor->MeasureText(&style, "Level", &r));
      EXPECT_EQ(r.mTopEdge, top) << size;
      EXPECT_EQ(r.Height(), font->GetLineHeight()) << size;
    }
  }
}

// Bold and italic styles draw other glyphs than the normal style: bold ones wider.
TEST_F(Text, BoldAndItalicDrawOtherGlyphs) {
  // Returns a copy of the pixels, since the next call clears and redraws the same bitmap.
  auto draw = [&](int fontStyle) {
    Clear();
    IText style = Style(0, 0, 20);
    style.mFontStyle = fontStyle;
    IRECT r(10, 10, 290, 110);
    editor->RenderText(&style, "MMMM", &r);
    LICE_IBitmap* b = editor->BackingBitmap();
    return std::vector<LICE_pixel>(b->getBits(), b->getBits() + b->getRowSpan() * b->getHeight());
  };
  const std::vector<LICE_pixel> normal = draw(IText::kStyleNormal);
  // Ink reads the current bitmap, so it has to run before the next draw replaces the normal
  // glyphs.
  const IRECT normalInk = Ink();
  const std::vector<LICE_pixel> bold = draw(IText::kStyleBold);
  const IRECT boldInk = Ink();
  const std::vector<LICE_pixel> italic = draw(IText::kStyleItalic);
  EXPECT_NE(bold, normal);
  EXPECT_NE(italic, normal);
  EXPECT_NE(italic, bold);
  EXPECT_GT(boldInk.Width(), normalInk.Width());
}

}  // namespace
