// Presenting a 1008 x 584 editor frame to its host window through the Carbon pane: the pane's
// draw event (flip, repaint with nothing to paint, the bitmap made into an image and drawn into
// the window), at display scale 1 and, pixel-doubled, at 2, with the window's copy of the image
// made by the plain loop (kernel 0) and by the widest vector kernel (2). Goal: <= 1 ms per frame
// at scale 1; the vector copy several times faster than the plain one.
#include <benchmark/benchmark.h>

#include "Carbon.h"
#include "Desktop.h"
#include "IGraphicsCarbon.h"
#include "IGraphicsMac.h"
#include "IPlugBase.h"
#include "QuietPlug.h"
#include "ScriptedUser.h"

namespace {

using zvbench::QuietPlug;

// A control with no area: the control list is not empty, so a repaint presents, but nothing paints.
class NothingControl : public IControl {
public:
  explicit NothingControl(IPlugBase* plug) : IControl(plug, IRECT()) {}
  bool Paint(IGraphics*) override { return true; }
};

void BM_PresentFrame(benchmark::State& state) {
  desktop::TheDesktop().Reset();
  ScriptedUser::SetDisplayScale(static_cast<double>(state.range(0)));
  CGSetCopyKernel(static_cast<CGCopyKernel>(state.range(1)));
  constexpr int kW = 1008, kH = 584;
  QuietPlug plug(1);
  auto* editor = new IGraphicsMac(&plug, kW, kH);
  plug.AttachEditor(editor);
  editor->AddControl(new NothingControl(&plug));
  HostWindow window(kW, kH, true);
  editor->AttachCarbonView(window.Window(), nullptr, 0, 0);
  HIViewRef pane = editor->CarbonPane()->PaneView();
  const HIRect all = CGRectMake(0, 0, kW, kH);
  for (auto _ : state) {
    HIViewSetNeedsDisplayInRect(pane, &all, true);
    HIViewRender(pane);
    benchmark::DoNotOptimize(carbon::WindowSurface(window.Window())->pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  editor->DetachView();
  desktop::TheDesktop().Reset();
  CGSetCopyKernel(CGCopyKernel::Best);
}
BENCHMARK(BM_PresentFrame)
    ->ArgNames({"scale", "kernel"})
    ->ArgsProduct({{1, 2}, {static_cast<int>(CGCopyKernel::Plain), static_cast<int>(CGCopyKernel::Best)}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
