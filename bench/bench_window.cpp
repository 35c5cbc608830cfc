// The rider's whole window: the first paint of every control over the committed images, and a
// steady frame in which the scope got a point and one knob moved (the usual frame while audio
// plays and the user turns a knob). The program carries the product's bundle identifier, so the
// editor finds the images in the resources folder beside it, as it does in the bundle.
#include <benchmark/benchmark.h>

#include <memory>

#include "ILoudnessScope.h"
#include "IGraphics.h"
#include "Zarvolint2.h"
#include "Zarvolint2Geometry.h"

namespace {

std::unique_ptr<Zarvolint2> MakeRider() {
  auto plug = std::make_unique<Zarvolint2>();
  plug->ChangeSampleRate(48000.0);
  plug->ResetProcessing();
  return plug;
}

void BM_WindowFirstPaint(benchmark::State& state) {
  auto plug = MakeRider();
  IGraphics* g = plug->GetEditor();
  if (!g->GetControl(0)->Bounds().Width()) state.SkipWithError("the editor's images were not found");
  IRECT all(0, 0, zv2geom::kEditorWidth, zv2geom::kEditorHeight);
  for (auto _ : state) {
    g->MarkAllControlsChanged(false);
    IRECT area;
    g->CollectDirtyArea(&area);
    g->Repaint(&all);
    benchmark::DoNotOptimize(area);
  }
  state.counters["controls"] = g->ControlCount();
}
BENCHMARK(BM_WindowFirstPaint)->Unit(benchmark::kMillisecond);

void BM_WindowFrameWithScopeAndOneKnob(benchmark::State& state) {
  auto plug = MakeRider();
  IGraphics* g = plug->GetEditor();
  ILoudnessScope* scope = plug->Scope();
  if (!scope || !scope->HasPlot()) state.SkipWithError("the editor's images were not found");
  IParam* target = plug->GetParam(kTargetLevel);
  for (int i = 0; i < scope->Capacity(); ++i) scope->PushPoint(-20.0 + (i % 7), -24.0, 3.0, i % 2);
  IRECT all(0, 0, zv2geom::kEditorWidth, zv2geom::kEditorHeight);
  g->Repaint(&all);
  int step = 0;
  double pixels = 0;
  for (auto _ : state) {
    scope->PushPoint(-20.0 + (step % 5), -23.0, 2.0, 1);
    g->MarkControlChanged(plug->ScopeControl(), false);  // as the engine marks it after a point
    plug->SetParameterFromGUI(kTargetLevel, ((step++ % 40) + 20) / 100.0);
    g->ForwardParamValue(kTargetLevel, target->CurrentNormalised(), true);
    IRECT area;
    if (g->CollectDirtyArea(&area)) g->Repaint(&area);
    benchmark::DoNotOptimize(area);
    pixels = static_cast<double>(area.Width()) * area.Height();
  }
  state.counters["dirty_pixels"] = pixels;
}
BENCHMARK(BM_WindowFrameWithScopeAndOneKnob)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
