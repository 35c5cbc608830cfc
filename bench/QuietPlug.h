#pragma once
// A plug-in for the benchmarks that answers the host services with nothing.
#include "IPlugBase.h"
#include "IGraphics.h"

namespace zvbench {

class QuietPlug : public IPlugBase {
public:
  explicit QuietPlug(int nParams = 30)
      : IPlugBase(nParams, "1-1", 0, "Bench", "", "Bench", 0x10000, 'BNCH', 'BNCH', 0, false, false, false, 0) {
    for (int i = 0; i < NParams(); ++i) GetParam(i)->DefineDouble("P", 0.5, 0.0, 1.0, 0.001, "dB");
  }
  ~QuietPlug() override {
    if (mEditor) mEditor->StopIdleThread();
  }
  void StartHostAutomation(int) override {}
  void SendHostAutomation(int, double) override {}
  void FinishHostAutomation(int) override {}
  void ResendHostAutomation() override {}
  int QueryHostSamplePosition() override { return 0; }
  double QueryHostTempo() override { return 0; }
  void QueryHostTimeSignature(int*, int*) override {}
  void QueryHostTransport(TransportSnapshot*) override {}
  bool ResizeEditorInHost(int, int, bool) override { return true; }
  bool ForwardMidiMessage(const MidiShortEvent*) override { return false; }
};

}  // namespace zvbench
