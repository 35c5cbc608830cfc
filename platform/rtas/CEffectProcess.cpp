/*
 * Keeps the host's view of one effect instance: its controls, touch state, automation record and
 * flags, with default answers for the hooks. A host value is stored on its control first, then
 * logged if the control is touched, and finally goes either to the bypass flag or to
 * ApplyControlToPlug. The control operations all go through GetControl, which makes it the single
 * place where an index is checked. The real-time variant adds its process kind and a block size
 * taken from the engine.
 */
#include "CEffectProcess.h"

#include <algorithm>

#include "FicEngine.h"

CProcess::CProcess() = default;
CProcess::~CProcess() = default;

CEffectProcess::CEffectProcess() = default;
CEffectProcess::~CEffectProcess() = default;

int CEffectProcess::AddControl(CPluginControl* control) {
  std::unique_ptr<CPluginControl> owned(control);
  if (!owned) throw HostLibraryError{kFicBadArgument};
  mControls.push_back(std::move(owned));
  // The size after adding is the new control's 1-based index, so the first control gets 1.
  return GetNumControls();
}

CPluginControl* CEffectProcess::GetControl(int index) const {
  if (!IsValidControlIndex(index)) throw HostLibraryError{kFicBadControlIndex};
  return mControls[static_cast<size_t>(index - 1)].get();
}

int CEffectProcess::SetControlValue(int index, int value) {
  CPluginControl* control = GetControl(index);
  control->SetValue(value);
  HostControlLog& log = control->HostLog();
  ++log.setCount;
  // One counter serves all controls of the process, so points logged on different controls can be
  // put in order. Values set without a touch use up no number.
  if (log.touchDepth > 0) log.automation.push_back(HostAutomationPoint{++mAutomationSequence, value});
  if (index == mMasterBypassIndex) {
    // Control codes are signed, with an on/off control at INT32_MIN for off and INT32_MAX for on,
    // so the sign decides. The default index 0 never gets here, because GetControl has already
    // refused it.
    mBypassed.store(value > 0, std::memory_order_relaxed);
    return kFicNoErr;
  }
  return ApplyControlToPlug(index);
}

int CEffectProcess::GetControlValue(int index, int* value) const {
  // The index is checked before the pointer, so a bad index with a null pointer raises the index
  // error.
  const CPluginControl* control = GetControl(index);
  if (!value) throw HostLibraryError{kFicBadArgument};
  *value = control->GetValue();
  return kFicNoErr;
}

int CEffectProcess::GetControlDefaultValue(int index, int* value) const {
  const CPluginControl* control = GetControl(index);
  if (!value) throw HostLibraryError{kFicBadArgument};
  *value = control->GetDefaultValue();
  return kFicNoErr;
}

int CEffectProcess::TouchControl(int index) {
  HostControlLog& log = GetControl(index)->HostLog();
  ++log.touchCount;
  ++log.touchDepth;
  return kFicNoErr;
}

int CEffectProcess::ReleaseControl(int index) {
  HostControlLog& log = GetControl(index)->HostLog();
  ++log.releaseCount;
  // Touches nest: two need two releases before logging stops. The floor at zero keeps a surplus
  // release from cancelling out the next touch.
  log.touchDepth = std::max(0, log.touchDepth - 1);
  return kFicNoErr;
}

bool CEffectProcess::IsControlTouched(int index) const { return GetControl(index)->GetHostLog().touchDepth > 0; }

int CEffectProcess::Idle(int /*reserved*/) {
  RunIdle();
  return kFicNoErr;
}

// The result of ApplyControlToPlug ends here; only raised errors reach the caller.
void CEffectProcess::PushControlValue(int controlIndex, int value) { SetControlValue(controlIndex, value); }

int CEffectProcess::ReadControlValue(int controlIndex, int* value) { return GetControlValue(controlIndex, value); }

int CEffectProcess::ReadControlDefault(int controlIndex, int* value) {
  return GetControlDefaultValue(controlIndex, value);
}

void CEffectProcess::PrepareEffect() {}

int CEffectProcess::ApplyControlToPlug(int /*controlIndex*/) { return kFicNoErr; }

void CEffectProcess::RenderBlock(float** /*inputs*/, float** outputs, int nFrames) {
  if (!outputs || nFrames <= 0) return;
  const int n = GetNumOutputs();
  for (int ch = 0; ch < n; ++ch)
    if (outputs[ch]) std::fill_n(outputs[ch], nFrames, 0.0f);
}

int CEffectProcess::ReportLatency(int* samples) {
  if (samples) *samples = 0;
  return kFicNoErr;
}

int CEffectProcess::AnswerAutomatable(int controlIndex, short* automatable) {
  if (!automatable) return kFicBadArgument;
  *automatable = IsValidControlIndex(controlIndex) && GetControl(controlIndex)->IsAutomatable() ? 1 : 0;
  return kFicNoErr;
}

int CEffectProcess::ControlAtPoint(Point /*point*/, int* controlIndex) {
  // Indices start at 1, so 0 means that no control was hit.
  if (controlIndex) *controlIndex = 0;
  return kFicNoErr;
}

int CEffectProcess::IgnoreControlHighlight(int /*controlIndex*/, bool /*highlighted*/, short /*color*/) {
  return kFicNoErr;
}

int CEffectProcess::StateChunkCount(int* count) {
  if (count) *count = 0;
  return kFicNoErr;
}

int CEffectProcess::StateChunkIdAt(int /*index*/, OSType* /*id*/) { return kFicChunkRejected; }
int CEffectProcess::StateChunkByteSize(OSType /*id*/, int* /*size*/) { return kFicChunkRejected; }
int CEffectProcess::LoadStateChunk(OSType /*id*/, SFicPlugInChunk* /*chunk*/) { return kFicChunkRejected; }
int CEffectProcess::SaveStateChunk(OSType /*id*/, SFicPlugInChunk* /*chunk*/) { return kFicChunkRejected; }
int CEffectProcess::MatchStateChunk(SFicPlugInChunk* /*chunk*/, bool* /*same*/) { return kFicChunkRejected; }

void CEffectProcess::RunIdle() { ++mIdleCount; }

void CEffectProcess::ReportEditorRect(Rect* /*out*/) {}

CPlugInView* CEffectProcess::BuildHostView() { return nullptr; }

void CEffectProcess::HostPortChanged(GrafPtr port) { mViewPort = port; }

void CEffectProcess::SideChainLinked() { SetSideChainFlag(true); }
void CEffectProcess::SideChainUnlinked() { SetSideChainFlag(false); }

// The shared virtual base is complete before this body runs, so both setters overwrite its
// defaults. The block size is read from the engine just once, here.
CEffectProcessRTAS::CEffectProcessRTAS() {
  SetProcessKind(kFicProcessKindRealTime);
  SetBlockSize(EngineBlockSize());
}

CEffectProcessRTAS::~CEffectProcessRTAS() = default;

int CEffectProcessRTAS::EngineBlockSize() {
  int32_t variable = 0;
  // A successful query is not enough: a zero response also selects the default block size.
  if (FicGestalt(kFicGestaltVariableQuantum, &variable) != kFicNoErr || variable == 0) return kFicDefaultBlockSize;
  const int32_t quantum = FicGetMaximumRTASQuantum();
  return quantum > 0 ? quantum : kFicDefaultBlockSize;
}
