/*
 * Ties one plug-in instance to the host's process: publishes its parameters as controls, shows its
 * editor and hands it audio, MIDI and transport. PrepareEffect publishes the controls and tries
 * for a MIDI client once, then sets channel counts and sample rate; the transport calls and the
 * MIDI part of RenderBlock use that client and cope with having none. Control values travel both
 * ways, through ApplyControlToPlug into the plug-in and through PushControlValue out to the host,
 * with parameter i at control index i + kParamControlIndexOffset. The editor object is made on
 * demand and deleted before the plug-in whose editor it points to.
 */
#include "IPlugProcess.h"

#include <CEffectGroup.h>
#include <FicEngine.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <Carbon.h>

#include "IPlugCustomUI.h"
#include "IPlugDigiView.h"
#include "IGraphics.h"

IPlugProcess::IPlugProcess(OSType chunkId) : mChunkId(chunkId) {
  mOwnedPlug = CreatePlugInstance();
  mPlug = dynamic_cast<IPlugRTAS*>(mOwnedPlug);
  if (!mPlug) {
    // A constructor that throws gets no destructor call, so the instance has to be freed here.
    delete mOwnedPlug;
    mOwnedPlug = nullptr;
    throw HostLibraryError{kFicProcessNotCreated};
  }
}

IPlugProcess::~IPlugProcess() {
  // The editor object unbinds the views still bound to it, so a view the host keeps never
  // calls it afterwards.
  delete mEditorUI;
  mEditorUI = nullptr;
  mHostSubview = nullptr;
  // Touch and release stay balanced: a control the plug-in still touches (the current gain
  // while automation is written) is released before the plug-in goes, as often as the adapter
  // touched it and no more (a touch the host made itself is the host's).
  for (size_t i = 0; i < mGestureDepth.size(); ++i)
    for (int depth = mGestureDepth[i]; depth > 0; --depth) ReleaseControl(static_cast<int>(i));
  FicUnRegisterDirectMIDIClient(mMidiClient);
  mMidiClient = nullptr;
  // mPlug is the same object seen as an IPlugRTAS, so it is cleared but not deleted a second time.
  delete mOwnedPlug;
  mOwnedPlug = nullptr;
  mPlug = nullptr;
}

// ---------------------------------------------------------------- controls

void IPlugProcess::PushControlValue(int controlIndex, int value) {
  GetControl(controlIndex)->SetValue(value);
  SetControlValue(controlIndex, value);
}

int IPlugProcess::ReadControlValue(int controlIndex, int* value) { return GetControlValue(controlIndex, value); }
int IPlugProcess::ReadControlDefault(int controlIndex, int* value) {
  return GetControlDefaultValue(controlIndex, value);
}
void IPlugProcess::BeginControlGesture(int controlIndex) {
  if (controlIndex < 0) return;
  // The table grows to the highest index touched so far, and new entries start at 0.
  if (static_cast<size_t>(controlIndex) >= mGestureDepth.size())
    mGestureDepth.resize(static_cast<size_t>(controlIndex) + 1, 0);
  ++mGestureDepth[static_cast<size_t>(controlIndex)];
  TouchControl(controlIndex);
}

void IPlugProcess::EndControlGesture(int controlIndex) {
  if (controlIndex < 0) return;
  // The depth never drops below 0, yet the release is passed on even when no touch was counted.
  // Two begins and one end leave a depth of 1, which the destructor pays back with one release.
  if (static_cast<size_t>(controlIndex) < mGestureDepth.size() && mGestureDepth[static_cast<size_t>(controlIndex)] > 0)
    --mGestureDepth[static_cast<size_t>(controlIndex)];
  ReleaseControl(controlIndex);
}

int IPlugProcess::ControlCodeFor(int controlIndex, double plainValue) {
  return GetControl(controlIndex)->ValueToControl(plainValue);
}
int IPlugProcess::ControlCode(int controlIndex) { return GetControl(controlIndex)->GetValue(); }
double IPlugProcess::ControlPlainValue(int controlIndex, int code) {
  return GetControl(controlIndex)->ControlToValue(code);
}

int IPlugProcess::ApplyControlToPlug(int controlIndex) {
  // The master bypass is a control with no parameter behind it, so it is not passed to the
  // plug-in. An index that is skipped still answers 0.
  if (mPlug && IsValidControlIndex(controlIndex) && controlIndex != GetMasterBypassControlIndex())
    mPlug->ApplyHostControlChange(controlIndex);
  return 0;
}

void IPlugProcess::PushAllParamsToControls() {
  for (int i = 0; i < mPlug->NParams(); ++i) {
    int code;
    // A parameter that yields no control code is skipped and its control keeps its value. The
    // plug-in must exist here; LoadStateChunk checks that before it calls.
    if (mPlug->ControlCodeOfParam(i, &code)) PushControlValue(i + kParamControlIndexOffset, code);
  }
}

