#pragma once
// The adapter's abstract process and editor interfaces, seen from the framework side.
#include <FicTypes.h>

// The editor object between a process and the framework's editor (IPlugCustomUI). Everything
// runs on the host's user-interface thread.
class EditorInterface {
public:
  virtual ~EditorInterface() = default;
  // Shows the editor in the host window at (x, y); false for a null window.
  virtual bool ShowInWindow(WindowRef window, short x, short y) = 0;
  virtual bool HideFromWindow() = 0;
  // The host drew its placeholder view: every control is marked for repaint.
  virtual void RepaintArea(int left, int top, int right, int bottom) = 0;
  // 0, 0, the editor's width and height; nothing written without an editor.
  virtual void EditorExtent(short* left, short* top, short* right, short* bottom) = 0;
  virtual void SpareEditorHookA() = 0;
  virtual void SpareEditorHookB() = 0;
  virtual void SpareEditorQuery(int, int, int* out) = 0;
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
