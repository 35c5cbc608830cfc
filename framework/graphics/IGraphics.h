#pragma once
// The editor as the plug-in object sees it. The drawing toolkit derives its editor from this.
class IPlugBase;

class IGraphics {
public:
  virtual ~IGraphics() = default;
  // Creates the backing bitmaps the editor paints into; called when it is attached.
  virtual void CreateBackingBitmaps() {}
  // Forwards a parameter value to every control bound to the parameter.
  virtual void ForwardParamValue(int paramIdx, double value, bool normalised) {
    (void)paramIdx; (void)value; (void)normalised;
  }
  // The parameter recorded for the host's control click, cleared by taking it; -1 when none.
  virtual int TakeHostClickParam() { return -1; }
};
