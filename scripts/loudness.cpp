// Prints a file's integrated loudness and loudness range (EBU R 128, libebur128), for the demo.
//   zv_loudness FILE   ->   "integrated -23.4 LUFS, loudness range 8.1 LU"
#include <ebur128.h>
#include <sndfile.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zv_loudness FILE\n");
    // Status 2 marks a bad command line, 1 a file that could not be opened or measured.
    return 2;
  }
  SF_INFO info{};
  SNDFILE* f = sf_open(argv[1], SFM_READ, &info);
  if (!f) {
    // With no handle after a failed open, the null argument asks libsndfile for the error of that
    // open.
    std::fprintf(stderr, "zv_loudness: %s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  ebur128_state* st = ebur128_init(static_cast<unsigned>(info.channels), static_cast<unsigned long>(info.samplerate),
                                   EBUR128_MODE_I | EBUR128_MODE_LRA);
  if (!st) {
    sf_close(f);
    std::fprintf(stderr, "zv_loudness: cannot measure %d channels at %d Hz\n", info.channels, info.samplerate);
    return 1;
  }
  constexpr sf_count_t kFrames = 4096;
  // Sized in samples, not frames: stereo needs 4096 * 2 = 8192 floats, interleaved.
  std::vector<float> buf(static_cast<size_t>(kFrames * info.channels));
  // The last block may be short, so n rather than kFrames is passed on.
  for (sf_count_t n; (n = sf_readf_float(f, buf.data(), kFrames)) > 0;)
    ebur128_add_frames_float(st, buf.data(), static_cast<size_t>(n));
  sf_close(f);
  double integrated = 0, range = 0;
  // A failed first query skips the second.
  const bool ok = ebur128_loudness_global(st, &integrated) == EBUR128_SUCCESS &&
                  ebur128_loudness_range(st, &range) == EBUR128_SUCCESS;
  ebur128_destroy(&st);
  if (!ok) {
    std::fprintf(stderr, "zv_loudness: %s: no loudness (silent or too short)\n", argv[1]);
    return 1;
  }
  std::printf("integrated %.1f LUFS, loudness range %.1f LU\n", integrated, range);
  return 0;
}
