// Target for the PNG reader: the input is written to a private file and loaded by LICE_LoadPNG.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zlib.h>

#include "FuzzTargets.h"
#include "lice.h"

namespace {

constexpr const char* kName = "png";
// Images declaring more pixels are passed over: each would allocate and clear up to 256 MB, and
// large ones slow every run; that tests the size limits (covered by the PNG tests) rather than the
// decoder. The bound holds the editor's own images: its 1008 x 584 backdrop and its knob strips.
constexpr uint64_t kMaxFuzzPixels = 1 << 20;
constexpr size_t kSignatureSize = 8;
constexpr size_t kChunkHeaderSize = 8;  // length, type
constexpr size_t kCrcSize = 4;

uint32_t ReadBigEndian(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Mutations nearly always break a chunk's CRC, which the decoder refuses at once; for most inputs
// the CRCs are set right first, so that the decoding behind them is reached.
void RepairCrcs(std::string& png) {
  size_t at = kSignatureSize;
  while (at + kChunkHeaderSize + kCrcSize <= png.size()) {
    const auto* p = reinterpret_cast<uint8_t*>(png.data()) + at;
    const uint64_t length = ReadBigEndian(p);
    if (at + kChunkHeaderSize + length + kCrcSize > png.size()) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, p + 4, static_cast<uInt>(4 + length)));
    for (int k = 0; k < 4; ++k) png[at + kChunkHeaderSize + length + k] = static_cast<char>(crc >> (24 - 8 * k));
    at += kChunkHeaderSize + length + kCrcSize;
  }
}

// A private file for the inputs, removed at exit; in memory where the system has such a folder,
// since a disk-backed rewrite per input makes a run many times slower. The name is plain storage,
// so that it outlives every destructor that runs before the exit handler.
char gInputPath[4096];

const char* InputPath() {
  if (!gInputPath[0]) {
    const char* tmp = std::getenv("TMPDIR");
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
    std::snprintf(gInputPath, sizeof gInputPath, "%s/zv-fuzz-png-XXXXXX", folder);
    const int fd = mkstemp(gInputPath);
    if (fd < 0) ::zvfuzz::Fail(kName, "cannot create the input file");
    close(fd);
    std::atexit([] { unlink(gInputPath); });
  }
  return gInputPath;
}

bool WriteInput(const std::string& bytes) {
  FILE* f = std::fopen(InputPath(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

void FuzzPng(const uint8_t* data, size_t size) {
  std::string png(reinterpret_cast<const char*>(data ? data : reinterpret_cast<const uint8_t*>("")), size);
  // IHDR comes first in any PNG the decoder accepts: width and height at bytes 16 .. 23.
  if (png.size() >= 24) {
    const auto* p = reinterpret_cast<const uint8_t*>(png.data());
    if (uint64_t(ReadBigEndian(p + 16)) * ReadBigEndian(p + 20) > kMaxFuzzPixels) return;
  }
  if (size > 0 && data[size / 2] % 4 != 0) RepairCrcs(png);
  FUZZ_CHECK(kName, WriteInput(png));
  LICE_IBitmap* bmp = LICE_LoadPNG(InputPath());
  if (!bmp) return;
  ::zvfuzz::NoteAccepted();
  const int w = bmp->getWidth(), h = bmp->getHeight();
  FUZZ_CHECK(kName, w > 0 && h > 0 && w <= kLiceMaxBitmapSide && h <= kLiceMaxBitmapSide);
  FUZZ_CHECK(kName, bmp->getBits() != nullptr && bmp->getRowSpan() >= w);
  // Every pixel is read, so that a short allocation shows under the address sanitizer.
  LICE_pixel sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) sum += bmp->getBits()[(size_t)y * bmp->getRowSpan() + x];
  volatile LICE_pixel keep = sum;
  (void)keep;
  delete bmp;
}
