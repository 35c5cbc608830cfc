#pragma once
// A host process for the plug-in side of the adapter: host controls on the host's int32 scales,
// touch and release, automation recorded between them, and a set-value that feeds straight back
// into the plug-in before it returns, as a real host library may.
#include <cmath>
#include <string>
#include <vector>

#include "IPlugRTAS.h"

class FakeProcess : public PlugProcessLink {
public:
  struct Control {
    Control(bool d, double lo, double hi) : discrete(d), min(lo), max(hi) {}
    bool discrete;
    double min, max;
    int code = 0;
    int touches = 0;
    int releases = 0;
    int strayReleases = 0;  // releases with no touch open: a real host would drop or misread them
    bool touched = false;
    std::vector<int> automation;  // codes received while touched
    std::vector<int> received;    // every code received
  };

  // Publishes control 1 (master bypass) and one control per parameter that has a kind.
  explicit FakeProcess(IPlugRTAS* plug, bool echo = true) : mPlug(plug), mEcho(echo) {
    controls.emplace_back(true, 0, 1);
    for (int i = 0, n = plug->NParams(); i < n; ++i) {
      IParam* p = plug->GetParam(i);
      if (p->Kind() == kTypeNone) break;
      Control c(p->Kind() != kTypeDouble, p->Min(), p->Max());
      c.code = Encode(c, p->IsDiscrete() ? std::trunc(p->Value()) : p->Value());
      controls.push_back(c);
    }
  }

  static int Encode(const Control& c, double v) {
    v = v < c.min ? c.min : std::fmin(c.max, v);
    double x = (v - c.min) / (c.max - c.min) * 4294967295.0 - 2147483648.0;
    double k = c.discrete ? std::trunc(x) : std::floor(x + 0.5);
    return static_cast<int>(std::fmin(2147483647.0, std::fmax(-2147483648.0, k)));
  }
  static double Decode(const Control& c, int k) {
    double v = c.min + (k + 2147483648.0) / 4294967295.0 * (c.max - c.min);
    return c.discrete ? std::floor(v + 0.5) : v;
  }

  // The host moves a control (automation playback or a host-side edit).
  void HostSets(int controlIndex, double plain) {
    Control& c = controls.at(static_cast<size_t>(controlIndex - 1));
    c.code = Encode(c, plain);
    mPlug->ApplyHostControlChange(controlIndex);
  }
  Control& At(int controlIndex) { return controls.at(static_cast<size_t>(controlIndex - 1)); }

  bool HasControl(int i) override { return i >= 1 && i <= static_cast<int>(controls.size()); }
  int ControlCodeFor(int i, double v) override { return Encode(At(i), v); }
  int ControlCode(int i) override { return At(i).code; }
  double ControlPlainValue(int i, int code) override { return Decode(At(i), code); }
  void PushControlValue(int i, int code) override {
    Control& c = At(i);
    c.code = code;
    c.received.push_back(code);
    if (c.touched) c.automation.push_back(code);
    ++pushes;
    if (mEcho && i != 1) mPlug->ApplyHostControlChange(i);
  }
  void BeginControlGesture(int i) override {
    At(i).touched = true;
    ++At(i).touches;
  }
  void EndControlGesture(int i) override {
    Control& c = At(i);
    ++c.releases;
    if (!c.touched) ++c.strayReleases;
    c.touched = false;
  }

  int HostBlockSize() override { return blockSize; }
  double HostTempo() override { return hasTransport ? tempo : 0.0; }
  void HostTimeSignature(int* num, int* den) override {
    if (hasTransport) *num = 3, *den = 4;
  }
  int HostSamplePosition() override { return hasTransport ? 1234 : 0; }
  void HostTransport(double* pos, double* t, double* qn, double* s1, int* num, int* den, double* s2, double* s3,
                     bool* play, bool* f2) override {
    if (!hasTransport) return;
    *pos = 1234;
    *t = tempo;
    *qn = 2.5;
    *s1 = 0;
    *num = 3;
    *den = 4;
    *s2 = 0;
    *s3 = 0;
    *play = playing;
    *f2 = false;
  }
  int HostVersionCode() override { return 0x0A0300; }
  void RequestEditorResize(int w, int h, bool) override { lastResize[0] = w, lastResize[1] = h; }
  void BumpChangeCount() override { ++changeCount; }

  std::vector<Control> controls;
  int blockSize = 512;
  bool hasTransport = false;
  bool playing = false;
  double tempo = 120.0;
  int changeCount = 0;
  int pushes = 0;
  int lastResize[2] = {0, 0};

private:
  IPlugRTAS* mPlug;
  bool mEcho;
};
