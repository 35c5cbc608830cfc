#pragma once
// Three small controls of the rider's editor: the input-mode menu button, the three automation
// buttons and the invisible click area of the preset dump. Editor thread only.
//
// A value change reaches the host as one gesture: a press inside the dispatcher's touch and
// release of the bound parameter, a menu choice or a wheel step inside a touch and release of its
// own when no press touches the parameter any more (the platform may have ended the press while
// the menu was open).
#include "IControl.h"
#include "Zarvolint2Geometry.h"
#include "IPopupMenu.h"

// A bitmap button showing the current choice of an enumerated parameter; a press opens a menu of
// the parameter's display texts. With fewer than two display texts (or no parameter) every
// choice, wheel step and paint uses value 0.
class IMyPopupMenu : public IControl {
public:
  IMyPopupMenu(IPlugBase* plug, int x, int y, int paramIdx, IImageStrip* frames, bool drawFrames, bool pressedLook,
               bool leftButtonOnly);
  ~IMyPopupMenu() override = default;

  void HandlePointerDown(int x, int y, IMouseMod* mod) override;
  // A positive delta selects an earlier item; the first and last items hold.
  void HandleWheel(int x, int y, IMouseMod* mod, int delta) override;
  // Keys are not handled: they go back to the host.
  bool HandleKey(int x, int y, int key) override;
  // The base reset, as one host gesture.
  void HandleDoubleClick(int x, int y, IMouseMod* mod) override;
  bool Paint(IGraphics* g) override;

  const IPopupMenu& Menu() const { return mMenu; }
  int ItemCount() const { return mItemCount; }
  bool MenuOpen() const { return mMenuOpen; }

private:
  // The normalised value of item index: index / (count - 1), 0 with fewer than two items.
  double ValueOfItem(int index) const;
  // The item of the parameter's current value, truncated; -1 without a parameter.
  int CurrentItem() const;

  IImageStrip mFrames;
  IRECT mFrameArea;
  int mMenuParam;
  int mItemCount = 0;
  IPopupMenu mMenu;
  bool mDrawFrames;
  bool mPressedLook;
  bool mMenuOpen = false;
  bool mLeftButtonOnly;
};

// Three bitmap buttons side by side selecting the normalised values 0, 0.5 and 1.
class IRadioButtonsControl_3 : public IControl {
public:
  static constexpr int kButtonCount = 3;
  // The width the buttons are spaced over, that of the layout's group rectangle.
  static constexpr int kGroupWidth = zv2geom::kRadioGroupWidth;

  IRadioButtonsControl_3(IPlugBase* plug, IRECT r, int paramIdx, IImageStrip* first, IImageStrip* second,
                         IImageStrip* third);
  ~IRadioButtonsControl_3() override = default;

  // Option: the reset value; right button: nothing (prompting is off); otherwise the button hit,
  // if any. The value is sent in every case.
  void HandlePointerDown(int x, int y, IMouseMod* mod) override;
  // The base reset, as one host gesture.
  void HandleDoubleClick(int x, int y, IMouseMod* mod) override;
  bool Paint(IGraphics* g) override;

  const IRECT& ButtonArea(int i) const { return mButtonAreas[i]; }
  // The button a value selects: trunc((n - 1) x value + 0.5), clamped to 0..n - 1.
  static int SelectedButton(double value);

private:
  IRECT mButtonAreas[kButtonCount];
  IImageStrip mButtonFrames[kButtonCount];
};

// An invisible rectangle that hands a press to the plug-in's change handler with a command index
// instead of a parameter index.
class IInvisibleClickControl : public IControl {
public:
  IInvisibleClickControl(IPlugBase* plug, IRECT r, int commandIndex);
  ~IInvisibleClickControl() override = default;

  void HandlePointerDown(int x, int y, IMouseMod* mod) override;
  // The second click of a double click does nothing, so the command runs once.
  void HandleDoubleClick(int, int, IMouseMod*) override {}
  // Invisible: draws nothing.
  bool Paint(IGraphics*) override { return true; }

  int mCommandIndex;
};
