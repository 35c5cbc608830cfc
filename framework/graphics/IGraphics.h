#pragma once
// The editor as the plug-in object sees it. The drawing toolkit derives its editor from this.
#include <cstdint>

class IPlugBase;

struct IMouseMod {
  bool L = false, R = false, S = false, C = false, A = false;
  int wheel = 0;
};

class IGraphics {
public:
  virtual ~IGraphics() = default;
  // Creates the backing bitmaps the editor paints into; called when it is attached.
  virtual void CreateBackingBitmaps() {}
  // Forwards a parameter value to every control bound to the parameter.
  virtual void ForwardParamValue(int paramIdx, double value, bool normalised) {
    (void)paramIdx; (void)value; (void)normalised;
  }
  // Every control bound to the parameter whose value differs takes it as a user edit and
  // pushes it to the plug-in.
  virtual void ApplyUserValueForParam(int paramIdx, double value, bool normalised) {
    (void)paramIdx; (void)value; (void)normalised;
  }
  // Sets control controlIdx to a normalised value without informing the plug-in.
  virtual void ApplyPlugValueToControl(int controlIdx, double normalised) { (void)controlIdx; (void)normalised; }
  // Marks control controlIdx for repaint (and, with push, for sending its value to the plug-in).
  virtual void MarkControlChanged(int controlIdx, bool push) { (void)controlIdx; (void)push; }
  // The parameter recorded for the host's control click, cleared by taking it; -1 when none.
  virtual int TakeHostClickParam() { return -1; }

  bool mPointerHeld = false;
  IMouseMod mLastMods;
};
