/*
 * Supplies a complete fake plug-in and records what is done to it. NewPlugGroup hands out the
 * group, the group declares its types with NewFakeProcess as creator, and a process made that way
 * adds its controls and notes applied values and ports in its own members. The event list and the
 * group factory are shared by the whole program, so what one test leaves in them is seen by the
 * next.
 */
#include "RtasFakes.h"

#include <cstring>

// A function-local static is built at the first call, so the list is ready even for code that runs
// before main.
std::vector<std::string>& FakeEvents() {
  static std::vector<std::string> events;
  return events;
}

std::function<CEffectGroup*()> gFakeGroupFactory;

// The factory is looked at on each call, so a test can set it at any time before the group is
// asked for.
extern "C" CEffectGroup* NewPlugGroup() { return gFakeGroupFactory ? gFakeGroupFactory() : new FakeGroup; }

namespace {
CEffectProcess* NewFakeProcess() { return new FakeProcess; }
}  // namespace

void FakeProcessBase::PrepareEffect() {
  // The order of the AddControl calls must match the indices 1 to 5 listed in the header; a
  // control put in between would shift those after it.
  SetMasterBypassControlIndex(
      AddControl(new CPluginControl_OnOff(MakeOSType("bypa"), "Master Bypass\nByp", false, true)));
  AddControl(new CPluginControl_Linear(MakeOSType("gain"), "Gain\nGn", -24.0, 12.0, 0.1, 0.0, true));
  AddControl(new CPluginControl_List(MakeOSType("mode"), "Mode", {"Soft", "Medium", "Hard"}, 1, true));
  AddControl(new CPluginControl_Discrete(MakeOSType("stps"), "Steps", 0, 10, 3, false));
  AddControl(new CPluginControl_OnOff(MakeOSType("link"), "Link", true, true));
}

int FakeProcessBase::ApplyControlToPlug(int controlIndex) {
  // Recorded before the callback runs, so onApply already finds its own change at the back of the
  // list.
  applied.emplace_back(controlIndex, GetControl(controlIndex)->GetValue());
  if (onApply) onApply(controlIndex);
  return 0;
}

// Claims 8 payload bytes, writing them only where the record has room.
int FakeProcessBase::SaveStateChunk(OSType id, SFicPlugInChunk* chunk) {
  chunk->chunkId = id;
  if (chunk->PayloadCapacity() >= 8) std::memset(chunk->Payload(), 0xAB, 8);
  chunk->size = kFicChunkHeaderBytes + 8;
  return 0;
}

CPlugInView* FakeProcessBase::BuildHostView() {
  auto* container = new CNoResourceView(300, 200);
  // The cast relies on StartGroup having registered this class name with a creator that makes a
  // FakeView.
  view = static_cast<FakeView*>(container->AddView("!FakeView[('NoID')]", 0, 0, 300, 200, 0));
  return container;
}

void FakeProcessBase::HostPortChanged(GrafPtr port) {
  CEffectProcess::HostPortChanged(port);
  ports.push_back(port);
}

FakeGroup::FakeGroup() {
  SetMaker("Fake Maker", kFakeMakerId);
  SetProduct("Fake Product", 3);
  AddFeatureCode(14);
}

void FakeGroup::StartGroup() {
  CEffectGroup::StartGroup();
  CViewClassRegistry::Register(kFakeViewClass, [] { return new FakeView; });
  FakeEvents().push_back("view class registered");
}

void FakeGroup::DeclareEffectTypes() {
  FakeEvents().push_back(CViewClassRegistry::IsRegistered(kFakeViewClass) ? "types declared after the view"
                                                                          : "types declared");
  const std::pair<OSType, int> configs[] = {{kFakeMonoType, kFicStemMono}, {kFakeStereoType, kFicStemStereo}};
  for (const auto& [typeId, stem] : configs) {
    auto* type = new CEffectTypeRTAS(typeId, kFakeProductId, 2);
    type->SetTypeName("Fake");
    type->SetFeatureValue(6);
    type->SetStemFormats(stem, stem, 0);
    for (int code : {8, 48, 55}) type->AddFeatureCode(code);
    type->SetProcessCreator(&NewFakeProcess);
    type->AddFeatureCode(5);
    AddEffectType(type);
  }
  auto* offline = new CEffectType(kFakeOfflineType, kFakeProductId, 2);
  offline->SetStemFormats(kFicStemMono, kFicStemMono, 0);
  AddEffectType(offline);  // no creator
}
