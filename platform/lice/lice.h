#pragma once
// Raster services: bitmaps of 32-bit pixel words, blits, fills, lines, circles and PNG files.
//
// Pixel word: alpha | red << 8 | green << 16 | blue << 24, not premultiplied; in memory (little
// endian) the bytes run alpha, red, green, blue.
//
// Blending. Each operation has an opacity (0..1, clamped; NaN is 0) and a blend word: the mode
// (low 16 bits: copy, additive, colour dodge) plus LICE_BLIT_USE_ALPHA, which also weights every
// pixel by its source alpha (for fills, lines and circles: the colour's alpha). With weight
// W = round(opacity * 255) (times source alpha / 255, rounded, when alpha-weighted), each colour
// byte becomes round((x * W + d * (255 - W)) / 255), d being the destination byte and x:
//   copy      x = s
//   additive  x = min(255, d + s)
//   dodge     x = d == 0 ? 0 : s == 255 ? 255 : min(255, d * 255 / (255 - s))  (integer division)
// The alpha byte follows the copy rule with x = source alpha when not alpha-weighted (a copy at
// opacity 1 is exact), and with x = 255 when alpha-weighted (the source is composited over the
// destination). An unknown mode is taken as copy. Antialiased pixels scale W by their coverage
// (0..255) the same way: W = round(W * coverage / 255).
//
// Clipping: every operation touches only pixels inside its destination bitmap and reads only
// pixels inside its source; a negative or zero width, height or radius draws nothing; null
// bitmaps are no-ops. Coordinates may be any int (no overflow).
//
// Threads: a bitmap is used by one thread at a time; distinct bitmaps may be drawn concurrently.

typedef unsigned int LICE_pixel;

#define LICE_RGBA(r, g, b, a) ((LICE_pixel)(((a)&0xff) | (((r)&0xff) << 8) | (((g)&0xff) << 16) | (((b)&0xff) << 24)))
#define LICE_GETA(p) ((p)&0xff)
#define LICE_GETR(p) (((p) >> 8) & 0xff)
#define LICE_GETG(p) (((p) >> 16) & 0xff)
#define LICE_GETB(p) (((p) >> 24) & 0xff)

enum {
  LICE_BLIT_MODE_COPY = 0,
  LICE_BLIT_MODE_ADD = 1,
  LICE_BLIT_MODE_DODGE = 2,
  LICE_BLIT_MODE_MASK = 0xffff,
  LICE_BLIT_USE_ALPHA = 0x10000,
};

// Largest bitmap side and pixel count; a larger size leaves the bitmap empty.
constexpr int kLiceMaxBitmapSide = 16384;
constexpr long long kLiceMaxBitmapPixels = 1LL << 26;

class LICE_IBitmap {
public:
  virtual ~LICE_IBitmap();
  virtual LICE_pixel* getBits() = 0;  // row 0 first; null while the bitmap is empty
  virtual int getWidth() = 0;
  virtual int getHeight() = 0;
  virtual int getRowSpan() = 0;  // in pixels, >= width
  // A new size clears the contents to 0; the same size keeps them. Negative sizes are 0; a size
  // beyond the limits above, or one that cannot be allocated, leaves the bitmap 0 x 0 and returns
  // false. True otherwise.
  virtual bool resize(int w, int h) = 0;
};

// Pixel storage shared by both bitmap kinds.
class LICE_BitmapStore : public LICE_IBitmap {
public:
  LICE_pixel* getBits() override;
  int getWidth() override { return mWidth; }
  int getHeight() override { return mHeight; }
  int getRowSpan() override { return mRowSpan; }
  bool resize(int w, int h) override;
  ~LICE_BitmapStore() override;

protected:
  explicit LICE_BitmapStore(int spanAlign);

private:
  LICE_pixel* mBits = nullptr;
  int mWidth = 0, mHeight = 0, mRowSpan = 0;
  int mSpanAlign;
};

// Row span equals the width.
class LICE_MemBitmap : public LICE_BitmapStore {
public:
  LICE_MemBitmap(int w = 0, int h = 0);
};

// The backing bitmap: rows padded to a multiple of 4 pixels (16 bytes), as a display surface
// would have them; read its row span, never assume it is the width.
class LICE_SysBitmap : public LICE_BitmapStore {
public:
  LICE_SysBitmap(int w = 0, int h = 0);
};

// Copies the source rectangle (srcx, srcy, srcw, srch) to (dstx, dsty). dest and src may be the
// same bitmap (overlap is handled).
void LICE_Blit(LICE_IBitmap* dest, LICE_IBitmap* src, int dstx, int dsty, int srcx, int srcy, int srcw, int srch,
               float alpha, int mode);
void LICE_FillRect(LICE_IBitmap* dest, int x, int y, int w, int h, LICE_pixel color, float alpha, int mode);
// Both end points included. Antialiased lines split each step's pixel between the two pixels
// nearest the ideal line across its minor axis.
void LICE_Line(LICE_IBitmap* dest, int x1, int y1, int x2, int y2, LICE_pixel color, float alpha, int mode, bool aa);
// Pixel centres lie on integer coordinates. Without antialiasing a pixel is filled when its centre
// lies within r of the centre; with it, each pixel is weighted by the share of it the disc covers
// (taking the rim as straight across the pixel).
void LICE_FillCircle(LICE_IBitmap* dest, float cx, float cy, float r, LICE_pixel color, float alpha, int mode, bool aa);

// Decodes a PNG file to a new LICE_MemBitmap (palette, grey and 16-bit images expand to 8-bit
// channels, a transparency chunk becomes alpha, images without alpha are opaque). Null for a null
// name, a missing, unreadable, corrupt or truncated file, or an image beyond the size limits.
LICE_IBitmap* LICE_LoadPNG(const char* filename);
// Writes the bitmap as an 8-bit RGBA PNG; false (and no file left) on failure or an empty bitmap.
bool LICE_WritePNG(const char* filename, LICE_IBitmap* bmp);
