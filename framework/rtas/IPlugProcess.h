#pragma once
// The process object the host library instantiates per insert: owns the plug-in, publishes its
// parameters as host controls, registers the MIDI client and answers the library's calls.
#include <CEffectProcess.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "IPlugRTAS.h"
#include "ProcessInterface.h"

class IGraphics;
class IPlugCustomUI;
class IPlugDigiView;

// The message that asks the host to resize the plug-in's window, as the host reads it: 38
// bytes, no padding.
#pragma pack(push, 2)
struct HostTokenRecord {
  int32_t destination;  // the process's host ID
  OSType messageClass;  // 'SETV'
  OSType message;       // 'WNRS'
  OSType sender;        // 'DGDN'
  OSType targetKind;    // 'Proc'
  int32_t id;           // the process's host ID again
  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  int16_t totalSize;  // 38
};
#pragma pack(pop)
static_assert(sizeof(HostTokenRecord) == 38);
static_assert(offsetof(HostTokenRecord, totalSize) == 36);

// Made by the plug-in; one per insert.
IPlugBase* CreatePlugInstance();

inline constexpr OSType kMasterBypassControlId = 'bypa';
inline constexpr OSType kParamControlIdBase = 0x206C6420;  // ' ld '
inline constexpr int kStateChunkHeaderBytes = kFicChunkHeaderBytes;
inline constexpr int kChunkRejected = kFicChunkRejected;

class IPlugProcess : protected ProcessInterface, public PlugProcessLink, public virtual CEffectProcess {
public:
  explicit IPlugProcess(OSType chunkId);
  ~IPlugProcess() override;

  // ---- ProcessInterface ----
  void PushControlValue(int controlIndex, int value) override;
  int ReadControlValue(int controlIndex, int* value) override;
  int ReadControlDefault(int controlIndex, int* value) override;
  void StoreEditor(EditorInterface* editor) override { mEditorUI = editor; }
  void BeginControlGesture(int controlIndex) override;
  void EndControlGesture(int controlIndex) override;
  void PumpHostIdle() override;
  int SpareProcessQuery() override { return mSpareWord; }
  short EnterBundleResources() override;
  void LeaveBundleResources(short previous) override;

  // ---- Library hooks ----
  void HostPortChanged(GrafPtr port) override;
  void ReportEditorRect(Rect* out) override;
  void RunIdle() override;
  CPlugInView* BuildHostView() override;
  int IgnoreControlHighlight(int, bool, short) override { return 0; }
  int ControlAtPoint(Point point, int* controlIndex) override;
  int StateChunkCount(int* count) override;
  int StateChunkIdAt(int index, OSType* id) override;
  int StateChunkByteSize(OSType id, int* size) override;
  int LoadStateChunk(OSType id, SFicPlugInChunk* chunk) override;
  int SaveStateChunk(OSType id, SFicPlugInChunk* chunk) override;
  int MatchStateChunk(SFicPlugInChunk* chunk, bool* same) override;
  int ApplyControlToPlug(int controlIndex) override;
  void PrepareEffect() override;
  void SideChainLinked() override;
  void SideChainUnlinked() override;

  IPlugBase* OwnedPlug() const { return mOwnedPlug; }
  IGraphics* PlugEditor() const;

  // ---- What the plug-in side asks of its process ----
  bool HasControl(int controlIndex) override { return IsValidControlIndex(controlIndex); }
  int ControlCodeFor(int controlIndex, double plainValue) override;
  int ControlCode(int controlIndex) override;
  double ControlPlainValue(int controlIndex, int code) override;
  void BumpChangeCount() override { IncrementChangeCount(); }
  int HostVersionCode() override;
  // Hides the editor, lets the plug-in prepare, and asks the host to resize the window (the
  // host's 'WNRS' message; the size is not part of it).
  void RequestEditorResize(int width, int height, bool keepControls) override;

protected:
  IPlugRTAS* Plug() const { return mPlug; }
  // The editor object, made on first need.
  IPlugCustomUI* EditorObject();
  // The placeholder view while it is alive and bound to the editor object, else null.
  IPlugDigiView* LiveSubview() const;
  // Pushes every parameter's value to its host control, on the control's scale.
  void PushAllParamsToControls();
  void PublishControls();

  GrafPtr mHostPort = nullptr;
  EditorInterface* mEditorUI = nullptr;
  Rect mEditorRect{0, 0, 0, 0};
  short mEditorOffsetX = 0, mEditorOffsetY = 0;
  IPlugDigiView* mHostSubview = nullptr;
  IPlugBase* mOwnedPlug = nullptr;
  int mSpareWord = 0;
  HostMidiClient* mMidiClient = nullptr;
  OSType mChunkId;

private:
  IPlugRTAS* mPlug = nullptr;
  bool mControlsPublished = false;
  // Touches this adapter holds per host control index (begun and not yet ended), released when
  // the process goes. Only the user-interface thread begins and ends gestures.
  std::vector<int> mGestureDepth;
  bool mMidiTried = false;
};

class IPlugProcessRTAS : public IPlugProcess, public CEffectProcessRTAS {
public:
  explicit IPlugProcessRTAS(OSType chunkId);
  ~IPlugProcessRTAS() override;

  int HostBlockSize() override { return GetBlockSize(); }
  double HostTempo() override;
  void HostTimeSignature(int* num, int* den) override;
  int HostSamplePosition() override;
  void HostTransport(double* samplePosition, double* tempo, double* quarterNotes, double* spare1, int* num, int* den,
                     double* spare2, double* spare3, bool* playing, bool* flag2) override;

  int AnswerAutomatable(int controlIndex, short* automatable) override;
  int ReportLatency(int* samples) override;
  void RenderBlock(float** inputs, float** outputs, int nFrames) override;
};
