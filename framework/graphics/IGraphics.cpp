/*
 * Owns the editor's controls and its backing bitmap, and moves values and paint requests between
 * them and the plug-in. The forwarding methods find controls by parameter index and pass them
 * normalised values. CollectDirtyArea joins the bounds of the visible dirty controls, and Repaint
 * draws the controls that reach into an area and presents it. A separate thread, started by the
 * constructor and stopped first by the destructor, calls the plug-in's background tick. The
 * captured and hovered controls are kept as list indices, so an insertion in front has to shift
 * them.
 */
#include "IGraphics.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>

#include <lice.h>

#include "IParam.h"
#include "IPlugBase.h"
#include "ThreadRole.h"

IGraphics::IGraphics(IPlugBase* plug, int width, int height, int fps)
    : mFrameRate(fps < 1 ? kDefaultFrameRate : fps), mEditorPlug(plug), mEditorWidth(width), mEditorHeight(height) {
  StartIdleThread();
}

IGraphics::~IGraphics() {
  // Stopped before anything is deleted, so that no background tick runs while the controls and the
  // bitmap go away.
  StopIdleThread();
  DeleteControls();
  delete mBackingBitmap;
  mBackingBitmap = nullptr;
}

void IGraphics::CreateBackingBitmaps() {
  delete mBackingBitmap;
  mBackingBitmap = new LICE_SysBitmap(mEditorWidth, mEditorHeight);
}

void IGraphics::ReleasePointerCapture() {
  mCapturedIdx = -1;
  mLastX = mLastY = -1;
}

// The list owns its controls: true makes Empty delete each one, so pointers to them end here.
void IGraphics::DeleteControls() { mControlList.Empty(true); }

// ---------------------------------------------------------------- background thread

void IGraphics::StartIdleThread() {
  // Set before the thread starts, since the loop leaves as soon as it reads false.
  mTickRunning.store(true);
  mTickThread = std::thread([this] { IdleThreadBody(); });
  sched_param param{};
  int policy = 0;
  if (pthread_getschedparam(mTickThread.native_handle(), &policy, &param) == 0) {
    // The valid range depends on the policy the thread already has, so the wanted priority is
    // clamped to it. If either call fails, the thread simply runs on at the priority it has.
    param.sched_priority =
        std::clamp(kTickThreadPriority, sched_get_priority_min(policy), sched_get_priority_max(policy));
    pthread_setschedparam(mTickThread.native_handle(), policy, &param);
  }
}

void IGraphics::IdleThreadBody() {
  zv::ScopedThreadRole background(zv::ThreadRole::Background);
  while (mTickRunning.load()) {
    std::this_thread::sleep_for(std::chrono::microseconds(kTickPeriodMicros));
    if (!mTickRunning.load()) break;  // a stop during the sleep: no tick into a plug-in on its way out
    if (mEditorPlug) mEditorPlug->HandleBackgroundTick();
  }
}

void IGraphics::StopIdleThread() {
  mTickRunning.store(false);
  // A thread cannot join itself, so a stop from inside a tick only clears the flag. Otherwise the
  // call waits for the current sleep and any running tick to finish; a second stop finds nothing
  // to join.
  if (mTickThread.joinable() && mTickThread.get_id() != std::this_thread::get_id()) mTickThread.join();
}

// ---------------------------------------------------------------- control list

void IGraphics::AttachBackdrop(int resourceId, const char* name) {
  IImageStrip strip = LoadImageStrip(resourceId, name, 1, false);
  // Position 0 is painted first, which puts the backdrop beneath the other controls.
  mControlList.Insert(
      0, new IBitmapControl(mEditorPlug, 0, 0, -1, strip, IChannelBlend(IChannelBlend::kBlendClobber, 1.0f)));
  // Indices moved up by one.
  if (mCapturedIdx >= 0) ++mCapturedIdx;
  if (mHoveredIdx >= 0) ++mHoveredIdx;
}

// Takes ownership of c. The returned index holds until a backdrop is inserted in front, which
// moves it up by one.
int IGraphics::AddControl(IControl* c) {
  mControlList.Add(c);
  return mControlList.GetSize() - 1;
}

// ---------------------------------------------------------------- parameter forwarding

bool IGraphics::NormaliseForParam(int paramIdx, double* value, bool isNormalised) const {
  // An already normalised value passes without a parameter lookup; false means a plain value could
  // not be converted, and the callers then change nothing.
  if (isNormalised) return true;
  IParam* p = mEditorPlug ? mEditorPlug->GetParam(paramIdx) : nullptr;
  if (!p) return false;
  *value = p->NormaliseValue(*value);
  return true;
}

void IGraphics::ForwardParamValue(int paramIdx, double value, bool isNormalised) {
  if (!NormaliseForParam(paramIdx, &value, isNormalised)) return;
  for (int i = 0; i < mControlList.GetSize(); ++i) {
    IControl* c = mControlList.Get(i);
    if (c->mBoundParam == paramIdx) c->ApplyPlugValue(value);
    // One control may follow several parameters: its own and those of its auxiliary values, so
    // both are checked.
    for (int a = 0; a < c->AuxCount(); ++a)
      if (c->Aux(a)->mAuxParamIdx == paramIdx) c->ApplyAuxValue(a, value);
  }
}

