// Pixel operations against hand-computed words and brute-force references.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>
#include <vector>

#include "lice.h"
#include "lice_blend.h"

namespace {

// Its alpha of 4 sets it apart from the opaque words that SourceWord and most of the fills write,
// so a pixel still holding it was not drawn on.
constexpr LICE_pixel kMarker = LICE_RGBA(1, 2, 3, 4);

// Covers the visible width only. Where the padding beyond it matters, the tests loop over
// getRowSpan() * getHeight() words themselves.
void Fill(LICE_IBitmap& bm, LICE_pixel p) {
  for (int y = 0; y < bm.getHeight(); ++y)
    for (int x = 0; x < bm.getWidth(); ++x) bm.getBits()[y * bm.getRowSpan() + x] = p;
}

// There is no bounds check, and x may run up to getRowSpan() - 1: the clipping tests use that to
// read the padding words past the visible width.
LICE_pixel At(LICE_IBitmap& bm, int x, int y) { return bm.getBits()[y * bm.getRowSpan() + x]; }

// Each source pixel its own word.
LICE_pixel SourceWord(int x, int y) { return LICE_RGBA(10 + x, 20 + y, 30 + x * y, 255); }

}  // namespace

// The two bitmap kinds differ in row span: a width of 5 gives 5 words per row in memory and 8 in a
// system bitmap, so code has to step rows by getRowSpan() and not by the width.
TEST(LiceBitmap, SizesSpansAndLimits) {
  LICE_MemBitmap mem(5, 3);
  EXPECT_EQ(mem.getWidth(), 5);
  EXPECT_EQ(mem.getHeight(), 3);
  EXPECT_EQ(mem.getRowSpan(), 5);
  LICE_SysBitmap sys(5, 3);
  EXPECT_EQ(sys.getRowSpan(), 8);
  ASSERT_NE(sys.getBits(), nullptr);
  // The zeroed area includes the padding: 8 words in each of 3 rows, 24 in all.
  for (int i = 0; i < 8 * 3; ++i) EXPECT_EQ(sys.getBits()[i], 0u);

  // Gives the next two resizes something to keep or to clear, as a fresh bitmap is zero anyway.
  Fill(sys, kMarker);
  EXPECT_TRUE(sys.resize(5, 3));  // same size: kept
  EXPECT_EQ(At(sys, 4, 2), kMarker);
  EXPECT_TRUE(sys.resize(2, 2));  // contents cleared
  EXPECT_EQ(At(sys, 1, 1), 0u);

  // A negative width counts as 0 and the call still succeeds, leaving an empty bitmap whose bits
  // are null.
  EXPECT_TRUE(sys.resize(-3, 4));
  EXPECT_EQ(sys.getWidth(), 0);
  EXPECT_EQ(sys.getBits(), nullptr);
  EXPECT_FALSE(sys.resize(kLiceMaxBitmapSide + 1, 1));
  // Each side is within the limit by itself here; it is their product that gets refused.
  EXPECT_FALSE(sys.resize(kLiceMaxBitmapSide, kLiceMaxBitmapSide));  // beyond the pixel count
  EXPECT_EQ(sys.getWidth(), 0);
  EXPECT_EQ(sys.getHeight(), 0);
  EXPECT_EQ(LICE_MemBitmap().getBits(), nullptr);
}

// Destination (100, 200, 50, 255), source or colour (60, 100, 255, 128); every result worked out
// with the rule in lice.h: W = round(opacity * 255), alpha-weighted W' = round(W * 128 / 255),
// byte = round((x * W + d * (255 - W)) / 255).
struct BlendCase {
  // A blend mode, with LICE_BLIT_USE_ALPHA or-ed in where the source's alpha should scale the
  // weight.
  int mode;
  float opacity;
  LICE_pixel expected;
};