// ---------------------------------------------------------------- idle, resources, views

void IPlugProcess::PumpHostIdle() {
  Idle(0);
  if (GetGroup()) GetGroup()->PumpEvents();
}

short IPlugProcess::EnterBundleResources() { return UseBundleResourceFile(); }
void IPlugProcess::LeaveBundleResources(short previous) { RestoreResourceFile(previous); }

void IPlugProcess::RunIdle() {
  CEffectProcess::RunIdle();
  if (mOwnedPlug) mOwnedPlug->HandleIdle();
}

IGraphics* IPlugProcess::PlugEditor() const { return mOwnedPlug ? mOwnedPlug->GetEditor() : nullptr; }

namespace {
// The class name in this text is the one IPlugGroup::StartGroup registers; change both together,
// or AddView has no such class to build.
constexpr char kPlaceholderViewDescription[] = "!IPlugDigiView[('NoID')]";
constexpr OSType kTokenClassSetValue = 'SETV';
constexpr OSType kTokenWindowResize = 'WNRS';
constexpr OSType kTokenSender = 'DGDN';
constexpr OSType kTokenTargetProcess = 'Proc';
}  // namespace

// The cast relies on StoreEditor being given nothing but an IPlugCustomUI (or null).
IPlugCustomUI* IPlugProcess::EditorObject() {
  if (!mEditorUI) mEditorUI = new IPlugCustomUI(this);
  return static_cast<IPlugCustomUI*>(mEditorUI);
}

// The library may destroy the view on its own, which leaves mHostSubview pointing at nothing
// valid. A dying view takes itself off the editor object's list, so looking the address up there
// tells whether it may still be used.
IPlugDigiView* IPlugProcess::LiveSubview() const {
  auto* ui = static_cast<IPlugCustomUI*>(mEditorUI);
  return ui && ui->HasView(mHostSubview) ? mHostSubview : nullptr;
}

void IPlugProcess::ReportEditorRect(Rect* out) {
  if (!mOwnedPlug) return;
  // The result is also kept in mEditorRect, which BuildHostView later uses as the size of its
  // views.
  EditorObject()->EditorExtent(&mEditorRect.left, &mEditorRect.top, &mEditorRect.right, &mEditorRect.bottom);
  if (out) *out = mEditorRect;
}

CPlugInView* IPlugProcess::BuildHostView() {
  if (!mOwnedPlug) return nullptr;
  CNoResourceView* container = nullptr;
  try {
    // The extent is read here only when the editor object is new; otherwise the size last stored
    // in mEditorRect is used.
    if (!mEditorUI)
      EditorObject()->EditorExtent(&mEditorRect.left, &mEditorRect.top, &mEditorRect.right, &mEditorRect.bottom);
    container = new CNoResourceView(mEditorRect.right, mEditorRect.bottom);
    mHostSubview = dynamic_cast<IPlugDigiView*>(
        container->AddView(kPlaceholderViewDescription, 0, 0, mEditorRect.right, mEditorRect.bottom, 0));
    if (mHostSubview) mHostSubview->BindEditor(mEditorUI);
    return container;
  } catch (...) {
    // The editor object goes first, so a view already bound loses its link before the container is
    // deleted. With mEditorUI null, the next call makes a new object and reads the extent again.
    delete mEditorUI;
    mEditorUI = nullptr;
    delete container;
    mHostSubview = nullptr;
    return nullptr;
  }
}

void IPlugProcess::HostPortChanged(GrafPtr port) {
  mHostPort = port;
  CEffectProcess::HostPortChanged(port);
  if (port) {
    // Only an editor object that already exists is shown; a port that arrives before one is made
    // just gets stored.
    if (mEditorUI) mEditorUI->ShowInWindow(GetWindowFromPort(port), mEditorOffsetX, mEditorOffsetY);
    return;
  }
  if (mEditorUI) mEditorUI->HideFromWindow();
  // Asks LiveSubview instead of using mHostSubview, because the view may already be gone when the
  // port is taken away.
  if (IPlugDigiView* view = LiveSubview()) view->SetEnabled(false);
}

void IPlugProcess::RequestEditorResize(int, int, bool keepControls) {
  if (mEditorUI) mEditorUI->HideFromWindow();
  if (mOwnedPlug) mOwnedPlug->PrepareEditorResize(keepControls);
  HostTokenRecord record{};  // every byte set, the unused word included
  record.destination = GetHostID();
  record.messageClass = kTokenClassSetValue;
  record.message = kTokenWindowResize;
  record.sender = kTokenSender;
  record.targetKind = kTokenTargetProcess;
  record.id = GetHostID();
  record.totalSize = static_cast<int16_t>(sizeof record);
  FicSDSDispatchToken(&record);
}

