// PNG files through libpng. libpng reports errors by longjmp back to the setjmp in the Decode and
// Encode frames below; those frames hold nothing with a destructor, and everything that must be
// freed lives in the callers.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include "lice.h"

// LICE_LoadPNG and LICE_WritePNG hand libpng the bitmap's own pixel words as byte rows. Only on a
// little-endian machine is the first byte in memory the low byte of the word, which is where the
// alpha sits.
static_assert(std::endian::native == std::endian::little, "pixel words are laid out as alpha, red, green, blue bytes");

namespace {

void SilentWarning(png_structp, png_const_charp) {}

// libpng forbids an error handler to return, so this jumps to the setjmp armed last on this png.
void ErrorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Lives in LICE_LoadPNG's frame, which a longjmp never skips. The destructor copes with a
// half-finished setup: png or info may still be null.
struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Reads the header and sets the transforms; then the caller sizes the bitmap.
bool DecodeHeader(ReadState& st, FILE* fp, png_uint_32* w, png_uint_32* h) {
  // An error in any call below lands here a second time with a nonzero value, so the function
  // reports false.
  if (setjmp(png_jmpbuf(st.png))) return false;
  png_init_io(st.png, fp);
  // LICE_LoadPNG has already read the 8 signature bytes, so libpng must not look for them again.
  png_set_sig_bytes(st.png, 8);
  // Has to precede png_read_info, so that an oversized header fails before any bitmap is sized
  // from it.
  png_set_user_limits(st.png, kLiceMaxBitmapSide, kLiceMaxBitmapSide);
  png_read_info(st.png, st.info);
  const int colorType = png_get_color_type(st.png, st.info);
  png_set_expand(st.png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_scale_16(st.png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(st.png);
  // A palette file with tRNS has no alpha bit in its colour type, yet png_set_expand gives it an
  // alpha channel; adding a filler as well would be wrong.
  const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(st.png, st.info, PNG_INFO_tRNS);
  // Bytes in memory: alpha, red, green, blue.
  if (hasAlpha)
    png_set_swap_alpha(st.png);
  else
    png_set_filler(st.png, 0xff, PNG_FILLER_BEFORE);
  // Must come before png_read_update_info; it lets png_read_image merge an interlaced file's
  // passes into whole rows.
  png_set_interlace_handling(st.png);
  // From here on the info describes the converted rows, which the row size check below relies on.
  png_read_update_info(st.png, st.info);
  *w = png_get_image_width(st.png, st.info);
  *h = png_get_image_height(st.png, st.info);
  // The caller provides 4 bytes a pixel: a width of 100 must give 400 bytes, or png_read_image
  // would not match the bitmap's rows.
  return png_get_rowbytes(st.png, st.info) == (size_t)*w * 4;
}

bool DecodeRows(ReadState& st, png_bytepp rows) {
  // Armed anew because DecodeHeader's frame is gone, and jumping into a frame that has returned is
  // undefined.
  if (setjmp(png_jmpbuf(st.png))) return false;
  png_read_image(st.png, rows);
  // Reads on to the end chunk, so a file cut off after its pixels fails too.
  png_read_end(st.png, nullptr);
  return true;
}

struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteState() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

bool Encode(WriteState& st, FILE* fp, int w, int h, png_bytepp rows) {
  if (setjmp(png_jmpbuf(st.png))) return false;
  png_init_io(st.png, fp);
  png_set_IHDR(st.png, st.info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(st.png, st.info);
  // Affects the rows only, so it is set between the header and the first row.
  png_set_swap_alpha(st.png);  // rows hold alpha, red, green, blue
  png_write_image(st.png, rows);
  png_write_end(st.png, nullptr);
  return true;
}

}  // namespace

// Returns a bitmap the caller owns, or null on any failure. The order is fixed: signature, header,
// bitmap sized from the header, then rows decoded straight into its memory.
LICE_IBitmap* LICE_LoadPNG(const char* filename) {
  if (!filename) return nullptr;
  File fp(std::fopen(filename, "rb"));
  if (!fp) return nullptr;
  png_byte sig[8];
  if (std::fread(sig, 1, sizeof sig, fp.get()) != sizeof sig || png_sig_cmp(sig, 0, sizeof sig) != 0) return nullptr;
  ReadState st;
  st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorJump, SilentWarning);
  if (!st.png) return nullptr;
  st.info = png_create_info_struct(st.png);
  if (!st.info) return nullptr;
  png_uint_32 w = 0, h = 0;
  if (!DecodeHeader(st, fp.get(), &w, &h)) return nullptr;
  auto bmp = std::make_unique<LICE_MemBitmap>();
  // The row pointers below assume exactly w by h pixels, so the size is read back before libpng
  // writes there.
  if (!bmp->resize((int)w, (int)h) || bmp->getWidth() != (int)w || bmp->getHeight() != (int)h) return nullptr;
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y)
    rows[y] = reinterpret_cast<png_bytep>(bmp->getBits() + (size_t)y * (size_t)bmp->getRowSpan());
  if (!DecodeRows(st, rows.data())) return nullptr;
  return bmp.release();
}

bool LICE_WritePNG(const char* filename, LICE_IBitmap* bmp) {
  if (!filename || !bmp || !bmp->getBits() || bmp->getWidth() <= 0 || bmp->getHeight() <= 0) return false;
  File fp(std::fopen(filename, "wb"));
  if (!fp) return false;
  bool ok = false;
  {
    // The inner scope destroys the libpng state before the file it writes to is closed.
    WriteState st;
    st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorJump, SilentWarning);
    if (st.png) st.info = png_create_info_struct(st.png);
    if (st.info) {
      const int h = bmp->getHeight();
      std::vector<png_bytep> rows((size_t)h);
      for (int y = 0; y < h; ++y)
        rows[(size_t)y] = reinterpret_cast<png_bytep>(bmp->getBits() + (size_t)y * (size_t)bmp->getRowSpan());
      ok = Encode(st, fp.get(), bmp->getWidth(), h, rows.data());
    }
  }
  // fclose stands first so that it runs even after a failed encode. It flushes buffered data, so a
  // full disk may show only here; release() keeps File from closing twice.
  ok = (std::fclose(fp.release()) == 0) && ok;
  // Opening with "wb" has already emptied any earlier file, so a failure leaves no file rather
  // than a partial one.
  if (!ok) std::remove(filename);
  return ok;
}
