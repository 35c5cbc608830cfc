// PNG decoding of fixtures written here with libpng, bad files, and the writer's round trip.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lice.h"

namespace fs = std::filesystem;

namespace {

// A folder of this run's files, removed when the tests end.
struct ScratchFolder {
  // The process id keeps test runs at the same time out of each other's files.
  fs::path path = fs::temp_directory_path() / ("zv_lice_png_" + std::to_string(::getpid()));
  ScratchFolder() { fs::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    fs::remove_all(path, ec);
  }
};

// The folder is made on the first call and removed when the program ends, so files stay available
// across tests. An empty name gives the folder itself.
fs::path Scratch(const std::string& name) {
  static ScratchFolder folder;
  return folder.path / name;
}

struct Fixture {
  int width = 0, height = 0, bitDepth = 8, colorType = PNG_COLOR_TYPE_RGB;
  bool interlaced = false;
  std::vector<png_color> palette;
  // May be shorter than the palette; entries past its end are opaque.
  std::vector<png_byte> paletteAlpha;  // tRNS for palette images
  bool greyKey = false;                // tRNS for grey images
  // Written to the file only when greyKey is set.
  png_color_16 key{};
  std::vector<std::vector<png_byte>> rows;  // packed as libpng expects for the depth
};

// Writes a fixture with libpng. A fatal failure here ends only this function and not the calling
// test, so callers must still check that the file loads.
void Write(const fs::path& path, Fixture& f) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports an error by jumping back to this point, where the
  // structures and the file are released before the test is failed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    FAIL() << "fixture not written";
  }
  png_init_io(png, fp);
  // The header has to be set first, because libpng checks the palette against the colour type and
  // bit depth given here.
  png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), (int)f.palette.size());
  if (!f.paletteAlpha.empty()) png_set_tRNS(png, info, f.paletteAlpha.data(), (int)f.paletteAlpha.size(), nullptr);
  if (f.greyKey) png_set_tRNS(png, info, nullptr, 0, &f.key);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (auto& r : f.rows) rows.push_back(r.data());
  // Takes pointers to complete rows and makes the interlace passes itself, so a fixture lists its
  // rows in the same way whether interlaced or not.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
}

// A failed load becomes an empty pointer, which the tests compare with nullptr.
std::unique_ptr<LICE_IBitmap> Load(const fs::path& p) { return std::unique_ptr<LICE_IBitmap>(LICE_LoadPNG(p.c_str())); }

// Collects the visible pixels row by row and leaves out the padding at the row ends, so bitmaps
// with different row spans can be compared.
std::vector<LICE_pixel> Pixels(LICE_IBitmap& bm) {
  std::vector<LICE_pixel> out;
  for (int y = 0; y < bm.getHeight(); ++y)
    for (int x = 0; x < bm.getWidth(); ++x) out.push_back(bm.getBits()[y * bm.getRowSpan() + x]);
  return out;
}

// Three pixels of an 8-bit RGBA image, the bytes of each in file order.
Fixture SmallRgba() {
  Fixture f;
  f.width = 3, f.height = 1, f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  // The last pixel is fully transparent but has a colour, which must survive decoding: it shows
  // that colours are neither multiplied by alpha nor cleared.
  f.rows = {{10, 20, 30, 255, 200, 100, 50, 128, 1, 2, 3, 0}};
  return f;
}

std::vector<char> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::vector<char>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), (std::streamsize)bytes.size());
}

}  // namespace

// One picture and the pixels expected from it, from left to right and top to bottom. The lambdas
// below capture nothing, so they convert to the plain function pointer.
struct DecodeCase {
  const char* name;
  Fixture (*make)();
  std::vector<LICE_pixel> want;
};

