#pragma once
// The host-independent plug-in object: parameters, presets, channels, latency ring, state and the
// plug-in lock. Host adapters and the plug-in class specialise it through its virtual operations.
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <wdl/mutex.h>
#include <wdl/ptrlist.h>
#include <wdl/wdlstring.h>

#include "HostDetect.h"
#include "IParam.h"
#include "ChannelRouting.h"
#include "HostRecords.h"
#include "PresetRecord.h"
#include "StateChunk.h"

class IGraphics;

class IPlugBase {
public:
  static constexpr int kTitleSize = 128;

  IPlugBase(int nParams, const char* channelIO, int nPresets, const char* effectName, const char* productName,
            const char* makerName, int versionCode, int pluginId, int makerId, int latency, bool flagA, bool flagB,
            bool flagC, int apiKind);
  virtual ~IPlugBase();
  IPlugBase(const IPlugBase&) = delete;
  IPlugBase& operator=(const IPlugBase&) = delete;

  // ---- Hooks with defaults ----
  virtual void ResetProcessing();
  virtual void HandleParamChange(int paramIdx);
  virtual void ProcessDoubles(double** inputs, double** outputs, int nFrames);
  virtual void NotifyEditorOpened() {}
  virtual void HandleIdle() {}
  virtual void HandleEditorTick() {}
  virtual void HandleBackgroundTick() {}
  virtual void HandleActiveChange(bool active);
  virtual void HandleMidiMessage(const MidiShortEvent* event);
  virtual bool SpareTextQuery(int, char* text) {
    if (text) text[0] = '\0';
    return false;
  }

  // ---- XML state, taken when mUseXmlState is set (IPlugBaseXml.cpp) ----
  // Appends [int32 length][printed document] for the given values (one per parameter) or the
  // current ones; false (chunk as it was) when nothing could be printed or appended.
  virtual bool SerializePresetParam2XMLString(const double* values, StateChunk* chunk, const char* name);
  virtual bool SerializeParams2XMLString(StateChunk* chunk);
  // Reads the form at startPos and applies all of it, or nothing: answers the position after
  // the text, or 0 on any failure (state, preset names and change handler untouched then).
  // Runs under the caller's hold of the plug-in lock.
  virtual int UnSerializeXMLString2Params(const StateChunk* chunk, int startPos, bool onlyRestorable);

  // ---- Binary state ----
  virtual bool WriteStateChunk(StateChunk* chunk) { return SerializeParams(chunk); }
  virtual int ReadStateChunk(const StateChunk* chunk, int startPos) {
    return UnserializeParams(chunk, startPos, false);
  }
  virtual int ReadStateChunkSelective(const StateChunk* chunk, int startPos, bool onlyRestorable) {
    return UnserializeParams(chunk, startPos, onlyRestorable);
  }
  // Whether data[startIdx ..] equals the current values; data holds dataCount doubles in all,
  // and too few values to compare answer false.
  virtual bool StateChunkMatches(const double* data, int startIdx, int dataCount);

  virtual void PrepareEditorResize(bool keepControls) { (void)keepControls; }
  virtual void HandleEditorRebuilt() {}
  virtual void HandleHostAttached() {}

  // ---- Editor edits ----
  virtual void SetParameterFromGUI(int paramIdx, double normalised);
  virtual void SetParameterFromGUI1(int paramIdx, double value, bool isNormalised);

  // ---- Host services, supplied by the host adapter ----
  virtual void StartHostAutomation(int paramIdx) = 0;
  virtual void SendHostAutomation(int paramIdx, double normalised) = 0;
  virtual void FinishHostAutomation(int paramIdx) = 0;
  virtual void ResendHostAutomation() = 0;
  virtual int QueryHostSamplePosition() = 0;
  virtual double QueryHostTempo() = 0;
  virtual void QueryHostTimeSignature(int* numerator, int* denominator) = 0;
  virtual void QueryHostTransport(TransportSnapshot* snapshot) = 0;
  virtual int QueryHostKind() { return mHostKind; }
  virtual int QueryPluginApi() { return mApiKind; }
  virtual bool ResizeEditorInHost(int width, int height, bool keepControls) = 0;

