#pragma once
// What the window system's edit-text field should show, built from the text drawn alone by the
// raster text services: a grey frame one point wide, white inside, the text's line box at its
// place (on the highlight colour when selected), and a caret one point wide and a line high.
// Pixels are device pixels of a window surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "CoreGraphics.h"
#include "lice.h"
#include "lice_text.h"

namespace editfield {

inline constexpr uint32_t kWhite = CGPixelRGBA(255, 255, 255), kFrame = CGPixelRGBA(102, 102, 102);
inline constexpr uint32_t kInk = CGPixelRGBA(0, 0, 0);
inline constexpr LICE_pixel kHighlight = LICE_RGBA(181, 213, 255, 255);

// One line of text, black on the background, in a bitmap of its line box; its width and line height.
struct TextAlone {
  TextAlone(const char* text, int pixels, const char* face = nullptr,
            LICE_pixel background = LICE_RGBA(255, 255, 255, 255)) {
    LICE_CachedFont font;
    font.SetFromHFont(CreateFont(pixels, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, face), LICE_FONT_FLAG_OWNS_FONT);
    RECT r{0, 0, 0, 0};
    font.DrawText(nullptr, text, -1, &r, LICE_DT_MEASURE | LICE_DT_NOCLIP);
    width = r.right;
    lineHeight = font.GetLineHeight();
    bitmap.resize(std::max(width, 1), std::max(lineHeight, 1));
    LICE_FillRect(&bitmap, 0, 0, bitmap.getWidth(), bitmap.getHeight(), background, 1.0f, LICE_BLIT_MODE_COPY);
    font.SetTextColor(LICE_RGBA(0, 0, 0, 255));
    RECT at{0, 0, bitmap.getWidth(), bitmap.getHeight()};
    font.DrawText(&bitmap, text, -1, &at, 0);
  }
  uint32_t At(int x, int y) {
    const LICE_pixel p = bitmap.getBits()[y * bitmap.getRowSpan() + x];
    return CGPixelRGBA(LICE_GETR(p), LICE_GETG(p), LICE_GETB(p));
  }
  LICE_MemBitmap bitmap;
  int width = 0, lineHeight = 0;
};

// Where the field lies (device pixels), how wide a point is, where the text's line box starts
// within the field and where the caret is (-1: none).
struct Look {
  int left, top, width, height;
  int point = 1;
  int textX = 0, textY = 0;
  int caretX = -1;
};

// Every pixel of the field in the window equals the look.
inline ::testing::AssertionResult FieldShows(const CGPixelSurface& window, const Look& look, TextAlone& text) {
  for (int y = 0; y < look.height; ++y)
    for (int x = 0; x < look.width; ++x) {
      uint32_t want = kWhite;
      const int tx = x - look.textX, ty = y - look.textY;
      const bool inLine = ty >= 0 && ty < text.lineHeight;
      if (x < look.point || y < look.point || x >= look.width - look.point || y >= look.height - look.point)
        want = kFrame;
      else if (look.caretX >= 0 && x >= look.caretX && x < look.caretX + look.point && inLine)
        want = kInk;
      else if (inLine && tx >= 0 && tx < text.bitmap.getWidth())
        want = text.At(tx, ty);
      const uint32_t got = window.At(look.left + x, look.top + y);
      if (got != want)
        return ::testing::AssertionFailure()
               << "field pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
    }
  return ::testing::AssertionSuccess();
}

}  // namespace editfield
