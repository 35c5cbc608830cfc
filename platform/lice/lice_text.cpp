// Text through a native font. A line is laid out upright in a coverage buffer (line space: x
// along the text, y down, the line box being [0, width) x [0, line height)), then turned by the
// font's escapement into the bitmap. Only the part of the buffer that can reach the visible
// area is rendered.
#include "lice_text.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <vector>

#include "lice_blend.h"

using namespace lice;

namespace {

// Serials are never handed out twice, unlike addresses, so an entry left behind by a destroyed
// font can't match a new one.
std::atomic<unsigned long long> gNextFontSerial{1};

// The colours this thread set, by font serial, newest last; bounded, the oldest dropped first.
struct ThreadColor {
  unsigned long long serial;
  LICE_pixel color;
};
// When a thread colours a 65th font, its oldest entry goes, and that font falls back to mColor on
// this thread.
constexpr size_t kThreadColorsKept = 64;
thread_local std::vector<ThreadColor> tThreadColors;

}  // namespace

LICE_CachedFont::LICE_CachedFont() : mSerial(gNextFontSerial.fetch_add(1)), mColor(LICE_RGBA(0, 0, 0, 255)) {}

LICE_CachedFont::~LICE_CachedFont() {
  if (mOwnsFont) DeleteObject(mFont);
}

// Setting the same handle again must not delete it, since it stays in use; such a call only
// changes who owns it. A null font is never owned.
void LICE_CachedFont::SetFromHFont(HFONT font, int flags) {
  if (mOwnsFont && font != mFont) DeleteObject(mFont);
  mFont = font;
  mOwnsFont = font && (flags & LICE_FONT_FLAG_OWNS_FONT);
}

// Stores the colour twice: in mColor as the fallback for threads that set none, and in this
// thread's list, where the font's entry moves to the end so that recently coloured fonts are
// dropped last. Relaxed order is enough, as no other data depends on the colour.
void LICE_CachedFont::SetTextColor(LICE_pixel color) {
  mColor.store(color, std::memory_order_relaxed);
  auto& mine = tThreadColors;
  for (auto it = mine.begin(); it != mine.end(); ++it)
    if (it->serial == mSerial) {
      mine.erase(it);
      break;
    }
  // Tested after the old entry is erased, so recolouring a font already in a full list pushes no
  // other font out.
  if (mine.size() >= kThreadColorsKept) mine.erase(mine.begin());
  mine.push_back({mSerial, color});
}

LICE_pixel LICE_CachedFont::ColorForThisThread() const {
  for (const ThreadColor& c : tThreadColors)
    if (c.serial == mSerial) return c.color;
  return mColor.load(std::memory_order_relaxed);
}

int LICE_CachedFont::GetLineHeight() {
  SWELL_FontMetrics m;
  return SWELL_GetFontMetrics(mFont, &m) ? m.lineHeight : 0;
}

