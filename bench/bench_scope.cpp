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

// Stands in when the editor's plane image is not found: about its size.
constexpr int kPlaneW = 744, kPlaneH = 342;
constexpr int kEditorW = 1008, kEditorH = 584;
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// The editor's plane image (else one transparent but for its frame), held for the process's life.
IImageStrip PlaneStrip() {
  static LICE_IBitmap* const bitmap = []() -> LICE_IBitmap* {
    if (LICE_IBitmap* png = LICE_LoadPNG(ZV_IMAGE_DIR "/ScopePlane.png")) return png;
    auto* b = new LICE_MemBitmap(kPlaneW, kPlaneH);
    LICE_FillRect(b, 0, 0, kPlaneW, kPlaneH, LICE_RGBA(40, 40, 40, 255), 1.0f, LICE_BLIT_MODE_COPY);
    LICE_FillRect(b, 2, 2, kPlaneW - 4, kPlaneH - 4, 0, 1.0f, LICE_BLIT_MODE_COPY);
    return b;
  }();
  IImageStrip strip;
  strip.mPixelWidth = bitmap->getWidth();
  strip.mPixelHeight = bitmap->getHeight();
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
    scope->PushPoint(-18.0 + 12.0 * std::sin(t), -24.0 + 20.0 * std::sin(1.7 * t), 6.0 * std::cos(0.6 * t),
                     (i / 30) % 2);
  }
  IRECT area = scope->Bounds();
  for (auto _ : state) {
    rider.plug->GetEditor()->Repaint(&area);
    benchmark::ClobberMemory();
  }
  state.counters["points"] = scope->PointCount();
}
BENCHMARK(BM_ScopeRepaintFullHistory)->Unit(benchmark::kMicrosecond);

// Host blocks of a stereo tone through ProcessDoubles, as the render calls it (plug-in lock held),
// with the scope attached and fed (a point every 100 ms, the reference lines and a repaint mark
// every block) or with no scope at all.
void RenderBlocks(benchmark::State& state, bool withScope) {
  ScopedRider rider;
  Zarvolint2* plug = rider.plug.get();
  if (!withScope)
    plug->AttachScope(nullptr, -1);
  else
    plug->AttachScope(rider.scope, rider.scopeIndex);
  plug->ConnectInputRange(0, 2, true);
  plug->ConnectOutputRange(0, 2, true);
  constexpr int kFrames = 2 * 48000;
  std::vector<double> tone(kFrames + kBlock), key(kBlock, 0.0);
  for (int i = 0; i < kFrames + kBlock; ++i) tone[i] = 0.05 * std::sin(2.0 * M_PI * 440.0 * i / kRate);
  std::vector<double> out[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
  double* outPtrs[2] = {out[0].data(), out[1].data()};
  WDL_MutexLock lock(&plug->Lock());
  int pos = 0;
  for (auto _ : state) {
    double* in[3] = {tone.data() + pos, tone.data() + pos, key.data()};
    plug->ProcessDoubles(in, outPtrs, kBlock);
    benchmark::DoNotOptimize(out[0].data());
    benchmark::ClobberMemory();
    pos += kBlock;
    if (pos + kBlock > kFrames) pos = 0;
  }
  if (withScope) state.counters["points"] = rider.scope->PointCount();
  state.counters["x-realtime"] = benchmark::Counter(kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderWithoutScope(benchmark::State& s) { RenderBlocks(s, false); }
void BM_RenderWithScope(benchmark::State& s) { RenderBlocks(s, true); }
BENCHMARK(BM_RenderWithoutScope)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RenderWithScope)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
