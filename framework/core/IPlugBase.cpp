/*
 * Implements the part of the plug-in that does not depend on the host: parameter edits, saved
 * state and presets. An edit from the editor is stored in its parameter and then sent to the host,
 * under the plug-in lock. Binary state is a bare run of doubles in parameter order, so that order
 * is part of the format; restoring it ends with a change notice for each parameter unless
 * mQuietRestore is set. The preset makers gather one value per parameter and meet in
 * StorePresetValues. mUseXmlState switches both state and presets to the XML form.
 */
#include "IPlugBase.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IGraphics.h"
#include "TextUtil.h"

// The parameters made here are still undefined; their definers must run before presets are made or
// values restored. The host services are pure virtual and must not be called from here.
IPlugBase::IPlugBase(int nParams, const char* channelIO, int nPresets, const char* effectName, const char* productName,
                     const char* makerName, int versionCode, int pluginId, int makerId, int latency, bool flagA,
                     bool flagB, bool flagC, int apiKind)
    : mPluginId(pluginId),
      mMakerId(makerId),
      mVersionCode(versionCode),
      mApiKind(apiKind),
      mFlagA(flagA),
      mFlagB(flagB),
      mFlagC(flagC),
      mLatencyFrames(latency > 0 ? latency : 0) {
  EmitTrace("IPlugBase", "%s", effectName ? effectName : "");
  for (int i = 0; i < nParams; ++i) mParams.Add(new IParam);
  // Numbered placeholders, which the preset makers fill in list order.
  for (int i = 0; i < nPresets; ++i) {
    auto* record = new PresetRecord;
    std::snprintf(record->mName, sizeof record->mName, "%s %d", "empty", i);
    mPresets.Add(record);
  }
  zv::CopyText(mEffectTitle, effectName);
  zv::CopyText(mProductTitle, productName);
  zv::CopyText(mMakerTitle, makerName);
  ParseChannelString(channelIO);
}

IPlugBase::~IPlugBase() {
  // The editor goes first, so that its controls never see a deleted parameter.
  delete mEditor;
  mEditor = nullptr;
  // Passing true deletes the objects as well as the list entries, since this class owns them.
  mParams.Empty(true);
  mPresets.Empty(true);
  mInputSlots.Empty(true);
  mOutputSlots.Empty(true);
  mChannelPairs.Empty(true);
  delete mDelayRing;
  mDelayRing = nullptr;
}

// ---------------------------------------------------------------- hooks

void IPlugBase::ResetProcessing() { WDL_MutexLock lock(&mLock); }
// The default hooks do nothing but wait for the lock. They are also called with it already held,
// which works because a WDL_Mutex may be taken again by the same thread.
void IPlugBase::HandleParamChange(int) { WDL_MutexLock lock(&mLock); }
void IPlugBase::HandleActiveChange(bool) { WDL_MutexLock lock(&mLock); }
void IPlugBase::HandleMidiMessage(const MidiShortEvent* event) { ForwardMidiMessage(event); }

// The default processing copies each input to the output of the same number and silences outputs
// without one: with 1 input and 2 outputs, the second output is zeros. memmove allows a host to
// pass the same buffer for both.
void IPlugBase::ProcessDoubles(double** inputs, double** outputs, int nFrames) {
  const int nIn = NInChannels(), nOut = NOutChannels();
  if (!outputs || nFrames <= 0) return;
  for (int j = 0; j < nOut; ++j) {
    double* out = outputs[j];
    if (!out) continue;
    const double* in = (inputs && j < nIn) ? inputs[j] : nullptr;
    if (in)
      std::memmove(out, in, sizeof(double) * static_cast<size_t>(nFrames));
    else
      std::memset(out, 0, sizeof(double) * static_cast<size_t>(nFrames));
  }
}

// ---------------------------------------------------------------- editor edits

void IPlugBase::SetParameterFromGUI(int paramIdx, double normalised) {
  EmitTrace("SetParameterFromGUI", "%d %f", paramIdx, normalised);
  // Held across the store, the host notice and the change handler, so a render that takes the lock
  // never runs between them.
  WDL_MutexLock lock(&mLock);
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->AssignNormalised(normalised);
  SendHostAutomation(paramIdx, normalised);
  HandleParamChange(paramIdx);
}

// Takes a plain value too, turning it into a position first: 5 in a linear 0..10 becomes 0.5.
// Unlike SetParameterFromGUI it does not run HandleParamChange.
void IPlugBase::SetParameterFromGUI1(int paramIdx, double value, bool isNormalised) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  if (!isNormalised) value = param->NormaliseValue(value);
  EmitTrace("SetParameterFromGUI1", "%d %f", paramIdx, value);
  WDL_MutexLock lock(&mLock);
  param->AssignNormalised(value);
  SendHostAutomation(paramIdx, value);
}

// Takes ownership: the destructor deletes the editor. The bitmaps and parameter positions are set
// up before mEditor is assigned, so RefreshEditorFromParams does not reach a half-prepared editor.
void IPlugBase::AttachEditor(IGraphics* editor) {
  if (!editor) return;
  WDL_MutexLock lock(&mLock);
  editor->CreateBackingBitmaps();
  for (int i = 0; i < NParams(); ++i) editor->ForwardParamValue(i, GetParam(i)->CurrentNormalised(), true);
  mEditor = editor;
}

