#pragma once
// What the plug-in side of the host adapter asks of its process object. The process object
// implements it over the host library's controls, gestures, transport and engine.
class PlugProcessLink {
public:
  virtual ~PlugProcessLink() = default;

  // Host controls (1-based indices of the host library).
  virtual bool HasControl(int controlIndex) = 0;
  // The control's code for a plain value on its own scale (discrete or continuous).
  virtual int ControlCodeFor(int controlIndex, double plainValue) = 0;
  // The control's current code.
  virtual int ControlCode(int controlIndex) = 0;
  // A code decoded on the control's scale.
  virtual double ControlPlainValue(int controlIndex, int code) = 0;
  virtual void PushControlValue(int controlIndex, int code) = 0;
  virtual void BeginControlGesture(int controlIndex) = 0;
  virtual void EndControlGesture(int controlIndex) = 0;

  // Host timing and identity.
  virtual int HostBlockSize() = 0;
  virtual double HostTempo() = 0;
  virtual void HostTimeSignature(int* num, int* den) = 0;
  virtual int HostSamplePosition() = 0;
  virtual void HostTransport(double* samplePosition, double* tempo, double* quarterNotes, double* spare1, int* num,
                             int* den, double* spare2, double* spare3, bool* playing, bool* flag2) = 0;
  virtual int HostVersionCode() = 0;
  virtual void RequestEditorResize(int width, int height, bool keepControls) = 0;
  virtual void BumpChangeCount() = 0;
};
