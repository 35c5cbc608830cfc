/*
 * Applies a gain to the audio and logs what the host does in the plug-in's own parameters, so one
 * store serves as both settings and record. The constructor defines the four real controls and
 * attaches the click-recording editor. Attachment to the host then stores the version and block
 * size, and later MIDI events and audio blocks update the rest. The process pointer taken at
 * attachment is used once more in the destructor, to report touch depths.
 */
#include "ProbePlug.h"

#include <CEffectProcess.h>
#include <FicEngine.h>

#include <cstring>

#include "IPlugProcess.h"
#include "Zarvolint2Identity.h"

#include "NullGraphics.h"

namespace {

using namespace probe;

class ClickRecorder : public NullGraphics {
public:
  // Hands out a pending click once: reading resets it to -1, which stands for no click.
  int TakeHostClickParam() override {
    const int param = click;
    click = -1;
    return param;
  }
  int click = -1;
};

class ProbePlug : public IPlugRTAS {
public:
  ProbePlug()
      : IPlugRTAS(kBlocks, kParamCount, "2-1 3-2", 0, "Probe", "", "Tester", 0x10000, 'PRBE', 'TSTR', 0, true, false,
                  false, 1) {
    GetParam(kGain)->DefineDouble("Gain", 1.0, -10.0, 10.0, 0.1);
    GetParam(kTouch)->DefineInt("Touch", 0, 0, 1);
    IParam* choice = GetParam(kChoice);
    choice->DefineEnum("Choice", 1, 3);
    choice->AppendDisplayText(0, "Red");
    choice->AppendDisplayText(1, "Green");
    choice->AppendDisplayText(2, "Blue");
    choice->SetHostAutomatable(false);
    GetParam(kClick)->DefineInt("Click", 0, 0, 7);
    mClicks = new ClickRecorder;
    AttachEditor(mClicks);
    Record(kQueriedNumerator, 0);
    Record(kQueriedDenominator, 0);
  }

  ~ProbePlug() override {
    // Without a successful attachment there are no controls to read, so no token is sent.
    if (!mProcessSide) return;
    DestroyToken token{};
    token.magic = kDestroyTokenMagic;
    token.controlCount = mProcessSide->GetNumControls();
    // Controls count from 1 and the array from 0, so control 2 goes to touchDepth[1]. The limit of
    // 7 protects the array; unused entries stay zero.
    for (int i = 1; i <= token.controlCount && i <= 7; ++i)
      token.touchDepth[i - 1] = mProcessSide->GetControl(i)->GetHostLog().touchDepth;
    token.size = static_cast<int16_t>(sizeof token);
    FicSDSDispatchToken(&token);
  }

  void HandleHostAttached() override {
    // Taken while the process is whole; the destructor reads its controls through it.
    mProcessSide = dynamic_cast<CEffectProcess*>(HostProcess());
    QueryHostKind();
    Record(kVersionCode, HostVersionCode());
    Record(kBlockSize, GetBlockSize());
  }

  void HandleParamChange(int paramIdx) override {
    // The value is itself a parameter index, kept until TakeHostClickParam fetches it.
    if (paramIdx == kClick) mClicks->click = static_cast<int>(Value(kClick));
    if (paramIdx == kTouch) {
      if (GetParam(kTouch)->Value() >= 1.0)
        StartHostAutomation(kGain);
      else
        FinishHostAutomation(kGain);
    }
  }

  void HandleMidiMessage(const MidiShortEvent* event) override {
    const int n = static_cast<int>(Value(kEventCount));
    // Events past the eighth are counted but not stored. After 2 blocks, an event at offset 5 with
    // bytes 144, 60, 100 packs to 8197 * 16777216 + 9452644. Offsets must stay below 4096 or they
    // would run into the block count.
    if (n < kMaxEvents)
      Record(kFirstEvent + n, PackEvent(static_cast<int>(Value(kBlocks)), event->frameOffset, event->status,
                                        event->data1, event->data2));
    Record(kEventCount, n + 1);
  }

  void ProcessDoubles(double** inputs, double** outputs, int nFrames) override {
    // Counted before anything else, so an event arriving ahead of the first block carries 0 and
    // one arriving after it carries 1.
    Record(kBlocks, Value(kBlocks) + 1);
    TransportSnapshot t;
    QueryHostTransport(&t);
    Record(kSamplePosition, t.samplePosition);
    Record(kTempo, t.tempo);
    Record(kQuarterNotes, t.quarterNotePosition);
    Record(kNumerator, t.timeSigNumerator);
    Record(kDenominator, t.timeSigDenominator);
    Record(kPlaying, t.playing);
    Record(kSpare1, t.spare1);
    Record(kFlag2, t.flag2);
    Record(kQueriedTempo, QueryHostTempo());
    Record(kQueriedSamplePosition, QueryHostSamplePosition());
    int num = 0, den = 0;
    QueryHostTimeSignature(&num, &den);
    Record(kQueriedNumerator, num);
    Record(kQueriedDenominator, den);
    int connected = 0;
    for (int i = 0; i < NInChannels(); ++i) connected += InputIsConnected(i) ? 1 : 0;
    Record(kConnectedInputs, connected);

    const double gain = Value(kGain);
    // Each output reads the input of the same index, so there must be at least as many inputs as
    // outputs.
    for (int c = 0; c < NOutChannels(); ++c)
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = inputs[c][i] * gain;
  }

private:
  double Value(int idx) const { return GetParam(idx)->Value(); }
  void Record(int idx, double v) { GetParam(idx)->SetValue(v); }

  CEffectProcess* mProcessSide = nullptr;
  ClickRecorder* mClicks;  // owned as the editor
};

}  // namespace

IPlugBase* CreatePlugInstance() { return new ProbePlug; }

// The probe travels under the gain rider's identity, so a host sees the same group and types.
const PlugIdentity& BundledPlugIdentity() { return kZarvolint2Identity; }