namespace {

constexpr unsigned int kReplacementChar = 0xFFFD;
constexpr int kFullTurn = 3600, kQuarterTurn = 900;  // tenths of a degree

// Decodes UTF-8; a malformed sequence gives one replacement character per byte.
std::vector<unsigned int> DecodeUtf8(const unsigned char* s, size_t n) {
  std::vector<unsigned int> out;
  // Each code point takes at least one byte, so n is enough room.
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    const unsigned c = s[i];
    // The lead byte's top bits give the number of continuation bytes, -1 for a stray or invalid
    // lead. For E2 82 AC, extra is 2 and cp goes 0x2, 0x82, 0x20AC.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    unsigned cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // Makes sure the whole sequence lies inside the text before the loop reads it.
    bool ok = extra >= 0 && i + (size_t)extra < n;
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned cc = s[i + (size_t)k];
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const unsigned kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past the Unicode range. C0 80 decodes to 0,
    // below the 0x80 a two-byte form must reach, so it gives two replacement characters, one for
    // each byte.
    if (ok && extra > 0 && (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(kReplacementChar);
      // Steps over one byte only, so a valid character right after a broken lead byte is still
      // decoded.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += (size_t)extra + 1;
  }
  return out;
}

// Rounds down for negative values too, where plain division rounds toward zero: -3 gives -2, not
// -1. Centring text wider than its rectangle therefore rounds the same way as narrower text.
long long FloorHalf(long long v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Intersecting boxes that don't meet gives x1 < x0 or y1 < y0, which Empty() reports, so results
// must be tested before their size is used.
struct Box {
  long long x0, y0, x1, y1;  // x1, y1 exclusive
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  Box Intersect(const Box& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

// Line space to bitmap: (X, Y) = R ((u, v) - lineCentre) + extentCentre, R turning counter-clockwise
// on the screen (y down).
struct Turn {
  // c and s are the cosine and sine of the angle. With c = 0 and s = 1, a step along the text
  // gives Y - 1, so the line runs up the screen.
  double c = 1, s = 0;
  int quarter = 0;  // 0..3 for exact quarter turns, -1 otherwise
  double lcx = 0, lcy = 0, ecx = 0, ecy = 0;

  void Forward(double u, double v, double* X, double* Y) const {
    const double du = u - lcx, dv = v - lcy;
    *X = du * c + dv * s + ecx;
    *Y = -du * s + dv * c + ecy;
  }
  // A rotation is undone by its transpose, hence the same formula with the signs of s swapped.
  void Inverse(double X, double Y, double* u, double* v) const {
    const double dx = X - ecx, dy = Y - ecy;
    *u = dx * c - dy * s + lcx;
    *v = dx * s + dy * c + lcy;
  }
  // Bounding box in the other space of a box given in pixel edges.
  Box Map(const Box& b, bool inverse) const {
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    // The image of a box under a rotation has its extremes at the corners, so four points are
    // enough.
    const double xs[2] = {(double)b.x0, (double)b.x1}, ys[2] = {(double)b.y0, (double)b.y1};
    for (double x : xs)
      for (double y : ys) {
        double p[2];
        inverse ? Inverse(x, y, &p[0], &p[1]) : Forward(x, y, &p[0], &p[1]);
        for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
      }
    // Exact quarter turns land on pixel edges; a small margin keeps rounding noise out.
    return {(long long)std::floor(lo[0] + 1e-6), (long long)std::floor(lo[1] + 1e-6),
            (long long)std::ceil(hi[0] - 1e-6), (long long)std::ceil(hi[1] - 1e-6)};
  }
};

struct PlacedGlyph {
  SWELL_Glyph g;
  long long x, y;  // top left of the ink in line space
};

}  // namespace

// Works in three stages: an upright layout that finds the ink and advance width, the turned
// extent, which is all that measuring needs, and the drawing. Drawing goes backwards, from each
// visible bitmap pixel to the coverage buffer, so a turned line gets no holes.
int LICE_CachedFont::DrawText(LICE_IBitmap* bm, const char* str, int strcnt, RECT* rect, unsigned int dtFlags) {
  if (!rect || !str) return 0;
  SWELL_FontMetrics m;
  if (!SWELL_GetFontMetrics(mFont, &m)) {
    if (dtFlags & LICE_DT_MEASURE) rect->right = rect->left, rect->bottom = rect->top;
    return 0;
  }
  const size_t len = strcnt < 0 ? std::strlen(str) : strnlen(str, (size_t)strcnt);
  const std::vector<unsigned int> text = DecodeUtf8(reinterpret_cast<const unsigned char*>(str), len);

  // Upright layout.
  std::vector<PlacedGlyph> placed;
  placed.reserve(text.size());
  long long pen = 0;
  // Starts as the line box with no width and grows with glyphs that reach outside it, such as one
  // starting left of the pen.
  Box ink{0, 0, 0, m.lineHeight};
  for (unsigned int cp : text) {
    SWELL_Glyph g;
    // A character without a glyph is shown as the replacement character; if the font lacks that
    // too, it takes no space.
    if (!SWELL_GetGlyph(mFont, cp, &g) && !SWELL_GetGlyph(mFont, kReplacementChar, &g)) continue;
    // y counts down from the top of the line and g.top up from the baseline: ascent 12 and top 9
    // put the ink at y = 3.
    const PlacedGlyph p{g, pen + g.left, (long long)m.ascent - g.top};
    // Blank glyphs such as spaces are not kept for drawing but still move the pen below.
    if (g.width > 0 && g.height > 0) {
      ink.x0 = std::min(ink.x0, p.x), ink.y0 = std::min(ink.y0, p.y);
      ink.x1 = std::max(ink.x1, p.x + g.width), ink.y1 = std::max(ink.y1, p.y + g.height);
      placed.push_back(p);
    }
    pen += g.advance;
  }
  const long long lineW = std::max(pen, 0LL), lineH = m.lineHeight;
  // Underline and strikeout run the full advance width, including trailing spaces that have no
  // ink.
  ink.x1 = std::max(ink.x1, lineW);

  Turn turn;
  // Brings any escapement into 0..3599, as % keeps the sign: -900 becomes 2700, quarter 3.
  const int esc = ((m.escapement % kFullTurn) + kFullTurn) % kFullTurn;
  long long extW = lineW, extH = lineH;
  if (esc % kQuarterTurn == 0) {
    turn.quarter = esc / kQuarterTurn;
    // Whole numbers from a table, because std::cos of 90 degrees is not exactly 0 and the exact
    // path below steps by these values as integers.
    static const int kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    turn.c = kCos[turn.quarter], turn.s = kSin[turn.quarter];
    if (turn.quarter & 1) std::swap(extW, extH);
  } else {
    turn.quarter = -1;
    const double a = esc * (M_PI / 1800.0);
    turn.c = std::cos(a), turn.s = std::sin(a);
    // Size of the box around the turned line: 100 by 20 at 45 degrees gives 70.71 + 14.14 = 84.85,
    // so 85 each way. The margin stops rounding noise from adding a pixel.
    extW = (long long)std::ceil(std::fabs(lineW * turn.c) + std::fabs(lineH * turn.s) - 1e-6);
    extH = (long long)std::ceil(std::fabs(lineW * turn.s) + std::fabs(lineH * turn.c) - 1e-6);
  }
  if (dtFlags & LICE_DT_MEASURE) {
    // The sum is formed in 64 bits and clamped, so a very long line can't overflow the rectangle's
    // ints.
    rect->right = (int)std::clamp(rect->left + extW, (long long)INT_MIN, (long long)INT_MAX);
    rect->bottom = (int)std::clamp(rect->top + extH, (long long)INT_MIN, (long long)INT_MAX);
    return (int)std::min(extH, (long long)INT_MAX);
  }
  const int height = (int)std::min(extH, (long long)INT_MAX);
  if (!bm || !bm->getBits() || bm->getWidth() <= 0 || bm->getHeight() <= 0) return height;
  if (placed.empty() && !m.underline && !m.strikeout) return height;

  const long long rw = (long long)rect->right - rect->left, rh = (long long)rect->bottom - rect->top;
  long long x0 = rect->left, y0 = rect->top;
  // Centring wins when both flags are set, here and for the vertical pair below. It is the turned
  // extent that is aligned, not the upright line.
  if (dtFlags & LICE_DT_CENTER)
    x0 += FloorHalf(rw - extW);
  else if (dtFlags & LICE_DT_RIGHT)
    x0 = rect->right - extW;
  if (dtFlags & LICE_DT_VCENTER)
    y0 += FloorHalf(rh - extH);
  else if (dtFlags & LICE_DT_BOTTOM)
    y0 = rect->bottom - extH;
  // The line turns about its own centre, which lands on the centre of the aligned extent.
  turn.lcx = lineW * 0.5, turn.lcy = lineH * 0.5;
  turn.ecx = x0 + extW * 0.5, turn.ecy = y0 + extH * 0.5;

  Box clip{0, 0, bm->getWidth(), bm->getHeight()};
  if (!(dtFlags & LICE_DT_NOCLIP)) clip = clip.Intersect(Box{rect->left, rect->top, rect->right, rect->bottom});
  // Lies within the bitmap whatever the flags, which is why put() writes without a bounds check.
  const Box visible = turn.Map(ink, false).Intersect(clip);
  if (visible.Empty()) return height;
  // The line-space part that can reach the visible area (one pixel more for resampling).
  Box src = turn.Map(visible, true);
  if (turn.quarter < 0) src = Box{src.x0 - 1, src.y0 - 1, src.x1 + 1, src.y1 + 1};
  // Keeps the buffer no larger than the ink, even when the mapped area is wider.
  src = src.Intersect(ink);
  if (src.Empty()) return height;

  const long long bw = src.x1 - src.x0, bh = src.y1 - src.y0;
  std::vector<unsigned char> cov((size_t)(bw * bh), 0);
  // Takes line-space coordinates and drops what falls outside the buffer. Overlapping ink
  // saturates instead of wrapping: 200 + 100 gives 255.
  auto add = [&](long long x, long long y, unsigned v) {
    if (x < src.x0 || y < src.y0 || x >= src.x1 || y >= src.y1 || v == 0) return;
    unsigned char& c = cov[(size_t)((y - src.y0) * bw + (x - src.x0))];
    c = (unsigned char)std::min(255u, c + v);
  };
  for (const PlacedGlyph& p : placed) {
    const Box gb = Box{p.x, p.y, p.x + p.g.width, p.y + p.g.height}.Intersect(src);
    for (long long y = gb.y0; y < gb.y1; ++y)
      for (long long x = gb.x0; x < gb.x1; ++x) add(x, y, p.g.coverage[(size_t)((y - p.y) * p.g.width + (x - p.x))]);
  }
  auto bar = [&](long long top) {
    for (long long y = top; y < top + m.barThickness; ++y)
      for (long long x = std::max(src.x0, 0LL); x < std::min(src.x1, lineW); ++x) add(x, y, 255);
  };
  // underlineY counts down from the baseline, strikeoutY up from it.
  if (m.underline) bar((long long)m.ascent + m.underlineY);
  if (m.strikeout) bar((long long)m.ascent - m.strikeoutY);

  // Outside the buffer the coverage reads as 0, so the resampling below may ask for neighbours
  // beyond its edge.
  auto sample = [&](long long x, long long y) -> unsigned {
    if (x < src.x0 || y < src.y0 || x >= src.x1 || y >= src.y1) return 0;
    return cov[(size_t)((y - src.y0) * bw + (x - src.x0))];
  };
  // Read once, so another thread changing the fallback colour can't split one line into two
  // colours.
  const LICE_pixel color = ColorForThisThread();
  // The ink itself is made opaque; the colour's own alpha counts only through base, so it is not
  // applied twice. With LICE_DT_USEFGALPHA, alpha 128 and full coverage give a weight of 128.
  const LICE_pixel ink255 = color | 0xffu;
  const unsigned base = (dtFlags & LICE_DT_USEFGALPHA) ? LICE_GETA(color) : 255u;
  LICE_pixel* bits = bm->getBits();
  const long long span = bm->getRowSpan();
  auto put = [&](long long X, long long Y, unsigned c) {
    const unsigned w = Div255(base * c);
    if (w == 0) return;
    LICE_pixel& d = bits[Y * span + X];
    d = Lerp(d, ink255, w);
  };
  if (turn.quarter >= 0) {
    // Exact: pixel centres map to pixel centres, one line-space step per bitmap step.
    const long long cu = (long long)turn.c, su = (long long)turn.s;
    for (long long Y = visible.y0; Y < visible.y1; ++Y) {
      double u0, v0;
      // Each row starts from its first pixel's centre. One step right then adds (c, s) in line
      // space, as Inverse shows; at 90 degrees that is one pixel down the line box.
      turn.Inverse(visible.x0 + 0.5, Y + 0.5, &u0, &v0);
      long long u = (long long)std::floor(u0), v = (long long)std::floor(v0);
      for (long long X = visible.x0; X < visible.x1; ++X, u += cu, v += su) put(X, Y, sample(u, v));
    }
    return height;
  }
  for (long long Y = visible.y0; Y < visible.y1; ++Y) {
    for (long long X = visible.x0; X < visible.x1; ++X) {
      double u, v;
      turn.Inverse(X + 0.5, Y + 0.5, &u, &v);
      // Takes the pixel under the point without mixing, so a font without antialiasing keeps hard
      // edges at any angle.
      if (!m.antialiased) {
        put(X, Y, sample((long long)std::floor(u), (long long)std::floor(v)));
        continue;
      }
      // Bilinear between the four nearest pixel centres.
      const double fu = u - 0.5, fv = v - 0.5;
      // Pixel i has its centre at i + 0.5, hence the half taken off. For u = 10.75, fu is 10.25,
      // so pixel 10 weighs 0.75 and pixel 11 weighs 0.25.
      const double iu = std::floor(fu), iv = std::floor(fv);
      const double a = fu - iu, b = fv - iv;
      const long long ix = (long long)iu, iy = (long long)iv;
      const double val = (1 - a) * (1 - b) * sample(ix, iy) + a * (1 - b) * sample(ix + 1, iy) +
                         (1 - a) * b * sample(ix, iy + 1) + a * b * sample(ix + 1, iy + 1);
      // The four weights add up to 1, so the value stays within 0..255; adding 0.5 rounds to the
      // nearest.
      put(X, Y, (unsigned)(val + 0.5));
    }
  }
  return height;
}
