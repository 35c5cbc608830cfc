#pragma once
// Helpers for checking text by where its ink lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "TestPictures.h"
#include "lice_text.h"

struct InkBox {
  int left = 0, top = 0, right = 0, bottom = 0;  // right, bottom exclusive
  int pixels = 0;
  long darkness = 0;  // sum over the ink of its largest channel difference from the background
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

inline LICE_pixel PixelOf(LICE_IBitmap& bm, int x, int y) { return bm.getBits()[y * bm.getRowSpan() + x]; }

// Box of every pixel that is not the background.
inline InkBox FindInk(LICE_IBitmap& bm, LICE_pixel background) {
  InkBox b{bm.getWidth(), bm.getHeight(), 0, 0, 0, 0};
  for (int y = 0; y < bm.getHeight(); ++y)
    for (int x = 0; x < bm.getWidth(); ++x)
      if (PixelOf(bm, x, y) != background) {
        b.left = std::min(b.left, x), b.top = std::min(b.top, y);
        b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
        ++b.pixels;
        const LICE_pixel p = PixelOf(bm, x, y);
        b.darkness += std::max({std::abs((int)LICE_GETR(p) - (int)LICE_GETR(background)),
                                std::abs((int)LICE_GETG(p) - (int)LICE_GETG(background)),
                                std::abs((int)LICE_GETB(p) - (int)LICE_GETB(background))});
      }
  if (b.pixels == 0) b = InkBox{};
  return b;
}

inline void PaintBackground(LICE_IBitmap& bm, LICE_pixel p) {
  LICE_FillRect(&bm, 0, 0, bm.getWidth(), bm.getHeight(), p, 1.0f, LICE_BLIT_MODE_COPY);
}

// A font as the editor makes one: the given face through fontconfig, owned by the cached font.
inline void MakeFont(LICE_CachedFont& f, int height, int escapement = 0, int weight = 400, bool italic = false,
                     int quality = 0, const char* face = "Verdana") {
  f.SetFromHFont(
      CreateFont(height, 0, escapement, escapement, weight, italic ? 1 : 0, 0, 0, 0, 0, 0, (char)quality, 0, face),
      LICE_FONT_FLAG_NATIVE | LICE_FONT_FLAG_OWNS_FONT);
}

// A failing test leaves its picture behind, named after the test.
inline void KeepPictureOnFailure(LICE_IBitmap& bm, const std::string& tag = "") {
  if (!testing::Test::HasFailure()) return;
  const std::string path = ArtifactPath(CurrentTestFileName(tag + ".png"));
  if (LICE_WritePNG(path.c_str(), &bm)) std::printf("picture left at %s\n", path.c_str());
}
