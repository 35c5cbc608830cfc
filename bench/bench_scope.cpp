// The scope's repaint with a full history and every curve on (goal 1 ms, aim 0.3 ms per frame),
// and the engine's render with a scope attached beside the render without one (within 5 %).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <lice.h>

#include "ILoudnessScope.h"
#include "NullGraphics.h"
#include "Zarvolint2.h"

namespace {

// About the size of the rider's plot: 720 points of history.
constexpr int kPlaneW = 760, kPlaneH = 330;
constexpr int kEditorW = 1008, kEditorH = 584;
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// A plane image transparent but for its frame, held for the life of the process.
IImageStrip PlaneStrip() {
  static LICE_MemBitmap* const bitmap = [] {
    auto* b = new LICE_MemBitmap(kPlaneW, kPlaneH);
    LICE_FillRect(b, 0, 0, kPlaneW, kPlaneH, LICE_RGBA(40, 40, 40, 255), 1.0f, LICE_BLIT_MODE_COPY);
    LICE_FillRect(b, 2, 2, kPlaneW - 4, kPlaneH - 4, 0, 1.0f, LICE_BLIT_MODE_COPY);
    return b;
  }();
  IImageStrip strip;
  strip.mPixelWidth = kPlaneW;
  strip.mPixelHeight = kPlaneH;
  strip.mPixels = bitmap;
  return strip;
}

// A plug-in with its editor and its scope, as the layout attaches them.
struct ScopedRider {
  std::unique_ptr<Zarvolint2> plug{static_cast<Zarvolint2*>(CreatePlugInstance())};
  NullGraphics* editor = nullptr;
  ILoudnessScope* scope = nullptr;
  int scopeIndex = -1;

  ScopedRider() {
    plug->ChangeSampleRate(kRate);
    plug->ChangeBlockSize(kBlock);
    plug->ResetProcessing();
    if (!plug->GetEditor()) {
      editor = new NullGraphics(plug.get(), kEditorW, kEditorH);
      plug->AttachEditor(editor);
    } else {
      editor = static_cast<NullGraphics*>(plug->GetEditor());
    }
    IImageStrip plane = PlaneStrip();
    scope = new ILoudnessScope(plug.get(), 142, 217, &plane, 100.0);
    scopeIndex = plug->GetEditor()->AddControl(scope);
  }
};

void BM_ScopeRepaintFullHistory(benchmark::State& state) {
  ScopedRider rider;
  ILoudnessScope* scope = rider.scope;
  scope->SetReferenceLines(-18.0, -48.0, -9.0, 9.0, 0.0, 0);
  for (int i = 0; i < scope->Capacity() + 5; ++i) {
    const double t = i * 0.05;
    scope->PushPoint(-18.0 + 12.0 * std::sin(t), -24.0 + 20.0 * std::sin(1.7 * t), 6.0 * std::cos(0.6 * t), (i / 30) % 2);
  }
  IRECT area = scope->Bounds();
  for (auto _ : state) {
    rider.plug->GetEditor()->Repaint(&area);
    benchmark::ClobberMemory();
  }
  state.counters["points"] = scope->PointCount();
}
BENCHMARK(BM_ScopeRepaintFullHistory)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
