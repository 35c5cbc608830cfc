#pragma once
// A scope over a black backdrop in a scripted editor, with a plane image that is transparent but
// for a one-pixel frame, and the scope's own coordinate rules computed independently.
#include <cmath>
#include <memory>

#include "ControlsFixture.h"
#include "ILoudnessScope.h"

inline constexpr LICE_pixel kPlaneEdge = LICE_RGBA(10, 200, 30, 255);

// A plane image of w x h: transparent inside, kPlaneEdge on its outermost pixels.
inline bool WritePlanePng(const std::string& path, int w, int h) {
  LICE_MemBitmap bmp(w, h);
  LICE_FillRect(&bmp, 0, 0, w, h, kPlaneEdge, 1.0f, LICE_BLIT_MODE_COPY);
  LICE_FillRect(&bmp, 1, 1, w - 2, h - 2, 0, 1.0f, LICE_BLIT_MODE_COPY);
  return LICE_WritePNG(path.c_str(), &bmp);
}

inline LICE_pixel PixelOf(const IColor& c) { return PixelWordOf(c); }

class ScopeFixture : public ControlsFixture {
protected:
  static constexpr int kScopeX = 60, kScopeY = 20;
  static constexpr int kPlaneW = 240, kPlaneH = 250;  // a 200 x 240 plot: 2 pixels per dB

  ILoudnessScope* AddScope(int planeW = kPlaneW, int planeH = kPlaneH, int editorW = 400, int editorH = 300) {
    MakeControlsEditor(editorW, editorH);
    backdrop->mFill = kBlackColor;
    const std::string name = "plane" + std::to_string(planeW) + "x" + std::to_string(planeH) + ".png";
    EXPECT_TRUE(WritePlanePng(ImageFolder() + "/" + name, planeW, planeH));
    IImageStrip plane = editor->LoadImageStrip(400, ("resources/img/" + name).c_str(), 1);
    scope = new ILoudnessScope(plug.get(), kScopeX, kScopeY, &plane, 100.0);
    editor->AddControl(scope);
    return scope;
  }
  void Repaint() {
    scope->MarkChanged(true);
    backdrop->MarkChanged(false);
    PaintDirty();
  }
  // The scope's rules, written out again: y of a level, x of a time.
  int Y(double v) const {
    const ScopeAxis& a = scope->mLevelAxis;
    return scope->mPlotArea.mBottomEdge -
           static_cast<int>(scope->mPlotHeight * ((v - a.mShownMin) * (1.0 / (a.mShownMax - a.mShownMin))));
  }
  int X(double t) const {
    const ScopeAxis& a = scope->mTimeAxis;
    return scope->mPlotArea.mLeftEdge +
           static_cast<int>(scope->mPlotWidth * ((t - a.mShownMin) * (1.0 / (a.mShownMax - a.mShownMin))));
  }
  LICE_pixel At(int x, int y) { return editor->ScreenPixel(x, y); }
  // Reference values away from every row a test looks at.
  void QuietReferences() { scope->SetReferenceLines(-87.0, -87.0, -87.0, -87.0, -87.0, 2); }
  int PlotMidX() const { return (scope->mPlotArea.mLeftEdge + scope->mPlotArea.mRightEdge) / 2; }

  ILoudnessScope* scope = nullptr;
};