TEST(LicePng, DecodesEveryColourTypeToPixelWords) {
  const DecodeCase cases[] = {
      {"rgba8", SmallRgba, {LICE_RGBA(10, 20, 30, 255), LICE_RGBA(200, 100, 50, 128), LICE_RGBA(1, 2, 3, 0)}},
      {"rgb8_opaque",
       [] {
         Fixture f;
         f.width = 2, f.height = 1, f.colorType = PNG_COLOR_TYPE_RGB;
         // No alpha in the file, so the decoder has to fill in 255.
         f.rows = {{9, 8, 7, 250, 251, 252}};
         return f;
       },
       {LICE_RGBA(9, 8, 7, 255), LICE_RGBA(250, 251, 252, 255)}},
      {"palette_with_trns",
       [] {
         Fixture f;
         f.width = 3, f.height = 1, f.bitDepth = 8, f.colorType = PNG_COLOR_TYPE_PALETTE;
         f.palette = {{255, 0, 0}, {0, 255, 0}, {12, 34, 56}};
         f.paletteAlpha = {0, 77};  // entry 2 stays opaque
         f.rows = {{2, 0, 1}};
         return f;
       },
       {LICE_RGBA(12, 34, 56, 255), LICE_RGBA(255, 0, 0, 0), LICE_RGBA(0, 255, 0, 77)}},
      {"palette_4bit",
       [] {
         Fixture f;
         f.width = 3, f.height = 1, f.bitDepth = 4, f.colorType = PNG_COLOR_TYPE_PALETTE;
         f.palette = {{1, 2, 3}, {4, 5, 6}};
         // The high half of a byte is the left pixel. The fourth index is padding beyond the width
         // of 3 and must not appear.
         f.rows = {{0x10, 0x10}};  // indices 1, 0, 1
         return f;
       },
       {LICE_RGBA(4, 5, 6, 255), LICE_RGBA(1, 2, 3, 255), LICE_RGBA(4, 5, 6, 255)}},
      {"grey8",
       [] {
         Fixture f;
         f.width = 3, f.height = 1, f.colorType = PNG_COLOR_TYPE_GRAY;
         f.rows = {{0, 128, 255}};
         return f;
       },
       {LICE_RGBA(0, 0, 0, 255), LICE_RGBA(128, 128, 128, 255), LICE_RGBA(255, 255, 255, 255)}},
      {"grey2_scaled_to_8",
       [] {
         Fixture f;
         f.width = 4, f.height = 1, f.bitDepth = 2, f.colorType = PNG_COLOR_TYPE_GRAY;
         // The bits are 00 01 10 11, and each value is multiplied by 85 to fill the range up to
         // 255.
         f.rows = {{0x1B}};  // 0, 1, 2, 3 -> 0, 85, 170, 255
         return f;
       },
       {LICE_RGBA(0, 0, 0, 255), LICE_RGBA(85, 85, 85, 255), LICE_RGBA(170, 170, 170, 255),
        LICE_RGBA(255, 255, 255, 255)}},
      {"grey_key_trns",
       [] {
         Fixture f;
         f.width = 2, f.height = 1, f.colorType = PNG_COLOR_TYPE_GRAY;
         f.greyKey = true;
         // Only an exact match is transparent: 40 gets alpha 0 and keeps its grey, while 41 stays
         // opaque.
         f.key.gray = 40;
         f.rows = {{40, 41}};
         return f;
       },
       {LICE_RGBA(40, 40, 40, 0), LICE_RGBA(41, 41, 41, 255)}},
      {"grey_alpha8",
       [] {
         Fixture f;
         f.width = 2, f.height = 1, f.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
         f.rows = {{60, 200, 255, 0}};
         return f;
       },
       {LICE_RGBA(60, 60, 60, 200), LICE_RGBA(255, 255, 255, 0)}},
      {"rgba16",
       [] {
         Fixture f;
         f.width = 2, f.height = 1, f.bitDepth = 16, f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
         // big-endian samples; v * 257 scales to exactly v
         f.rows = {{0xAB, 0xAB, 0x12, 0x12, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x01, 0x01, 0x7F, 0x7F}};
         return f;
       },
       {LICE_RGBA(0xAB, 0x12, 0x00, 0xFF), LICE_RGBA(0xFF, 0x80, 0x01, 0x7F)}},
      {"grey16",
       [] {
         Fixture f;
         f.width = 2, f.height = 1, f.bitDepth = 16, f.colorType = PNG_COLOR_TYPE_GRAY;
         f.rows = {{0x00, 0x00, 0xC3, 0xC3}};
         return f;
       },
       {LICE_RGBA(0, 0, 0, 255), LICE_RGBA(0xC3, 0xC3, 0xC3, 255)}},
      {"interlaced_rgb",
       [] {
         Fixture f;
         // Interlacing spreads even this small image: the first row arrives in three separate
         // passes and the second row in the last one. The decoder must put them together into the
         // same pixels as a plain file.
         f.width = 3, f.height = 2, f.colorType = PNG_COLOR_TYPE_RGB, f.interlaced = true;
         f.rows = {{1, 1, 1, 2, 2, 2, 3, 3, 3}, {4, 4, 4, 5, 5, 5, 6, 6, 6}};
         return f;
       },
       {LICE_RGBA(1, 1, 1, 255), LICE_RGBA(2, 2, 2, 255), LICE_RGBA(3, 3, 3, 255), LICE_RGBA(4, 4, 4, 255),
        LICE_RGBA(5, 5, 5, 255), LICE_RGBA(6, 6, 6, 255)}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f = c.make();
    const fs::path p = Scratch(std::string(c.name) + ".png");
    Write(p, f);
    auto bm = Load(p);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->getWidth(), f.width);
    EXPECT_EQ(bm->getHeight(), f.height);
    EXPECT_EQ(Pixels(*bm), c.want);
    // In memory the bytes run alpha, red, green, blue.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(bm->getBits());
    EXPECT_EQ(bytes[0], LICE_GETA(c.want[0]));
    EXPECT_EQ(bytes[1], LICE_GETR(c.want[0]));
    EXPECT_EQ(bytes[3], LICE_GETB(c.want[0]));
  }
}

