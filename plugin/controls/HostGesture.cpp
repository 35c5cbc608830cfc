/*
 * Brackets a parameter change with the host's start and finish calls, unless the editor already
 * touches that parameter or none is bound.
 */
#include "HostGesture.h"

#include "IGraphics.h"
#include "IPlugBase.h"

HostGesture::HostGesture(IPlugBase* plug, int paramIdx) : mPlug(plug), mParam(paramIdx), mOwnsTouch(false) {
  if (!mPlug || mParam < 0) return;
  IGraphics* editor = mPlug->GetEditor();
  mOwnsTouch = !(editor && editor->TouchedParam() == mParam);
  if (mOwnsTouch) mPlug->StartHostAutomation(mParam);
}

HostGesture::~HostGesture() {
  if (mOwnsTouch) mPlug->FinishHostAutomation(mParam);
}
