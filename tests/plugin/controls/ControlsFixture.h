#pragma once
// An editor fixture for the rider's controls: a recording plug-in with a few parameters shaped
// like the rider's, a scripted editor that also records its alerts, a white backdrop, and frame
// strips whose every frame is painted in a colour that names it.
#include <functional>
#include <string>
#include <vector>

#include "EditorTestKit.h"
#include "IParam.h"
#include "ProbeControl.h"

// A plug-in that also notes whether the editor held the pointer when each change arrived.
class ControlsPlug : public RecordingPlug {
public:
  using RecordingPlug::RecordingPlug;
  // The editor's tick thread calls into this object: it stops before this level goes.
  ~ControlsPlug() override {
    if (mEditor) mEditor->StopIdleThread();
  }
  void HandleParamChange(int i) override {
    heldAtChange.push_back(mEditor && mEditor->mPointerHeld);
    RecordingPlug::HandleParamChange(i);
  }
  std::vector<bool> heldAtChange;
};

// The scripted platform, with the alerts it was asked to show.
class AlertGraphics : public ScriptedGraphics {
public:
  using ScriptedGraphics::ScriptedGraphics;
  struct Alert {
    std::string text, caption;
    int type;
  };
  int ShowAlert(const char* text, const char* caption, int type) override {
    alerts.push_back({text ? text : "", caption ? caption : "", type});
    return ScriptedGraphics::ShowAlert(text, caption, type);
  }
  // As the Cocoa path does, the menu hands the control its release before it returns.
  IPopupMenu* OpenPopupMenu(IPopupMenu* menu, IRECT* area) override {
    if (releaseDuringMenu && area) {
      IMouseMod none(false);
      DispatchPointerUp(area->mLeftEdge, area->mTopEdge, &none);
    }
    if (whileMenuOpen) whileMenuOpen();
    return ScriptedGraphics::OpenPopupMenu(menu, area);
  }
  std::vector<Alert> alerts;
  bool releaseDuringMenu = false;
  std::function<void()> whileMenuOpen;  // runs while a menu is on screen
};

// Parameter slots of the fixture.
enum FixtureParam : int {
  kLevelParam = 0,   // Double -90..0 dB, default -18, step 1
  kModeParam = 1,    // Enum "Internal", "SideChain1", "SideChain2"
  kChoiceParam = 2,  // Int 0..2 (off, write, read)
  kViewParam = 3,    // Double 0..1 "%", default 1, step 0.1
  kBareParam = 4,    // Enum with a single display text
  kFixtureParams = 8
};

// Frame i of a coded strip has red 2 i, green 255 - i, blue 77, opaque.
inline LICE_pixel FrameColour(int i) { return LICE_RGBA(2 * i, 255 - i, 77, 255); }
inline int FrameOfPixel(LICE_pixel p) { return LICE_GETB(p) == 77 ? static_cast<int>(LICE_GETR(p)) / 2 + 1 : 0; }
// Dark pixels: black text, not the frame colours of a coded strip.
inline bool IsInk(LICE_pixel p) { return (LICE_GETR(p) + LICE_GETG(p) + LICE_GETB(p)) < 200; }

// Text is checked by where its ink lands; without glyphs from the raster services there is none.
#define SKIP_WITHOUT_GLYPHS() \
  if (!GlyphsDraw()) GTEST_SKIP() << "the raster services draw no glyphs"

class ControlsFixture : public EditorFixture {
protected:
  void MakeControlsEditor(int width = 240, int height = 160) {
    auto* p = new ControlsPlug(kFixtureParams);
    plug.reset(p);
    cplug = p;
    p->GetParam(kLevelParam)->DefineDouble("TargetLevel", -18.0, -90.0, 0.0, 1.0, "dB", "", 1.0);
    p->GetParam(kModeParam)->DefineEnum("Mode", 0, 3, "", "");
    p->GetParam(kModeParam)->AppendDisplayText(0, "Internal");
    p->GetParam(kModeParam)->AppendDisplayText(1, "SideChain1");
    p->GetParam(kModeParam)->AppendDisplayText(2, "SideChain2");
    p->GetParam(kChoiceParam)->DefineInt("Automation", 0, 0, 2, "", "");
    p->GetParam(kViewParam)->DefineDouble("ScopeXScale", 1.0, 0.0, 1.0, 0.1, "%", "", 1.0);
    p->GetParam(kBareParam)->DefineEnum("Single", 0, 1, "", "");
    p->GetParam(kBareParam)->AppendDisplayText(0, "Only");
    auto* g = new AlertGraphics(p, width, height);
    g->SetImageFolder(ImageFolder());
    p->AttachEditor(g);
    editor = g;
    agraphics = g;
    backdrop = new ProbeControl(p, IRECT(0, 0, width, height), -1, kWhiteColor);
    editor->AddControl(backdrop);
  }

  // A strip of frames coded by FrameColour, loaded through the editor's image cache.
  IImageStrip CodedStrip(int id, int frames, int frameWidth, int frameHeight) {
    std::vector<LICE_pixel> colours;
    for (int i = 0; i < frames; ++i) colours.push_back(FrameColour(i));
    const std::string name = "strip" + std::to_string(id) + ".png";
    EXPECT_TRUE(WriteStripPng(ImageFolder() + "/" + name, frameWidth, frameHeight, colours));
    return editor->LoadImageStrip(id, ("resources/img/" + name).c_str(), frames);
  }

