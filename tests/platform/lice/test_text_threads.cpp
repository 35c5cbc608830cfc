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
