// A whole small editor painted and saved as a picture, read back to check the snapshot helper.
#include <cmath>
#include <memory>

#include <lice.h>

#include "EditorTestKit.h"

namespace {

class Snapshot : public EditorFixture {};

// A knob image of 31 frames: a dark disc with a pointer turning from -135 to +135 degrees.
void WriteKnobStrip(const std::string& path, int size, int frames) {
  // Frames are stacked top to bottom, so 31 frames of 48 pixels make a bitmap 48 wide and 1488
  // high.
  LICE_MemBitmap bmp(size, size * frames);
  const float c = (size - 1) * 0.5f, r = size * 0.45f;
  for (int f = 0; f < frames; ++f) {
    const int top = f * size;
    LICE_FillCircle(&bmp, c, top + c, r, LICE_RGBA(40, 44, 52, 255), 1.0f, LICE_BLIT_MODE_COPY, true);
    // Dividing by frames - 1 puts the last frame exactly on +135; of 31 frames, number 15 gives 0.
    // It needs at least two frames, as one would divide by zero.
    const double a = (-135.0 + 270.0 * f / (frames - 1)) * M_PI / 180.0;
    // Sine moves x and cosine is subtracted from y because rows grow downward, so 0 degrees points
    // straight up.
    LICE_Line(&bmp, static_cast<int>(c), static_cast<int>(top + c), static_cast<int>(c + std::sin(a) * r * 0.9),
              static_cast<int>(top + c - std::cos(a) * r * 0.9), LICE_RGBA(255, 200, 60, 255), 1.0f,
              LICE_BLIT_MODE_COPY, true);
  }
  LICE_WritePNG(path.c_str(), &bmp);
}

TEST_F(Snapshot, AnEditorPicturesItselfAndTheFileHoldsWhatItShows) {
  // Backdrop: a gradient panel.
  LICE_MemBitmap back(320, 160);
  // y / 4 runs from 0 to 39, so red ends at 129 and the backdrop can never match the pointer
  // colour counted below.
  for (int y = 0; y < 160; ++y)
    LICE_FillRect(&back, 0, y, 320, 1, LICE_RGBA(90 + y / 4, 100 + y / 4, 120 + y / 4, 255), 1.0f, LICE_BLIT_MODE_COPY);
  // Both images must be on disk before the editor is asked to load them.
  ASSERT_TRUE(LICE_WritePNG((ImageFolder() + "/backplane.png").c_str(), &back));
  WriteKnobStrip(ImageFolder() + "/knob.png", 48, 31);

  MakeEditor(320, 160);
  plug->GetParam(0)->DefineDouble("Gain", 0.0, -12.0, 12.0, 0.1, "dB");
  editor->AttachBackdrop(102, "resources/img/backplane.png");
  IImageStrip knob = editor->LoadImageStrip(104, "resources/img/knob.png", 31);
  ASSERT_TRUE(knob.IsLoaded());
  for (int i = 0; i < 5; ++i) {
    auto* k = new IBitmapControl(plug.get(), 20 + i * 60, 30, 0, knob);
    editor->AddControl(k);
    // The five knobs get 0, 0.25, 0.5, 0.75 and 1, which spreads their pointers over the whole
    // turn.
    k->ApplyPlugValue(i / 4.0);
  }
  IText label(13, &kWhiteColor);
  editor->AddControl(new ITextControl(plug.get(), IRECT(0, 90, 320, 110), label, "Zarvolint2 gain rider"));
  struct Badge : IControl {
    using IControl::IControl;
    bool Paint(IGraphics* g) override {
      IColor fill(255, 200, 60, 60);
      return g->PaintRoundedBox(&fill, &mBounds, &mBlendSpec, 6, true);
    }
  };
  editor->AddControl(new Badge(plug.get(), IRECT(110, 120, 210, 150)));
  PaintDirty();

  ASSERT_TRUE(SaveSnapshot(editor->BackingBitmap(), "editor_sample.png"));
  std::unique_ptr<LICE_IBitmap> back2(LICE_LoadPNG(ArtifactPath("editor_sample.png").c_str()));
  ASSERT_NE(back2, nullptr);
  ASSERT_EQ(back2->getWidth(), 320);
  LICE_IBitmap* shown = editor->Screen();
  int differ = 0, knobInk = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 320; ++x) {
      // Rows are stepped by the row span, which may be larger than the width, and each bitmap has
      // its own.
      const LICE_pixel a = back2->getBits()[y * back2->getRowSpan() + x];
      const LICE_pixel b = shown->getBits()[y * shown->getRowSpan() + x];
      // Setting the lowest byte to 0xff in both pixels takes it out of the comparison; the other
      // three bytes must match exactly.
      differ += (a | 0xff) != (b | 0xff);  // the window shows no alpha
      // The knobs start at y 30 and are 48 high, so the limit of 80 takes them in whole and leaves
      // out the label and the badge.
      knobInk += LICE_GETR(b) == 255 && LICE_GETG(b) == 200 && y < 80;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(knobInk, 20) << "the knob pointers left no ink";
}

}  // namespace
