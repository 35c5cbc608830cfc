#pragma once
// The framework's plug-in class for the RTAS host: host automation, transport, channel counts,
// render and host control changes on top of the host-independent core.
#include "IPlugBase.h"
#include "PlugProcessLink.h"

inline constexpr int kParamControlIndexOffset = 2;

class IPlugRTAS : public IPlugBase {
public:
  IPlugRTAS(int resendCount, int nParams, const char* channelIO, int nPresets, const char* effectName,
            const char* productName, const char* makerName, int versionCode, int pluginId, int makerId, int latency,
            bool flagA, bool flagB, bool flagC, int sideChainInputs);
  ~IPlugRTAS() override = default;

  void StartHostAutomation(int paramIdx) override;
  void SendHostAutomation(int paramIdx, double value) override;
  void FinishHostAutomation(int paramIdx) override;
  void ResendHostAutomation() override;
  int QueryHostSamplePosition() override;
  double QueryHostTempo() override;
  void QueryHostTimeSignature(int* num, int* den) override;
  void QueryHostTransport(TransportSnapshot* t) override;
  int QueryHostKind() override;
  bool ResizeEditorInHost(int width, int height, bool keepControls) override;
  bool ForwardMidiMessage(const MidiShortEvent*) override { return false; }
  void NotifyHostStateChanged() override;

  // ---- For the process object ----
  void ApplyHostChannelCounts(int hostInputs, int hostOutputs);
  void RenderHostBlock(float** inputs, float** outputs, int nFrames);
  void RenderHostBlockBypassed(float** inputs, float** outputs, int nFrames);
  void AttachHostProcess(PlugProcessLink* process);
  void ApplyHostControlChange(int controlIndex);
  void UpdateSideChainLink(bool linked);

  PlugProcessLink* HostProcess() const { return mHostProcess; }
  bool SideChainLinked() const { return mSideChainLinked != 0; }
  // The host code of a parameter's current value on its control's scale; false without one.
  bool ControlCodeOfParam(int paramIdx, int* code);

private:
  uint8_t mSideChainLinked = 0;
  PlugProcessLink* mHostProcess = nullptr;
  int mResendCount;
};
