/*
 * Carries out the host's calls on a plug-in bundle and on the processes it owns. A call runs as a
 * lambda under GuardHostCall, checks its arguments, reaches the wrapped process or group, and
 * answers a result code, with data copied out through the caller's pointers. CreateProcess builds
 * a process, binds it to its type and wraps it; the bundle owns the wrapper until DestroyProcess
 * or its own end. Render needs a successful Prepare first, and drawing, port and view queries need
 * the view tree that OpenEditor stores.
 */
#include "HostEntries.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

inline constexpr int kMaxHostChannels = 32;

// Shared by all bundles of this loaded library; an id is not given back when its process is
// destroyed.
std::atomic<int32_t> gNextHostId{1};

// Cuts the text to capacity - 1 bytes so that the terminator fits: with capacity 4, "bypass"
// becomes "byp". A null buffer or a capacity of 0 or less writes nothing.
void CopyText(char* out, int capacity, const std::string& text) {
  if (!out || capacity <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

template <size_t N>
void CopyText(char (&out)[N], const std::string& text) {
  CopyText(out, static_cast<int>(N), text);
}

// Copies at most N codes but answers the full count: with N = 4 and six codes, four are copied and
// 6 is returned. A reader must therefore bound its loop by the array size as well as the count.
// Slots past the copied codes are not written, which is why callers reset the record first.
template <size_t N>
int32_t CopyCodes(int32_t (&out)[N], const std::vector<int>& codes) {
  const size_t n = std::min(codes.size(), N);
  std::copy_n(codes.begin(), n, out);
  return static_cast<int32_t>(codes.size());
}

// Throws instead of returning, so a failed check leaves the whole lambda at once. Use it only
// inside a GuardHostCall lambda, where the error becomes the call's result code.
void Require(bool condition) {
  if (!condition) throw HostLibraryError{kFicBadArgument};
}

// Pre-order walk; stops when visit answers false.
template <class Visit>
bool WalkViews(CPlugInView* view, int depth, Visit& visit) {
  // A false answer is passed up through each level of the recursion, so it ends the whole walk and
  // not just this subtree. The view must not be null.
  if (!visit(view, depth)) return false;
  for (int i = 0; i < view->GetSubViewCount(); ++i)
    if (!WalkViews(view->GetSubView(i), depth + 1, visit)) return false;
  return true;
}

}  // namespace

// Runs after the plug-in's creator has returned, so the process's constructor has finished before
// these fields are filled. A type without a group gives maker id 0. The channel counts start as
// the type's own and can be changed later through SetChannelCounts.
void FicProcessBinding::Bind(CEffectProcess& process, CEffectType& type, int32_t hostId) {
  process.mType = &type;
  process.mGroup = type.GetGroup();
  const CEffectGroup* group = type.GetGroup();
  process.mIdentity =
      SFicProcessIdentity{hostId, group ? group->GetMakerID() : 0, type.GetProductID(), type.GetTypeID()};
  process.mProcessKind = type.GetProcessKind();
  SetChannelCounts(process, type.GetInputChannels(), type.GetOutputChannels());
}

void FicProcessBinding::SetChannelCounts(CEffectProcess& process, int inputs, int outputs) {
  process.mInputs.store(inputs, std::memory_order_relaxed);
  process.mOutputs.store(outputs, std::memory_order_relaxed);
}

void FicProcessBinding::SetSampleRate(CEffectProcess& process, int rate) { process.mSampleRate = rate; }

void FicProcessBinding::SetBlockSize(CEffectProcess& process, int frames) { process.SetBlockSize(frames); }

// The block size is read through mProcess because the parameter is empty after the move, which
// needs mProcess to be declared before mCreationBlockSize. The process must not be null. The size
// stored here stays the upper limit for SetBlockSize.
FicHostProcess::FicHostProcess(std::unique_ptr<CEffectProcess> process)
    : mProcess(std::move(process)), mCreationBlockSize(mProcess->GetBlockSize()) {}

FicHostProcess::~FicHostProcess() {
  try {
    CloseEditorTree();
  } catch (...) {
    // The process goes anyway; a host has nobody to report to here.
  }
  // Still holds the tree if the port notice threw before CloseEditorTree reached its own reset.
  // Doing it in the body destroys the views while the process still exists.
  mEditorTree.reset();
}

int FicHostProcess::SetChannelCounts(int inputs, int outputs) {
  return GuardHostCall([&] {
    // Zero is accepted on either side, so 0 inputs with 2 outputs passes, while 33 on either side
    // is refused.
    Require(inputs >= 0 && inputs <= kMaxHostChannels && outputs >= 0 && outputs <= kMaxHostChannels);
    FicProcessBinding::SetChannelCounts(*mProcess, inputs, outputs);
    return kFicNoErr;
  });
}

int FicHostProcess::SetSampleRate(int rate) {
  return GuardHostCall([&] {
    Require(rate > 0);
    FicProcessBinding::SetSampleRate(*mProcess, rate);
    return kFicNoErr;
  });
}

int FicHostProcess::SetBlockSize(int frames) {
  return GuardHostCall([&] {
    // The limit is the size at creation, not the current one: a process created with 32 frames can
    // go down to 16 and back up to 32, but never to 64.
    Require(frames >= 1 && frames <= mCreationBlockSize);
    FicProcessBinding::SetBlockSize(*mProcess, frames);
    return kFicNoErr;
  });
}

int FicHostProcess::Prepare() {
  return GuardHostCall([&] {
    if (mPrepared.load()) return kFicAlreadyPrepared;
    mProcess->PrepareEffect();
    // Set only after PrepareEffect has returned. If that throws, the flag stays false, Render
    // keeps refusing and Prepare can be tried again.
    mPrepared.store(true);
    return kFicNoErr;
  });
}

int FicHostProcess::GetState(HostProcessState* state) {
  return GuardHostCall([&] {
    Require(state != nullptr);
    const CEffectProcess& p = *mProcess;
    *state = HostProcessState{};
    state->hostId = p.GetHostID();
    state->typeId = p.GetProcessIdentity()->typeId;
    state->prepared = mPrepared.load();
    state->processKind = p.GetProcessKind();
    state->inputs = p.GetNumInputs();
    state->outputs = p.GetNumOutputs();
    state->sampleRate = p.GetSampleRate();
    state->blockSize = p.GetBlockSize();
    state->masterBypassIndex = p.GetMasterBypassControlIndex();
    state->bypassed = p.IsBypassed();
    state->sideChainLinked = p.IsSideChainLinked();
    state->changeCount = p.GetChangeCount();
    state->controlCount = p.GetNumControls();
    state->idleCount = p.GetIdleCount();
    state->renderCount = mRenderCount.load();
    return kFicNoErr;
  });
}

int FicHostProcess::CountControls(int* count) {
  return GuardHostCall([&] {
    Require(count != nullptr);
    *count = mProcess->GetNumControls();
    return kFicNoErr;
  });
}

int FicHostProcess::GetControlInfo(int index, HostControlInfo* info) {
  return GuardHostCall([&] {
    const CPluginControl& c = *mProcess->GetControl(index);
    Require(info != nullptr);
    *info = HostControlInfo{};
    info->index = index;
    info->id = c.GetID();
    info->kind = c.GetKind();
    // The name carries its shorter forms after line feeds, so the host receives them in the same
    // text, cut at the end of the buffer.
    CopyText(info->name, c.GetName());
    info->minimum = c.GetMinimum();
    info->maximum = c.GetMaximum();
    info->step = c.GetStep();
    info->defaultPlain = c.GetDefaultPlain();
    info->defaultValue = c.GetDefaultValue();
    info->value = c.GetValue();
    info->itemCount = c.GetItemCount();
    info->automatable = c.IsAutomatable();
    // Only linear controls have a prefix range; for the other kinds both fields keep the values of
    // the fresh record.
    if (const auto* linear = dynamic_cast<const CPluginControl_Linear*>(&c)) {
      info->prefixLowest = linear->GetUnitPrefixRange().lowestExponent;
      info->prefixHighest = linear->GetUnitPrefixRange().highestExponent;
    }
    return kFicNoErr;
  });
}

int FicHostProcess::GetControlItem(int index, int item, char* text, int capacity) {
  return GuardHostCall([&] {
    const CPluginControl& c = *mProcess->GetControl(index);
    // The item range is checked here because GetItem answers "" outside it, which the host could
    // not tell from an item with empty text.
    Require(text != nullptr && capacity > 0 && item >= 0 && item < c.GetItemCount());
    CopyText(text, capacity, c.GetItem(item));
    return kFicNoErr;
  });
}

int FicHostProcess::GetControlValue(int index, int* value) {
  return GuardHostCall([&] {
    // The returned pointer is dropped: the call is made so that an index GetControl refuses ends
    // here, before the process is asked for the value.
    mProcess->GetControl(index);
    Require(value != nullptr);
    return mProcess->ReadControlValue(index, value);
  });
}

int FicHostProcess::GetControlDefault(int index, int* value) {
  return GuardHostCall([&] {
    mProcess->GetControl(index);
    Require(value != nullptr);
    return mProcess->ReadControlDefault(index, value);
  });
}

int FicHostProcess::SetControlValue(int index, int value) {
  return GuardHostCall([&] {
    mProcess->GetControl(index);
    mProcess->PushControlValue(index, value);
    return kFicNoErr;
  });
}

// Converts the given code without reading or changing the control's current value. On an on/off
// control, code 0 gives floor(0.5000000001 + 0.5) = 1, while code -1 falls just short and gives 0.
int FicHostProcess::ControlToPlain(int index, int value, double* plain) {
  return GuardHostCall([&] {
    const CPluginControl& c = *mProcess->GetControl(index);
    Require(plain != nullptr);
    *plain = c.ControlToValue(value);
    return kFicNoErr;
  });
}

// A discrete control truncates the plain value first, so 0.9 on an on/off control gives the code
// of 0, which is -2147483648.
int FicHostProcess::PlainToControl(int index, double plain, int* value) {
  return GuardHostCall([&] {
    const CPluginControl& c = *mProcess->GetControl(index);
    Require(value != nullptr);
    *value = c.ValueToControl(plain);
    return kFicNoErr;
  });
}

int FicHostProcess::TouchControl(int index) {
  return GuardHostCall([&] { return mProcess->TouchControl(index); });
}

int FicHostProcess::ReleaseControl(int index) {
  return GuardHostCall([&] { return mProcess->ReleaseControl(index); });
}

int FicHostProcess::SetMasterBypass(bool on) {
  return GuardHostCall([&] {
    const int index = mProcess->GetMasterBypassControlIndex();
    const CPluginControl& c = *mProcess->GetControl(index);
    // On is the control's maximum and off its minimum, pushed the same way as in SetControlValue.
    // For a 0..1 control these are the codes 2147483647 and -2147483648.
    mProcess->PushControlValue(index, c.ValueToControl(on ? c.GetMaximum() : c.GetMinimum()));
    return kFicNoErr;
  });
}

// Asks the process for the answer, whereas GetControlInfo reports the flag stored in the control.
int FicHostProcess::IsAutomatable(int index, short* automatable) {
  return GuardHostCall([&] {
    Require(automatable != nullptr);
    return mProcess->AnswerAutomatable(index, automatable);
  });
}

int FicHostProcess::ControlAtPoint(Point point, int* index) {
  return GuardHostCall([&] {
    Require(index != nullptr);
    return mProcess->ControlAtPoint(point, index);
  });
}

int FicHostProcess::HighlightControl(int index, bool on, short color) {
  return GuardHostCall([&] { return mProcess->IgnoreControlHighlight(index, on, color); });
}

int FicHostProcess::GetControlRecord(int index, HostControlRecord* record) {
  return GuardHostCall([&] {
    const CPluginControl& c = *mProcess->GetControl(index);
    Require(record != nullptr);
    // The last field of the record is the number of automation points and so the limit for
    // GetAutomationPoint, which counts from 0: with 3 points, n runs from 0 to 2.
    const HostControlLog& log = c.GetHostLog();
    *record = HostControlRecord{c.GetValue(),     log.setCount,   log.touchCount,
                                log.releaseCount, log.touchDepth, static_cast<int32_t>(log.automation.size())};
    return kFicNoErr;
  });
}

int FicHostProcess::GetAutomationPoint(int index, int n, HostAutomationPoint* point) {
  return GuardHostCall([&] {
    const auto& automation = mProcess->GetControl(index)->GetHostLog().automation;
    Require(point != nullptr && n >= 0 && n < static_cast<int>(automation.size()));
    *point = automation[static_cast<size_t>(n)];
    return kFicNoErr;
  });
}

int FicHostProcess::ClearHostRecords() {
  return GuardHostCall([&] {
    // A gesture in progress stays open.
    for (int i = 1; i <= mProcess->GetNumControls(); ++i) {
      // Control indices run from 1 to the count inclusive, unlike list items and automation
      // points, which start at 0.
      HostControlLog& log = mProcess->GetControl(i)->HostLog();
      // Only the depth survives: a log with 5 sets, 2 touches, 1 release and depth 1 becomes 0, 0,
      // 0 and 1. After a clear, touches minus releases therefore need not equal the depth.
      const int32_t depth = log.touchDepth;
      log = HostControlLog{};
      log.touchDepth = depth;
    }
    return kFicNoErr;
  });
}

int FicHostProcess::LinkSideChain() {
  return GuardHostCall([&] {
    mProcess->SideChainLinked();
    return kFicNoErr;
  });
}

int FicHostProcess::UnlinkSideChain() {
  return GuardHostCall([&] {
    mProcess->SideChainUnlinked();
    return kFicNoErr;
  });
}

// Audio thread: no allocation, no lock; the checks only read atomics.
int FicHostProcess::Render(float** inputs, float** outputs, int frames) {
  return GuardHostCall([&] {
    // The acquire load pairs with the store in Prepare, so a render that sees true also sees what
    // PrepareEffect wrote. Refusals are returned rather than raised with Require, because throwing
    // can allocate memory.
    if (!mPrepared.load(std::memory_order_acquire)) return kFicNotPrepared;
    // The bound is the current block size, not the one at creation. Zero frames pass and still
    // reach RenderBlock.
    if (frames < 0 || frames > mProcess->GetBlockSize()) return kFicBadArgument;
    mProcess->RenderBlock(inputs, outputs, frames);
    // Counts only blocks that RenderBlock finished; a refusal or an exception skips it.
    mRenderCount.fetch_add(1, std::memory_order_relaxed);
    return kFicNoErr;
  });
}

int FicHostProcess::GetLatency(int* samples) {
  return GuardHostCall([&] {
    Require(samples != nullptr);
    return mProcess->ReportLatency(samples);
  });
}

int FicHostProcess::CountChunks(int* count) {
  return GuardHostCall([&] {
    Require(count != nullptr);
    return mProcess->StateChunkCount(count);
  });
}

int FicHostProcess::GetChunkId(int index, OSType* id) {
  return GuardHostCall([&] {
    Require(id != nullptr);
    return mProcess->StateChunkIdAt(index, id);
  });
}

int FicHostProcess::GetChunkSize(OSType id, int* size) {
  return GuardHostCall([&] {
    Require(size != nullptr);
    return mProcess->StateChunkByteSize(id, size);
  });
}

int FicHostProcess::SaveChunk(OSType id, SFicPlugInChunk* chunk) {
  return GuardHostCall([&] {
    // The record must at least hold the 56-byte header, or the header fields could not be used.
    Require(chunk != nullptr && chunk->capacity >= kFicChunkHeaderBytes);
    const int result = mProcess->SaveStateChunk(id, chunk);
    // Tested after the save, because the plug-in fills in size itself: capacity 100 with size 120
    // answers kFicChunkOverrun. A failure code from the plug-in is passed on as it is.
    if (result == kFicNoErr && chunk->size > chunk->capacity) return kFicChunkOverrun;
    return result;
  });
}

int FicHostProcess::LoadChunk(OSType id, SFicPlugInChunk* chunk) {
  return GuardHostCall([&] {
    Require(chunk != nullptr && chunk->capacity >= kFicChunkHeaderBytes);
    return mProcess->LoadStateChunk(id, chunk);
  });
}

int FicHostProcess::CompareChunk(SFicPlugInChunk* chunk, bool* same) {
  return GuardHostCall([&] {
    Require(chunk != nullptr && chunk->capacity >= kFicChunkHeaderBytes && same != nullptr);
    return mProcess->MatchStateChunk(chunk, same);
  });
}

int FicHostProcess::Idle() {
  return GuardHostCall([&] { return mProcess->Idle(0); });
}

int FicHostProcess::GetEditorRect(Rect* rect) {
  return GuardHostCall([&] {
    Require(rect != nullptr);
    mProcess->ReportEditorRect(rect);
    return kFicNoErr;
  });
}

int FicHostProcess::OpenEditor() {
  return GuardHostCall([&] {
    // The returned tree is owned here from this point. A null tree returns before mEditorTree
    // changes, so an editor that was already open stays. mPortSet is also left alone when a tree
    // is replaced, so a port set earlier is still withdrawn at close.
    std::unique_ptr<CPlugInView> tree(mProcess->BuildHostView());
    if (!tree) return kFicNoView;
    // The new tree first: the plug-in already points at its views, not the old ones.
    mEditorTree = std::move(tree);
    return kFicNoErr;
  });
}

// A closed editor is not an error here: the count is 0, whereas GetEditorView answers kFicNoView.
int FicHostProcess::CountEditorViews(int* count) {
  return GuardHostCall([&] {
    Require(count != nullptr);
    int n = 0;
    // The comma expression counts the view and then answers true, so the walk reaches the whole
    // tree.
    auto visit = [&n](CPlugInView*, int) { return ++n, true; };
    if (mEditorTree) WalkViews(mEditorTree.get(), 0, visit);
    *count = n;
    return kFicNoErr;
  });
}

// Views are numbered in walk order, parents before children. For a root with two children, the
// first of which has one child, n = 0, 1, 2, 3 gives the root, the first child, its child and the
// second child, at depths 0, 1, 2 and 1.
int FicHostProcess::GetEditorView(int n, HostViewNode* node) {
  return GuardHostCall([&] {
    Require(node != nullptr && n >= 0);
    if (!mEditorTree) return kFicNoView;
    int seen = 0;
    bool found = false;
    auto visit = [&](CPlugInView* view, int depth) {
      if (seen++ != n) return true;
      *node = HostViewNode{};
      CopyText(node->className, view->GetClassName());
      node->viewId = view->GetViewID();
      node->bounds = view->GetBounds();
      node->depth = depth;
      node->enabled = view->IsEnabled();
      node->subViewCount = view->GetSubViewCount();
      found = true;
      // Ends the walk once the view is copied, so the rest of the tree is not visited.
      return false;
    };
    WalkViews(mEditorTree.get(), 0, visit);
    // An n past the last view ends as kFicBadArgument, with the caller's node untouched.
    Require(found);
    return kFicNoErr;
  });
}

int FicHostProcess::SetEditorPort(GrafPtr port) {
  return GuardHostCall([&] {
    if (!mEditorTree) return kFicNoView;
    mProcess->HostPortChanged(port);
    // Recorded after the process has taken the port, so closing knows whether there is one to
    // withdraw. Setting a null port here means no second notice at close.
    mPortSet = port != nullptr;
    return kFicNoErr;
  });
}

int FicHostProcess::DrawEditor(const Rect* area) {
  return GuardHostCall([&] {
    if (!mEditorTree) return kFicNoView;
    mEditorTree->Draw(area);
    return kFicNoErr;
  });
}

// Closing twice answers kFicNoView the second time; the destructor uses CloseEditorTree directly,
// which accepts a closed editor.
int FicHostProcess::CloseEditor() {
  return GuardHostCall([&] {
    if (!mEditorTree) return kFicNoView;
    CloseEditorTree();
    return kFicNoErr;
  });
}

void FicHostProcess::CloseEditorTree() {
  if (!mEditorTree) return;
  if (mPortSet) {
    // Cleared before the notice, so that if HostPortChanged throws, a later close or the
    // destructor does not send it again.
    mPortSet = false;
    // The process is told while its views still exist, before the tree is destroyed.
    mProcess->HostPortChanged(nullptr);
  }
  mEditorTree.reset();
}

FicPlugInBundle::FicPlugInBundle(std::unique_ptr<CEffectGroup> group) : mGroup(std::move(group)) {}

// Processes go before the group because Bind gave them pointers to the group and to their type.
// Popping one at a time fixes the order, which the vector's own destruction would not promise.
FicPlugInBundle::~FicPlugInBundle() {
  while (!mProcesses.empty()) mProcesses.pop_back();  // newest first
  mGroup.reset();
}

int FicPlugInBundle::GetGroupInfo(HostGroupInfo* info) {
  return GuardHostCall([&] {
    Require(info != nullptr);
    const CEffectGroup& g = *mGroup;
    *info = HostGroupInfo{};
    CopyText(info->makerName, g.GetMakerName());
    info->makerId = g.GetMakerID();
    CopyText(info->productName, g.GetProductName());
    info->productVersion = g.GetProductVersion();
    info->featureCodeCount = CopyCodes(info->featureCodes, g.GetFeatureCodes());
    info->effectTypeCount = g.GetNumEffectTypes();
    info->started = g.IsStarted();
    info->eventPumpCount = g.GetEventPumpCount();
    return kFicNoErr;
  });
}

int FicPlugInBundle::CountEffectTypes(int* count) {
  return GuardHostCall([&] {
    Require(count != nullptr);
    *count = mGroup->GetNumEffectTypes();
    return kFicNoErr;
  });
}

int FicPlugInBundle::GetEffectTypeInfo(int index, HostEffectTypeInfo* info) {
  return GuardHostCall([&] {
    const CEffectType* t = mGroup->GetEffectType(index);
    // A null type, the answer for an index the group does not know, ends as kFicBadArgument like a
    // null info.
    Require(t != nullptr && info != nullptr);
    *info = HostEffectTypeInfo{};
    info->typeId = t->GetTypeID();
    info->productId = t->GetProductID();
    info->categoryBits = t->GetCategoryBits();
    CopyText(info->name, t->GetTypeName());
    info->featureValue = t->GetFeatureValue();
    info->inputStem = t->GetInputStem();
    info->outputStem = t->GetOutputStem();
    info->stemArgument = t->GetStemArgument();
    info->inputChannels = t->GetInputChannels();
    info->outputChannels = t->GetOutputChannels();
    info->processKind = t->GetProcessKind();
    info->featureCodeCount = CopyCodes(info->featureCodes, t->GetFeatureCodes());
    info->featuresBeforeCreator = t->GetFeaturesBeforeCreator();
    info->hasCreator = t->GetProcessCreator() != nullptr;
    return kFicNoErr;
  });
}

// The caller's pointer is nulled before the type is looked up, so a later failure leaves it null.
// On success it is only borrowed: the bundle keeps ownership, and the host gives the process back
// through DestroyProcess.
int FicPlugInBundle::CreateProcess(OSType typeId, IHostProcess** process) {
  return GuardHostCall([&] {
    Require(process != nullptr);
    *process = nullptr;
    CEffectType* type = mGroup->FindEffectType(typeId);
    if (!type) return kFicUnknownEffectType;
    std::unique_ptr<CEffectProcess> made;
    try {
      made.reset(type->CreateProcess());
    } catch (const HostLibraryError&) {
      // Passed on so that the library's own code reaches the host; any other exception from the
      // creator is reported as kFicProcessNotCreated.
      throw;
    } catch (...) {
      return kFicProcessNotCreated;
    }
    if (!made) return kFicProcessNotCreated;
    // Bound before it is wrapped and stored, so the host cannot reach a process without its
    // identity. A creator that fails uses up no host id.
    FicProcessBinding::Bind(*made, *type, gNextHostId.fetch_add(1));
    // Each wrapper is held by pointer, so the addresses given to the host stay valid when the
    // vector grows.
    mProcesses.push_back(std::make_unique<FicHostProcess>(std::move(made)));
    *process = mProcesses.back().get();
    return kFicNoErr;
  });
}

int FicPlugInBundle::DestroyProcess(IHostProcess* process) {
  return GuardHostCall([&] {
    auto it =
        std::find_if(mProcesses.begin(), mProcesses.end(), [process](const auto& p) { return p.get() == process; });
    // The pointer is only compared with the owned ones, never followed, so null, a process of
    // another bundle or one already destroyed is refused.
    Require(process != nullptr && it != mProcesses.end());
    // Destroys the wrapper, which first closes an open editor; the host's pointer is invalid
    // afterwards.
    mProcesses.erase(it);
    return kFicNoErr;
  });
}