// ---------------------------------------------------------------- host detection

void IPlugBase::SetHost(const char* hostName, int hostVersion) {
  // An unrecognised name stores 0, distinct from the initial -1 that stands until a host is set.
  mHostKind = static_cast<int32_t>(LookupHostKind(hostName));
  mHostVersionCode = hostVersion;
  EmitTrace("SetHost", "%s %d", hostName ? hostName : "", hostVersion);
}

WDL_String IPlugBase::DescribeHost() {
  // The longest display name, "iZotope RX Audio Editor", has 23 characters and fills this buffer
  // exactly with its terminator.
  char name[kHostNameSize];
  HostKindName(static_cast<HostKind>(QueryHostKind()), name);
  return WDL_String(name);
}

const char* IPlugBase::DescribePluginApi() { return PluginApiName(QueryPluginApi()); }

// ---------------------------------------------------------------- state

bool IPlugBase::SerializeParams(StateChunk* chunk) {
  WDL_MutexLock lock(&mLock);
  if (mUseXmlState) return SerializeParams2XMLString(chunk);
  if (!chunk) return false;
  for (int i = 0; i < NParams(); ++i) {
    IParam* p = GetParam(i);
    EmitTrace("SerializeParams", "%d %s %f", i, p->ParamName(), p->Value());
    // A failure midway returns false without taking back the values already put, so the caller
    // must discard the chunk.
    if (chunk->PutDouble(p->Value()) < 0) return false;
  }
  return true;
}

int IPlugBase::UnserializeParams(const StateChunk* chunk, int startPos, bool onlyRestorable) {
  // Held for the whole restore, so a render under the lock never sees a mix of old and new values.
  WDL_MutexLock lock(&mLock);
  if (mUseXmlState) return UnSerializeXMLString2Params(chunk, startPos, onlyRestorable);
  int pos = startPos;
  if (NParams() > 0 && pos >= 0) {
    for (int i = 0; i < NParams(); ++i) {
      IParam* p = GetParam(i);
      EmitTrace("UnserializeParams", "%d %s %f", i, p->ParamName(), p->Value());
      double v = 0.0;
      pos = chunk ? chunk->GetDouble(&v, pos) : -1;
      // A short image restores what it holds; a parameter without a value keeps its own.
      if (pos < 0) break;
      // The value has been read even when it is not stored; otherwise every later parameter would
      // take its neighbour's value.
      if (!onlyRestorable || p->Restorable()) p->StorePlain(v);
    }
  }
  // Runs after all values are in, so a handler that looks at other parameters sees the restored
  // ones. It covers parameters that kept their value, and runs even when the data fell short.
  if (!mQuietRestore)
    for (int i = 0; i < NParams(); ++i) HandleParamChange(i);
  return pos;
}

// Under XML state the answer is always false, meaning not known to be equal.
bool IPlugBase::StateChunkMatches(const double* data, int startIdx, int dataCount) {
  if (mUseXmlState) return false;
  const int n = NParams();
  if (n == 0) return true;
  // The sum is made in 64 bits, so a large startIdx cannot overflow past the check.
  if (!data || startIdx < 0 || static_cast<long long>(startIdx) + n > dataCount) return false;
  bool same = true;
  for (int i = 0; i < n; ++i) {
    double stored;
    // Copied bytewise, as the host's data need not be aligned for a double.
    std::memcpy(&stored, data + startIdx + i, sizeof stored);
    // Comparing as floats ignores differences too small for that type: 20000.0001 and 20000 count
    // as equal.
    float diff = static_cast<float>(GetParam(i)->Value()) - static_cast<float>(stored);
    // Written as a negated "less than" so that a NaN counts as different.
    if (!(std::fabs(static_cast<double>(diff)) < 1e-5)) same = false;
  }
  return same;
}

// ---------------------------------------------------------------- presets

PresetRecord* IPlugBase::FirstUninitialisedPreset() const {
  // Slots are filled in list order, so the order of the maker calls decides the preset numbers.
  // When none is left the makers do nothing.
  for (int i = 0; i < NPresets(); ++i)
    if (!GetPreset(i)->mInitialised) return GetPreset(i);
  return nullptr;
}

// values must hold NParams() entries. Earlier data is cleared first, so a record can be filled
// again. The XML form gets the name as stored in the record, after any shortening.
void IPlugBase::StorePresetValues(PresetRecord* record, const char* name, const double* values) {
  record->mInitialised = true;
  zv::CopyText(record->mName, name);
  record->mData.Clear();
  if (mUseXmlState) {
    SerializePresetParam2XMLString(values, &record->mData, record->mName);
    return;
  }
  for (int i = 0; i < NParams(); ++i)
    if (record->mData.PutDouble(values[i]) < 0) break;
}

