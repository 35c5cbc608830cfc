#pragma once
// Brackets a value change that no pointer press brackets (a wheel step, a double-click reset, a
// menu choice after the platform released the press) with the host's touch and release of the
// control's parameter, so that the host sees it as one gesture. Inside a press whose gesture
// already touches that parameter it adds nothing. Editor thread only.
class IPlugBase;

class HostGesture {
public:
  // Inside the gesture of the plug-in's editor.
  HostGesture(IPlugBase* plug, int paramIdx);
  // Inside the gesture that has touchedParam touched (-1: none).
  HostGesture(IPlugBase* plug, int paramIdx, int touchedParam);
  ~HostGesture();
  HostGesture(const HostGesture&) = delete;
  HostGesture& operator=(const HostGesture&) = delete;

private:
  IPlugBase* mPlug;
  int mParam;
  bool mOwnsTouch;
};
