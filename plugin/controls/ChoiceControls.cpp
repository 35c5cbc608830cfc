/*
 * Turns presses, wheel steps and menu choices into normalised parameter values or a plug-in
 * command, and paints bitmap frames to match. The two value controls store a new value in
 * mNormValue before they call MarkChanged(true), and that order matters. Menu choices, wheel steps
 * and double-click resets run inside a HostGesture, whereas a radio press opens none of its own.
 * The click area bypasses values and calls the plug-in's change handler directly.
 */
#include "ChoiceControls.h"

#include <algorithm>
#include <cmath>

#include "HostGesture.h"
#include "IGraphics.h"
#include "IParam.h"
#include "IPlugBase.h"

namespace {

const IChannelBlend kPlainBlend(IChannelBlend::kBlendNone, 1.0f);

// The truncated plain value of a parameter as an item index, saturated to the int range.
int TruncatedValue(const IParam* p) {
  const double v = p->Value();
  // Clamping would let a NaN through to the int cast, which is undefined, so non-finite values
  // become item 0; 2.9 gives item 2.
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

}  // namespace

// ---------------------------------------------------------------- menu button

IMyPopupMenu::IMyPopupMenu(IPlugBase* plug, int x, int y, int paramIdx, IImageStrip* frames, bool drawFrames,
                           bool pressedLook, bool leftButtonOnly)
    : IControl(plug, IRECT(), paramIdx, kPlainBlend),
      mFrames(frames ? *frames : IImageStrip()),
      mMenuParam(paramIdx),
      mDrawFrames(drawFrames),
      mPressedLook(pressedLook),
      mLeftButtonOnly(leftButtonOnly) {
  // The base is built with an empty rectangle because the size comes from mFrames, which is
  // initialised only after it.
  const IRECT r(x, y, x + mFrames.FrameWidth(), y + mFrames.FrameHeight());
  SetBounds(r);
  mFrameArea = r;
  if (IParam* p = BoundParamObject()) {
    mItemCount = p->DisplayTextCount();
    for (int value = 0; value < mItemCount; ++value) mMenu.InsertItemText(p->DisplayTextFor(value));
    mMenu.CheckOnly(CurrentItem());
  }
}

double IMyPopupMenu::ValueOfItem(int index) const {
  // With four items, index 2 gives 2 / 3 and index 3 gives 1; the guard also avoids dividing by
  // zero for a single item.
  return mItemCount >= 2 ? static_cast<double>(index) / (mItemCount - 1) : 0.0;
}

int IMyPopupMenu::CurrentItem() const {
  const IParam* p = BoundParamObject();
  return p ? TruncatedValue(p) : -1;
}

void IMyPopupMenu::HandlePointerDown(int, int, IMouseMod* mod) {
  IGraphics* editor = Editor();
  if (editor && !(mLeftButtonOnly && !(mod && mod->mLeftButton))) {
    mMenu.CheckOnly(CurrentItem());
    editor->mPointerHeld = false;
    mMenuOpen = true;
    IPopupMenu* chosen = editor->OpenPopupMenu(&mMenu, &mBounds);
    mMenuOpen = false;
    editor->mPointerHeld = true;
    editor->mLastMods.mLeftButton = true;
    // Any other result leaves mNormValue as it was, though the code below still repaints and sends
    // it.
    if (chosen == &mMenu && mMenu.mChosenIndex >= 0 && mMenu.mChosenIndex < mItemCount) {
      mMenu.CheckOnly(mMenu.mChosenIndex);
      mNormValue = ValueOfItem(mMenu.mChosenIndex);
    }
  }
  mRepaintAgain = true;
  {
    // The gesture is created only now because its constructor checks which parameter is touched,
    // and that can change while the menu is open. The inner block ends it before mPointerHeld is
    // cleared.
    HostGesture gesture(mPlugRef, mBoundParam);
    MarkChanged(true);
  }
  if (editor) editor->mPointerHeld = false;
}

void IMyPopupMenu::HandleWheel(int, int, IMouseMod*, int delta) {
  const int current = CurrentItem();
  // Widened so that an extreme delta cannot overflow before the clamp.
  const long long wanted = static_cast<long long>(current < 0 ? 0 : current) - delta;
  // From item 1 a delta of 3 wants -2 and is held at 0; the inner max keeps the upper bound from
  // falling below the lower one when there are no items.
  const int index = static_cast<int>(std::clamp<long long>(wanted, 0, std::max(mItemCount - 1, 0)));
  mNormValue = ValueOfItem(index);
  mRepaintAgain = true;
  HostGesture gesture(mPlugRef, mBoundParam);
  MarkChanged(true);
}

bool IMyPopupMenu::HandleKey(int, int, int) { return false; }

void IMyPopupMenu::HandleDoubleClick(int x, int y, IMouseMod* mod) {
  HostGesture gesture(mPlugRef, mBoundParam);
  IControl::HandleDoubleClick(x, y, mod);
}

bool IMyPopupMenu::Paint(IGraphics* g) {
  if (!mDrawFrames) return true;
  if (mPressedLook) return g->PaintBitmapFrame(&mFrames, &mBounds, mMenuOpen ? 2 : 1, &mBlendSpec);
  return g->PaintBitmapFrame(&mFrames, &mFrameArea, FrameForValue(mFrames.Frames(), mNormValue), &mBlendSpec);
}

// ---------------------------------------------------------------- three-way buttons

IRadioButtonsControl_3::IRadioButtonsControl_3(IPlugBase* plug, IRECT r, int paramIdx, IImageStrip* first,
                                               IImageStrip* second, IImageStrip* third)
    : IControl(plug, r, paramIdx, kPlainBlend) {
  IImageStrip* strips[kButtonCount] = {first, second, third};
  for (int i = 0; i < kButtonCount; ++i) mButtonFrames[i] = strips[i] ? *strips[i] : IImageStrip();
  const IImageStrip& lead = mButtonFrames[0];
  const int w = lead.mPixelWidth;
  const int h = lead.mPixelHeight / lead.Frames();
  // Three buttons leave two gaps, so the free width is halved and any fraction dropped.
  const int spacing = static_cast<int>((kGroupWidth - kButtonCount * w) * 0.5);
  for (int i = 0; i < kButtonCount; ++i) {
    const int left = r.mLeftEdge + i * (w + spacing);
    mButtonAreas[i] = IRECT(left, r.mTopEdge, left + w, r.mTopEdge + h);
  }
}

int IRadioButtonsControl_3::SelectedButton(double value) {
  if (!std::isfinite(value)) return 0;
  // 0.2 gives trunc(0.9) = 0 and 0.25 gives trunc(1.0) = 1, so button 1 covers 0.25 up to just
  // below 0.75.
  const double k = std::trunc((kButtonCount - 1) * value + 0.5);
  return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(kButtonCount - 1)));
}

