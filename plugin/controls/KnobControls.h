#pragma once
// The rider's rotary knobs: one frame of a multi-frame knob image chosen by the value, turned by
// vertical drag and the wheel, reset by option-click or double click, typed or chosen by a right
// click. IKnobMultiControlText writes its parameter's value text in a 20-pixel band under the
// image; IKnobMultiControlText_New (the scope view knobs) fills its rectangle with the image and
// shows the value in a readout box only while hovered.
//
// Every value change goes through MarkChanged(true) and reaches the host as one gesture: a drag or
// an option-click inside the press's touch and release, a wheel step or a double-click reset
// inside a touch and release of its own, a typed value or a menu choice through the editor's
// prompt, which brackets it. Editor thread only.
#include "IControl.h"
#include "Zarvolint2Geometry.h"

// Drag and wheel gearing shared by both knob bases.
struct KnobGearing {
  enum DragAxis : int { kDragVertical = 0, kDragHorizontal = 1 };
  static constexpr double kDefaultDragScale = 4.0;
  static constexpr double kFineFactor = 10.0;   // shift: ten times finer
  static constexpr double kCoarseFactor = 0.5;  // control: twice as coarse
  static constexpr double kWheelStepFine = 0.001;
  static constexpr double kWheelStepCoarse = 0.05;
  static constexpr double kWheelStep = 0.01;

  // The change of the normalised value for a drag by (dx, dy) over a control of that size: a drag
  // over the whole extent changes it by 1 / scale. An extent of 0 or less turns by nothing.
  static double DragDelta(int axis, double scale, int dx, int dy, int width, int height, const IMouseMod* mod);
  static double WheelDelta(int delta, const IMouseMod* mod);
};

// The knob base with its gearing and the handlers both knobs share. Tag keeps the two bases of the
// class tree distinct types.
template <class Tag>
class KnobBase : public IControl {
public:
  KnobBase(IPlugBase* plug, IRECT r, int paramIdx)
      : IControl(plug, r, paramIdx, IChannelBlend(IChannelBlend::kBlendNone, 1.0f)) {
    mNoPrompt = false;
  }

  int mDragAxis = KnobGearing::kDragVertical;
  double mDragScale = KnobGearing::kDefaultDragScale;

protected:
  // Option: the reset value (when there is one); right button: the prompt over entryArea;
  // otherwise a drag by nothing, which sends the value again.
  void PressKnob(int x, int y, IMouseMod* mod, IRECT* entryArea);
  void DragKnob(int dx, int dy, IMouseMod* mod);
  void WheelKnob(IMouseMod* mod, int delta);
  // The reset value as one host gesture; nothing without a reset value.
  void ResetKnob();
  bool PaintKnobFrame(IGraphics* g, IImageStrip* frames, IRECT* area);
};

using IKnobControl = KnobBase<struct MainKnobTag>;
using IKnobControlExt = KnobBase<struct ScopeViewKnobTag>;

class IKnobMultiControlText : public IKnobControl {
public:
  static constexpr int kValueTextHeight = zv2geom::kKnobTextBand;

  // r includes the value-text band under the image.
  IKnobMultiControlText(IPlugBase* plug, IRECT r, int paramIdx, IImageStrip* frames, IText* style);
  ~IKnobMultiControlText() override = default;

  void HandlePointerDown(int x, int y, IMouseMod* mod) override;
  void HandlePointerUp(int x, int y, IMouseMod* mod) override {
    (void)x;
    (void)y;
    (void)mod;
  }
  void HandlePointerDrag(int x, int y, int dx, int dy, IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, IMouseMod* mod) override;
  void HandleWheel(int x, int y, IMouseMod* mod, int delta) override;
  bool Paint(IGraphics* g) override;

  const IRECT& ValueTextArea() const { return mValueTextArea; }
  const IRECT& FrameArea() const { return mFrameArea; }

private:
  IRECT mValueTextArea;
  IRECT mFrameArea;
  IImageStrip mFrames;
};

class IKnobMultiControlText_New : public IKnobControlExt {
public:
  static constexpr int kReadoutCornerRadius = 2;

  // The rectangle is one frame of the image at (x, y).
  IKnobMultiControlText_New(IPlugBase* plug, int x, int y, int paramIdx, IImageStrip* frames, IText* style);
  ~IKnobMultiControlText_New() override = default;

  void HandlePointerDown(int x, int y, IMouseMod* mod) override;
  void HandlePointerUp(int x, int y, IMouseMod* mod) override {
    (void)x;
    (void)y;
    (void)mod;
  }
  void HandlePointerDrag(int x, int y, int dx, int dy, IMouseMod* mod) override;
  // Inside the readout box: the typed entry; elsewhere: the reset value.
  void HandleDoubleClick(int x, int y, IMouseMod* mod) override;
  // Runs with the editor's pointer-held flag set, so the change handler sees a gesture.
  void HandleWheel(int x, int y, IMouseMod* mod, int delta) override;
  void HandleHover(int x, int y, IMouseMod* mod) override;
  void HandleHoverEnd() override;
  bool Paint(IGraphics* g) override;

  const IRECT& ValueTextArea() const { return mValueTextArea; }
  const IRECT& EntryArea() const { return mEntryArea; }
  bool IsHovered() const { return mHovered; }

  IColor mHoverFill = kTransparentColor;
  bool mShowLabel = true;

private:
  IRECT mValueTextArea;
  IRECT mFrameArea;
  IRECT mEntryArea;
  IImageStrip mFrames;
  bool mHovered = false;
};
