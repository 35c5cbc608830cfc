// When the rider's images are read: laying out the editor (every instance does, also for an
// offline render that never opens it) reads each image's header only; the first paint decodes
// each image once for the process, and the pixels are the file's. The program carries the
// product's bundle identifier, so the editor finds the images in the resources folder beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "IGraphics.h"
#include "Zarvolint2.h"
#include "Zarvolint2Geometry.h"
#include "lice.h"

using namespace zv2geom;

namespace {

IRECT ToIRect(const Rect& r) { return IRECT(r.left, r.top, r.right, r.bottom); }

void PaintAll(IGraphics* g) {
  IRECT all(0, 0, kEditorWidth, kEditorHeight);
  g->Repaint(&all);
}

// Row by row, so that the row spans may differ.
bool SamePixels(LICE_IBitmap* a, LICE_IBitmap* b) {
  if (!a || !b || a->getWidth() != b->getWidth() || a->getHeight() != b->getHeight()) return false;
  for (int y = 0; y < a->getHeight(); ++y)
    if (std::memcmp(a->getBits() + static_cast<size_t>(y) * a->getRowSpan(),
                    b->getBits() + static_cast<size_t>(y) * b->getRowSpan(), sizeof(LICE_pixel) * a->getWidth()) != 0)
      return false;
  return true;
}

TEST(EditorImages, MakingTheRiderDecodesNoneAndTheFirstPaintEachOnce) {
  BitmapCacheClear();  // no editor is alive; the count below starts from an empty cache
  const int before = ImageCacheDecodeCount();
  std::unique_ptr<IPlugBase> plug(CreatePlugInstance());
  ASSERT_NE(plug, nullptr);
  IGraphics* g = plug->GetEditor();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(ImageCacheDecodeCount(), before);
  // Every control is in its place all the same: the sizes come from the headers.
  for (const ControlSpec& c : kControls) {
    if (c.kind == ControlKind::kKnob || c.kind == ControlKind::kRadioButtons) continue;
    EXPECT_EQ(g->GetControl(c.index)->Bounds(), ToIRect(BoundsOf(c))) << c.index;
  }

  PaintAll(g);
  EXPECT_EQ(ImageCacheDecodeCount() - before, kImageCount);
  PaintAll(g);
  EXPECT_EQ(ImageCacheDecodeCount() - before, kImageCount);
  // A second instance (another insert of the rider) lays out and paints from the same bitmaps.
  std::unique_ptr<IPlugBase> second(CreatePlugInstance());
  PaintAll(second->GetEditor());
  EXPECT_EQ(ImageCacheDecodeCount() - before, kImageCount);

  // The bitmaps the image controls paint from are the files, decoded directly.
  const std::string folder = ZV_IMAGE_DIR;
  int checked = 0;
  for (const ControlSpec& c : kControls) {
    auto* control = dynamic_cast<IBitmapControl*>(g->GetControl(c.index));
    if (!control) continue;
    IImageStrip strip = control->Image();
    const std::string file = folder + "/" + std::strrchr(FindImage(c.image)->file, '/');
    std::unique_ptr<LICE_IBitmap> direct(LICE_LoadPNG(file.c_str()));
    EXPECT_TRUE(SamePixels(g->StripBitmap(&strip), direct.get())) << c.index << " " << file;
    ++checked;
  }
  EXPECT_GE(checked, 4);
  EXPECT_EQ(ImageCacheDecodeCount() - before, kImageCount);
}

}  // namespace