  // ---- Preset files (XML form, IPlugBaseXml.cpp) ----
  // The file is path + folder + fileName, joined as they stand. No lock is taken: a caller that
  // may race the render holds mLock. A failed load changes nothing; a failed save leaves any
  // previous file in place (the document is written beside it, then renamed over it). A save
  // keeps what the user set up: a symbolic link is followed and its target saved; a file the user
  // may not write is refused (the superuser is held to its write bits); a file with further hard
  // links, an owner the save cannot keep, or in a folder where no new file can be made is
  // rewritten in place. Null texts read as empty; SavePresetFile leaves the joined path in *path.
  virtual bool SavePresetFile(const WDL_String* vendor, const WDL_String* pluginName, const WDL_String* pluginVersion,
                              WDL_String* path, const WDL_String* folder, const WDL_String* fileName,
                              WDL_String* presetName, bool onlyRestorable, bool withData, const WDL_String* data);
  virtual bool ProbePresetFile(const WDL_String* vendor, const WDL_String* pluginName, const WDL_String* pluginVersion,
                               const WDL_String* path, const WDL_String* folder, const WDL_String* fileName);
  virtual bool LoadPresetFile(const WDL_String* vendor, const WDL_String* pluginName, const WDL_String* pluginVersion,
                              const WDL_String* path, const WDL_String* folder, const WDL_String* fileName,
                              WDL_String* presetName, bool onlyRestorable, bool withData, WDL_String* data);
  virtual bool LoadPresetFileIntoPreset(const WDL_String* vendor, const WDL_String* pluginName,
                                        const WDL_String* pluginVersion, PresetRecord* record, const WDL_String* path,
                                        const WDL_String* folder, const WDL_String* fileName, bool onlyRestorable);
  // Why the last SavePresetFile failed; empty after one that succeeded.
  const char* PresetFileError() const { return mPresetFileError.Get(); }

  virtual void AttachEditor(IGraphics* editor);
  virtual void ChangeLatency(int frames);
  virtual bool ForwardMidiMessage(const MidiShortEvent* event) = 0;

  // ---- Factory presets; values follow each parameter's kind: int for Bool/Int/Enum, double otherwise ----
  virtual void MakePresetFromValues(const char* name, ...);
  virtual void MakePresetFromNamedParams(const char* name, int pairCount, ...);
  virtual void MakePresetFromDefaults(const char* name);
  virtual void MakePresetAtFromNamedParams(int presetIdx, const char* name, int pairCount, ...);
  virtual void FillPresetFromNamedParams(PresetRecord* record, const char* name, int pairCount, ...);
  virtual void FillPresetFromDefaults(PresetRecord* record, const char* name);
  virtual void AppendPresetFromNamedParams(const char* name, int pairCount, ...);
  // As MakePresetFromNamedParams, from a list: parameter indices[k] takes values[k] (any kind, as
  // a double); the others keep their values.
  void MakePresetFromParamList(const char* name, const int* indices, const double* values, int count);
  virtual void RefreshEditorFromParams();
  virtual void NotifyHostStateChanged() {}
  // Sizes every scratch buffer to nFrames. When the storage cannot be had nothing changes: the
  // previous size stays, so a block is never rendered past what the buffers hold.
  virtual void ChangeBlockSize(int nFrames);

  // ---- Plain operations ----
  void ChangeSampleRate(double hz) { mSampleRateHz = hz; }
  // Reserves the latency ring for the largest latency the plug-in reports, outside the audio
  // thread, so that a later ChangeLatency within it never allocates. A larger ring is allocated
  // before the plug-in lock is taken and swapped in under it (the bypassed path then restarts
  // from silence); call it without holding the lock, or the render waits for the allocation.
  bool ReserveLatency(int maxFrames);

  bool SerializeParams(StateChunk* chunk);
  int UnserializeParams(const StateChunk* chunk, int startPos, bool onlyRestorable);

  void DropUnusedPresets();

  void SetHost(const char* hostName, int hostVersion);
  WDL_String DescribeHost();
  const char* DescribePluginApi();
  const char* DescribeArchitecture() { return "x32"; }

  // Channels: the render operations run under the adapter's hold of the plug-in lock.
  void ConnectInputRange(int first, int count, bool connected);
  void ConnectOutputRange(int first, int count, bool connected);
  bool InputIsConnected(int i) const;
  bool OutputIsConnected(int i) const;
  void FeedFloatInputs(int first, int count, float** inputs, int nFrames);
  void RouteFloatOutputs(int first, int count, float** outputs);
  void RunFloatBlock(int nFrames);
  void RunDoubles(int nFrames);
  void BypassFloatBlock(int nFrames);
  void BypassDoubles(int nFrames);
  void ClearScratchBuffers();
  // The most frames one piece of a block may have: what every scratch buffer really holds.
  int ScratchFrames() const;

