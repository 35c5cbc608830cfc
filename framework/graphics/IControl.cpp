/*
 * Holds a control's value in normalised form and passes changes through MarkChanged, which clamps
 * the value, raises the dirty flag and, for user changes, hands the value to the plug-in. Values
 * from the plug-in skip that last step, so they do not echo back. The editor's frame cycle reads
 * the flag, calls Paint and then MarkPainted, which keeps the flag up for one more frame when
 * mRepaintAgain was set. The basic controls add only what they draw and how a press moves the
 * value.
 */
#include "IControl.h"

#include <cmath>
#include <cstring>

#include "IGraphics.h"
#include "IParam.h"
#include "IPlugBase.h"

IControl::IControl(IPlugBase* plug, IRECT r, int paramIdx, IChannelBlend blend)
    : mPlugRef(plug), mBounds(r), mHitArea(r), mBoundParam(paramIdx), mBlendSpec(blend) {
  if (paramIdx >= 0 && plug)
    if (IParam* p = plug->GetParam(paramIdx)) mResetValue = p->NormaliseValue(p->Default());
}

IControl::~IControl() = default;

IGraphics* IControl::Editor() const { return mPlugRef ? mPlugRef->GetEditor() : nullptr; }

IParam* IControl::BoundParamObject() const {
  return (mPlugRef && mBoundParam >= 0) ? mPlugRef->GetParam(mBoundParam) : nullptr;
}

void IControl::HandlePointerDown(int, int, IMouseMod* mod) {
  if (mod && mod->mRightButton) PromptForValue();
}

void IControl::HandleDoubleClick(int, int, IMouseMod*) { ResetToDefault(); }

bool IControl::ResetToDefault() {
  if (mResetValue < 0.0) return false;
  mNormValue = mResetValue;
  MarkChanged(true);
  return true;
}

void IControl::ApplyPlugValue(double x) {
  // This first value is stored without MarkChanged, so it is neither clamped nor flagged here; a
  // new control starts out dirty anyway.
  if (mResetValue < 0.0) {
    mNormValue = mResetValue = x;
    return;
  }
  if (x == mNormValue) return;  // a NaN is never equal, so it is taken (and clamped)
  mNormValue = x;
  MarkChanged(false);
  mRepaintAgain = true;
}

void IControl::ApplyUserValue(double x) {
  if (x == mNormValue) return;
  mNormValue = x;
  MarkChanged(true);
  mRepaintAgain = true;
}

void IControl::SetHidden(bool hide) {
  mConcealed = hide;
  mRepaintAgain = true;
  MarkChanged(false);
}

void IControl::SetPaintSuppressed(bool suppress) {
  mPaintSuppressed = suppress;
  mRepaintAgain = true;
  MarkChanged(false);
}

void IControl::SetDimmed(bool dim) {
  mDimmed = dim;
  SetDimmedLook(dim);
}

void IControl::SetDimmedLook(bool dim) {
  // Only the strength changes; the blend method given at construction stays, so undimming returns
  // to full strength, not to an earlier custom one.
  mBlendSpec.mStrength = dim ? IChannelBlend::kDimmedStrength : 1.0f;
  MarkChanged(false);
}

void IControl::MarkChanged(bool pushToPlug) {
  // Written only when out of range, so that the audio thread's mark of a control whose value
  // nobody moves stays a read.
  if (!std::isfinite(mNormValue) || mNormValue < mLowLimit)
    mNormValue = mLowLimit;
  else if (mNormValue > mHighLimit)
    mNormValue = mHighLimit;
  // Relaxed order is enough for a flag that only asks for a paint; it does not publish the value
  // to another thread.
  mNeedsPaint.store(true, std::memory_order_relaxed);
  // Comes after the clamp, so the plug-in receives a value within the limits.
  if (pushToPlug && mPlugRef && mBoundParam >= 0) mPlugRef->SetParameterFromGUI(mBoundParam, mNormValue);
}

