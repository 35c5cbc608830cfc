/*
 * Puts the plug-in's editor into a host window and keeps editor object and placeholder views
 * linked from both sides. A view's PaintArea goes through its editor link to RepaintArea, which
 * marks the controls changed. The view holds the link and the editor object holds the list of
 * views; BindEditor updates both, so neither should be changed alone.
 */
#include "IPlugCustomUI.h"

#include <algorithm>

#include "IPlugBase.h"
#include "IPlugDigiView.h"
#include "IPlugProcess.h"
#include "IGraphics.h"

// The editor is read once, here; one the plug-in makes later is not picked up.
IPlugCustomUI::IPlugCustomUI(IPlugProcess* process)
    : mOwnerProcess(process),
      mUiPlug(process ? process->OwnedPlug() : nullptr),
      mEditorGraphics(process ? process->PlugEditor() : nullptr) {}

IPlugCustomUI::~IPlugCustomUI() {
  // Clears the link directly: BindEditor(nullptr) would erase from mViews during this loop.
  for (IPlugDigiView* view : mViews) view->mEditorLink = nullptr;
  mViews.clear();
}

bool IPlugCustomUI::ShowInWindow(WindowRef window, short x, short y) {
  if (!window) return false;  // a port without a window shows nothing
  mShownWindow = window;
  if (mEditorGraphics) {
    mEditorGraphics->AttachCarbonView(window, nullptr, x, y);
    mEditorGraphics->MarkAllControlsChanged(false);
    if (mUiPlug) mUiPlug->NotifyEditorOpened();
  }
  return true;
}

bool IPlugCustomUI::HideFromWindow() {
  // A repeated hide finds no window and detaches nothing.
  if (mShownWindow && mEditorGraphics) {
    mEditorGraphics->DetachView();
    mShownWindow = nullptr;
  }
  return true;
}

void IPlugCustomUI::RepaintArea(int, int, int, int) {
  if (mEditorGraphics) mEditorGraphics->MarkAllControlsChanged(false);
}

void IPlugCustomUI::EditorExtent(short* left, short* top, short* right, short* bottom) {
  // Without an editor the caller's values stay as they were.
  if (!mEditorGraphics) return;
  if (left) *left = 0;
  if (top) *top = 0;
  if (right) *right = static_cast<short>(mEditorGraphics->Width());
  if (bottom) *bottom = static_cast<short>(mEditorGraphics->Height());
}

bool IPlugCustomUI::HasView(const IPlugDigiView* view) const {
  // The pointer is compared, never followed, so the address of a destroyed view may be asked
  // about.
  return view && std::find(mViews.begin(), mViews.end(), view) != mViews.end();
}

void IPlugCustomUI::NoteViewBound(IPlugDigiView* view) {
  if (!HasView(view)) mViews.push_back(view);
}

void IPlugCustomUI::NoteViewGone(IPlugDigiView* view) { std::erase(mViews, view); }

IPlugDigiView::~IPlugDigiView() { BindEditor(nullptr); }

void IPlugDigiView::PaintArea(const Rect* area) {
  if (!mEditorLink) return;
  const Rect r = area ? *area : GetBounds();  // the library's null area: the whole view
  mEditorLink->RepaintArea(r.left, r.top, r.right, r.bottom);
}

void IPlugDigiView::BindEditor(EditorInterface* editor) {
  // Only an IPlugCustomUI keeps a list of views; for another EditorInterface just the link
  // changes.
  if (auto* old = dynamic_cast<IPlugCustomUI*>(mEditorLink)) old->NoteViewGone(this);
  mEditorLink = editor;
  if (auto* now = dynamic_cast<IPlugCustomUI*>(editor)) now->NoteViewBound(this);
}