  // Forwards every parameter's value to the controls and paints everything.
  void PaintAll() {
    plug->RefreshEditorFromParams();
    editor->MarkAllControlsChanged(false);
    PaintDirty();
  }
  double Normalised(int param) { return plug->GetParam(param)->CurrentNormalised(); }
  double Plain(int param) { return plug->GetParam(param)->Value(); }
  // Ink pixels in r of the presented screen.
  int InkIn(const IRECT& r) {
    int n = 0;
    for (int y = r.mTopEdge; y < r.mBottomEdge; ++y)
      for (int x = r.mLeftEdge; x < r.mRightEdge; ++x) n += IsInk(editor->ScreenPixel(x, y)) ? 1 : 0;
    return n;
  }
  void Press(int x, int y, IMouseMod mod = IMouseMod(true)) { editor->DispatchPointerDown(x, y, &mod); }
  void Release(int x, int y, IMouseMod mod = IMouseMod(true)) { editor->DispatchPointerUp(x, y, &mod); }
  void Drag(int x, int y, IMouseMod mod = IMouseMod(true)) { editor->DispatchPointerDrag(x, y, &mod); }
  void Wheel(int x, int y, int delta, IMouseMod mod = IMouseMod()) { editor->DispatchWheel(x, y, &mod, delta); }
  void DoubleClick(int x, int y, IMouseMod mod = IMouseMod(true)) {
    Press(x, y, mod);
    Release(x, y, mod);
    editor->DispatchDoubleClick(x, y, &mod);
    Release(x, y, mod);
  }
  // Every value sent to the host lies inside a touch and release of its parameter.
  ::testing::AssertionResult SendsInsideGestures() const {
    int open = -1;
    for (size_t i = 0, n = plug->events.size(); i < n; ++i) {
      const HostEvent& e = plug->events[i];
      if (e.kind == HostEvent::kStart) open = e.param;
      if (e.kind == HostEvent::kFinish) open = -1;
      if (e.kind == HostEvent::kSend && open != e.param)
        return ::testing::AssertionFailure() << "send of " << e.param << " outside its gesture at " << i;
    }
    return plug->GesturesBalanced();
  }
  std::vector<HostEvent::Kind> Kinds() const {
    std::vector<HostEvent::Kind> k;
    for (const HostEvent& e : plug->events) k.push_back(e.kind);
    return k;
  }

  // The presented pixels of area, row by row.
  std::vector<LICE_pixel> ScreenPixels(const IRECT& area) {
    std::vector<LICE_pixel> px;
    for (int y = area.mTopEdge; y < area.mBottomEdge; ++y)
      for (int x = area.mLeftEdge; x < area.mRightEdge; ++x) px.push_back(editor->ScreenPixel(x, y));
    return px;
  }
  // Whether the screen shows in area exactly the pixels `under` with text drawn over them alone,
  // in rect with style. The backing bitmap is made to hold that picture and compared pixel for
  // pixel with the screen; a mismatch leaves both pictures (…_shown.png, …_expected.png).
  ::testing::AssertionResult ShowsTextOver(const IRECT& area, const std::vector<LICE_pixel>& under, IText style,
                                           const char* text, IRECT rect) {
    LICE_IBitmap* bitmap = editor->BackingBitmap();
    size_t k = 0;
    for (int y = area.mTopEdge; y < area.mBottomEdge; ++y)
      for (int x = area.mLeftEdge; x < area.mRightEdge; ++x)
        bitmap->getBits()[y * bitmap->getRowSpan() + x] = under[k++];
    style.mFontCache = nullptr;
    editor->RenderText(&style, text, &rect);
    int differ = 0;
    for (int y = area.mTopEdge; y < area.mBottomEdge; ++y)
      for (int x = area.mLeftEdge; x < area.mRightEdge; ++x)
        differ += bitmap->getBits()[y * bitmap->getRowSpan() + x] != editor->ScreenPixel(x, y);
    if (differ == 0) return ::testing::AssertionSuccess();
    SaveSnapshot(editor->Screen(), CurrentTestFileName("_shown.png"));
    SaveSnapshot(bitmap, CurrentTestFileName("_expected.png"));
    return ::testing::AssertionFailure() << differ << " pixels differ from \"" << text << "\" drawn alone";
  }

  // Whether the raster services draw glyphs: a "0" in black on white leaves ink.
  bool GlyphsDraw() {
    LICE_IBitmap* bitmap = editor->BackingBitmap();
    if (!bitmap) return false;
    LICE_FillRect(bitmap, 0, 0, 40, 30, PixelWordOf(kWhiteColor), 1.0f, LICE_BLIT_MODE_COPY);
    IText style(13, &kBlackColor, "Verdana");
    IRECT r(0, 0, 40, 30);
    editor->RenderText(&style, "0", &r);
    bool ink = false;
    for (int y = 0; y < 30 && !ink; ++y)
      for (int x = 0; x < 40 && !ink; ++x) ink = IsInk(bitmap->getBits()[y * bitmap->getRowSpan() + x]);
    editor->MarkAllControlsChanged(false);
    PaintDirty();
    return ink;
  }

  ControlsPlug* cplug = nullptr;
  AlertGraphics* agraphics = nullptr;
  ProbeControl* backdrop = nullptr;
};
