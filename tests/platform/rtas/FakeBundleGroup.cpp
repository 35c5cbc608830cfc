// The group of the small test bundle.
#include "CEffectGroup.h"
#include "CPlugInView.h"
#include "FakeBundle.h"

namespace {

class BundleView : public CCustomView {};

class BundleGroup : public CEffectGroup {
public:
  BundleGroup() {
    SetMaker("Bundle Maker", MakeOSType("BdMk"));
    SetProduct("Bundle", 1);
  }
  void StartGroup() override {
    CEffectGroup::StartGroup();
    // The name must stay equal to the one in the "!BundleView[('NoID')]" string that BuildHostView
    // passes to AddView in the process source.
    CViewClassRegistry::Register("BundleView", [] { return new BundleView; });
  }
  void DeclareEffectTypes() override {
    auto* type = new CEffectTypeRTAS(MakeOSType("BdT1"), MakeOSType("BdPr"), 2);
    type->SetTypeName("Bundle");
    type->SetStemFormats(kFicStemMono, kFicStemMono, 0);
    // The only tie to the process half: a plain function pointer, so this source needs the
    // declaration in FakeBundle.h but not the process class.
    type->SetProcessCreator(&NewBundleProcess);
    AddEffectType(type);
  }
};

}  // namespace

extern "C" CEffectGroup* NewPlugGroup() { return new BundleGroup; }
