/*
 * Answers the platform calls of IGraphics with fixed values, so no window, dialog or bitmap is
 * needed. Presenting reports success, while pickers, links and bitmap loads report failure or
 * null. Only the popup and file dialog overrides act: one drops pointer capture, the other empties
 * the caller's path.
 */
#pragma once
// An editor whose platform does nothing: for tests of the plug-in side that only watch what the
// plug-in tells its editor.
#include "IGraphics.h"

class NullGraphics : public IGraphics {
public:
  explicit NullGraphics(IPlugBase* plug = nullptr, int width = 1, int height = 1, int fps = 0)
      : IGraphics(plug, width, height, fps) {}

  bool PresentToScreen(IRECT*) override { return true; }
  void CancelTextEntry() override {}
  int ShowAlert(const char*, const char*, int) override { return kAlertNone; }
  IPopupMenu* OpenPopupMenu(IPopupMenu*, IRECT*) override {
    // Capture ends even though no menu opens; the null result then means no choice.
    ReleasePointerCapture();
    return nullptr;
  }
  void OpenTextEntry(IControl*, IText*, IRECT*, const char*, IParam*) override {}
  // The folder getters leave the string as it was, so earlier contents survive.
  void GetPluginExecutablePath(WDL_String*) override {}
  void GetBundleFolder(WDL_String*) override {}
  void GetDesktopFolder(WDL_String*) override {}
  void GetAppSupportFolder(WDL_String*) override {}
  void RunFileDialog(WDL_String* file, int, WDL_String*, const char*) override {
    // Clears any earlier path, so a cancelled dialog can't look like a choice; null is skipped.
    if (file) file->Set("");
  }
  bool RunColorPicker(IColor*) override { return false; }
  bool OpenLink(const char*) override { return false; }
  void* AttachCocoaView(void*) override { return nullptr; }
  void DetachView() override {}
  void* NativeView() override { return nullptr; }
  int ZeroQuery() override { return 0; }
  void ChangeFrameRate(int) override {}
  void SetCursorShape(int) override {}
  void SetViewOpacity(int) override {}
  void RegisterTooltipRects() override {}
  LICE_IBitmap* LoadBundlePng(int, const char*) override { return nullptr; }
  // On this false the two size outputs stay unwritten.
  bool LoadBundlePngSize(int, const char*, int*, int*) override { return false; }
};
