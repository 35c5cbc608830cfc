#pragma once
// The adapter's abstract process and editor interfaces, seen from the framework side.
class EditorInterface {
public:
  virtual ~EditorInterface() = default;
};

class ProcessInterface {
public:
  virtual ~ProcessInterface() = default;
  virtual void PushControlValue(int controlIndex, int value) = 0;
  virtual int ReadControlValue(int controlIndex, int* value) = 0;
  virtual int ReadControlDefault(int controlIndex, int* value) = 0;
  virtual void StoreEditor(EditorInterface* editor) = 0;
  virtual void BeginControlGesture(int controlIndex) = 0;
  virtual void EndControlGesture(int controlIndex) = 0;
  virtual void PumpHostIdle() = 0;
  virtual int SpareProcessQuery() = 0;
  virtual short EnterBundleResources() = 0;
  virtual void LeaveBundleResources(short previous) = 0;
};