// The point is not used: the editor reports which parameter the click hit. A negative answer means
// none and gives control index 0.
int IPlugProcess::ControlAtPoint(Point, int* controlIndex) {
  IGraphics* editor = PlugEditor();
  int param = editor ? editor->TakeHostClickParam() : -1;
  if (controlIndex) *controlIndex = param >= 0 ? param + kParamControlIndexOffset : 0;
  return 0;
}

int IPlugProcess::HostVersionCode() {
  int32_t answer = FicGetVersion();
  if (answer < 0) return 0;  // no engine, or no such entry
  // Only the low 16 bits count; if their top bit is set the value is negative and the answer is 0.
  auto word = static_cast<int16_t>(answer);
  if (word < 0) return 0;
  // Version word 0xMMmp: major in the high byte, minor and patch in the two low nibbles.
  int major = (word >> 8) & 0xFF, minor = (word >> 4) & 0xF, patch = word & 0xF;
  // The word 0x0812 splits into major 8, minor 1 and patch 2 and gives 0x080102, so versions
  // compare correctly as plain integers.
  return major << 16 | minor << 8 | patch;
}

// ---------------------------------------------------------------- effect preparation

void IPlugProcess::PublishControls() {
  // The bypass is added before the parameters, and these follow in their own order. Indexes are
  // worked out from that order elsewhere, so it must not change.
  auto* bypass = new CPluginControl_OnOff(kMasterBypassControlId, "Master Bypass\nMastrByp\nMByp\nByp", false, true);
  SetMasterBypassControlIndex(AddControl(bypass));
  for (int i = 0; i < mPlug->NParams(); ++i) {
    IParam* p = mPlug->GetParam(i);
    // The ID follows from the parameter's position (parameter 3 gets 0x206C6423), so inserting or
    // moving a parameter changes the IDs of those after it.
    OSType id = kParamControlIdBase + static_cast<OSType>(i);
    CPluginControl* control = nullptr;
    switch (p->Kind()) {
      case kTypeBool:
      case kTypeEnum: {
        std::vector<std::string> items;
        for (int k = 0; k < p->DisplayTextCount(); ++k) items.emplace_back(p->DisplayTextAt(k, nullptr));
        control = new CPluginControl_List(id, p->ParamName(), std::move(items), static_cast<int>(p->Default()),
                                          p->HostAutomatable());
        break;
      }
      case kTypeInt:
        control =
            new CPluginControl_Discrete(id, p->ParamName(), static_cast<int>(p->Min()), static_cast<int>(p->Max()),
                                        static_cast<int>(p->Value()), p->HostAutomatable());
        break;
      case kTypeDouble:
        control = new CPluginControl_Linear(id, p->ParamName(), p->Min(), p->Max(), p->Step(), p->Value(),
                                            p->HostAutomatable(), kStandardUnitPrefixRange);
        break;
      default: break;
    }
    if (control) AddControl(control);
  }
}

void IPlugProcess::PrepareEffect() {
  if (!mPlug) return;
  // A second preparation publishes nothing twice and registers no second client.
  if (!mControlsPublished) {
    PublishControls();
    mControlsPublished = true;
  }
  if (GetProcessKind() != kFicProcessKindOffline && !mMidiTried) {
    // Set before the attempt, so a failed registration is not tried again at the next preparation.
    mMidiTried = true;
    std::string name = std::string(mPlug->EffectTitle()) + " Midi";
    // Tries 7 down to 1 and keeps the first registration that both returns 0 and delivers a
    // client. If all fail, mMidiClient stays null.
    for (int n = 7; n >= 1; --n) {
      HostMidiClient* client = nullptr;
      if (FicRegisterDirectMIDIClient(n, this, GetProcessIdentity(), &client) == 0 && client) {
        mMidiClient = client;
        mMidiClient->Open(0, name.c_str(), 1, 0);
        break;
      }
    }
  }
  mPlug->ApplyHostChannelCounts(GetNumInputs(), GetNumOutputs());
  mPlug->ChangeSampleRate(static_cast<double>(GetSampleRate()));
  // The reset comes last, so it runs with the new channel counts and sample rate in place.
  mPlug->ResetProcessing();
}

void IPlugProcess::SideChainLinked() {
  CEffectProcess::SideChainLinked();
  if (mPlug) mPlug->UpdateSideChainLink(true);
}

void IPlugProcess::SideChainUnlinked() {
  CEffectProcess::SideChainUnlinked();
  if (mPlug) mPlug->UpdateSideChainLink(false);
}

// ---------------------------------------------------------------- real-time process

IPlugProcessRTAS::IPlugProcessRTAS(OSType chunkId) : CEffectProcess(), IPlugProcess(chunkId), CEffectProcessRTAS() {
  // Plug() cannot be null here, as the base constructor throws when there is no IPlugRTAS.
  Plug()->AttachHostProcess(this);
}