void IRadioButtonsControl_3::HandlePointerDown(int x, int y, IMouseMod* mod) {
  if (mod && mod->mOptionKey && ResetToDefault()) return;
  if (mod && mod->mRightButton) {
    PromptForValue();
    return;
  }
  for (int i = 0; i < kButtonCount; ++i) {
    if (mButtonAreas[i].Contains(x, y)) {
      mNormValue = static_cast<double>(i) / (kButtonCount - 1);
      break;
    }
  }
  MarkChanged(true);
}

void IRadioButtonsControl_3::HandleDoubleClick(int x, int y, IMouseMod* mod) {
  HostGesture gesture(mPlugRef, mBoundParam);
  IControl::HandleDoubleClick(x, y, mod);
}

bool IRadioButtonsControl_3::Paint(IGraphics* g) {
  const int selected = SelectedButton(mNormValue);
  for (int i = 0; i < kButtonCount; ++i)
    g->PaintBitmapFrame(&mButtonFrames[i], &mButtonAreas[i], i == selected ? 2 : 1, &mBlendSpec);
  return true;
}

// ---------------------------------------------------------------- click area

IInvisibleClickControl::IInvisibleClickControl(IPlugBase* plug, IRECT r, int commandIndex)
    : IControl(plug, r, -1, kPlainBlend), mCommandIndex(commandIndex) {}

void IInvisibleClickControl::HandlePointerDown(int, int, IMouseMod*) {
  // The control itself is bound to no parameter (-1); a negative command index or a null plug-in
  // makes the press do nothing.
  if (mCommandIndex >= 0 && mPlugRef) mPlugRef->HandleParamChange(mCommandIndex);
}