TEST(LicePng, MissingCorruptOrTruncatedFilesGiveNull) {
  EXPECT_EQ(LICE_LoadPNG(nullptr), nullptr);
  EXPECT_EQ(Load(Scratch("does_not_exist.png")), nullptr);
  EXPECT_EQ(Load(Scratch("")), nullptr);  // a folder

  Fixture big;
  big.width = 40, big.height = 30, big.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  for (int y = 0; y < big.height; ++y) {
    std::vector<png_byte> row;
    // The varied bytes keep the compressed data from shrinking to almost nothing, so the offsets
    // used below fall in different parts of the file.
    for (int x = 0; x < big.width * 4; ++x) row.push_back((png_byte)(x * 7 + y * 13));
    big.rows.push_back(row);
  }
  const fs::path good = Scratch("good.png");
  Write(good, big);
  // The whole file has to load first; otherwise the rejections below would prove nothing.
  ASSERT_NE(Load(good), nullptr);
  const std::vector<char> bytes = ReadAll(good);
  // Makes sure that the fixed offsets, up to 60, and those counted back from the end are inside
  // the file.
  ASSERT_GT(bytes.size(), 100u);

  // Nine cuts and five damaged files make the 14 expected at the end.
  int rejected = 0;
  // Cut anywhere: in the signature, the header, the image data, just before the end chunk.
  for (size_t cut : {size_t(0), size_t(4), size_t(8), size_t(20), size_t(33), size_t(60), bytes.size() / 2,
                     bytes.size() - 13, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    const fs::path p = Scratch("cut.png");
    // The signature ends at byte 8 and the header chunk at 33, which is 8 + 4 + 4 + 13 + 4. The
    // end chunk takes 12 bytes, so cutting 13 also takes the last checksum byte of the image data,
    // and cutting 1 leaves the end chunk itself incomplete.
    WriteAll(p, std::vector<char>(bytes.begin(), bytes.begin() + (long)cut));
    EXPECT_EQ(Load(p), nullptr);
    ++rejected;
  }
  // Damaged bytes: signature, header size, image data (checksums no longer match).
  for (size_t at : {size_t(1), size_t(17), size_t(45), bytes.size() / 2, bytes.size() - 20}) {
    SCOPED_TRACE(at);
    std::vector<char> bad = bytes;
    // XOR with a value other than zero changes the byte whatever it was, so no damaged file can
    // equal the good one.
    bad[at] = (char)(bad[at] ^ 0x5A);
    const fs::path p = Scratch("bad.png");
    WriteAll(p, bad);
    EXPECT_EQ(Load(p), nullptr);
    ++rejected;
  }
  // Not a PNG at all.
  const fs::path text = Scratch("text.png");
  WriteAll(text, std::vector<char>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  EXPECT_EQ(Load(text), nullptr);
  EXPECT_EQ(rejected, 14);
}

TEST(LicePng, ImagesBeyondTheSizeLimitAreRefused) {
  // A valid 1 x 1 file whose header is rewritten to claim a huge image (checksum recomputed).
  Fixture f = SmallRgba();
  f.width = 1;
  // Keeps the four bytes of the first pixel, to match the width of 1.
  f.rows[0].resize(4);
  const fs::path p = Scratch("huge.png");
  Write(p, f);
  std::vector<char> bytes = ReadAll(p);
  const unsigned w = 100000, h = 100000;
  // After the 8-byte signature, 4 bytes of length and 4 of type, the width starts at 16 and the
  // height at 20, high byte first. 100000 is written as 00 01 86 A0.
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = (char)(w >> (24 - 8 * i));
    bytes[20 + i] = (char)(h >> (24 - 8 * i));
  }
  // The checksum covers the 4 type bytes from offset 12 and the 13 data bytes, and is stored at
  // 29. Without a matching one the file would be refused as damaged, and the size limit would not
  // be tested.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(&bytes[12]), 17);  // type + data of IHDR
  for (int i = 0; i < 4; ++i) bytes[29 + i] = (char)(crc >> (24 - 8 * i));
  WriteAll(p, bytes);
  EXPECT_EQ(Load(p), nullptr);
}

TEST(LicePng, WriterRoundTripsEveryPixelOfAPaddedBitmap) {
  // The width of 7 leaves one unused pixel at the end of each row, so a writer that took the rows
  // as contiguous would shift the second and third row. The channel values stay below 256, the
  // highest alpha being 40 * 6 + 2 = 242.
  LICE_SysBitmap bm(7, 3);  // row span 8
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) bm.getBits()[y * bm.getRowSpan() + x] = LICE_RGBA(x * 30, y * 80, 255 - x, 40 * x + y);
  const fs::path p = Scratch("round.png");
  ASSERT_TRUE(LICE_WritePNG(p.c_str(), &bm));
  auto back = Load(p);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Pixels(*back), Pixels(bm));

  LICE_MemBitmap empty;
  EXPECT_FALSE(LICE_WritePNG(Scratch("empty.png").c_str(), &empty));
  // A refused write must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(Scratch("empty.png")));
  EXPECT_FALSE(LICE_WritePNG(nullptr, &bm));
  EXPECT_FALSE(LICE_WritePNG(p.c_str(), nullptr));
  // The folder is not created on demand; the writer reports failure.
  EXPECT_FALSE(LICE_WritePNG((Scratch("no_such_folder") / "x.png").c_str(), &bm));
}