// Take copy at 0.5: W is 128, so red is (60 * 128 + 100 * 127) / 255 = 79.9, giving 80, and alpha
// is (128 * 128 + 255 * 127) / 255 = 191.25, giving 191. For the other modes x is the combined
// byte: add with alpha has red 100 + 60 = 160, then (160 * 128 + 100 * 127) / 255 = 130.
TEST(LiceBlend, EveryBlendWordAndOpacityOnKnownWords) {
  const LICE_pixel dst = LICE_RGBA(100, 200, 50, 255);
  const LICE_pixel src = LICE_RGBA(60, 100, 255, 128);
  const BlendCase cases[] = {
      {LICE_BLIT_MODE_COPY, 1.0f, LICE_RGBA(60, 100, 255, 128)},  // exact copy, alpha too
      {LICE_BLIT_MODE_COPY, 0.5f, LICE_RGBA(80, 150, 153, 191)},  // W 128
      {LICE_BLIT_MODE_COPY, 0.0f, dst},
      {LICE_BLIT_USE_ALPHA, 1.0f, LICE_RGBA(80, 150, 153, 255)},  // W' 128, over an opaque pixel
      {LICE_BLIT_USE_ALPHA, 0.5f, LICE_RGBA(90, 175, 101, 255)},  // W' 64
      {LICE_BLIT_MODE_ADD, 1.0f, LICE_RGBA(160, 255, 255, 128)},  // sums saturate
      {LICE_BLIT_MODE_ADD | LICE_BLIT_USE_ALPHA, 1.0f, LICE_RGBA(130, 228, 153, 255)},
      {LICE_BLIT_MODE_ADD | LICE_BLIT_USE_ALPHA, 0.0f, dst},
      // dodge: 100 * 255 / 195 = 130; 200 * 255 / 155 saturates; a source of 255 gives 255
      {LICE_BLIT_MODE_DODGE, 1.0f, LICE_RGBA(130, 255, 255, 128)},
      {LICE_BLIT_MODE_DODGE | LICE_BLIT_USE_ALPHA, 1.0f, LICE_RGBA(115, 228, 153, 255)},
      {LICE_BLIT_MODE_DODGE, 0.5f, LICE_RGBA(115, 228, 153, 191)},
  };
  int checked = 0;
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << std::hex << c.mode << " opacity " << c.opacity);
    LICE_MemBitmap d(1, 1), s(1, 1);
    d.getBits()[0] = dst;
    s.getBits()[0] = src;
    LICE_Blit(&d, &s, 0, 0, 0, 0, 1, 1, c.opacity, c.mode);
    EXPECT_EQ(d.getBits()[0], c.expected) << std::hex << d.getBits()[0];
    // Fills, lines and circles blend their colour the same way.
    d.getBits()[0] = dst;
    // The destination byte is an input to each blend, so it is put back before every primitive;
    // otherwise the second would blend over the first one's result.
    LICE_FillRect(&d, 0, 0, 1, 1, src, c.opacity, c.mode);
    EXPECT_EQ(d.getBits()[0], c.expected);
    d.getBits()[0] = dst;
    // Both end points are the same pixel, which makes this a line of exactly one pixel.
    LICE_Line(&d, 0, 0, 0, 0, src, c.opacity, c.mode, false);
    EXPECT_EQ(d.getBits()[0], c.expected);
    d.getBits()[0] = dst;
    // A radius of 0.5 around (0, 0) holds just that pixel's centre, and without antialiasing the
    // pixel gets the full weight.
    LICE_FillCircle(&d, 0.0f, 0.0f, 0.5f, src, c.opacity, c.mode, false);
    EXPECT_EQ(d.getBits()[0], c.expected);
    ++checked;
  }
  EXPECT_EQ(checked, (int)std::size(cases));
}

// Dodge divides by 255 minus the source, so a source byte of 255 needs its own rule, and a
// destination byte of 0 has to take precedence over it.
TEST(LiceBlend, DodgeOfBlackStaysBlackAndOpacityIsClamped) {
  LICE_MemBitmap d(1, 1);
  d.getBits()[0] = LICE_RGBA(0, 0, 0, 255);
  // Red is the case that matters: the source is 255 and the destination 0, and the answer is 0
  // rather than 255. Green and blue come to 0 through the plain division.
  LICE_FillRect(&d, 0, 0, 1, 1, LICE_RGBA(255, 200, 10, 255), 1.0f, LICE_BLIT_MODE_DODGE);
  EXPECT_EQ(d.getBits()[0], LICE_RGBA(0, 0, 0, 255));

  const LICE_pixel c = LICE_RGBA(9, 8, 7, 255);
  d.getBits()[0] = kMarker;
  // An opacity above 1 acts as 1, so this is an exact copy, alpha included.
  LICE_FillRect(&d, 0, 0, 1, 1, c, 7.0f, LICE_BLIT_MODE_COPY);
  EXPECT_EQ(d.getBits()[0], c);
  d.getBits()[0] = kMarker;
  // NaN fails every ordered comparison, so a clamp built on comparisons must be arranged to send
  // it to 0. One check serves both this call and the negative one, since either of them drawing
  // would replace the marker.
  LICE_FillRect(&d, 0, 0, 1, 1, c, NAN, LICE_BLIT_MODE_COPY);
  LICE_FillRect(&d, 0, 0, 1, 1, c, -1.0f, LICE_BLIT_MODE_COPY);
  EXPECT_EQ(d.getBits()[0], kMarker);
}

