// The image cache reached from several threads at once (editors of several instances): one entry
// per resource and one decode per image, every caller given the same bitmap.
#include <atomic>
#include <thread>
#include <vector>

#include <lice.h>

#include "EditorTestKit.h"

namespace {

constexpr int kThreads = 4;

class ImageCacheThreads : public EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    MakeEditor(20, 20);
    for (int i = 0; i < kThreads; ++i) {
      plugs.push_back(std::make_unique<RecordingPlug>());
      editors.push_back(std::make_unique<ScriptedGraphics>(plugs.back().get(), 10, 10));
      editors.back()->SetImageFolder(ImageFolder());
    }
  }
  // Runs work(i) on one thread per editor, released together once all have started.
  template <class Work>
  void OnEveryThread(Work work) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) std::this_thread::yield();
        work(i);
      });
    for (auto& t : threads) t.join();
  }
  std::vector<std::unique_ptr<RecordingPlug>> plugs;
  std::vector<std::unique_ptr<ScriptedGraphics>> editors;
};

TEST_F(ImageCacheThreads, OneEntryAndOneDecodeHoweverManyAskAtOnce) {
  const LICE_pixel green = LICE_RGBA(0, 255, 0, 255);
  // Large enough that the decode takes a while for the others to arrive.
  ASSERT_TRUE(WriteStripPng(ImageFolder() + "/shared.png", 512, 512, {green}));
  std::vector<IImageStrip> strips(kThreads);
  OnEveryThread([&](int i) { strips[i] = editors[i]->LoadImageStrip(72, "shared.png", 1); });
  for (const IImageStrip& s : strips) {
    EXPECT_EQ(s.mSource, strips[0].mSource);
    EXPECT_EQ(s.mPixelWidth, 512);
  }
  const int before = ImageCacheDecodeCount();
  std::vector<LICE_IBitmap*> seen(kThreads);
  OnEveryThread([&](int i) {
    for (int k = 0; k < 50; ++k) seen[i] = editors[i]->StripBitmap(&strips[i]);
  });
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->getBits()[0], green);
  size_t decodes = 0;
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    decodes += editors[i]->ImagesLoaded().size();
  }
  EXPECT_EQ(decodes, 1u);
  EXPECT_EQ(ImageCacheDecodeCount() - before, 1);
}

}  // namespace
