/*
 * Host requests and parameter changes land in one list in the order they occur, so a test can
 * check sequence as well as content, while the editor double keeps its own record of forwarded
 * values and reports its destruction through a caller's flag.
 */
#pragma once
// A plug-in object with the host services a host adapter would supply, recording what it is asked.
#include <atomic>
#include <string>
#include <vector>

#include "NullGraphics.h"
#include "NullHostPlug.h"

struct HostCall {
  std::string what;
  int paramIdx;
  // Stays 0 for "start" and "finish", which carry no value.
  double value;
};

class TestPlug : public NullHostPlug {
public:
  explicit TestPlug(int nParams = 4, const char* channelIO = "2-2", int nPresets = 2, int latency = 0)
      : NullHostPlug(nParams, channelIO, nPresets, "Effect", "Product", "Maker", 0x10012, 'QKVD', 'QKVA', latency, true,
                     false, false, static_cast<int>(PluginApi::RTAS)) {}

  void StartHostAutomation(int i) override { calls.push_back({"start", i, 0}); }
  void SendHostAutomation(int i, double v) override { calls.push_back({"send", i, v}); }
  void FinishHostAutomation(int i) override { calls.push_back({"finish", i, 0}); }
  bool ForwardMidiMessage(const MidiShortEvent*) override {
    // Counted apart from calls, so MIDI traffic leaves that sequence unchanged.
    ++forwarded;
    return false;
  }
  void HandleParamChange(int i) override {
    IPlugBase::HandleParamChange(i);
    // Read after the base handler has run, so the entry holds the value as it stands then.
    calls.push_back({"change", i, GetParam(i)->Value()});
  }

  using IPlugBase::CreateDelayRing;
  using IPlugBase::mQuietRestore;
  using IPlugBase::mUseXmlState;

  std::vector<HostCall> calls;
  int forwarded = 0;
};

class FakeEditor : public NullGraphics {
public:
  explicit FakeEditor(bool* deleted = nullptr) : mDeleted(deleted) {}
  ~FakeEditor() override {
    if (mDeleted) *mDeleted = true;
  }
  void CreateBackingBitmaps() override { ++bitmaps; }
  void ForwardParamValue(int i, double v, bool normalised) override { forwarded.push_back({i, v, normalised}); }
  struct Fwd {
    int i;
    double v;
    bool normalised;
  };
  std::vector<Fwd> forwarded;
  int bitmaps = 0;

private:
  // Not owned; when non-null it must outlive the editor, whose destructor writes to it.
  bool* mDeleted;
};
