#pragma once
// A plug-in object whose host does nothing: automation goes nowhere, there is no transport, a
// resize succeeds and MIDI is not taken. Tests and benchmarks derive from it and override only
// what they record or answer differently.
#include "IPlugBase.h"

class NullHostPlug : public IPlugBase {
public:
  using IPlugBase::IPlugBase;

  void StartHostAutomation(int) override {}
  void SendHostAutomation(int, double) override {}
  void FinishHostAutomation(int) override {}
  void ResendHostAutomation() override {}
  int QueryHostSamplePosition() override { return 0; }
  double QueryHostTempo() override { return 0.0; }
  void QueryHostTimeSignature(int*, int*) override {}
  void QueryHostTransport(TransportSnapshot*) override {}
  bool ResizeEditorInHost(int, int, bool) override { return true; }
  bool ForwardMidiMessage(const MidiShortEvent*) override { return false; }
};
