// The process of a small plug-in bundle over the library, loaded by
// test_rtas_bundle with dlopen. Shaped like the adapter: it registers a MIDI client in
// PrepareEffect and unregisters it when it goes. What it does with audio:
// output = input x gain (+ the key input while linked), or the input while
// bypassed. It reports the MIDI events of the last block as its latency, so
// that a host can see them arrive.
#include <cstring>

#include "CEffectProcess.h"
#include "FakeBundle.h"
#include "FicEngine.h"

namespace {

constexpr OSType kChunkId = MakeOSType("BdCk");
constexpr int kChunkBytes = kFicChunkHeaderBytes + 4;  // the gain control's code

class BundleProcess : public virtual CEffectProcess {
public:
  ~BundleProcess() override { FicUnRegisterDirectMIDIClient(mMidi); }

  void PrepareEffect() override {
    SetMasterBypassControlIndex(
        AddControl(new CPluginControl_OnOff(MakeOSType("bypa"), "Master Bypass\nByp", false, true)));
    AddControl(new CPluginControl_Linear(MakeOSType("gain"), "Gain", 0.0, 4.0, 0.01, 1.0, true));
    if (GetProcessKind() != kFicProcessKindOffline)
      for (int n = 7; n >= 1 && !mMidi; --n)
        if (FicRegisterDirectMIDIClient(n, this, GetProcessIdentity(), &mMidi) != 0) mMidi = nullptr;
    if (mMidi) mMidi->Open(0, "Bundle Midi", 1, 0);
  }

  int ApplyControlToPlug(int index) override {
    if (index == 2) mGain = static_cast<float>(GetControl(2)->ControlToValue(GetControl(2)->GetValue()));
    return 0;
  }

  void RenderBlock(float** inputs, float** outputs, int nFrames) override {
    mEvents = 0;
    if (mMidi) {
      const HostMidiBufferList* list = mMidi->IncomingBuffers();
      for (uint32_t b = 0; b < list->count; ++b) mEvents += static_cast<int>(list->buffers[b]->count);
    }
    const int key = IsSideChainLinked() ? GetNumInputs() : -1;
    for (int ch = 0; ch < GetNumOutputs(); ++ch)
      for (int i = 0; i < nFrames; ++i)
        outputs[ch][i] = IsBypassed() ? inputs[ch][i] : inputs[ch][i] * mGain + (key >= 0 ? inputs[key][i] : 0.0f);
  }

  int ReportLatency(int* samples) override {
    *samples = mEvents;
    return 0;
  }

  int StateChunkCount(int* count) override {
    *count = 1;
    return 0;
  }
  int StateChunkIdAt(int index, OSType* id) override {
    if (index != 1) return kFicChunkRejected;
    *id = kChunkId;
    return 0;
  }
  int StateChunkByteSize(OSType id, int* size) override {
    if (id != kChunkId) return kFicChunkRejected;
    *size = kChunkBytes;
    return 0;
  }
  int SaveStateChunk(OSType id, SFicPlugInChunk* chunk) override {
    if (id != kChunkId || chunk->capacity < kChunkBytes) return kFicChunkRejected;
    const int code = GetControl(2)->GetValue();
    std::memcpy(chunk->Payload(), &code, 4);
    chunk->chunkId = id;
    chunk->size = kChunkBytes;
    return 0;
  }
  int LoadStateChunk(OSType id, SFicPlugInChunk* chunk) override {
    if (id != kChunkId || chunk->size < kChunkBytes || chunk->size > chunk->capacity) return kFicChunkRejected;
    int code = 0;
    std::memcpy(&code, chunk->Payload(), 4);
    PushControlValue(2, code);
    IncrementChangeCount();
    return 0;
  }
  int MatchStateChunk(SFicPlugInChunk* chunk, bool* same) override {
    if (chunk->chunkId != kChunkId) return kFicChunkRejected;
    int code = 0;
    std::memcpy(&code, chunk->Payload(), 4);
    *same = chunk->size >= kChunkBytes && code == GetControl(2)->GetValue();
    return 0;
  }

  CPlugInView* BuildHostView() override {
    auto* container = new CNoResourceView(400, 300);
    container->AddView("!BundleView[('NoID')]", 0, 0, 400, 300, 0);
    return container;
  }

private:
  HostMidiClient* mMidi = nullptr;
  float mGain = 1.0f;
  int mEvents = 0;
};

class BundleProcessRTAS : public BundleProcess, public CEffectProcessRTAS {};

}  // namespace

CEffectProcess* NewBundleProcess() { return new BundleProcessRTAS; }
