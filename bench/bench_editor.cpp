// The editor's frame: a full repaint of the 1008 x 584 layout (backplane, knob strips with alpha,
// switches, the scope images and every knob's value text) into the backing bitmap, and the
// repaint of one knob as a typical dirty frame. Goal for the full repaint: <= 5 ms, aim 2 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <lice.h>

#include "IGraphics.h"
#include "NullGraphics.h"
#include "QuietPlug.h"
#include "Zarvolint2Geometry.h"

namespace {

using namespace zv2geom;

using zvbench::QuietPlug;

// A headless platform: presenting is free, images come from the committed resources.
class BenchGraphics : public NullGraphics {
public:
  using NullGraphics::NullGraphics;
  LICE_IBitmap* LoadBundlePng(int, const char* name) override {
    return LICE_LoadPNG((std::string(ZV_RESOURCE_DIR) + "/" + name).c_str());
  }
};

// A knob as the layout's: a frame of its strip and its value text in the band below.
class BenchKnob : public IBitmapControl {
public:
  BenchKnob(IPlugBase* plug, const Rect& r, int param, const IImageStrip& strip, int textSize)
      : IBitmapControl(plug, r.left, r.top, param, strip), mText(r.left, r.bottom - kKnobTextBand, r.right, r.bottom) {
    mTextStyle.mPointSize = textSize;
    mBounds = mHitArea = IRECT(r.left, r.top, r.right, r.bottom);
    mFrame = IRECT(r.left, r.top, r.left + strip.FrameWidth(), r.top + strip.FrameHeight());
  }
  bool Paint(IGraphics* g) override {
    g->PaintBitmapFrame(&mImage, &mFrame, FrameForValue(mImage.Frames(), mNormValue), &mBlendSpec);
    char text[32];
    BoundParamObject()->FormatValue(BoundParamObject()->Value(), false, text, true);
    return g->RenderText(&mTextStyle, text, &mText);
  }

private:
  IRECT mText, mFrame;
};

struct Editor {
  QuietPlug plug;
  BenchGraphics* g;
  int knobIdx = -1;

  Editor() {
    g = new BenchGraphics(&plug, kEditorWidth, kEditorHeight, 0);
    plug.AttachEditor(g);
    for (const ControlSpec& c : kControls) {
      const ImageSpec* img = FindImage(c.image);
      if (c.kind == ControlKind::kBackdrop) {
        g->AttachBackdrop(c.image, img->file);
        continue;
      }
      if (!img) continue;  // the invisible areas paint nothing
      IImageStrip strip = g->LoadImageStrip(c.image, img->file, img->frames);
      const Rect r = BoundsOf(c);
      const int param = c.param >= 0 ? c.param : -1;
      IControl* control = nullptr;
      if (c.kind == ControlKind::kKnob)
        control = new BenchKnob(&plug, r, param, strip, c.textSize);
      else if (c.kind == ControlKind::kRadioButtons)
        for (int i = 0; i < 3; ++i) {
          const Rect b = RadioButtonRect(c, i);
          g->AddControl(new IBitmapControl(&plug, b.left, b.top, param, strip));
        }
      else
        control = new IBitmapControl(&plug, r.left, r.top, param, strip);
      if (!control) continue;
      const int idx = g->AddControl(control);
      if (c.kind == ControlKind::kKnob && knobIdx < 0) knobIdx = idx;
    }
    g->SetHiddenForParam(kCurrentGain, true);  // shown only through the engine's tick
    plug.RefreshEditorFromParams();
  }

  void Frame() {
    IRECT area;
    if (g->CollectDirtyArea(&area)) g->Repaint(&area);
  }
};

void BM_EditorFullRepaint(benchmark::State& state) {
  Editor e;
  e.Frame();  // fonts and images loaded
  for (auto _ : state) {
    IRECT all(0, 0, kEditorWidth, kEditorHeight);
    e.g->Repaint(&all);
    benchmark::ClobberMemory();
  }
  state.counters["controls"] = e.g->ControlCount();
  // ZV_EDITOR_SNAPSHOT=file.png keeps a picture of the frame measured.
  if (const char* path = std::getenv("ZV_EDITOR_SNAPSHOT")) LICE_WritePNG(path, e.g->BackingBitmap());
}
BENCHMARK(BM_EditorFullRepaint)->Unit(benchmark::kMillisecond);

void BM_EditorOneKnobFrame(benchmark::State& state) {
  Editor e;
  e.Frame();
  e.Frame();
  double v = 0.0;
  for (auto _ : state) {
    v = v > 0.99 ? 0.0 : v + 0.01;
    e.g->ApplyPlugValueToControl(e.knobIdx, v);
    e.Frame();
  }
}
BENCHMARK(BM_EditorOneKnobFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
