// The host-facing side of a plug-in bundle. A host program dlopens the bundle,
// finds NewMachOPlugIn and CloseMachOPlugIn by name and drives everything else
// through the abstract classes below, called through their vtables, so it
// links nothing of the plug-in library (HostBundle.h wraps the loading).
//
// Every call answers a result code (kFicNoErr, or one of FicTypes.h /
// FicEngineAbi.h); nothing is thrown across the boundary. Control indices are
// 1-based in the order the plug-in added its controls (-7300 outside);
// effect-type and view indices are 0-based. Strings are copied into the fixed
// buffers of the records, cut to fit and always terminated.
//
// A process is driven like this: CreateProcess, optionally SetChannelCounts /
// SetSampleRate, Prepare (once: the plug-in publishes its controls), then
// Render blocks of at most the block size, with any control, chunk, editor or
// idle calls between blocks; DestroyProcess or CloseMachOPlugIn ends it. The
// block size at creation is the engine's maximum quantum (or 32); a host may
// lower it but never raise it, because the plug-in sizes its buffers by it.
#pragma once

#include "FicTypes.h"

inline constexpr int kHostTextBytes = 128;
inline constexpr int kHostMaxFeatureCodes = 16;

struct HostGroupInfo {
  char makerName[kHostTextBytes];
  OSType makerId;
  char productName[kHostTextBytes];
  int32_t productVersion;
  int32_t featureCodeCount;  // may exceed kHostMaxFeatureCodes; the list holds the first ones
  int32_t featureCodes[kHostMaxFeatureCodes];
  int32_t effectTypeCount;
  int32_t started;
  int32_t eventPumpCount;
};

struct HostEffectTypeInfo {
  OSType typeId;
  OSType productId;
  uint32_t categoryBits;
  char name[kHostTextBytes];
  int32_t featureValue;
  int32_t inputStem;
  int32_t outputStem;
  int32_t stemArgument;
  int32_t inputChannels;  // of the stems
  int32_t outputChannels;
  int32_t processKind;
  int32_t featureCodeCount;
  int32_t featureCodes[kHostMaxFeatureCodes];
  int32_t featuresBeforeCreator;  // feature codes added before the creator was set
  int32_t hasCreator;
};

struct HostProcessState {
  int32_t hostId;
  OSType typeId;
  int32_t prepared;
  int32_t processKind;
  int32_t inputs;
  int32_t outputs;
  int32_t sampleRate;
  int32_t blockSize;
  int32_t masterBypassIndex;  // 0 when the plug-in named none
  int32_t bypassed;
  int32_t sideChainLinked;
  int32_t changeCount;
  int32_t controlCount;
  int32_t idleCount;
  int32_t renderCount;  // blocks rendered
};

struct HostControlInfo {
  int32_t index;
  OSType id;
  FicControlKind kind;
  char name[kHostTextBytes];  // full name and short forms, separated by line feeds
  double minimum;             // plain values
  double maximum;
  double step;
  double defaultPlain;
  int32_t defaultValue;  // codes
  int32_t value;
  int32_t itemCount;  // list and on/off controls
  int32_t automatable;
  int32_t prefixLowest;  // unit-prefix range of a linear control
  int32_t prefixHighest;
};

// What the host received for one control.
struct HostControlRecord {
  int32_t value;
  int32_t setCount;
  int32_t touchCount;
  int32_t releaseCount;
  int32_t touchDepth;  // touches not yet released
  int32_t automationCount;
};

// One view of the open editor's tree, in pre-order (0 is the container).
struct HostViewNode {
  char className[kHostTextBytes];
  OSType viewId;
  Rect bounds;
  int32_t depth;
  int32_t enabled;
  int32_t subViewCount;
};

class IHostProcess {
public:
  virtual int SetChannelCounts(int inputs, int outputs) = 0;  // 0..32 each
  virtual int SetSampleRate(int rate) = 0;                    // > 0; the plug-in reads it in Prepare
  virtual int SetBlockSize(int frames) = 0;                   // 1..the block size at creation
  virtual int Prepare() = 0;                                  // once; kFicAlreadyPrepared after
  virtual int GetState(HostProcessState* state) = 0;