// The arguments are pairs of an int index and a value whose type follows the parameter's kind.
// With parameter 0 discrete and parameter 1 a double, 0, 3, 1, 0.5 sets them to 3 and 0.5. Passing
// 3.0 for the discrete one would be undefined, and so would a call before the parameters are
// defined.
void IPlugBase::MakeNamedPreset(PresetRecord* record, const char* name, int pairCount, va_list pairs) {
  if (!record) return;
  std::vector<double> values(static_cast<size_t>(NParams()), kPresetUnsetValue);
  for (int k = 0; k < pairCount; ++k) {
    int idx = va_arg(pairs, int);
    IParam* p = GetParam(idx);
    // An unknown index still consumes a double, which is then dropped, so the following pairs stay
    // in step if a double was passed.
    double v = (p && p->IsDiscrete()) ? static_cast<double>(va_arg(pairs, int)) : va_arg(pairs, double);
    if (p) values[static_cast<size_t>(idx)] = v;
  }
  StoreNamedValues(record, name, values);
}

// Entries still at kPresetUnsetValue are overwritten in the caller's vector, so naming a parameter
// with exactly that value has the same effect as not naming it.
void IPlugBase::StoreNamedValues(PresetRecord* record, const char* name, std::vector<double>& values) {
  for (int i = 0; i < NParams(); ++i)
    if (values[static_cast<size_t>(i)] == kPresetUnsetValue) values[static_cast<size_t>(i)] = GetParam(i)->Value();
  StorePresetValues(record, name, values.data());
}

// Indices without a parameter are skipped, and a repeated index takes its last value.
void IPlugBase::MakePresetFromParamList(const char* name, const int* indices, const double* values, int count) {
  PresetRecord* record = FirstUninitialisedPreset();
  if (!record) return;
  std::vector<double> named(static_cast<size_t>(NParams()), kPresetUnsetValue);
  for (int k = 0; k < count; ++k)
    if (GetParam(indices[k])) named[static_cast<size_t>(indices[k])] = values[k];
  StoreNamedValues(record, name, named);
}

// Expects exactly one argument for each parameter, in index order; there is no count to check
// against, so adding a parameter means extending every call.
void IPlugBase::MakePresetFromValues(const char* name, ...) {
  PresetRecord* record = FirstUninitialisedPreset();
  if (!record) return;
  std::vector<double> values(static_cast<size_t>(NParams()));
  va_list ap;
  va_start(ap, name);
  for (int i = 0; i < NParams(); ++i)
    values[static_cast<size_t>(i)] =
        GetParam(i)->IsDiscrete() ? static_cast<double>(va_arg(ap, int)) : va_arg(ap, double);
  va_end(ap);
  StorePresetValues(record, name, values.data());
}

void IPlugBase::MakePresetFromNamedParams(const char* name, int pairCount, ...) {
  va_list ap;
  va_start(ap, pairCount);
  MakeNamedPreset(FirstUninitialisedPreset(), name, pairCount, ap);
  va_end(ap);
}

// Addresses the slot directly and overwrites a preset already there; an index out of range does
// nothing.
void IPlugBase::MakePresetAtFromNamedParams(int presetIdx, const char* name, int pairCount, ...) {
  va_list ap;
  va_start(ap, pairCount);
  MakeNamedPreset(GetPreset(presetIdx), name, pairCount, ap);
  va_end(ap);
}

void IPlugBase::FillPresetFromNamedParams(PresetRecord* record, const char* name, int pairCount, ...) {
  va_list ap;
  va_start(ap, pairCount);
  MakeNamedPreset(record, name, pairCount, ap);
  va_end(ap);
}

// Adds a record of its own, so it works when no placeholder is left. The list owns the record from
// here on.
void IPlugBase::AppendPresetFromNamedParams(const char* name, int pairCount, ...) {
  auto* record = new PresetRecord;
  record->mUserAdded = true;
  mPresets.Add(record);
  va_list ap;
  va_start(ap, pairCount);
  MakeNamedPreset(record, name, pairCount, ap);
  va_end(ap);
}

void IPlugBase::FillPresetFromDefaults(PresetRecord* record, const char* name) {
  if (!record) return;
  std::vector<double> values(static_cast<size_t>(NParams()));
  for (int i = 0; i < NParams(); ++i) values[static_cast<size_t>(i)] = GetParam(i)->Default();
  StorePresetValues(record, name, values.data());
}

void IPlugBase::MakePresetFromDefaults(const char* name) { FillPresetFromDefaults(FirstUninitialisedPreset(), name); }

void IPlugBase::RefreshEditorFromParams() {
  if (!mEditor) return;
  // Sends plain values with false, where AttachEditor sends 0..1 positions with true.
  for (int i = 0; i < NParams(); ++i) mEditor->ForwardParamValue(i, GetParam(i)->Value(), false);
}

// After a deletion the index stays put, because the next record has moved into its place. Later
// presets get lower numbers, and pointers to the deleted records become invalid.
void IPlugBase::DropUnusedPresets() {
  for (int i = 0; i < mPresets.GetSize();) {
    if (!mPresets.Get(i)->mInitialised)
      mPresets.Delete(i, true);
    else
      ++i;
  }
}
