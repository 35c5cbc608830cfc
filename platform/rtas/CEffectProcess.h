// Effect processes: the library's state of one plug-in instance and the hooks
// through which the library calls into the plug-in.
//
// CProcess <- CEffectProcess <- (virtual) CEffectProcessRTAS. A plug-in's
// process classes derive from CEffectProcess virtually, so that a class that
// also derives from CEffectProcessRTAS shares the one CEffectProcess.
//
// Hooks. Each hook is declared here under the name the plug-in adapter uses for
// it, with a library default, so an adapter overrides exactly what it answers
// and no glue sits between. The host-facing entries call:
//   host request                  hook (virtual)                        library default
//   set control value             PushControlValue(index, value)        SetControlValue
//   get control value             ReadControlValue(index, &value)       GetControlValue
//   get control default           ReadControlDefault(index, &value)     GetControlDefaultValue
//   effect initialisation (once)  PrepareEffect()                       nothing
//   control reached the algorithm ApplyControlToPlug(index)             nothing, 0
//   render (audio thread)         RenderBlock(inputs, outputs, frames)  outputs zeroed
//   latency                       ReportLatency(&samples)               0 samples
//   automatable query             AnswerAutomatable(index, &flag)       the control's flag
//   control under the pointer     ControlAtPoint(point, &index)         index 0
//   control highlight             IgnoreControlHighlight(index, on, c)  nothing, 0
//   chunk count / ID / size       StateChunkCount, StateChunkIdAt,      no chunks (count 0,
//   chunk load / save / compare     StateChunkByteSize, LoadStateChunk,   kFicChunkRejected)
//                                   SaveStateChunk, MatchStateChunk
//   idle                          RunIdle()   (reached through Idle)    counts the idle call
//   editor rectangle              ReportEditorRect(&rect)               rect left as it is
//   custom view                   BuildHostView()                       null (no editor)
//   window port set or cleared    HostPortChanged(port)                 stores the port
//   side-chain key (un)linked     SideChainLinked(), SideChainUnlinked() sets / clears the flag
// An override that wants "the library's own answer" calls the default, e.g.
// CEffectProcess::HostPortChanged(port), or the operation named in the table.
// PushControlValue answers nothing: its errors are raised (-7300), so that it
// matches the adapter's own void PushControlValue.
//
// Set-value path: SetControlValue stores the value on the control, records it
// as host automation while the control is touched, and then, before it
// returns, either sets the bypass flag (value > 0) for the master-bypass index
// or feeds the value back through ApplyControlToPlug(index).
//
// Errors: operations taking a control index raise HostLibraryError{-7300}
// outside 1..count; the host-facing entries turn raised errors into results.
// Threads: RenderBlock runs on the audio thread, everything else on the user-
// interface thread. The state the render path reads (channel counts, bypass
// and side-chain flags, block size) is atomic; nothing here locks or allocates
// on the render path.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "CPluginControl.h"
#include "CPlugInView.h"
#include "FicTypes.h"

class CEffectGroup;
class CEffectType;
struct FicProcessBinding;

class CProcess {
public:
  CProcess();
  virtual ~CProcess();
  CProcess(const CProcess&) = delete;
  CProcess& operator=(const CProcess&) = delete;

  int32_t GetHostID() const { return mIdentity.hostId; }
  // The identity the library gives the engine for this process (MIDI registration).
  const SFicProcessIdentity* GetProcessIdentity() const { return &mIdentity; }
  CEffectGroup* GetGroup() const { return mGroup; }
  CEffectType* GetEffectType() const { return mType; }

  // The count of control changes the host reads to refresh its controls.
  int GetChangeCount() const { return mChangeCount.load(std::memory_order_relaxed); }
  void IncrementChangeCount() { mChangeCount.fetch_add(1, std::memory_order_relaxed); }

private:
  friend struct FicProcessBinding;
  SFicProcessIdentity mIdentity{};
  CEffectGroup* mGroup = nullptr;
  CEffectType* mType = nullptr;
  std::atomic<int> mChangeCount{0};
};

class CEffectProcess : public CProcess {
public:
  CEffectProcess();
  ~CEffectProcess() override;