// Blits checked pixel by pixel against the rule "a destination pixel takes the source pixel
// (x - dstx + srcx, y - dsty + srcy) when that lies in the source rectangle and the source".
struct BlitCase {
  // The sizes are signed on purpose: a zero or negative width or height is a valid argument and
  // means nothing to copy.
  int dstx, dsty, srcx, srcy, srcw, srch;
};

TEST(LiceBlit, ClipsAtEveryEdgeOfBothBitmaps) {
  // In the fourth-quadrant style case {2, 2, -3, 1, 9, 9} the source column is x - 5 and the
  // source row y - 1, so only column 5, rows 2 to 4, gets pixels. The last case maps x to source
  // column x - 1, but its rectangle ends before column -1, so nothing may be copied even though
  // column 1 would line up with source column 0.
  const BlitCase cases[] = {
      {1, 1, 0, 0, 4, 4},
      {-2, 0, 0, 0, 4, 4},
      {0, -3, 0, 0, 4, 4},
      {4, 0, 0, 0, 4, 4},
      {0, 5, 0, 0, 4, 4},
      {0, 0, -2, -1, 4, 4},
      {0, 0, 2, 3, 4, 4},
      {2, 2, -3, 1, 9, 9},
      {-1, -1, 1, 1, 99, 99},
      {0, 0, 0, 0, 0, 4},
      {0, 0, 0, 0, 4, -2},
      {6, 0, 0, 0, 4, 4},
      {0, 0, 4, 0, 4, 4},
      {INT_MAX, INT_MAX, 0, 0, INT_MAX, INT_MAX},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {-INT_MAX, 0, INT_MIN, 0, INT_MAX, 4},
  };
  int touched = 0;
  // Source and destination are rebuilt for each case, so no pixel can be left over from the case
  // before.
  for (const BlitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dstx << "," << c.dsty << " from " << c.srcx << "," << c.srcy << " " << c.srcw
                                    << "x" << c.srch);
    LICE_MemBitmap src(4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) src.getBits()[y * 4 + x] = SourceWord(x, y);
    LICE_SysBitmap dest(6, 5);  // rows padded to 8: the padding must stay untouched
    for (int i = 0; i < dest.getRowSpan() * dest.getHeight(); ++i) dest.getBits()[i] = kMarker;
    LICE_Blit(&dest, &src, c.dstx, c.dsty, c.srcx, c.srcy, c.srcw, c.srch, 1.0f, LICE_BLIT_MODE_COPY);
    for (int y = 0; y < dest.getHeight(); ++y)
      for (int x = 0; x < dest.getRowSpan(); ++x) {
        // Worked out in 64 bits because the extreme cases leave the int range: 0 - INT_MIN alone
        // is already one more than INT_MAX.
        const long long sx = (long long)x - c.dstx + c.srcx, sy = (long long)y - c.dsty + c.srcy;
        const bool inRect =
            sx >= c.srcx && sy >= c.srcy && sx < (long long)c.srcx + c.srcw && sy < (long long)c.srcy + c.srch;
        // The scan runs over the padding too, so x must also lie within the visible width; columns
        // 6 and 7 are expected to keep the marker in every case.
        const bool copied = x < dest.getWidth() && inRect && sx >= 0 && sy >= 0 && sx < 4 && sy < 4;
        const LICE_pixel want = copied ? SourceWord((int)sx, (int)sy) : kMarker;
        ASSERT_EQ(At(dest, x, y), want) << "at " << x << "," << y;
        // Counts copied pixels over all cases. Several cases copy nothing, and the final check
        // shows that the table as a whole did exercise copying.
        touched += copied;
      }
  }
  EXPECT_GT(touched, 0);
}

