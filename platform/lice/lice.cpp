// Bitmaps and the pixel operations.
#include "lice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "lice_blend.h"

using namespace lice;

LICE_IBitmap::~LICE_IBitmap() = default;

LICE_BitmapStore::LICE_BitmapStore(int spanAlign) : mSpanAlign(spanAlign) {}

LICE_BitmapStore::~LICE_BitmapStore() { std::free(mBits); }

LICE_pixel* LICE_BitmapStore::getBits() { return mBits; }

bool LICE_BitmapStore::resize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (w == mWidth && h == mHeight) return true;  // same size: contents kept
  const int span = (w + mSpanAlign - 1) / mSpanAlign * mSpanAlign;
  std::free(mBits);
  mBits = nullptr;
  mWidth = mHeight = mRowSpan = 0;
  if (w > kLiceMaxBitmapSide || h > kLiceMaxBitmapSide || (long long)span * h > kLiceMaxBitmapPixels) return false;
  if (w == 0 || h == 0) return true;
  mBits = static_cast<LICE_pixel*>(std::calloc((size_t)span * (size_t)h, sizeof(LICE_pixel)));
  if (!mBits) return false;
  mWidth = w;
  mHeight = h;
  mRowSpan = span;
  return true;
}

LICE_MemBitmap::LICE_MemBitmap(int w, int h) : LICE_BitmapStore(1) { resize(w, h); }

namespace {
constexpr int kSysBitmapSpanAlign = 4;  // pixels: 16-byte rows
}  // namespace

LICE_SysBitmap::LICE_SysBitmap(int w, int h) : LICE_BitmapStore(kSysBitmapSpanAlign) { resize(w, h); }