IPlugProcessRTAS::~IPlugProcessRTAS() = default;

double IPlugProcessRTAS::HostTempo() {
  double tempo = 0.0;
  if (mMidiClient) mMidiClient->GetTempo(&tempo);
  return tempo;
}

void IPlugProcessRTAS::HostTimeSignature(int* num, int* den) {
  // Without a client the caller's values stand, so they should hold a usable default beforehand.
  if (!mMidiClient || !num || !den) return;
  int32_t n = *num, d = *den;
  mMidiClient->GetTimeSignature(&n, &d);
  *num = n;
  *den = d;
}

int IPlugProcessRTAS::HostSamplePosition() {
  int64_t pos = 0;
  if (mMidiClient) mMidiClient->GetCurrentSamplePosition(&pos);
  // Keeps the low 32 bits: position 4294967301 comes back as 5, and 2147483648 comes back
  // negative.
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(pos) & 0xFFFFFFFFu));
}

void IPlugProcessRTAS::HostTransport(double* samplePosition, double* tempo, double* quarterNotes, double* spare1,
                                     int* num, int* den, double* spare2, double* spare3, bool* playing, bool* flag2) {
  // Without a client no output is written, so the caller must preset them. With one, every pointer
  // is written through and must be valid.
  if (!mMidiClient) return;
  int64_t current = 0;
  mMidiClient->GetCurrentSamplePosition(&current);
  *samplePosition = static_cast<double>(current);
  mMidiClient->GetTempo(tempo);
  int32_t n = *num, d = *den;
  mMidiClient->GetTimeSignature(&n, &d);
  *num = n;
  *den = d;
  bool play = false;
  mMidiClient->IsPlaying(&play);
  *playing = play;
  int64_t p = current;
  // While the transport is stopped the musical position is taken from the stopped position, though
  // *samplePosition still reports the current one.
  if (!play) mMidiClient->GetStoppedPosition(&p);
  int64_t ticks = 0;
  // A quarter note is 960000 ticks, so 1920000 ticks give 2.0.
  mMidiClient->GetTicksOfSamplePosition(&ticks, p);
  *quarterNotes = static_cast<double>(ticks) / 960000.0;
  *spare1 = *spare2 = *spare3 = 0.0;
  *flag2 = false;
}

int IPlugProcessRTAS::AnswerAutomatable(int controlIndex, short* automatable) {
  short answer = 0;
  // Index 1 is answered yes without asking the plug-in. For the others, a missing parameter or one
  // of kind kTypeNone answers 0.
  if (controlIndex == 1) {
    answer = 1;
  } else if (IPlugBase* plug = OwnedPlug()) {
    IParam* p = plug->GetParam(controlIndex - kParamControlIndexOffset);
    if (p && p->Kind() != kTypeNone) answer = p->HostAutomatable() ? 1 : 0;
  }
  if (automatable) *automatable = answer;
  return 0;
}

int IPlugProcessRTAS::ReportLatency(int* samples) {
  if (samples) *samples = OwnedPlug() ? OwnedPlug()->GetLatency() : 0;
  return 0;
}

void IPlugProcessRTAS::RenderBlock(float** inputs, float** outputs, int nFrames) {
  IPlugRTAS* plug = Plug();
  // Applied on every block, before the bypass test, so both render paths work with the current
  // counts.
  plug->ApplyHostChannelCounts(GetNumInputs(), GetNumOutputs());
  // A bypassed block returns before the MIDI loop, so events that arrive with it are not handed to
  // the plug-in.
  if (IsBypassed()) {
    plug->RenderHostBlockBypassed(inputs, outputs, nFrames);
    return;
  }
  if (mMidiClient) {
    if (const HostMidiBufferList* list = mMidiClient->IncomingBuffers()) {
      // The host's count is capped at kHostMidiMaxBuffers, so the loop stays within that many
      // entries whatever the list claims.
      uint32_t nBuffers = list->count < kHostMidiMaxBuffers ? list->count : kHostMidiMaxBuffers;
      for (uint32_t b = 0; b < nBuffers; ++b) {
        const HostMidiBuffer* buffer = list->buffers[b];
        if (!buffer || !buffer->events) continue;
        for (uint32_t e = 0; e < buffer->count; ++e) {
          const HostMidiEvent& he = buffer->events[e];
          // All events are handed over before the block is rendered; the frame offset travels with
          // each, so its place within the block is not lost.
          MidiShortEvent ev{he.frameOffset, he.status, he.data1, he.data2};
          plug->HandleMidiMessage(&ev);
        }
      }
    }
  }
  plug->RenderHostBlock(inputs, outputs, nFrames);
}
