#pragma once
// The editor object of a process: shows the plug-in's editor as a Carbon pane in the host's
// window and answers the editor's extent. It does not own the editor (the plug-in does).
// Host user-interface thread only; no lock is taken here.
#include <vector>

#include "ProcessInterface.h"

class IGraphics;
class IPlugBase;
class IPlugDigiView;
class IPlugProcess;

class IPlugCustomUI : public EditorInterface {
public:
  explicit IPlugCustomUI(IPlugProcess* process);
  // Unbinds every view still bound to it; frees nothing else.
  ~IPlugCustomUI() override;

  bool ShowInWindow(WindowRef window, short x, short y) override;
  bool HideFromWindow() override;
  void RepaintArea(int left, int top, int right, int bottom) override;
  void EditorExtent(short* left, short* top, short* right, short* bottom) override;
  void SpareEditorHookA() override {}
  void SpareEditorHookB() override {}
  void SpareEditorQuery(int, int, int* out) override {
    if (out) *out = 0;
  }

  WindowRef ShownWindow() const { return mShownWindow; }
  // Whether the view is alive and bound to this editor object.
  bool HasView(const IPlugDigiView* view) const;

private:
  friend class IPlugDigiView;
  void NoteViewBound(IPlugDigiView* view);
  void NoteViewGone(IPlugDigiView* view);

  IPlugProcess* mOwnerProcess;
  WindowRef mShownWindow = nullptr;
  IPlugBase* mUiPlug;
  IGraphics* mEditorGraphics;
  std::vector<IPlugDigiView*> mViews;
};
