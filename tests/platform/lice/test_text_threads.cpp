// Two editors drawing text from different threads: fonts made and deleted concurrently, and one
// cached font shared by both, give the same pixels as one thread alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TextInk.h"

namespace {

const LICE_pixel kWhite = LICE_RGBA(255, 255, 255, 255);
constexpr const char* kTexts[] = {"Target -18.0 LUFS", "Range 6 dB", "Sensitivity 40 %", "Gain 12.5 dB"};

std::vector<LICE_pixel> Render(LICE_CachedFont& font, const char* text) {
  LICE_SysBitmap bm(160, 24);
  PaintBackground(bm, kWhite);
  RECT r{0, 0, 160, 24};
  font.DrawText(&bm, text, -1, &r, LICE_DT_CENTER | LICE_DT_VCENTER);
  return std::vector<LICE_pixel>(bm.getBits(), bm.getBits() + bm.getRowSpan() * bm.getHeight());
}

}  // namespace

TEST(LiceTextThreads, FontsMadeAndUsedOnTwoThreadsDrawAsOnOne) {
  LICE_CachedFont shared;
  MakeFont(shared, 12);
  shared.SetTextColor(LICE_RGBA(0, 0, 0, 255));
  std::vector<std::vector<LICE_pixel>> want;
  {
    LICE_CachedFont own;  // glyphs of a fresh font, so the shared one renders its own under load
    MakeFont(own, 12);
    own.SetTextColor(LICE_RGBA(0, 0, 0, 255));
    for (const char* t : kTexts) want.push_back(Render(own, t));
  }
  std::atomic<int> mismatches{0}, rounds{0};
  auto editor = [&](int seed) {
    for (int i = 0; i < 12; ++i) {
      LICE_CachedFont own;
      MakeFont(own, 12, 0, 400, false, 0, (i + seed) % 3 == 0 ? "Verdana" : "DejaVu Sans");
      own.SetTextColor(LICE_RGBA(0, 0, 0, 255));
      for (size_t t = 0; t < std::size(kTexts); ++t) {
        const size_t k = (t + (size_t)seed) % std::size(kTexts);
        if (Render(shared, kTexts[k]) != want[k]) ++mismatches;
        if (Render(own, kTexts[k]) != want[k]) ++mismatches;
      }
      ++rounds;
    }
  };
  std::thread a(editor, 0), b(editor, 1);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(rounds.load(), 24);
}

TEST(LiceTextThreads, EditorsSharingAFontDrawInTheirOwnColours) {
  LICE_CachedFont shared;
  MakeFont(shared, 12);
  std::atomic<int> wrong{0}, drawn{0};
  auto editor = [&](LICE_pixel ink) {
    LICE_SysBitmap bm(160, 24);
    for (int i = 0; i < 300; ++i) {
      PaintBackground(bm, kWhite);
      shared.SetTextColor(ink);  // as the editor does before every text
      RECT r{0, 0, 160, 24};
      shared.DrawText(&bm, "Gain", -1, &r, 0);
      bool sawInk = false;
      for (int y = 0; y < bm.getHeight(); ++y)
        for (int x = 0; x < bm.getWidth(); ++x) {
          const LICE_pixel p = PixelOf(bm, x, y);
          if (p == kWhite) continue;
          sawInk = true;
          // Antialiased ink lies between white and the ink colour: a foreign hue shows at once.
          if ((LICE_GETR(ink) == 0 && LICE_GETR(p) == 255 && LICE_GETB(p) != 255) ||
              (LICE_GETB(ink) == 0 && LICE_GETB(p) == 255 && LICE_GETR(p) != 255))
            ++wrong;
        }
      drawn += sawInk;
    }
  };
  std::thread red(editor, LICE_RGBA(255, 0, 0, 255)), blue(editor, LICE_RGBA(0, 0, 255, 255));
  red.join();
  blue.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(drawn.load(), 600);

  // A thread that never set a colour on the font draws in the one set last.
  shared.SetTextColor(LICE_RGBA(0, 160, 0, 255));
  std::thread([&] {
    LICE_SysBitmap bm(160, 24);
    PaintBackground(bm, kWhite);
    RECT r{0, 0, 160, 24};
    shared.DrawText(&bm, "Gain", -1, &r, 0);
    int green = 0, other = 0;  // ink between white and green has equal red and blue below its green
    for (int y = 0; y < bm.getHeight(); ++y)
      for (int x = 0; x < bm.getWidth(); ++x) {
        const LICE_pixel p = PixelOf(bm, x, y);
        if (p == kWhite) continue;
        (LICE_GETR(p) == LICE_GETB(p) && LICE_GETG(p) > LICE_GETR(p) ? green : other)++;
      }
    EXPECT_GT(green, 20);
    EXPECT_EQ(other, 0);
  }).join();
}
