/*
 * Turns pointer and wheel input into changes of a normalised value and paints the knobs from it.
 * The two knob classes forward their events to a shared template base, which adds a step computed
 * by KnobGearing to mNormValue and then calls MarkChanged(true). Wheel steps and double-click
 * resets open a HostGesture of their own, while drags and option-clicks rely on the one around the
 * press. The image frame follows mNormValue, but the value text is formatted from the bound
 * parameter.
 */
#include "KnobControls.h"

#include <cstdio>

#include "HostGesture.h"
#include "IGraphics.h"
#include "IParam.h"

// With scale 4 and a height of 100, dragging up 50 pixels (dy = -50) gives 0.5 / 4 = 0.125. Shift
// raises the scale to 40 and gives 0.0125; control lowers it to 2 and gives 0.25. Shift wins when
// both are held.
double KnobGearing::DragDelta(int axis, double scale, int dx, int dy, int width, int height, const IMouseMod* mod) {
  if (mod && mod->mShiftKey)
    scale *= kFineFactor;
  else if (mod && mod->mControlKey)
    scale *= kCoarseFactor;
  const int extent = axis == kDragVertical ? height : width;
  const int move = axis == kDragVertical ? dy : dx;
  if (extent <= 0 || !(scale != 0.0)) return 0.0;
  // The minus sign makes an upward drag, where dy is negative, raise the value. The cast must come
  // before the division, since integer division would turn every move shorter than the extent into
  // 0.
  return (-static_cast<double>(move) / extent) / scale;
}

// A delta of 3 gives 0.03, with shift 0.003 and with control 0.15; shift again takes precedence.
double KnobGearing::WheelDelta(int delta, const IMouseMod* mod) {
  const double step = mod && mod->mShiftKey ? kWheelStepFine : mod && mod->mControlKey ? kWheelStepCoarse : kWheelStep;
  return delta * step;
}

template <class Tag>
void KnobBase<Tag>::PressKnob(int x, int y, IMouseMod* mod, IRECT* entryArea) {
  if (mod && mod->mOptionKey) {
    // No HostGesture here, unlike ResetKnob: the press already brackets this change.
    ResetToDefault();
    return;
  }
  if (mod && mod->mRightButton) {
    PromptForValueIn(entryArea);
    return;
  }
  (void)x;
  (void)y;
  DragKnob(0, 0, mod);
}

template <class Tag>
void KnobBase<Tag>::DragKnob(int dx, int dy, IMouseMod* mod) {
  // The step is added to the current value, so dx and dy must be the movement since the previous
  // call, not since the press.
  mNormValue += KnobGearing::DragDelta(mDragAxis, mDragScale, dx, dy, mBounds.Width(), mBounds.Height(), mod);
  MarkChanged(true);
}

template <class Tag>
void KnobBase<Tag>::WheelKnob(IMouseMod* mod, int delta) {
  // The gesture closes when this object goes out of scope, so it has to be declared before the
  // value changes and outlive MarkChanged.
  HostGesture gesture(mPlugRef, mBoundParam);
  mNormValue += KnobGearing::WheelDelta(delta, mod);
  MarkChanged(true);
}

template <class Tag>
void KnobBase<Tag>::ResetKnob() {
  // A negative reset value stands for having none.
  if (ResetValue() < 0.0) return;  // no reset, no gesture
  HostGesture gesture(mPlugRef, mBoundParam);
  ResetToDefault();
}

template <class Tag>
bool KnobBase<Tag>::PaintKnobFrame(IGraphics* g, IImageStrip* frames, IRECT* area) {
  return g->PaintBitmapFrame(frames, area, FrameForValue(frames->Frames(), mNormValue), &mBlendSpec);
}

// The member templates are defined in this .cpp, so other translation units can link only against
// the instantiations listed here; a new tag needs its own line.
template class KnobBase<MainKnobTag>;
template class KnobBase<ScopeViewKnobTag>;

namespace {

// The bound parameter's value text, display texts used; empty without a parameter.
void FormatBoundValue(IControl* c, char* out, size_t size) {
  // Leaves a valid empty string when there is no parameter; the main knob's Paint tests for it to
  // skip the text.
  out[0] = '\0';
  if (IParam* p = c->BoundParamObject()) p->FormatValue(p->Value(), false, out, size, true);
}

}  // namespace

// ---------------------------------------------------------------- main knob

