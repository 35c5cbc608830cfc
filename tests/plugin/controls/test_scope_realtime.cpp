// Feeding the scope allocates nothing on the audio thread: pushes while the history fills and
// scrolls, resets at playback start, reference lines and repaint marks, all counted.
#include <gtest/gtest.h>

#include <lice.h>

#include "AllocationCount.h"
#include "BitmapStrip.h"
#include "EngineHost.h"
#include "ILoudnessScope.h"
#include "NullGraphics.h"

namespace {

using namespace enginetest;

TEST(ScopeRealtime, FeedingTheScopeNeverAllocates) {
  constexpr int kBlock = 512;
  EngineHost host(48000.0, kStereo, kBlock);
  auto* editor = new NullGraphics(host.plug.get(), 400, 300);
  host.plug->AttachEditor(editor);
  LICE_MemBitmap planeBitmap(120, 60);  // 80 points of history
  IImageStrip plane = BitmapStrip(&planeBitmap);
  auto* scope = new ILoudnessScope(host.plug.get(), 10, 10, &plane, 100.0);
  host.plug->AttachScope(scope, editor->AddControl(scope));
  host.process.hasTransport = true;
  host.HostSets(kSync, 1.0);

  Signal in = Noise(3, 0.3, kBlock), out0(kBlock), out1(kBlock);
  float* inPtrs[2] = {in.data(), in.data()};
  float* outPtrs[2] = {out0.data(), out1.data()};
  long allocations = 0;
  for (int stretch = 0; stretch < 4; ++stretch) {
    host.process.playing = stretch != 2;  // stopped once, so that playback starts again
    alloccount::Scope count;
    for (int block = 0; block < 1000; ++block) host.plug->RenderHostBlock(inPtrs, outPtrs, kBlock);
    allocations += count.Allocations();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(scope->PointCount(), scope->Capacity()) << "the history filled and scrolled";
  host.plug.reset();
}

}  // namespace