// The two areas overlap, with the destination one pixel right and down. Copying forwards in place
// would write (1, 1) and later read it as the source of (2, 2), smearing the first pixel along the
// diagonal.
TEST(LiceBlit, WithinOneBitmapReadsTheSourceAsItWas) {
  LICE_MemBitmap bm(5, 5), before(5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) bm.getBits()[y * 5 + x] = before.getBits()[y * 5 + x] = SourceWord(x, y);
  // Every source word has alpha 255, so at full opacity the alpha-weighted blend gives the source
  // exactly and the result can be compared word for word.
  LICE_Blit(&bm, &bm, 1, 1, 0, 0, 4, 4, 1.0f, LICE_BLIT_USE_ALPHA);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(At(bm, x, y), (x >= 1 && y >= 1) ? SourceWord(x - 1, y - 1) : SourceWord(x, y));
}

// Mostly a check that the calls return without touching memory. The bitmap serves as source in
// some calls and as destination in others, and its marker has to survive both.
TEST(LiceBlit, NullOrEmptyBitmapsAreNoOps) {
  LICE_MemBitmap bm(2, 2), empty;
  Fill(bm, kMarker);
  LICE_Blit(nullptr, &bm, 0, 0, 0, 0, 2, 2, 1.0f, 0);
  LICE_Blit(&bm, nullptr, 0, 0, 0, 0, 2, 2, 1.0f, 0);
  LICE_Blit(&bm, &empty, 0, 0, 0, 0, 2, 2, 1.0f, 0);
  LICE_Blit(&empty, &bm, 0, 0, 0, 0, 2, 2, 1.0f, 0);
  LICE_FillRect(nullptr, 0, 0, 2, 2, 0, 1.0f, 0);
  LICE_FillRect(&empty, 0, 0, 2, 2, 0, 1.0f, 0);
  LICE_Line(nullptr, 0, 0, 1, 1, 0, 1.0f, 0, true);
  LICE_Line(&empty, 0, 0, 1, 1, 0, 1.0f, 0, true);
  LICE_FillCircle(nullptr, 1, 1, 1, 0, 1.0f, 0, true);
  LICE_FillCircle(&empty, 1, 1, 1, 0, 1.0f, 0, true);
  EXPECT_EQ(At(bm, 1, 1), kMarker);
}

// A corner and a size, unlike RECT, which holds edges; the far edges x + w and y + h are
// exclusive.
struct RectCase {
  int x, y, w, h;
};

TEST(LiceFillRect, ClipsAndTreatsNonPositiveSizesAsEmpty) {
  // {-3, -3, 5, 5} ends at -3 + 5 = 2, so columns and rows 0 and 1 are filled. The rectangle
  // starting at INT_MIN with size INT_MAX ends at -1 and fills nothing.
  const RectCase cases[] = {{1, 1, 2, 2},
                            {-3, -3, 5, 5},
                            {4, 3, 10, 10},
                            {0, 0, 0, 5},
                            {0, 0, 5, -1},
                            {-5, 0, -2, 3},
                            {6, 0, 3, 3},
                            {0, 5, 3, 3},
                            {INT_MAX, 0, INT_MAX, 5},
                            {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                            {-1, -1, 99, 99}};
  const LICE_pixel c = LICE_RGBA(200, 100, 50, 255);
  int filled = 0;
  for (const RectCase& r : cases) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
    LICE_SysBitmap bm(6, 5);
    for (int i = 0; i < bm.getRowSpan() * bm.getHeight(); ++i) bm.getBits()[i] = kMarker;
    LICE_FillRect(&bm, r.x, r.y, r.w, r.h, c, 1.0f, LICE_BLIT_MODE_COPY);
    for (int y = 0; y < bm.getHeight(); ++y)
      for (int x = 0; x < bm.getRowSpan(); ++x) {
        // The far edges are added in 64 bits, since INT_MAX + INT_MAX would overflow an int. The
        // sizes are tested first, so a negative width cannot count as a rectangle running the
        // other way.
        const bool in = x < bm.getWidth() && r.w > 0 && r.h > 0 && x >= r.x && y >= r.y && x < (long long)r.x + r.w &&
                        y < (long long)r.y + r.h;
        ASSERT_EQ(At(bm, x, y), in ? c : kMarker) << x << "," << y;
        filled += in;
      }
  }
  EXPECT_GT(filled, 0);
}

namespace {

// Lists coordinates in row order, y before x. Any non-zero word counts as ink, so it works only on
// bitmaps that were zero before the drawing.
std::vector<std::pair<int, int>> Inked(LICE_IBitmap& bm) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < bm.getHeight(); ++y)
    for (int x = 0; x < bm.getWidth(); ++x)
      if (At(bm, x, y) != 0) out.emplace_back(x, y);
  return out;
}