void IGraphics::ApplyPlugValueToControl(int controlIdx, double normalised) {
  if (IControl* c = mControlList.Get(controlIdx)) c->ApplyPlugValue(normalised);
}

// Unlike ForwardParamValue this leaves auxiliary values alone, and each bound control whose value
// differs sends it on to the plug-in.
void IGraphics::ApplyUserValueForParam(int paramIdx, double value, bool isNormalised) {
  if (!NormaliseForParam(paramIdx, &value, isNormalised)) return;
  for (int i = 0; i < mControlList.GetSize(); ++i) {
    IControl* c = mControlList.Get(i);
    if (c->mBoundParam == paramIdx) c->ApplyUserValue(value);
  }
}

void IGraphics::MarkControlChanged(int controlIdx, bool pushToPlug) {
  if (IControl* c = mControlList.Get(controlIdx)) c->MarkChanged(pushToPlug);
}

void IGraphics::SetHiddenForParam(int paramIdx, bool hide) {
  for (int i = 0; i < mControlList.GetSize(); ++i) {
    IControl* c = mControlList.Get(i);
    if (c->mBoundParam == paramIdx) c->SetHidden(hide);
  }
}

void IGraphics::MarkAllControlsChanged(bool pushToPlug) {
  for (int i = 0; i < mControlList.GetSize(); ++i) mControlList.Get(i)->MarkChanged(pushToPlug);
}

// ---------------------------------------------------------------- frame cycle

void IGraphics::TickPlug() {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  if (mEditorPlug) mEditorPlug->HandleEditorTick();
}

bool IGraphics::CollectDirtyArea(IRECT* area) {
  if (!area) return false;
  bool found = false;
  for (int i = 0; i < mControlList.GetSize(); ++i) {
    IControl* c = mControlList.Get(i);
    // A hidden or suppressed control keeps its dirty flag, so its pending paint is picked up once
    // it is shown again.
    if (!c->NeedsPaint() || c->mConcealed || c->mPaintSuppressed) continue;
    found = true;
    const IRECT& r = c->mBounds;
    // The area grows from what the caller passed in, so an empty one is replaced rather than
    // joined. For example (0, 0, 10, 10) and (20, 5, 30, 15) join to (0, 0, 30, 15).
    if (area->IsEmpty())
      *area = r;
    else if (!r.IsEmpty())
      *area = IRECT(std::min(area->mLeftEdge, r.mLeftEdge), std::min(area->mTopEdge, r.mTopEdge),
                    std::max(area->mRightEdge, r.mRightEdge), std::max(area->mBottomEdge, r.mBottomEdge));
  }
  if (found) {
    mCleanFrames = 0;
    return true;
  }
  // The count is compared before it is incremented, so the idle tick comes on the call after
  // kIdleTickCleanFrames clean ones; any dirty frame starts the count again.
  if (mCleanFrames++ >= kIdleTickCleanFrames) {
    for (int i = 0; i < mControlList.GetSize(); ++i) mControlList.Get(i)->IdleTick();
    mCleanFrames = 0;
  }
  return false;
}

bool IGraphics::Repaint(IRECT* area) {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  if (mControlList.GetSize() == 0) return true;
  if (!area) return false;
  mDrawArea = *area;
  if (!area->IsEmpty()) {
    for (int i = 0; i < mControlList.GetSize(); ++i) {
      IControl* c = mControlList.Get(i);
      if (c->mPaintSuppressed || c->mConcealed || c->mBounds.IsEmpty()) continue;
      // The dirty flag is not asked here: a clean control that overlaps the area must be redrawn
      // too, in list order, or the ones beneath it would cover it.
      if (area->ReachesInto(c->mBounds)) {
        c->Paint(this);
        c->MarkPainted();
      }
    }
  }
  return PresentToScreen(area);
}

// ---------------------------------------------------------------- size and rebuild

bool IGraphics::RebuildEditor() {
  // An open entry points at a control about to go.
  CancelTextEntry();
  // Capture is dropped before the controls are deleted, because its index would otherwise refer to
  // a list that no longer holds that control.
  ReleasePointerCapture();
  DeleteControls();
  CreateBackingBitmaps();
  // Called last, when the list is empty and the new bitmap has the current size, so the plug-in
  // can start from a bare editor.
  if (mEditorPlug) mEditorPlug->HandleEditorRebuilt();
  return true;
}

bool IGraphics::SetEditorSize(int w, int h, bool keepControls) {
  mEditorWidth = w;
  mEditorHeight = h;
  if (!keepControls) {
    CancelTextEntry();
    ReleasePointerCapture();
    DeleteControls();
  }
  // The bitmap follows the new size even when the controls are kept.
  CreateBackingBitmaps();
  return mEditorPlug ? mEditorPlug->ResizeEditorInHost(w, h, keepControls) : false;
}
