/*
 * Builds a plug-in with three parameters, an IGraphicsMac editor with four probe controls and a
 * host window, then compares window pixels with the editor's bitmap. SetUp leaves the editor
 * unattached; Show attaches it and creates the scripted user. The simulated desktop is shared
 * between tests, so it is reset both before and after each one.
 */
#include "MacEditorKit.h"

#include <lice.h>

void MacEditorFixture::SetUp() {
  desktop::TheDesktop().Reset();
  plug = std::make_unique<RecordingPlug>(3);
  plug->GetParam(0)->DefineDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
  plug->GetParam(1)->DefineInt("Steps", 0, 0, 10);
  plug->GetParam(2)->DefineEnum("Mode", 0, 2);
  plug->GetParam(2)->AppendDisplayText(0, "Off");
  plug->GetParam(2)->AppendDisplayText(1, "On");
  editor = new IGraphicsMac(plug.get(), kWidth, kHeight);
  plug->AttachEditor(editor);
  // The backdrop goes in first and so takes index 0 beneath the others, which makes gain 1, mode 2
  // and plain 3.
  editor->AddControl(new ProbeControl(plug.get(), IRECT(0, 0, kWidth, kHeight), -1, IColor(255, 30, 40, 50)));
  gain = new ProbeControl(plug.get(), IRECT(10, 10, 60, 40), 0, IColor(255, 200, 0, 0));
  mode = new ProbeControl(plug.get(), IRECT(70, 10, 120, 40), 2, IColor(255, 0, 200, 0));
  plain = new ProbeControl(plug.get(), IRECT(130, 10, 180, 40), -1, IColor(255, 0, 0, 200));
  editor->AddControl(gain);
  editor->AddControl(mode);
  editor->AddControl(plain);
  // Larger than the editor, so that placement shows: an editor centred across the 40 extra pixels
  // starts at x = 20.
  window = std::make_unique<HostWindow>(kWidth + 40, kHeight + 30, composited);
}

void MacEditorFixture::TearDown() {
  // Has to run while the window still exists. It makes a user of its own, because the member is
  // null until the editor has been shown.
  if (HasFailure() && window) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    ScriptedUser(window->Window())
        .SavePng(ArtifactPath(std::string(info->test_suite_name()) + "." + info->name() + ".window.png"));
  }
  plug.reset();  // the editor goes with it, detaching its pane from the window
  // The user works on the window, so it goes first.
  user.reset();
  window.reset();
  desktop::TheDesktop().Reset();
}

void MacEditorFixture::Show(short x, short y) {
  editor->AttachCarbonView(window->Window(), nullptr, x, y);
  user = std::make_unique<ScriptedUser>(window->Window(), CGPointMake(x, y));
}

::testing::AssertionResult MacEditorFixture::WindowShowsBackingBitmap(int paneX, int paneY) const {
  // Needs a user, so the editor must have been shown before this is called.
  const CGPixelSurface& px = user->Pixels();
  const double scale = desktop::TheDesktop().backingScale;
  LICE_IBitmap* bmp = editor->mBackingBitmap;
  // The scale has to be a whole number. At 2, with the pane at (0, 0), bitmap pixel (3, 4) must
  // fill window pixels 6..7 across and 8..9 down.
  const int s = static_cast<int>(scale);
  for (int y = 0; y < bmp->getHeight(); ++y)
    for (int x = 0; x < bmp->getWidth(); ++x) {
      const LICE_pixel p = bmp->getBits()[y * bmp->getRowSpan() + x];
      const uint32_t want = CGPixelRGBA(LICE_GETR(p), LICE_GETG(p), LICE_GETB(p));
      for (int dy = 0; dy < s; ++dy)
        for (int dx = 0; dx < s; ++dx) {
          // The pane offset is in unscaled units, so it is multiplied together with the pixel
          // position.
          const uint32_t got = px.At((paneX + x) * s + dx, (paneY + y) * s + dy);
          // Stops at the first difference, which keeps a wholly wrong picture from flooding the
          // output.
          if (got != want)
            return ::testing::AssertionFailure() << "window pixel of editor (" << x << ", " << y << ") is " << std::hex
                                                 << got << ", the bitmap has " << want;
        }
    }
  return ::testing::AssertionSuccess();
}