void IControl::ApplyAuxValue(int auxIndex, double normalised) {
  AuxParam* aux = Aux(auxIndex);
  if (!aux || aux->mAuxValue == normalised) return;
  aux->mAuxValue = normalised;
  MarkChanged(false);
  mRepaintAgain = true;
}

void IControl::PromptForValue() {
  IParam* p = BoundParamObject();
  if (!p || mNoPrompt) return;
  IRECT area = mBounds;
  // A parameter with display texts keeps the whole bounds as its area; others get a fixed box
  // around the centre, so bounds from 10 to 50 across give cx = 30.
  if (p->DisplayTextCount() == 0) {
    const int cx = static_cast<int>(static_cast<float>(mBounds.mLeftEdge + mBounds.mRightEdge) * 0.5f);
    const int cy = static_cast<int>(static_cast<float>(mBounds.mTopEdge + mBounds.mBottomEdge) * 0.5f);
    area = IRECT(cx - IGraphics::kPromptBoxHalfWidth, cy - IGraphics::kPromptBoxHalfHeight,
                 cx + IGraphics::kPromptBoxHalfWidth, cy + IGraphics::kPromptBoxHalfHeight);
  }
  PromptForValueIn(&area);
}

void IControl::PromptForValueIn(IRECT* area) {
  IParam* p = BoundParamObject();
  if (!p || mNoPrompt) return;
  if (IGraphics* g = Editor()) g->PromptParamValue(this, p, area);
  mRepaintAgain = true;
}

// ---------------------------------------------------------------- basic controls

namespace {
IRECT FrameRectAt(int x, int y, const IImageStrip& strip) {
  return IRECT(x, y, x + strip.FrameWidth(), y + strip.FrameHeight());
}
}  // namespace

IBitmapControl::IBitmapControl(IPlugBase* plug, int x, int y, int paramIdx, const IImageStrip& strip,
                               IChannelBlend blend)
    : IControl(plug, FrameRectAt(x, y, strip), paramIdx, blend), mImage(strip) {}

IBitmapControl::IBitmapControl(IPlugBase* plug, int x, int y, const IImageStrip& strip, IChannelBlend blend)
    : IBitmapControl(plug, x, y, -1, strip, blend) {}

bool IBitmapControl::Paint(IGraphics* g) {
  // The value picks the frame at paint time, so a value change needs no other bookkeeping than the
  // dirty flag.
  return g->PaintBitmapFrame(&mImage, &mBounds, FrameForValue(mImage.Frames(), mNormValue), &mBlendSpec);
}

void ISwitchControl::HandlePointerDown(int, int, IMouseMod*) {
  // The wrap point sits a little above 1 so that the steps' rounding still reaches 1.
  constexpr double kWrapAbove = 1.001;
  const int n = mImage.Frames();
  // With 4 frames the step is 1/3: 0, 1/3, 2/3, 1, and the next press gives 4/3, which wraps to 0.
  // With fewer than 2 frames the step is 1, which also avoids a division by zero.
  mNormValue += n < 2 ? 1.0 : 1.0 / (n - 1);
  // Written as a negated comparison so that a NaN wraps to 0 as well.
  if (!(mNormValue <= kWrapAbove)) mNormValue = 0.0;
  MarkChanged(true);
}

ITextControl::ITextControl(IPlugBase* plug, IRECT r, const IText& style, const char* text)
    : IControl(plug, r, -1, IChannelBlend(IChannelBlend::kBlendNone, 1.0f)), mDisplayedText(text) {
  mTextStyle = style;
}

bool ITextControl::Paint(IGraphics* g) {
  // Nothing to draw counts as success.
  if (mDisplayedText.GetLength() == 0) return true;
  return g->RenderText(&mTextStyle, mDisplayedText.Get(), &mBounds, false);
}

void ITextControl::ChangeText(const char* text) {
  // Null compares as an empty text. An unchanged text leaves the dirty flag alone, so repeated
  // calls cost no repaint.
  if (std::strcmp(text ? text : "", mDisplayedText.Get()) == 0) return;
  mDisplayedText.Set(text);
  MarkChanged(false);
}
