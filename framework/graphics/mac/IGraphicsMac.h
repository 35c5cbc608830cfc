#pragma once
// The macOS editor platform: presents the backing bitmap, runs native menus, text entry,
// alerts, panels and the colour picker, answers folder paths, opens links, hides and shows the
// pointer and loads PNG images from the plug-in's bundle. It hosts the editor in a Carbon user
// pane inside a host window (IGraphicsCarbon, made by AttachCarbonView) or in a Cocoa view
// (IGraphicsCocoa_vZarvolint2_rtas, made by AttachCocoaView, directly in a parent view or in a
// borderless child window over a host window, AttachToHostWindow); never both at once. The
// frame rate, cursor, opacity and tooltips are the Cocoa view's: on the Carbon path they do
// nothing.
//
// Threads: every operation runs on the main (user-interface) thread.
// Failures: no container or no draw context -> PresentToScreen false, OpenPopupMenu null,
// OpenTextEntry nothing, RunFileDialog only empties the file; a bundle that is not found (for
// example an empty mBundleId) -> LoadBundlePng null, paths left unchanged.
#include <wdl/heapbuf.h>
#include <wdl/wdlstring.h>

#include "IGraphics.h"

class IGraphicsCarbon;
typedef const struct CGColorSpaceObject* CGColorSpaceRef;

class IGraphicsMac : public IGraphics {
public:
  static constexpr int kBundleIdGrowth = 128;
  static constexpr int kDoublingGrowth = 4096;
  static constexpr int kDoublingAlign = 32;
  static constexpr double kDoublingScale = 1.9;                   // a device scale above this doubles pixels
  static constexpr unsigned kFirstDisplayProfileSystem = 0x1070;  // 10.7
  static constexpr unsigned kAssumedSystemVersion = 0x1040;       // when the system does not say

  IGraphicsMac(IPlugBase* plug, int width, int height, int fps = 0);
  ~IGraphicsMac() override;

  bool PresentToScreen(IRECT* area) override;
  bool MeasureText(IText* style, const char* str, IRECT* r) override;
  void CancelTextEntry() override;
  // The core's resize, then the pane's; answers false (nothing here calls it).
  bool SetEditorSize(int w, int h, bool keepControls) override;
  bool HasOpenView() override;
  const char* ViewApiName() override;
  int ShowAlert(const char* text, const char* caption, int type) override;
  IPopupMenu* OpenPopupMenu(IPopupMenu* menu, IRECT* area) override;
  void OpenTextEntry(IControl* c, IText* style, IRECT* area, const char* text, IParam* param) override;
  void GetPluginExecutablePath(WDL_String* out) override;
  void GetBundleFolder(WDL_String* out) override;
  void GetDesktopFolder(WDL_String* out) override;
  void GetAppSupportFolder(WDL_String* out) override;
  void RunFileDialog(WDL_String* file, int action, WDL_String* dir, const char* extensions) override;
  bool RunColorPicker(IColor* c) override;
  // False, opening nothing, for a null or empty text.
  bool OpenLink(const char* url) override;
  // First DetachView; then a new view bound to this editor, added to the parent view when that is
  // not null. The editor holds one reference to the view until DetachView.
  void* AttachCocoaView(void* parentView) override;
  // First DetachView; then the pane in window at (x, y) (a null parent: the window's content
  // view or root control). A null window attaches nothing and answers null.
  void* AttachCarbonView(WindowRef window, ControlRef parent, short x, short y) override;
  // A borderless child window over the host's window, centred across it when wider, holding the
  // Cocoa view. A null window does nothing; a second call first detaches the first child.
  void AttachToHostWindow(WindowRef hostWindow) override;
  // Closes the child window and lets go of the host window's wrapper (the host's window itself
  // stays). Without a host window only DetachView takes effect.
  void DetachFromHostWindow() override;
  void DetachView() override;
  // The Cocoa view (null on the Carbon path).
  void* NativeView() override;
  int ZeroQuery() override { return 0; }
  // Cocoa view only: restarts its timer at fps (a rate below 1 keeps the current one).
  void ChangeFrameRate(int fps) override;
  void SetCursorShape(int kind) override;
  void SetViewOpacity(int alpha) override;
  void ConcealPointer() override;
  void RevealPointer() override;
  void RegisterTooltipRects() override;
  LICE_IBitmap* LoadBundlePng(int resourceId, const char* name) override;
  bool LoadBundlePngSize(int resourceId, const char* name, int* width, int* height) override;

  IGraphicsCarbon* CarbonPane() const { return mCarbonPane; }
  // The bundle identifier every bundle lookup goes through.
  void SetBundleId(const char* id) { mBundleId.Set(id); }
  const char* BundleId() const { return mBundleId.Get(); }

  IGraphicsCarbon* mCarbonPane = nullptr;
  void* mCocoaView = nullptr;
  WDL_String mBundleId;
  CGColorSpaceRef mColorSpace = nullptr;
  WDL_HeapBuf mDoublingBuffer{kDoublingGrowth};
  void* mHostWindow = nullptr;
};

// A new memory bitmap from the resource "name" (its last path component without the extension)
// of type png in the bundle with that identifier; null when the name does not end in ".png"
// (any case), the bundle or resource is missing or the image cannot be decoded.
LICE_IBitmap* LoadPngFromBundle(const char* bundleId, const char* name);
// The width and height in the header of that same resource, read with libpng up to the image
// data and decoding none of it; false when the resource is missing or its header is unusable.
bool PngSizeFromBundle(const char* bundleId, const char* name, int* width, int* height);

// The user's application-support folder (UTF-8), as GetAppSupportFolder answers it.
void AppSupportFolderPath(WDL_String* out);

// Makes the folder when nothing is at the path, with mode 0755 (the process's file-mode mask is
// not touched: changing it would race every other thread). True when a folder is there
// afterwards; false for an empty path, a path that holds something else (not used), or a folder
// that could not be made.
bool EnsureFolderExists(WDL_String* path);
