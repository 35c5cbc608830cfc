// Raster operations at the sizes the editor uses: a 64 x 64 image frame blitted with alpha
// (goal <= 5 us), lines, filled circles and a line of text into the 1008 x 584 backing bitmap.
#include <benchmark/benchmark.h>

#include <cmath>

#include "lice.h"
#include "lice_text.h"

namespace {

constexpr int kEditorWidth = 1008, kEditorHeight = 584, kFrame = 64;

// A knob-like frame: an opaque disc with an antialiased rim on a transparent ground.
LICE_MemBitmap& KnobFrame() {
  static LICE_MemBitmap frame = [] {
    LICE_MemBitmap f(kFrame, kFrame);
    LICE_FillCircle(&f, 31.5f, 31.5f, 28.0f, LICE_RGBA(80, 90, 100, 255), 1.0f, LICE_BLIT_MODE_COPY, true);
    LICE_FillCircle(&f, 31.5f, 31.5f, 20.0f, LICE_RGBA(200, 200, 190, 255), 0.6f, LICE_BLIT_USE_ALPHA, true);
    return f;
  }();
  return frame;
}

// Every pixel partly transparent: the blend's worst case.
LICE_MemBitmap& GradientFrame() {
  static LICE_MemBitmap frame = [] {
    LICE_MemBitmap f(kFrame, kFrame);
    for (int y = 0; y < kFrame; ++y)
      for (int x = 0; x < kFrame; ++x) f.getBits()[y * kFrame + x] = LICE_RGBA(x * 4, y * 4, 128, 1 + (x + y) * 2);
    return f;
  }();
  return frame;
}

LICE_SysBitmap& Backing() {
  static LICE_SysBitmap bm = [] {
    LICE_SysBitmap b(kEditorWidth, kEditorHeight);
    LICE_FillRect(&b, 0, 0, kEditorWidth, kEditorHeight, LICE_RGBA(40, 44, 48, 255), 1.0f, LICE_BLIT_MODE_COPY);
    return b;
  }();
  return bm;
}

void BlitFrame(benchmark::State& state, LICE_MemBitmap& frame, int mode, float opacity) {
  LICE_SysBitmap& dest = Backing();
  for (auto _ : state) {
    LICE_Blit(&dest, &frame, 300, 200, 0, 0, kFrame, kFrame, opacity, mode);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrame * kFrame);
}

void BM_BlitKnobFrameWithAlpha(benchmark::State& s) { BlitFrame(s, KnobFrame(), LICE_BLIT_USE_ALPHA, 1.0f); }
void BM_BlitGradientFrameWithAlpha(benchmark::State& s) { BlitFrame(s, GradientFrame(), LICE_BLIT_USE_ALPHA, 1.0f); }
void BM_BlitDimmedFrame(benchmark::State& s) { BlitFrame(s, KnobFrame(), LICE_BLIT_USE_ALPHA, 0.25f); }
void BM_BlitFrameCopy(benchmark::State& s) { BlitFrame(s, KnobFrame(), LICE_BLIT_MODE_COPY, 1.0f); }
void BM_BlitFrameAdditive(benchmark::State& s) {
  BlitFrame(s, KnobFrame(), LICE_BLIT_MODE_ADD | LICE_BLIT_USE_ALPHA, 1.0f);
}
BENCHMARK(BM_BlitKnobFrameWithAlpha);
BENCHMARK(BM_BlitGradientFrameWithAlpha);
BENCHMARK(BM_BlitDimmedFrame);
BENCHMARK(BM_BlitFrameCopy);
BENCHMARK(BM_BlitFrameAdditive);

// A scope trace segment: 200 pixels across, 37 down.
void BM_Line(benchmark::State& state) {
  const bool aa = state.range(0) != 0;
  for (auto _ : state) {
    LICE_Line(&Backing(), 100, 300, 300, 337, LICE_RGBA(255, 200, 0, 255), 1.0f, LICE_BLIT_USE_ALPHA, aa);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Line)->Arg(0)->Arg(1);

// A rounded-box corner and a knob-sized disc.
void BM_FillCircle(benchmark::State& state) {
  const bool aa = state.range(1) != 0;
  const float r = (float)state.range(0);
  for (auto _ : state) {
    LICE_FillCircle(&Backing(), 500.3f, 300.6f, r, LICE_RGBA(90, 120, 200, 200), 1.0f, LICE_BLIT_USE_ALPHA, aa);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillCircle)->Args({4, 0})->Args({4, 1})->Args({30, 0})->Args({30, 1});

// A knob's value text, centred in its box, with glyphs already rendered.
void BM_Text(benchmark::State& state) {
  LICE_CachedFont font;
  font.SetFromHFont(CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Verdana"),
                    LICE_FONT_FLAG_NATIVE | LICE_FONT_FLAG_OWNS_FONT);
  font.SetTextColor(LICE_RGBA(230, 230, 230, 255));
  if (font.GetLineHeight() == 0) {
    state.SkipWithError("no font");
    return;
  }
  for (auto _ : state) {
    RECT r{400, 100, 520, 120};
    font.DrawText(&Backing(), "Target -18.0 LUFS", -1, &r, LICE_DT_CENTER | LICE_DT_VCENTER | LICE_DT_NOCLIP);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Text);

void BM_MeasureText(benchmark::State& state) {
  LICE_CachedFont font;
  font.SetFromHFont(CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Verdana"),
                    LICE_FONT_FLAG_NATIVE | LICE_FONT_FLAG_OWNS_FONT);
  for (auto _ : state) {
    RECT r{0, 0, 0, 0};
    benchmark::DoNotOptimize(font.DrawText(nullptr, "Target -18.0 LUFS", -1, &r, LICE_DT_MEASURE));
  }
}
BENCHMARK(BM_MeasureText);

}  // namespace

BENCHMARK_MAIN();
