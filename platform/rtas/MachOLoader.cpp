// The bundle's loader entries, the only symbols a bundle exports.
#include <algorithm>
#include <vector>

#include "FicEngine.h"
#include "HostEntries.h"

namespace {

std::vector<FicPlugInBundle*>& OpenBundles() {
  static std::vector<FicPlugInBundle*> bundles;
  return bundles;
}

// The last bundle closed takes the engine and the registered view classes
// with it: their creators live in the bundle.
void ReleaseLibraryIfUnused() {
  if (!OpenBundles().empty()) return;
  SetEngineLookup(nullptr);
  CViewClassRegistry::Clear();
}

}  // namespace

extern "C" int NewMachOPlugIn(FicEntryLookup engine, IHostPlugIn** plugIn) {
  if (!plugIn) return kFicBadArgument;
  *plugIn = nullptr;
  const FicEntryLookup previous = GetEngineLookup();
  SetEngineLookup(engine);
  const int result = GuardHostCall([&] {
    std::unique_ptr<CEffectGroup> group(NewPlugGroup());
    if (!group) return kFicNoGroup;
    CEffectGroup& started = *group;
    auto bundle = std::make_unique<FicPlugInBundle>(std::move(group));
    started.StartGroup();
    OpenBundles().push_back(bundle.get());
    *plugIn = bundle.release();
    return kFicNoErr;
  });
  if (result != kFicNoErr) {
    // A failed load leaves the bundles already open as they were.
    SetEngineLookup(previous);
    ReleaseLibraryIfUnused();
  }
  return result;
}

extern "C" int CloseMachOPlugIn(IHostPlugIn* plugIn) {
  auto& bundles = OpenBundles();
  auto it = std::find(bundles.begin(), bundles.end(), plugIn);
  if (!plugIn || it == bundles.end()) return kFicBadArgument;
  FicPlugInBundle* bundle = *it;
  bundles.erase(it);
  delete bundle;
  ReleaseLibraryIfUnused();
  return kFicNoErr;
}