using Points = std::vector<std::pair<int, int>>;

}  // namespace

TEST(LiceLine, IncludesBothEndPointsAndTakesTheNearestPixels) {
  const LICE_pixel c = LICE_RGBA(255, 255, 255, 255);
  // The line with slope 1/3 appears in both directions with the same pixels, because the nearest
  // row doesn't depend on which end comes first. The lines from INT_MIN to INT_MAX have a length
  // that doesn't fit an int, so differences have to be taken in a wider type.
  struct LineCase {
    int x1, y1, x2, y2;
    Points want;            // in row order
    bool onCentres = true;  // every ideal point is a pixel centre: antialiasing changes nothing
  } cases[] = {
      {1, 2, 5, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {3, 4, 3, 1, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      // y = x / 3: 0, .33, .67, 1, 1.33, 1.67, 2
      {0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}, false},
      {6, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}, false},
      {0, 0, 2, 6, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}}, false},
      {2, 2, 2, 2, {{2, 2}}},
      // clipped: only the part inside the 8 x 8 bitmap
      {-10, 3, 100, 3, {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
      {2, -5, 2, 1, {{2, 0}, {2, 1}}},
      {-4, -4, 1, 1, {{0, 0}, {1, 1}}},
      {7, 7, 12, 12, {{7, 7}}},
      {INT_MIN, 5, INT_MAX, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
      {INT_MIN, INT_MIN, INT_MAX, INT_MIN, {}},
      {9, 0, 9, 7, {}},
  };
  for (bool aa : {false, true}) {
    for (const LineCase& l : cases) {
      // Between pixel centres an antialiased line inks two pixels per step, so the nearest-pixel
      // list does not apply to it.
      if (aa && !l.onCentres) continue;
      SCOPED_TRACE(testing::Message() << l.x1 << "," << l.y1 << " to " << l.x2 << "," << l.y2 << " aa " << aa);
      LICE_MemBitmap bm(8, 8);
      LICE_Line(&bm, l.x1, l.y1, l.x2, l.y2, c, 1.0f, LICE_BLIT_MODE_COPY, aa);
      Points got = Inked(bm);
      Points want = l.want;
      // Sorts by y, then x, to match the scan order of Inked; the pair's own ordering would
      // compare x first.
      std::sort(want.begin(), want.end(),
                [](auto a, auto b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
      EXPECT_EQ(got, want);
      // Each pixel has to hold the exact colour, which with antialiasing on also shows that points
      // on pixel centres get full coverage.
      for (auto [x, y] : got) EXPECT_EQ(At(bm, x, y), c);
    }
  }
}

TEST(LiceLine, AntialiasingSplitsEachStepAcrossTheMinorAxis) {
  // (0, 0) to (10, 5): y = x / 2, so odd columns lie halfway between two rows.
  LICE_MemBitmap bm(12, 8);
  LICE_Line(&bm, 0, 0, 10, 5, LICE_RGBA(255, 255, 255, 255), 1.0f, LICE_BLIT_MODE_COPY, true);
  for (int x = 0; x <= 10; ++x) {
    SCOPED_TRACE(x);
    int sum = 0;
    // Red stands for the coverage: white copied onto zero leaves the weight itself in each byte.
    for (int y = 0; y < 8; ++y) sum += (int)LICE_GETR(At(bm, x, y));
    EXPECT_EQ(sum, 255);  // one pixel's worth per column
    if (x % 2 == 0) {
      EXPECT_EQ(LICE_GETR(At(bm, x, x / 2)), 255u);
    } else {
      // The division rounds down, so x / 2 is the upper of the two rows: at x = 5 the line is at
      // 2.5 and shares its ink between rows 2 and 3. Half of 255 is split as 127 and 128 to keep
      // the sum exact.
      EXPECT_EQ(LICE_GETR(At(bm, x, x / 2)), 127u);
      EXPECT_EQ(LICE_GETR(At(bm, x, x / 2 + 1)), 128u);
    }
  }
  EXPECT_EQ(At(bm, 11, 5), 0u);  // nothing past the end point

  // With opacity and the colour's alpha the coverage scales the weight: 255 * 0.5 -> 128,
  // half coverage -> 64 on black.
  LICE_MemBitmap half(12, 8);
  LICE_Line(&half, 0, 0, 10, 5, LICE_RGBA(255, 255, 255, 255), 0.5f, LICE_BLIT_USE_ALPHA, true);
  // Column 2 meets row 1 exactly and gets the whole weight of 128, while column 1 lies at 0.5 and
  // gives row 1 half of that.
  EXPECT_EQ(LICE_GETR(At(half, 2, 1)), 128u);
  EXPECT_EQ(LICE_GETR(At(half, 1, 1)), 64u);
}

TEST(LiceCircle, FillsThePixelsWhoseCentresLieWithinTheRadius) {
  LICE_MemBitmap bm(11, 11);
  LICE_FillCircle(&bm, 5.0f, 5.0f, 2.0f, LICE_RGBA(255, 0, 0, 255), 1.0f, LICE_BLIT_MODE_COPY, false);
  // The edge is inclusive: (5, 3) is exactly 2 from the centre and is filled. The rows hold 1, 3,
  // 5, 3 and 1 pixels.
  const Points want = {{5, 3}, {4, 4}, {5, 4}, {6, 4}, {3, 5}, {4, 5}, {5, 5},
                       {6, 5}, {7, 5}, {4, 6}, {5, 6}, {6, 6}, {5, 7}};
  EXPECT_EQ(Inked(bm), want);

  // Against the plain rule on a circle off the pixel grid, clipped by the corner.
  for (bool clipped : {false, true}) {
    // The clipped circle reaches past the left and top edges: 0.3 - 3.7 and 1.2 - 3.7 are both
    // negative.
    const float cx = clipped ? 0.3f : 4.6f, cy = clipped ? 1.2f : 5.4f, r = 3.7f;
    LICE_MemBitmap b(11, 11);
    LICE_FillCircle(&b, cx, cy, r, LICE_RGBA(255, 0, 0, 255), 1.0f, LICE_BLIT_MODE_COPY, false);
    int n = 0;
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 11; ++x) {
        // Starts from the same float values that were passed in and goes on in double, so the
        // reference doesn't use a more exact centre than the call received.
        const double dx = x - (double)cx, dy = y - (double)cy;
        const bool in = dx * dx + dy * dy <= (double)r * r;
        EXPECT_EQ(At(b, x, y) != 0, in) << x << "," << y;
        n += in;
      }
    EXPECT_GT(n, 10);
  }
}

TEST(LiceCircle, NonPositiveOrNonFiniteRadiiDrawNothingAndHugeOnesFill) {
  LICE_MemBitmap bm(6, 6);
  // An infinite radius counts as invalid and draws nothing, unlike the large but finite one
  // further down.
  for (float r : {0.0f, -2.0f, NAN, INFINITY})
    for (bool aa : {false, true}) LICE_FillCircle(&bm, 3, 3, r, LICE_RGBA(1, 1, 1, 255), 1.0f, 0, aa);
  LICE_FillCircle(&bm, NAN, 3, 2, LICE_RGBA(1, 1, 1, 255), 1.0f, 0, false);
  LICE_FillCircle(&bm, 3, INFINITY, 2, LICE_RGBA(1, 1, 1, 255), 1.0f, 0, true);
  // A finite centre very far away: the circle is valid but misses the bitmap, and converting its
  // bounds to int without clamping them first would be undefined.
  LICE_FillCircle(&bm, 1e30f, -1e30f, 5, LICE_RGBA(1, 1, 1, 255), 1.0f, 0, true);
  EXPECT_TRUE(Inked(bm).empty());
  for (bool aa : {false, true}) {
    LICE_MemBitmap big(6, 6);
    // The radius squared is about 1e18, beyond a 32-bit integer, and all 6 x 6 pixels must still
    // come out covered.
    LICE_FillCircle(&big, 3, 3, 1e9f, LICE_RGBA(1, 1, 1, 255), 1.0f, 0, aa);
    EXPECT_EQ(Inked(big).size(), 36u);
  }
}

// Share of each pixel inside the disc, by 64 x 64 samples per pixel.
double ReferenceCoverage(double x, double y, double cx, double cy, double r) {
  constexpr int kSamples = 64;
  int in = 0;
  for (int j = 0; j < kSamples; ++j)
    for (int i = 0; i < kSamples; ++i) {
      // Pixel x spans x - 0.5 to x + 0.5, and samples sit in the middle of their cells: the first
      // is at x - 0.5 + 0.5 / 64 and the last as far inside the other side.
      const double sx = x - 0.5 + (i + 0.5) / kSamples - cx, sy = y - 0.5 + (j + 0.5) / kSamples - cy;
      in += sx * sx + sy * sy <= r * r;
    }
  return (double)in / (kSamples * kSamples);
}

TEST(LiceCircle, AntialiasedEdgesCarryTheCoveredShare) {
  // The set has a circle centred on a pixel, one off the grid, one cut by the left edge and a
  // small one, where edge pixels make up most of the area.
  struct {
    float cx, cy, r;
  } circles[] = {{8.0f, 8.0f, 5.0f}, {7.3f, 8.6f, 6.4f}, {-1.5f, 3.25f, 4.0f}, {8.0f, 8.0f, 2.5f}};
  for (auto c : circles) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " r " << c.r);
    LICE_MemBitmap bm(17, 17);
    LICE_FillCircle(&bm, c.cx, c.cy, c.r, LICE_RGBA(255, 255, 255, 255), 1.0f, LICE_BLIT_MODE_COPY, true);
    double total = 0, reference = 0;
    int partial = 0;
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 17; ++x) {
        const double want = ReferenceCoverage(x, y, c.cx, c.cy, c.r);
        const double got = LICE_GETR(At(bm, x, y)) / 255.0;
        // The tolerance of 0.03 is about 7 steps of 255, leaving room for an approximate coverage
        // formula and for rounding to a byte.
        EXPECT_NEAR(got, want, 0.03) << x << "," << y;
        total += got;
        reference += want;
        partial += want > 0.05 && want < 0.95;
      }
    // Compares the inked area as a whole. A small error of the same sign in each edge pixel would
    // pass the check above but add up here.
    EXPECT_NEAR(total, reference, 0.01 * reference + 0.5);
    EXPECT_GT(partial, 8);  // the case reached edge pixels
  }
}