namespace {

// A rectangle in bitmap pixels, in 64 bits so that no sum of ints overflows.
struct Span {
  long long x0, y0, x1, y1;  // x1, y1 exclusive
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

Span ClipTo(Span r, LICE_IBitmap* bm) {
  r.x0 = std::max(r.x0, 0LL);
  r.y0 = std::max(r.y0, 0LL);
  r.x1 = std::min(r.x1, (long long)bm->getWidth());
  r.y1 = std::min(r.y1, (long long)bm->getHeight());
  return r;
}

bool Drawable(LICE_IBitmap* bm) { return bm && bm->getBits() && bm->getWidth() > 0 && bm->getHeight() > 0; }

LICE_pixel* PixelAt(LICE_IBitmap* bm, long long x, long long y) {
  return bm->getBits() + (size_t)y * (size_t)bm->getRowSpan() + (size_t)x;
}

// A bitmap's pixels read once per operation; Plot blends one pixel when it lies in the bitmap.
struct Canvas {
  LICE_pixel* bits;
  long long w, h, span;
  explicit Canvas(LICE_IBitmap* bm)
      : bits(bm->getBits()), w(bm->getWidth()), h(bm->getHeight()), span(bm->getRowSpan()) {}
  template <Mode M, bool Weighted>
  void Plot(long long x, long long y, LICE_pixel color, unsigned w8) const {
    if (x < 0 || y < 0 || x >= w || y >= h || w8 == 0) return;
    LICE_pixel* p = bits + y * span + x;
    *p = Blend<M, Weighted>(*p, color, w8);
  }
};

// Fills the run [x0, x1) of row y (inside the bitmap) with colour.
void FillRun(LICE_IBitmap* bm, long long y, long long x0, long long x1, LICE_pixel color, unsigned w, int mode) {
  if (x1 <= x0 || w == 0) return;
  LICE_pixel* p = PixelAt(bm, x0, y);
  const long long n = x1 - x0;
  if (ModeOf(mode) == Mode::Copy) {
    CopyRow(p, nullptr, color, (size_t)n, w, (mode & LICE_BLIT_USE_ALPHA) != 0);
    return;
  }
  DispatchBlend(mode, [&]<Mode M, bool Weighted>() {
    for (long long i = 0; i < n; ++i) p[i] = Blend<M, Weighted>(p[i], color, w);
  });
}

}  // namespace

void LICE_Blit(LICE_IBitmap* dest, LICE_IBitmap* src, int dstx, int dsty, int srcx, int srcy, int srcw, int srch,
               float alpha, int mode) {
  if (!Drawable(dest) || !Drawable(src) || srcw <= 0 || srch <= 0) return;
  const unsigned w = OpacityWeight(alpha);
  if (w == 0) return;
  // Clip the source rectangle to the source, moving the destination with it, then to the
  // destination, moving the source.
  Span s{srcx, srcy, (long long)srcx + srcw, (long long)srcy + srch};
  const Span sc = ClipTo(s, src);
  long long dx = (long long)dstx + (sc.x0 - s.x0), dy = (long long)dsty + (sc.y0 - s.y0);
  Span d{dx, dy, dx + (sc.x1 - sc.x0), dy + (sc.y1 - sc.y0)};
  const Span dc = ClipTo(d, dest);
  if (sc.Empty() || dc.Empty()) return;
  const long long sx = sc.x0 + (dc.x0 - d.x0), sy = sc.y0 + (dc.y0 - d.y0);
  const long long cols = dc.x1 - dc.x0, rows = dc.y1 - dc.y0;

  const LICE_pixel* from = PixelAt(src, sx, sy);
  long long fromSpan = src->getRowSpan();
  std::vector<LICE_pixel> copy;
  if (dest->getBits() == src->getBits()) {  // one bitmap: read from a copy of the source part
    copy.resize((size_t)(cols * rows));
    for (long long r = 0; r < rows; ++r)
      std::memcpy(&copy[(size_t)(r * cols)], from + r * fromSpan, (size_t)cols * sizeof(LICE_pixel));
    from = copy.data();
    fromSpan = cols;
  }
  DispatchBlend(mode, [&]<Mode M, bool Weighted>() {
    for (long long r = 0; r < rows; ++r) {
      LICE_pixel* out = PixelAt(dest, dc.x0, dc.y0 + r);
      const LICE_pixel* in = from + r * fromSpan;
      if constexpr (M == Mode::Copy) {
        if (!Weighted && w == 255)
          std::memmove(out, in, (size_t)cols * sizeof(LICE_pixel));
        else
          CopyRow(out, in, 0, (size_t)cols, w, Weighted);
        continue;
      }
      for (long long i = 0; i < cols; ++i) out[i] = Blend<M, Weighted>(out[i], in[i], w);
    }
  });
}

void LICE_FillRect(LICE_IBitmap* dest, int x, int y, int w, int h, LICE_pixel color, float alpha, int mode) {
  if (!Drawable(dest) || w <= 0 || h <= 0) return;
  const Span r = ClipTo(Span{x, y, (long long)x + w, (long long)y + h}, dest);
  if (r.Empty()) return;
  const unsigned weight = OpacityWeight(alpha);
  for (long long row = r.y0; row < r.y1; ++row) FillRun(dest, row, r.x0, r.x1, color, weight, mode);
}

namespace {

// floor(a / b) for b > 0.
__int128 FloorDiv(__int128 a, __int128 b) {
  __int128 q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}

}  // namespace

void LICE_Line(LICE_IBitmap* dest, int x1, int y1, int x2, int y2, LICE_pixel color, float alpha, int mode, bool aa) {
  if (!Drawable(dest)) return;
  const unsigned weight = OpacityWeight(alpha);
  if (weight == 0) return;
  // Walk the major axis; (u, v) are (x, y) or (y, x).
  long long u1 = x1, v1 = y1, u2 = x2, v2 = y2;
  const bool steep = std::llabs((long long)y2 - y1) > std::llabs((long long)x2 - x1);
  if (steep) {
    std::swap(u1, v1);
    std::swap(u2, v2);
  }
  if (u1 > u2) {
    std::swap(u1, u2);
    std::swap(v1, v2);
  }
  const long long du = u2 - u1, dv = v2 - v1;
  const Canvas canvas(dest);
  const long long uLimit = steep ? canvas.h : canvas.w;
  const long long uFrom = std::max(u1, 0LL), uTo = std::min(u2, uLimit - 1);
  DispatchBlend(mode, [&]<Mode M, bool Weighted>() {
    auto plot = [&](long long u, long long v, unsigned w) {
      if (steep)
        canvas.Plot<M, Weighted>(v, u, color, w);
      else
        canvas.Plot<M, Weighted>(u, v, color, w);
    };
    if (uFrom > uTo) return;
    if (du == 0) {
      plot(u1, v1, weight);
      return;
    }
    // v(t) = v1 + floor(N / D), walked by quotient and remainder: each step moves N by at most D.
    // Plain: N = 2 dv t + du, D = 2 du (nearest pixel, halves toward larger v).
    // Antialiased: N = dv t, D = du (the remainder is the share of the next pixel).
    const long long D = aa ? du : 2 * du, step = aa ? dv : 2 * dv;
    const __int128 n0 = (__int128)step * (uFrom - u1) + (aa ? 0 : du);
    long long q = (long long)FloorDiv(n0, D);
    long long rem = (long long)(n0 - (__int128)q * D);
    for (long long u = uFrom; u <= uTo; ++u) {
      if (!aa) {
        plot(u, v1 + q, weight);
      } else {
        const unsigned far = (unsigned)((rem * 510 + du) / (2 * du));  // round(255 * rem / du)
        plot(u, v1 + q, Div255(weight * (255 - far)));
        plot(u, v1 + q + 1, Div255(weight * far));
      }
      rem += step;
      if (rem >= D)
        rem -= D, ++q;
      else if (rem < 0)
        rem += D, --q;
    }
  });
}

namespace {

// Share of a unit pixel inside a straight edge at signed distance t (positive inside) from the
// pixel centre, the edge's normal being (nx, ny).
double EdgeCoverage(double t, double nx, double ny) {
  double a = std::fabs(nx), b = std::fabs(ny);
  if (a < b) std::swap(a, b);
  const double half = 0.5 * (a + b);
  if (t >= half) return 1.0;
  if (t <= -half) return 0.0;
  const double lin = 0.5 * (a - b);
  if (std::fabs(t) <= lin) return 0.5 + t / a;
  const double corner = (half - std::fabs(t)) * (half - std::fabs(t)) / (2.0 * a * b);
  return t > 0 ? 1.0 - corner : corner;
}

}  // namespace

void LICE_FillCircle(LICE_IBitmap* dest, float cx, float cy, float r, LICE_pixel color, float alpha, int mode,
                     bool aa) {
  if (!Drawable(dest) || !(r > 0.0f) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return;
  const unsigned weight = OpacityWeight(alpha);
  if (weight == 0) return;
  const double X = cx, Y = cy, R = r;
  const double reach = aa ? R + 1.0 : R;  // antialiased edges reach into the next pixel
  const Canvas canvas(dest);
  const double W = (double)canvas.w, H = (double)canvas.h;
  const double rowFrom = std::max(std::ceil(Y - reach), 0.0), rowTo = std::min(std::floor(Y + reach), H - 1);
  for (double row = rowFrom; row <= rowTo; row += 1.0) {
    const double dy = row - Y;
    const long long y = (long long)row;
    if (!aa) {
      if (dy * dy > R * R) continue;
      const double half = std::sqrt(R * R - dy * dy);
      const double from = std::max(std::ceil(X - half), 0.0), to = std::min(std::floor(X + half), W - 1);
      if (from <= to) FillRun(dest, y, (long long)from, (long long)to + 1, color, weight, mode);
      continue;
    }
    if (std::fabs(dy) >= reach) continue;
    // Pixels wholly inside (their farthest corner within R) form one run; the rest are edges.
    constexpr double kHalfDiagonal = 0.70710678118654752 + 1e-9;
    const double inner = R - kHalfDiagonal;
    double innerFrom = 1, innerTo = 0;  // empty
    if (inner > 0 && std::fabs(dy) < inner) {
      const double ih = std::sqrt(inner * inner - dy * dy);
      innerFrom = std::max(std::ceil(X - ih), 0.0), innerTo = std::min(std::floor(X + ih), W - 1);
    }
    const double half = std::sqrt(reach * reach - dy * dy);
    const double from = std::max(std::ceil(X - half), 0.0), to = std::min(std::floor(X + half), W - 1);
    DispatchBlend(mode, [&]<Mode M, bool Weighted>() {
      for (double col = from; col <= to; col += 1.0) {
        if (col >= innerFrom && col <= innerTo) {
          FillRun(dest, y, (long long)innerFrom, (long long)innerTo + 1, color, weight, mode);
          col = innerTo;
          continue;
        }
        const double dx = col - X;
        const double dist = std::sqrt(dx * dx + dy * dy);
        const double cover =
            dist == 0.0 ? std::min(1.0, 3.14159265358979 * R * R) : EdgeCoverage(R - dist, dx / dist, dy / dist);
        const unsigned c = (unsigned)(cover * 255.0 + 0.5);
        canvas.Plot<M, Weighted>((long long)col, y, color, Div255(weight * c));
      }
    });
  }
}
