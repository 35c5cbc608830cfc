// The library's implementation of the host-facing interfaces (inside the bundle).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "CEffectGroup.h"
#include "CEffectProcess.h"
#include "HostInterface.h"

// The library's write access to a process's host-side state.
struct FicProcessBinding {
  static void Bind(CEffectProcess& process, CEffectType& type, int32_t hostId);
  static void SetChannelCounts(CEffectProcess& process, int inputs, int outputs);
  static void SetSampleRate(CEffectProcess& process, int rate);
  static void SetBlockSize(CEffectProcess& process, int frames);
};

// Runs a host call, turning what the bundle raises into a result code.
template <class Call>
int GuardHostCall(Call&& call) noexcept {
  // The function is noexcept, so an exception that got past these handlers would end the whole
  // host program through std::terminate.
  try {
    return call();
  } catch (const HostLibraryError& e) {
    // Without this handler the specific code carried by the exception would reach the host as
    // kFicUnexpected.
    return e.code;
  } catch (...) {
    // Locals of the call are already unwound here: when StartGroup throws in NewMachOPlugIn, the
    // unique_ptr there has destroyed the bundle and its group.
    return kFicUnexpected;
  }
}

// IHostProcess has a protected, non-virtual destructor, so an object can be deleted only through
// this concrete type, which is what the bundle's list holds.
class FicHostProcess final : public IHostProcess {
public:
  explicit FicHostProcess(std::unique_ptr<CEffectProcess> process);
  FicHostProcess(const FicHostProcess&) = delete;
  FicHostProcess& operator=(const FicHostProcess&) = delete;
  ~FicHostProcess();

  CEffectProcess& Process() const { return *mProcess; }

  int SetChannelCounts(int inputs, int outputs) override;
  int SetSampleRate(int rate) override;
  int SetBlockSize(int frames) override;
  int Prepare() override;
  int GetState(HostProcessState* state) override;
  int CountControls(int* count) override;
  int GetControlInfo(int index, HostControlInfo* info) override;
  int GetControlItem(int index, int item, char* text, int capacity) override;
  int GetControlValue(int index, int* value) override;
  int GetControlDefault(int index, int* value) override;
  int SetControlValue(int index, int value) override;
  int ControlToPlain(int index, int value, double* plain) override;
  int PlainToControl(int index, double plain, int* value) override;
  int TouchControl(int index) override;
  int ReleaseControl(int index) override;
  int SetMasterBypass(bool on) override;
  int IsAutomatable(int index, short* automatable) override;
  int ControlAtPoint(Point point, int* index) override;
  int HighlightControl(int index, bool on, short color) override;
  int GetControlRecord(int index, HostControlRecord* record) override;
  int GetAutomationPoint(int index, int n, HostAutomationPoint* point) override;
  int ClearHostRecords() override;
  int LinkSideChain() override;
  int UnlinkSideChain() override;
  int Render(float** inputs, float** outputs, int frames) override;
  int GetLatency(int* samples) override;
  int CountChunks(int* count) override;
  int GetChunkId(int index, OSType* id) override;
  int GetChunkSize(OSType id, int* size) override;
  int SaveChunk(OSType id, SFicPlugInChunk* chunk) override;
  int LoadChunk(OSType id, SFicPlugInChunk* chunk) override;
  int CompareChunk(SFicPlugInChunk* chunk, bool* same) override;
  int Idle() override;
  int GetEditorRect(Rect* rect) override;
  int OpenEditor() override;
  int CountEditorViews(int* count) override;
  int GetEditorView(int n, HostViewNode* node) override;
  int SetEditorPort(GrafPtr port) override;
  int DrawEditor(const Rect* area) override;
  int CloseEditor() override;

private:
  void CloseEditorTree();

  std::unique_ptr<CEffectProcess> mProcess;
  // Declared after mProcess, so it is destroyed first and a tree still open never outlives its
  // process.
  std::unique_ptr<CPlugInView> mEditorTree;
  bool mPortSet = false;
  // Atomic covers this flag alone; mEditorTree and mPortSet are plain members, so calls touching
  // them must not overlap.
  std::atomic<bool> mPrepared{false};
  // Kept apart from the current block size as the upper limit for SetBlockSize: created at 512, a
  // host may go to 256 and back to 512, but not to 1024. It has no initializer here, so the
  // constructor must set it.
  int mCreationBlockSize;
  std::atomic<int> mRenderCount{0};
};

class FicPlugInBundle final : public IHostPlugIn {
public:
  // Takes ownership of the group, which is not started yet: NewMachOPlugIn calls StartGroup only
  // after this returns.
  explicit FicPlugInBundle(std::unique_ptr<CEffectGroup> group);
  FicPlugInBundle(const FicPlugInBundle&) = delete;
  FicPlugInBundle& operator=(const FicPlugInBundle&) = delete;
  ~FicPlugInBundle();

  CEffectGroup& Group() const { return *mGroup; }

  int GetGroupInfo(HostGroupInfo* info) override;
  int CountEffectTypes(int* count) override;
  int GetEffectTypeInfo(int index, HostEffectTypeInfo* info) override;
  int CreateProcess(OSType typeId, IHostProcess** process) override;
  int DestroyProcess(IHostProcess* process) override;

private:
  // Must stay declared before mProcesses: members are destroyed in reverse order, so processes
  // still left go before their group.
  std::unique_ptr<CEffectGroup> mGroup;
  // Held by pointer so that growth of the vector does not move a process whose address the host
  // keeps.
  std::vector<std::unique_ptr<FicHostProcess>> mProcesses;
};