// The vector kernels give the plain loop's bytes, on random words, for every opacity class and
// every length around the vector widths.

TEST(LiceKernels, VectorCopyRowsMatchThePlainLoop) {
  // A fixed seed and a plain linear congruential step give the same words on each run, so a
  // failing combination can be repeated. The unsigned arithmetic wraps by definition.
  unsigned state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  int compared = 0;
  // Each combination runs for both kernels. The weights include 0 and 255, where a row is left
  // alone or copied outright, and the lengths leave tails of different sizes after the last full
  // vector.
  for (lice::Kernel kernel : {lice::Kernel::Sse2, lice::Kernel::Best})
    for (bool weighted : {false, true})
      for (unsigned w : {0u, 1u, 64u, 128u, 254u, 255u})
        for (bool fixedColour : {false, true})
          for (size_t n : {size_t(1), size_t(3), size_t(4), size_t(7), size_t(8), size_t(9), size_t(31), size_t(64)}) {
            std::vector<LICE_pixel> src(n), a(n), b(n);
            for (size_t i = 0; i < n; ++i) {
              src[i] = next();
              if (i % 5 == 0) src[i] &= ~0xffu;  // clear
              // This comes after the clearing step, so an index divisible by both 5 and 7, such as
              // 0 or 35, ends up opaque.
              if (i % 7 == 0) src[i] |= 0xffu;   // opaque
              // Both destinations start with the same random words, so any difference afterwards
              // comes from the kernel.
              a[i] = b[i] = next();
            }
            // Sixteen zero words in a row fill whole vectors, which the scattered clear pixels
            // above do not, and so reach any shortcut for fully clear blocks.
            if (n == 64) std::fill(src.begin() + 16, src.begin() + 32, 0u);  // a clear run
            const LICE_pixel colour = fixedColour ? src[0] : 0;
            // A null source row selects the single colour, which is taken from the first source
            // word.
            const LICE_pixel* in = fixedColour ? nullptr : src.data();
            lice::CopyRowPlain(a.data(), in, colour, n, w, weighted);
            lice::CopyRow(b.data(), in, colour, n, w, weighted, kernel);
            // Whole rows are compared, so a kernel that skips its tail is caught as well as one
            // that rounds differently.
            ASSERT_EQ(a, b) << "kernel " << (int)kernel << " weighted " << weighted << " w " << w << " n " << n;
            ++compared;
          }
  EXPECT_EQ(compared, 2 * 2 * 6 * 2 * 8);
}
