/*
 * Lets a test compare the input a control received, as a list of short strings holding the event
 * and its coordinates or amount. Presses and double clicks are logged and passed on to IControl;
 * releases, drags, wheel steps and keys end here. Drags and wheel steps also edit the value and
 * mark the control changed, which sets off the editor's normal path for an edit.
 */
#pragma once
// A control that records what reaches it and paints its rectangle in its own colour.
#include <string>
#include <vector>

#include "IGraphics.h"

class ProbeControl : public IControl {
public:
  ProbeControl(IPlugBase* plug, IRECT r, int paramIdx = -1, IColor fill = kGreyColor)
      : IControl(plug, r, paramIdx), mFill(fill) {}

  bool Paint(IGraphics* g) override {
    ++paints;
    return g->PaintBox(&mFill, &mBounds, &mBlendSpec);
  }
  void HandlePointerDown(int x, int y, IMouseMod* mod) override {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
    IControl::HandlePointerDown(x, y, mod);
  }
  void HandlePointerUp(int x, int y, IMouseMod*) override {
    log.push_back("up " + std::to_string(x) + "," + std::to_string(y));
  }
  // y grows downwards, so a drag up by 10 pixels (dy = -10) raises the value by 0.1.
  void HandlePointerDrag(int x, int y, int dx, int dy, IMouseMod*) override {
    log.push_back("drag " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(dx) + "," +
                  std::to_string(dy));
    // A knob-like edit: a drag moves the value by dy / 100 and sends it.
    mNormValue -= dy / 100.0;
    MarkChanged(true);
  }
  void HandleDoubleClick(int x, int y, IMouseMod* mod) override {
    log.push_back("double " + std::to_string(x) + "," + std::to_string(y));
    IControl::HandleDoubleClick(x, y, mod);
  }
  void HandleWheel(int, int, IMouseMod*, int delta) override {
    log.push_back("wheel " + std::to_string(delta));
    // Each wheel unit is worth a hundredth: a delta of 3 adds 0.03.
    mNormValue += delta * 0.01;
    MarkChanged(true);
  }
  bool HandleKey(int, int, int key) override {
    log.push_back("key " + std::to_string(key));
    // Claims each key as handled, whatever its code.
    return true;
  }
  void IdleTick() override { ++idleTicks; }
  void ReceiveEnteredText(const char* text) override { received.push_back(text); }

  double Value() const { return mNormValue; }
  // Writes the value without MarkChanged, so this call by itself asks for no repaint.
  void SetValue(double v) { mNormValue = v; }
  // Changes the limits only; a value already outside them stays as it is.
  void SetLimits(double lo, double hi) {
    mLowLimit = lo;
    mHighLimit = hi;
  }
  bool RepaintPending() const { return mRepaintAgain; }

  IColor mFill;
  int paints = 0;
  int idleTicks = 0;
  std::vector<std::string> log;
  std::vector<std::string> received;
};
