#pragma once
// Small plug-in side fakes over the library, shaped like the adapter: a process
// base that reaches CEffectProcess virtually, completed by a real-time class
// that adds CEffectProcessRTAS; a group that declares two real-time types and
// registers a view class after the library's own start.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CEffectGroup.h"
#include "CEffectProcess.h"
#include "CPlugInView.h"

inline constexpr OSType kFakeMakerId = MakeOSType("FkMk");
inline constexpr OSType kFakeProductId = MakeOSType("FkPr");
inline constexpr OSType kFakeMonoType = MakeOSType("FkT1");
inline constexpr OSType kFakeStereoType = MakeOSType("FkT2");
inline constexpr OSType kFakeOfflineType = MakeOSType("FkT3");
inline constexpr char kFakeViewClass[] = "FakeView";

// What the fakes saw, in order; cleared by the tests.
std::vector<std::string>& FakeEvents();

class FakeView : public CCustomView {
public:
  void PaintArea(const Rect*) override { ++paints; }
  int paints = 0;
};

// Controls after PrepareEffect: 1 bypass, 2 "Gain" linear -24..12 dB,
// 3 "Mode" list of three, 4 "Steps" discrete 0..10, 5 "Link" on/off.
class FakeProcessBase : public virtual CEffectProcess {
public:
  FakeProcessBase() : previous(last) { ++live, last = this; }
  ~FakeProcessBase() override { --live, last = last == this ? previous : last; }
  static inline int live = 0;                     // fake processes in existence
  static inline FakeProcessBase* last = nullptr;  // the newest
  FakeProcessBase* previous;

  void PrepareEffect() override;
  int ApplyControlToPlug(int controlIndex) override;
  int SaveStateChunk(OSType id, SFicPlugInChunk* chunk) override;
  CPlugInView* BuildHostView() override;
  void HostPortChanged(GrafPtr port) override;

  std::vector<std::pair<int, int>> applied;  // control index and the value it held
  std::function<void(int)> onApply;          // runs inside ApplyControlToPlug
  std::vector<GrafPtr> ports;
  FakeView* view = nullptr;
};

class FakeProcess : public FakeProcessBase, public CEffectProcessRTAS {};

class FakeGroup : public CEffectGroup {
public:
  FakeGroup();
  ~FakeGroup() override { ++destroyed; }
  static inline int destroyed = 0;
  void StartGroup() override;
  void DeclareEffectTypes() override;
};

// What the test's NewPlugGroup answers; a FakeGroup unless set.
extern std::function<CEffectGroup*()> gFakeGroupFactory;
