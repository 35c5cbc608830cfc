// Pointer, wheel and key dispatch, the host gestures around edits and the host-click query.
#include "IGraphics.h"

#include "HostGesture.h"
#include "IPlugBase.h"
#include "ThreadRole.h"

int IGraphics::HitSearch(int x, int y) {
  for (int i = mControlList.GetSize() - 1; i >= 0; --i) {
    IControl* c = mControlList.Get(i);
    if (c->mConcealed || c->mDimmed) continue;
    if (c->HitTest(x, y)) return i;
  }
  return -1;
}

int IGraphics::TargetAt(int x, int y) { return mControlList.Get(mCapturedIdx) ? mCapturedIdx : HitSearch(x, y); }

void IGraphics::BeginTouch(int paramIdx) {
  EndTouch();  // a press whose release never came: its gesture ends before the next begins
  if (paramIdx < 0 || !mEditorPlug) return;
  mTouchedParam = paramIdx;
  mEditorPlug->StartHostAutomation(paramIdx);
}

void IGraphics::EndTouch() {
  const int param = mTouchedParam;
  mTouchedParam = -1;
  if (param >= 0 && mEditorPlug) mEditorPlug->FinishHostAutomation(param);
}

void IGraphics::ApplyUserValueAsGesture(IControl* c, double normalised) {
  HostGesture gesture(mEditorPlug, c->mBoundParam, mTouchedParam);
  c->ApplyUserValue(normalised);
}

void IGraphics::DispatchPointerDown(int x, int y, IMouseMod* mod) {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  IMouseMod none;
  if (!mod) mod = &none;  // a caller without modifiers: all false
  mPointerHeld = true;
  mLastMods = *mod;
  ReleasePointerCapture();
  EndTouch();
  const int idx = HitSearch(x, y);
  if (idx < 0) return;
  mCapturedIdx = idx;
  mLastX = x;
  mLastY = y;
  IControl* c = mControlList.Get(idx);
  BeginTouch(c->mBoundParam);
  c->HandlePointerDown(x, y, mod);
}

void IGraphics::DispatchPointerUp(int x, int y, IMouseMod* mod) {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  IMouseMod none;
  if (!mod) mod = &none;  // a caller without modifiers: all false
  mLastMods = *mod;
  mPointerHeld = false;
  const int idx = TargetAt(x, y);
  ReleasePointerCapture();
  if (IControl* c = mControlList.Get(idx)) c->HandlePointerUp(x, y, mod);
  // Exactly the parameter the press touched, wherever the release lands.
  EndTouch();
}

void IGraphics::DispatchPointerDrag(int x, int y, IMouseMod* mod) {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  IMouseMod none;
  if (!mod) mod = &none;  // a caller without modifiers: all false
  mLastMods = *mod;
  mPointerHeld = true;
  IControl* c = mControlList.Get(mCapturedIdx);
  if (!c || (x == mLastX && y == mLastY)) return;
  const int dx = x - mLastX, dy = y - mLastY;
  mLastX = x;
  mLastY = y;
  c->HandlePointerDrag(x, y, dx, dy, mod);
}

bool IGraphics::DispatchDoubleClick(int x, int y, IMouseMod* mod) {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  IMouseMod none;
  if (!mod) mod = &none;  // a caller without modifiers: all false
  mLastMods = *mod;
  ReleasePointerCapture();
  const int idx = HitSearch(x, y);
  IControl* c = mControlList.Get(idx);
  if (!c) return false;
  if (c->mDoubleClickAsPress) {
    // A press in all but name: it touches its parameter, and its release finishes it.
    mCapturedIdx = idx;
    mLastX = x;
    mLastY = y;
    BeginTouch(c->mBoundParam);
    c->HandlePointerDown(x, y, mod);
    return true;
  }
  // The reset is one gesture of its own; the release that follows finishes nothing.
  BeginTouch(c->mBoundParam);
  c->HandleDoubleClick(x, y, mod);
  EndTouch();
  return false;
}

void IGraphics::DispatchWheel(int x, int y, IMouseMod* mod, int delta) {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  IMouseMod none;
  if (!mod) mod = &none;  // a caller without modifiers: all false
  mod->mWheelEvent = true;
  mLastMods = *mod;
  if (IControl* c = mControlList.Get(TargetAt(x, y))) c->HandleWheel(x, y, mod, delta);
}

bool IGraphics::DispatchKey(int x, int y, int key) {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  const int idx = TargetAt(x, y);
  if (idx <= 0) return false;  // none, or the backdrop
  return mControlList.Get(idx)->HandleKey(x, y, key);
}

bool IGraphics::DispatchHover(int x, int y, IMouseMod* mod) {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  IMouseMod none;
  if (!mod) mod = &none;  // a caller without modifiers: all false
  mLastMods = *mod;
  if (!mHoverTracking) return false;
  // Hover tracking is never switched on in this system; were it, the hovered control would be
  // told here.
  (void)x;
  (void)y;
  return false;
}

void IGraphics::DispatchFileDrop(const char* path, int x, int y) {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  if (!mAcceptDrops) return;
  if (IControl* c = mControlList.Get(HitSearch(x, y))) c->HandleFileDrop(path);
}

int IGraphics::NoteHostClickParam(int x, int y) {
  const int idx = TargetAt(x, y);
  mHostClickParam = idx > 0 ? mControlList.Get(idx)->mBoundParam : -1;
  return mHostClickParam;
}

int IGraphics::TakeHostClickParam() {
  const int param = mHostClickParam;
  mHostClickParam = -1;
  return param;
}