IKnobMultiControlText::IKnobMultiControlText(IPlugBase* plug, IRECT r, int paramIdx, IImageStrip* frames, IText* style)
    : IKnobControl(plug, r, paramIdx), mFrames(frames ? *frames : IImageStrip()) {
  if (style) mTextStyle = *style;
  // The band is measured up from the bottom edge: with a bottom of 180 and a height of 20 it
  // covers 160 to 180. The image is anchored at the top left in its own size, so r must be tall
  // enough for both.
  mValueTextArea = IRECT(r.mLeftEdge, r.mBottomEdge - kValueTextHeight, r.mRightEdge, r.mBottomEdge);
  mFrameArea = IRECT(r.mLeftEdge, r.mTopEdge, r.mLeftEdge + mFrames.FrameWidth(), r.mTopEdge + mFrames.FrameHeight());
}

void IKnobMultiControlText::HandlePointerDown(int x, int y, IMouseMod* mod) { PressKnob(x, y, mod, &mValueTextArea); }

void IKnobMultiControlText::HandlePointerDrag(int, int, int dx, int dy, IMouseMod* mod) { DragKnob(dx, dy, mod); }

void IKnobMultiControlText::HandleDoubleClick(int, int, IMouseMod*) { ResetKnob(); }

void IKnobMultiControlText::HandleWheel(int, int, IMouseMod* mod, int delta) { WheelKnob(mod, delta); }

bool IKnobMultiControlText::Paint(IGraphics* g) {
  PaintKnobFrame(g, &mFrames, &mFrameArea);
  char text[64];
  FormatBoundValue(this, text, sizeof text);
  if (!text[0]) return true;
  return g->RenderText(&mTextStyle, text, &mValueTextArea);
}

// ---------------------------------------------------------------- scope view knob

IKnobMultiControlText_New::IKnobMultiControlText_New(IPlugBase* plug, int x, int y, int paramIdx, IImageStrip* frames,
                                                     IText* style)
    : IKnobControlExt(plug, IRECT(), paramIdx), mFrames(frames ? *frames : IImageStrip()) {
  if (style) mTextStyle = *style;
  // The base was constructed with an empty rectangle because the size is known only once mFrames
  // is set. Without SetBounds the extent would stay 0 and drags would change nothing.
  const IRECT r(x, y, x + mFrames.FrameWidth(), y + mFrames.FrameHeight());
  SetBounds(r);
  // For a point size of 12 and a bottom edge of 100, the readout spans 87 to 100 and the entry
  // area reaches down to 106.
  const int size = mTextStyle.mPointSize;
  mValueTextArea = IRECT(r.mLeftEdge, r.mBottomEdge - 1 - size, r.mRightEdge, r.mBottomEdge);
  mFrameArea = r;
  mEntryArea = mValueTextArea;
  mEntryArea.mBottomEdge += size / 2;
}

void IKnobMultiControlText_New::HandlePointerDown(int x, int y, IMouseMod* mod) { PressKnob(x, y, mod, &mEntryArea); }

void IKnobMultiControlText_New::HandlePointerDrag(int, int, int dx, int dy, IMouseMod* mod) { DragKnob(dx, dy, mod); }

void IKnobMultiControlText_New::HandleDoubleClick(int x, int y, IMouseMod*) {
  if (mValueTextArea.Contains(x, y))
    PromptForValueIn(&mEntryArea);
  else
    ResetKnob();
}

void IKnobMultiControlText_New::HandleWheel(int, int, IMouseMod* mod, int delta) {
  IGraphics* editor = Editor();
  const bool held = editor && editor->mPointerHeld;
  if (editor) editor->mPointerHeld = true;
  WheelKnob(mod, delta);
  // A wheel step during a press leaves that press's flag as it found it.
  if (editor) editor->mPointerHeld = held;
}

void IKnobMultiControlText_New::HandleHover(int, int, IMouseMod*) {
  mHovered = true;
  // Passing false asks for a repaint without sending the value to the plug.
  MarkChanged(false);
}

void IKnobMultiControlText_New::HandleHoverEnd() {
  mHovered = false;
  MarkChanged(false);
}

bool IKnobMultiControlText_New::Paint(IGraphics* g) {
  PaintKnobFrame(g, &mFrames, &mFrameArea);
  if (!mHovered) return true;
  char value[64];
  FormatBoundValue(this, value, sizeof value);
  char readout[128];
  IParam* p = BoundParamObject();
  if (mShowLabel && p)
    std::snprintf(readout, sizeof readout, "%s %s", value, p->HostLabel());
  else
    std::snprintf(readout, sizeof readout, "%s", value);
  // Rounded corners are drawn only for an opacity above 254; a more transparent fill gets a plain
  // box.
  if (mHoverFill.mOpacity > 254)
    g->PaintRoundedBox(&mHoverFill, &mValueTextArea, &mBlendSpec, kReadoutCornerRadius, true);
  else
    g->PaintBox(&mHoverFill, &mValueTextArea, &mBlendSpec);
  g->RenderText(&mTextStyle, readout, &mValueTextArea);
  return true;
}
