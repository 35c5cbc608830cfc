/*
 * Decides once, at construction, whether the parameter still needs a host touch, and keeps the
 * answer so that the destructor releases exactly what was started, even if the editor's touched
 * parameter changes meanwhile.
 */
#include "HostGesture.h"

#include "IGraphics.h"
#include "IPlugBase.h"

namespace {
int TouchedByEditorOf(IPlugBase* plug) {
  IGraphics* editor = plug ? plug->GetEditor() : nullptr;
  return editor ? editor->TouchedParam() : -1;
}
}  // namespace

HostGesture::HostGesture(IPlugBase* plug, int paramIdx) : HostGesture(plug, paramIdx, TouchedByEditorOf(plug)) {}

HostGesture::HostGesture(IPlugBase* plug, int paramIdx, int touchedParam)
    : mPlug(plug), mParam(paramIdx), mOwnsTouch(plug && paramIdx >= 0 && paramIdx != touchedParam) {
  if (mOwnsTouch) mPlug->StartHostAutomation(mParam);
}

HostGesture::~HostGesture() {
  if (mOwnsTouch) mPlug->FinishHostAutomation(mParam);
}
