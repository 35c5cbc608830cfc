/*
 * Links the host-independent plug-in core to the host's process object, reached through
 * mHostProcess. Until AttachHostProcess supplies that object, outgoing calls do nothing and
 * queries give fallback answers or leave their outputs alone. A parameter change goes out as a
 * begin, value and end on the control two above the parameter's index, and comes back through
 * ApplyHostControlChange, which recognises its own echo by comparing codes. Rendering, channel
 * counts, incoming control changes and the side-chain link all take mLock, so none of them changes
 * under a running block.
 */
#include "IPlugRTAS.h"

#include <cmath>

#include "ThreadRole.h"
#include "IGraphics.h"

IPlugRTAS::IPlugRTAS(int resendCount, int nParams, const char* channelIO, int nPresets, const char* effectName,
                     const char* productName, const char* makerName, int versionCode, int pluginId, int makerId,
                     int latency, bool flagA, bool flagB, bool flagC, int sideChainInputs)
    : IPlugBase(nParams, channelIO, nPresets, effectName, productName, makerName, versionCode, pluginId, makerId,
                latency, flagA, flagB, flagC, static_cast<int>(PluginApi::RTAS)),
      mResendCount(resendCount) {
  (void)sideChainInputs;
  CreateDelayRing();
  // Every channel starts connected; ApplyHostChannelCounts later narrows this to what the host
  // really supplies.
  ConnectInputRange(0, NInChannels(), true);
  ConnectOutputRange(0, NOutChannels(), true);
  // A provisional size, replaced by the host's own block size in AttachHostProcess.
  ChangeBlockSize(1024);
}

// ---------------------------------------------------------------- automation

void IPlugRTAS::StartHostAutomation(int paramIdx) {
  int control = paramIdx + kParamControlIndexOffset;
  // Parameter 0 is control 2. The sign test matters because index -1 would otherwise map to
  // control 1, which the host may well have.
  if (mHostProcess && paramIdx >= 0 && mHostProcess->HasControl(control)) mHostProcess->BeginControlGesture(control);
}

void IPlugRTAS::FinishHostAutomation(int paramIdx) {
  int control = paramIdx + kParamControlIndexOffset;
  if (mHostProcess && paramIdx >= 0 && mHostProcess->HasControl(control)) mHostProcess->EndControlGesture(control);
}

bool IPlugRTAS::ControlCodeOfParam(int paramIdx, int* code) {
  IParam* param = GetParam(paramIdx);
  int control = paramIdx + kParamControlIndexOffset;
  // On every false answer code stays unwritten, so callers must test the result before they use
  // it.
  if (!mHostProcess || !param || !mHostProcess->HasControl(control)) return false;
  double v = param->Value();
  // Discrete values drop their fraction towards zero, so 2.9 is coded as 2. A parameter that is
  // neither discrete nor a double has no code.
  if (param->IsDiscrete())
    v = std::trunc(v);
  else if (param->Kind() != kTypeDouble)
    return false;
  *code = mHostProcess->ControlCodeFor(control, v);
  return true;
}

// Sends the parameter's current value; the value argument is not used.
void IPlugRTAS::SendHostAutomation(int paramIdx, double) {
  int code;
  if (ControlCodeOfParam(paramIdx, &code)) mHostProcess->PushControlValue(paramIdx + kParamControlIndexOffset, code);
}

void IPlugRTAS::ResendHostAutomation() {
  // Each of the first mResendCount parameters is sent as a complete gesture of its own, closed
  // before the next one opens.
  for (int i = 0; i < mResendCount; ++i) {
    StartHostAutomation(i);
    SendHostAutomation(i, 0.0);
    FinishHostAutomation(i);
  }
}

// ---------------------------------------------------------------- host queries

int IPlugRTAS::QueryHostSamplePosition() { return mHostProcess ? mHostProcess->HostSamplePosition() : 0; }
double IPlugRTAS::QueryHostTempo() { return mHostProcess ? mHostProcess->HostTempo() : 0.0; }

void IPlugRTAS::QueryHostTimeSignature(int* num, int* den) {
  // Without a process num and den keep what the caller put there, so the caller must initialise
  // them.
  if (mHostProcess) mHostProcess->HostTimeSignature(num, den);
}

void IPlugRTAS::QueryHostTransport(TransportSnapshot* t) {
  if (!mHostProcess || !t) return;
  mHostProcess->HostTransport(&t->samplePosition, &t->tempo, &t->quarterNotePosition, &t->spare1, &t->timeSigNumerator,
                              &t->timeSigDenominator, &t->spare2, &t->spare3, &t->playing, &t->flag2);
}

