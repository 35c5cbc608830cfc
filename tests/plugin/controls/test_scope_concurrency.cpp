// The audio thread pushes points, copies the reference lines and marks the scope while the editor
// collects and paints it. Run under TSan: the painter reads only copies the writer published.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "BitmapStrip.h"
#include "EngineHost.h"
#include "NullGraphics.h"
#include "ScopeFixture.h"

namespace {

class ScopeConcurrencyTest : public ScopeFixture {};

TEST_F(ScopeConcurrencyTest, PushesAndMarksWhileTheEditorPaints) {
  AddScope();
  std::recursive_mutex pluginLock;  // the writer's lock; the painter takes none
  std::atomic<bool> stop{false};
  std::atomic<long> pushes{0};
  std::thread audio([&] {
    int i = 0;
    while (!stop.load()) {
      std::lock_guard<std::recursive_mutex> lock(pluginLock);
      const double level = -60.0 + (i % 40);
      scope->PushPoint(level, level - 10.0, 3.0, i & 1);
      scope->SetReferenceLines(-18.0, -48.0, -9.0, 9.0, 0.0, i % 3);
      scope->MarkChanged(true);
      if (i % 97 == 0) scope->ResetHistory();
      ++i;
      pushes.store(i);
    }
  });
  int paints = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Paint until the writer has pushed well past a full history between paints, bounded in time.
  while ((paints < 200 || pushes.load() < 5 * scope->Capacity()) && std::chrono::steady_clock::now() < deadline) {
    IRECT area;
    if (editor->CollectDirtyArea(&area)) {
      editor->Repaint(&area);
      ++paints;
    }
  }
  stop.store(true);
  audio.join();
  EXPECT_GE(paints, 200);
  EXPECT_GE(pushes.load(), 5 * scope->Capacity());
}

}  // namespace

namespace {

using namespace enginetest;

// The engine renders on its audio thread, feeding and marking the scope, while the editor's thread
// collects, paints and moves the scope's settings through the parameter handler.
TEST(ScopeEngineConcurrency, RenderWhileTheEditorPaints) {
  EngineHost host(48000.0);
  auto* editor = new NullGraphics(host.plug.get(), 400, 300);
  host.plug->AttachEditor(editor);
  LICE_MemBitmap planeBitmap(240, 250);
  IImageStrip plane = BitmapStrip(&planeBitmap);
  auto* scope = new ILoudnessScope(host.plug.get(), 60, 20, &plane, 100.0);
  host.plug->AttachScope(scope, editor->AddControl(scope));

  const Signal tone = Sine(1000.0, 0.1, 4800, 48000.0);
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    while (!stop.load()) {
      host.Render({tone, tone});
      blocks.fetch_add(1);
    }
  });
  int paints = 0, settings = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((paints < 100 || blocks.load() < 2 * scope->Capacity()) && std::chrono::steady_clock::now() < deadline) {
    IRECT area;
    if (editor->CollectDirtyArea(&area)) {
      editor->Repaint(&area);
      ++paints;
    }
    if (paints % 10 == 0) {
      host.HostSets(kYScale, (settings % 10) / 10.0);
      host.HostSets(kInputOnOff, settings % 2);
      ++settings;
    }
    if (paints % 37 == 0) {
      editor->mPointerHeld = true;
      host.plug->HandleParamChange(kScopeReset);
      editor->mPointerHeld = false;
    }
  }
  stop.store(true);
  audio.join();
  EXPECT_GE(paints, 100);
  EXPECT_GE(blocks.load(), 2 * scope->Capacity()) << "the audio thread rendered among the paints";
  host.plug.reset();
}

}  // namespace
