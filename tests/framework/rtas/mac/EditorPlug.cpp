/*
 * Builds a two-parameter plug-in with an editor and hands it out through a factory function, next
 * to one that answers its bundle identity. The constructor defines the parameters first, then
 * attaches the editor and adds its controls, and last refreshes the editor from the parameters.
 * Controls added later lie over earlier ones.
 */
#include "EditorPlug.h"

#include "IGraphicsMac.h"
#include "IPlugProcess.h"
#include "IPlugRTAS.h"
#include "ProbeControl.h"
#include "Zarvolint2Identity.h"

namespace {

using namespace editorplug;

class EditorPlug : public IPlugRTAS {
public:
  EditorPlug()
      : IPlugRTAS(32, kParams, "2-1 3-2", 0, "EditorPlug", "", "Tester", 0x10000, 'EDPL', 'TSTR', 0, true, false, false,
                  1) {
    GetParam(0)->DefineDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
    GetParam(1)->DefineInt("Steps", 0, 0, 10);
    auto* editor = new IGraphicsMac(this, kWidth, kHeight);
    editor->SetBundleId(kBundleId);
    AttachEditor(editor);
    editor->AddControl(new ProbeControl(this, IRECT(0, 0, kWidth, kHeight), -1, kBackdrop));
    editor->AddControl(new ProbeControl(this, kGainBox, 0, kGainColour));
    editor->AddControl(new ProbeControl(this, kPlainBox, -1, kPlainColour));
    RefreshEditorFromParams();
  }
  ~EditorPlug() override {
    // Runs before the base destructors, so the idle thread stops while the plug-in is still whole.
    if (mEditor) mEditor->StopIdleThread();
  }
  void NotifyEditorOpened() override { ++opened; }
  int opened = 0;
};

}  // namespace

IPlugBase* CreatePlugInstance() { return new EditorPlug; }

const PlugIdentity& BundledPlugIdentity() { return kZarvolint2Identity; }