  // ---- Accessors ----
  int NParams() const { return mParams.GetSize(); }
  IParam* GetParam(int i) const { return mParams.Get(i); }
  int NPresets() const { return mPresets.GetSize(); }
  PresetRecord* GetPreset(int i) const { return mPresets.Get(i); }
  int NInChannels() const { return mInputSlots.GetSize(); }
  int NOutChannels() const { return mOutputSlots.GetSize(); }
  int NChannelPairs() const { return mChannelPairs.GetSize(); }
  const ChannelCountPair* GetChannelPair(int i) const { return mChannelPairs.Get(i); }
  double GetSampleRate() const { return mSampleRateHz; }
  int GetBlockSize() const { return mFramesPerBlock; }
  // Safe from any thread: the audio thread changes the latency while the host's user-interface
  // thread reads it.
  int GetLatency() const { return mLatencyFrames.load(std::memory_order_relaxed); }
  const ChannelDelayRing* GetDelayRing() const { return mDelayRing; }
  IGraphics* GetEditor() const { return mEditor; }
  WDL_Mutex& Lock() { return mLock; }
  const char* EffectTitle() const { return mEffectTitle; }
  const char* ProductTitle() const { return mProductTitle; }
  const char* MakerTitle() const { return mMakerTitle; }
  int32_t PluginId() const { return mPluginId; }
  int32_t MakerId() const { return mMakerId; }
  int32_t VersionCode() const { return mVersionCode; }
  int32_t HostVersionCode() const { return mHostVersionCode; }

protected:
  // Creates the latency ring for the slot counts; the host adapter does this at construction.
  void CreateDelayRing();
  void StorePresetValues(PresetRecord* record, const char* name, const double* values);
  PresetRecord* FirstUninitialisedPreset() const;
  void MakeNamedPreset(PresetRecord* record, const char* name, int pairCount, va_list pairs);
  // Stores the named values, every other parameter at its current value.
  void StoreNamedValues(PresetRecord* record, const char* name, std::vector<double>& values);

  bool mQuietRestore = false;
  WDL_PtrList<ChannelCountPair> mChannelPairs;
  WDL_Mutex mLock;
  char mEffectTitle[kTitleSize] = {};
  char mProductTitle[kTitleSize] = {};
  char mMakerTitle[kTitleSize] = {};
  int32_t mPluginId;
  int32_t mMakerId;
  int32_t mVersionCode;
  int32_t mApiKind;
  int32_t mHostKind = -1;
  int32_t mHostVersionCode = 0;
  bool mUseXmlState = false;
  WDL_String mXmlVendor, mXmlPluginName, mXmlPluginVersion;
  bool mFlagA, mFlagB, mFlagC;
  int32_t mCurrentPresetIdx = 0;
  double mSampleRateHz = 44100.0;
  int32_t mFramesPerBlock = 0;
  std::atomic<int32_t> mLatencyFrames;
  ChannelDelayRing* mDelayRing = nullptr;
  IGraphics* mEditor = nullptr;
  WDL_PtrList<IParam> mParams;
  WDL_PtrList<PresetRecord> mPresets;
  WDL_TypedBuf<double*> mInputData{64};
  WDL_TypedBuf<double*> mOutputData{64};
  WDL_PtrList<InputChannelSlot> mInputSlots;
  WDL_PtrList<OutputChannelSlot> mOutputSlots;

private:
  WDL_String mPresetFileError;
  void ParseChannelString(const char* channelIO);
  // Processed output saturates at the largest finite float (NaN gives 0), so the host never gets
  // a non-finite sample from the plug-in; the bypassed path is converted as it is.
  enum class OutputConversion { Saturated, AsIs };
  void ConvertOutputs(int nFrames, int offset, OutputConversion conversion);
  void ConvertInput(InputChannelSlot& slot, int nFrames, int offset);
  // Runs a block through step (RunDoubles or BypassDoubles) in pieces no longer than the scratch.
  void RunInPieces(int nFrames, void (IPlugBase::*step)(int), OutputConversion conversion);
};