int IPlugRTAS::QueryHostKind() {
  // The host is named only while the kind is still -1, with 10 as the version when no process is
  // attached.
  if (mHostKind == -1) SetHost("ProTools", mHostProcess ? mHostProcess->HostVersionCode() : 10);
  return mHostKind;
}

bool IPlugRTAS::ResizeEditorInHost(int width, int height, bool keepControls) {
  if (mHostProcess) mHostProcess->RequestEditorResize(width, height, keepControls);
  return true;
}

void IPlugRTAS::NotifyHostStateChanged() {
  if (mHostProcess) mHostProcess->BumpChangeCount();
}

// ---------------------------------------------------------------- channels and render

// Runs on the audio thread before every block while the side-chain link may change on the
// user-interface thread: both hold the plug-in lock.
void IPlugRTAS::ApplyHostChannelCounts(int hostInputs, int hostOutputs) {
  WDL_MutexLock lock(&mLock);
  // The side chain is the input right after the host's own. With 2 host inputs and the link on, k
  // is 3 and inputs 0 to 2 are connected; with it off, k is 2 and input 2 is disconnected.
  int k = hostInputs + mSideChainLinked;
  ConnectInputRange(0, k, true);
  ConnectInputRange(k, NInChannels() - k, false);
  ConnectOutputRange(0, hostOutputs, true);
  ConnectOutputRange(hostOutputs, NOutChannels() - hostOutputs, false);
}

void IPlugRTAS::RenderHostBlock(float** inputs, float** outputs, int nFrames) {
  zv::ScopedThreadRole audio(zv::ThreadRole::Audio);
  WDL_MutexLock lock(&mLock);
  // Inputs and outputs are set before the run because RunFloatBlock receives nothing but the frame
  // count.
  FeedFloatInputs(0, NInChannels(), inputs, nFrames);
  RouteFloatOutputs(0, NOutChannels(), outputs);
  RunFloatBlock(nFrames);
}

void IPlugRTAS::RenderHostBlockBypassed(float** inputs, float** outputs, int nFrames) {
  zv::ScopedThreadRole audio(zv::ThreadRole::Audio);
  WDL_MutexLock lock(&mLock);
  FeedFloatInputs(0, NInChannels(), inputs, nFrames);
  RouteFloatOutputs(0, NOutChannels(), outputs);
  BypassFloatBlock(nFrames);
}

void IPlugRTAS::AttachHostProcess(PlugProcessLink* process) {
  // Stored first, so that a host query made during the calls below already reaches the process.
  // The pointer is borrowed: this class never deletes it. Null detaches and keeps the last block
  // size.
  mHostProcess = process;
  DropUnusedPresets();
  if (process) ChangeBlockSize(process->HostBlockSize());
  HandleHostAttached();
}

// ---------------------------------------------------------------- host control change

void IPlugRTAS::ApplyHostControlChange(int controlIndex) {
  ZV_EXPECT_USER_INTERFACE_THREAD();
  if (!mHostProcess || !mHostProcess->HasControl(controlIndex)) return;
  int paramIdx = controlIndex - kParamControlIndexOffset;
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  int code = mHostProcess->ControlCode(controlIndex);
  // The host echoing the code of the current value leaves the value exactly as it is: decoding
  // the code would give back a slightly different double.
  int currentCode;
  // The && also guards currentCode, which is unset when ControlCodeOfParam answers false.
  bool echo = ControlCodeOfParam(paramIdx, &currentCode) && currentCode == code;
  double value = echo ? param->Value() : mHostProcess->ControlPlainValue(controlIndex, code);
  if (!echo && param->IsDiscrete()) value = std::trunc(value);
  WDL_MutexLock lock(&mLock);
  // The editor gets the value first, then the parameter stores it, and HandleParamChange comes
  // last so that it finds the new value in place. An echo still passes through the editor and
  // HandleParamChange; only the store is skipped.
  if (mEditor) mEditor->ForwardParamValue(paramIdx, value, false);
  if (!echo) param->StorePlain(value);
  HandleParamChange(paramIdx);
}

// The side chain's link changes while the render may run: the clear happens under the lock.
void IPlugRTAS::UpdateSideChainLink(bool linked) {
  // Kept as exactly 0 or 1 because ApplyHostChannelCounts adds it to a channel count.
  uint8_t v = linked ? 1 : 0;
  // A repeated notice of the same state ends here, so it does not wipe the scratch buffers.
  if (v == mSideChainLinked) return;
  WDL_MutexLock lock(&mLock);
  ClearScratchBuffers();
  mSideChainLinked = v;
}