  virtual int CountControls(int* count) = 0;
  virtual int GetControlInfo(int index, HostControlInfo* info) = 0;
  virtual int GetControlItem(int index, int item, char* text, int capacity) = 0;
  virtual int GetControlValue(int index, int* value) = 0;    // through the plug-in's hook
  virtual int GetControlDefault(int index, int* value) = 0;  // through the plug-in's hook
  // The host's set-value: stored, automation while touched, fed to the plug-in.
  virtual int SetControlValue(int index, int value) = 0;
  virtual int ControlToPlain(int index, int value, double* plain) = 0;
  virtual int PlainToControl(int index, double plain, int* value) = 0;
  virtual int TouchControl(int index) = 0;
  virtual int ReleaseControl(int index) = 0;
  virtual int SetMasterBypass(bool on) = 0;  // kFicBadControlIndex without a master bypass
  virtual int IsAutomatable(int index, short* automatable) = 0;
  virtual int ControlAtPoint(Point point, int* index) = 0;
  virtual int HighlightControl(int index, bool on, short color) = 0;

  virtual int GetControlRecord(int index, HostControlRecord* record) = 0;
  virtual int GetAutomationPoint(int index, int n, HostAutomationPoint* point) = 0;  // n 0-based
  virtual int ClearHostRecords() = 0;

  virtual int LinkSideChain() = 0;
  virtual int UnlinkSideChain() = 0;

  // Main inputs, then the key when linked; frames 0..block size; after Prepare.
  virtual int Render(float** inputs, float** outputs, int frames) = 0;
  virtual int GetLatency(int* samples) = 0;

  virtual int CountChunks(int* count) = 0;
  virtual int GetChunkId(int index, OSType* id) = 0;  // 1-based
  virtual int GetChunkSize(OSType id, int* size) = 0;
  // The record's capacity must hold at least the header (kFicBadArgument otherwise).
  virtual int SaveChunk(OSType id, SFicPlugInChunk* chunk) = 0;
  virtual int LoadChunk(OSType id, SFicPlugInChunk* chunk) = 0;
  virtual int CompareChunk(SFicPlugInChunk* chunk, bool* same) = 0;

  virtual int Idle() = 0;

  virtual int GetEditorRect(Rect* rect) = 0;
  // Builds the editor's view tree (the library keeps it); a tree already open
  // is replaced. kFicNoView when the plug-in gives no view.
  virtual int OpenEditor() = 0;
  virtual int CountEditorViews(int* count) = 0;
  virtual int GetEditorView(int n, HostViewNode* node) = 0;
  // Sets or clears the window port of the open editor (kFicNoView without one).
  virtual int SetEditorPort(GrafPtr port) = 0;
  virtual int DrawEditor(const Rect* area) = 0;  // null: everything
  // Clears a port still set, then deletes the tree.
  virtual int CloseEditor() = 0;

protected:
  ~IHostProcess() = default;
};

class IHostPlugIn {
public:
  virtual int GetGroupInfo(HostGroupInfo* info) = 0;
  virtual int CountEffectTypes(int* count) = 0;
  virtual int GetEffectTypeInfo(int index, HostEffectTypeInfo* info) = 0;
  virtual int CreateProcess(OSType typeId, IHostProcess** process) = 0;
  // Closes its editor, then deletes the process.
  virtual int DestroyProcess(IHostProcess* process) = 0;

protected:
  ~IHostPlugIn() = default;
};

// The bundle's loader entries. NewMachOPlugIn makes the group with the
// plug-in's NewPlugGroup (kFicNoGroup without one), starts it once and answers
// the plug-in; engine is how the library finds the engine's entries (null:
// no engine), for the whole bundle, until a later load names another.
// CloseMachOPlugIn destroys the processes left, then the group.
extern "C" {
int NewMachOPlugIn(FicEntryLookup engine, IHostPlugIn** plugIn);
int CloseMachOPlugIn(IHostPlugIn* plugIn);
}
typedef int (*NewMachOPlugInProc)(FicEntryLookup engine, IHostPlugIn** plugIn);
typedef int (*CloseMachOPlugInProc)(IHostPlugIn* plugIn);
inline constexpr char kNewMachOPlugInName[] = "NewMachOPlugIn";
inline constexpr char kCloseMachOPlugInName[] = "CloseMachOPlugIn";