  // Host controls, 1-based in order of adding.
  int AddControl(CPluginControl* control);  // takes ownership, answers the new index
  int GetNumControls() const { return static_cast<int>(mControls.size()); }
  bool IsValidControlIndex(int index) const { return index >= 1 && index <= GetNumControls(); }
  CPluginControl* GetControl(int index) const;  // raises -7300 outside 1..count
  void SetMasterBypassControlIndex(int index) { mMasterBypassIndex = index; }
  int GetMasterBypassControlIndex() const { return mMasterBypassIndex; }

  // The library's own control operations; all raise -7300 for a bad index.
  int SetControlValue(int index, int value);
  int GetControlValue(int index, int* value) const;
  int GetControlDefaultValue(int index, int* value) const;
  int TouchControl(int index);    // begin of a host gesture
  int ReleaseControl(int index);  // its end
  bool IsControlTouched(int index) const;

  int GetNumInputs() const { return mInputs.load(std::memory_order_relaxed); }
  int GetNumOutputs() const { return mOutputs.load(std::memory_order_relaxed); }
  int GetSampleRate() const { return mSampleRate; }
  int GetProcessKind() const { return mProcessKind; }
  int GetBlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
  bool IsBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  bool IsSideChainLinked() const { return mSideChain.load(std::memory_order_relaxed); }
  void SetSideChainFlag(bool linked) { mSideChain.store(linked, std::memory_order_relaxed); }
  GrafPtr GetViewPort() const { return mViewPort; }

  // The library's idle call; reaches RunIdle.
  int Idle(int reserved);
  int GetIdleCount() const { return mIdleCount; }

  // Hooks; see the table above.
  virtual void PushControlValue(int controlIndex, int value);
  virtual int ReadControlValue(int controlIndex, int* value);
  virtual int ReadControlDefault(int controlIndex, int* value);
  virtual void PrepareEffect();
  virtual int ApplyControlToPlug(int controlIndex);
  virtual void RenderBlock(float** inputs, float** outputs, int nFrames);
  virtual int ReportLatency(int* samples);
  virtual int AnswerAutomatable(int controlIndex, short* automatable);
  virtual int ControlAtPoint(Point point, int* controlIndex);
  virtual int IgnoreControlHighlight(int controlIndex, bool highlighted, short color);
  virtual int StateChunkCount(int* count);
  virtual int StateChunkIdAt(int index, OSType* id);
  virtual int StateChunkByteSize(OSType id, int* size);
  virtual int LoadStateChunk(OSType id, SFicPlugInChunk* chunk);
  virtual int SaveStateChunk(OSType id, SFicPlugInChunk* chunk);
  virtual int MatchStateChunk(SFicPlugInChunk* chunk, bool* same);
  virtual void RunIdle();
  virtual void ReportEditorRect(Rect* out);
  virtual CPlugInView* BuildHostView();
  virtual void HostPortChanged(GrafPtr port);
  virtual void SideChainLinked();
  virtual void SideChainUnlinked();

protected:
  void SetProcessKind(int kind) { mProcessKind = kind; }
  void SetBlockSize(int frames) { mBlockSize.store(frames, std::memory_order_relaxed); }

private:
  friend struct FicProcessBinding;
  std::vector<std::unique_ptr<CPluginControl>> mControls;
  int mMasterBypassIndex = 0;
  std::atomic<int> mInputs{0};
  std::atomic<int> mOutputs{0};
  int mSampleRate = 44100;
  int mProcessKind = kFicProcessKindNone;
  std::atomic<int> mBlockSize{32};
  std::atomic<bool> mBypassed{false};
  std::atomic<bool> mSideChain{false};
  GrafPtr mViewPort = nullptr;
  int mIdleCount = 0;
  uint64_t mAutomationSequence = 0;
};

class CEffectProcessRTAS : public virtual CEffectProcess {
public:
  // Real-time kind; the block size is the engine's maximum quantum.
  CEffectProcessRTAS();
  ~CEffectProcessRTAS() override;

  // The engine's maximum quantum when it runs variable quanta (gestalt 'vqta'
  // succeeds with a non-zero response) and the quantum is positive, else
  // kFicDefaultBlockSize.
  static int EngineBlockSize();
};
