#pragma once
// The placeholder view the host's window holds for the editor. It takes no part in drawing:
// the host's draw only marks every control changed, and the editor's pane repaints on its timer.
// The library owns the view; the editor object it is bound to may go first or last: whichever
// goes first unbinds the two, so the view never calls an editor object that is gone.
#include <CPlugInView.h>

class EditorInterface;

class IPlugDigiView : public CCustomView {
public:
  IPlugDigiView() = default;
  ~IPlugDigiView() override;

  // With an editor bound: its RepaintArea with the area's edges.
  void PaintArea(const Rect* area) override;
  virtual void BindEditor(EditorInterface* editor);
  EditorInterface* BoundEditor() const { return mEditorLink; }

private:
  friend class IPlugCustomUI;
  EditorInterface* mEditorLink = nullptr;
};

CPlugInView* NewPlugDigiView();
