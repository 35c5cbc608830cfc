#pragma once
// The editor's drawing surface and control container. IGraphics owns the controls (paint order,
// index 0 the backdrop), the backing bitmap every control paints into, the pointer capture, the
// frame rate of the editor timer and one background thread that ticks the plug-in every 10 ms.
// It is abstract: presenting, native menus and text fields, dialogs, folders, the cursor and the
// view that delivers input come from a platform subclass (IGraphicsMac on macOS).
//
// Threads: everything runs on the editor's (main) thread except the background thread, which
// only calls IPlugBase::HandleBackgroundTick, and MarkControlChanged(i, false), which the plug-in
// may call from its audio thread for a control without a parameter. IGraphics takes no lock;
// value changes sent to the plug-in take the plug-in lock inside SetParameterFromGUI.
//
// Destruction: the background thread calls a virtual of the plug-in, so the plug-in class stops
// it (StopIdleThread) in its own destructor before its members go; ~IGraphics stops it as well.
#include <atomic>
#include <thread>

#include <wdl/ptrlist.h>
#include <wdl/wdlstring.h>

#include "IControl.h"
#include "IGraphicsStructs.h"
#include "IPopupMenu.h"

class IPlugBase;
class IParam;
class LICE_IBitmap;
class LICE_CachedFont;

// Carbon handles as the platform names them.
typedef struct OpaqueWindowPtr* WindowRef;
typedef struct OpaqueControlRef* ControlRef;

// Process-wide caches of images and fonts, shared by every editor of every instance.
// GraphicsStaticInit sets them up when the bundle loads; the clears delete every cached bitmap
// or font (no editor may still use them) and are safe to call more than once.
void GraphicsStaticInit();
void BitmapCacheClear();
void FontCacheClear();
// How many times the image cache has decoded a bitmap's pixels in this process (each image once,
// at its first use); for tests and measurements.
int ImageCacheDecodeCount();

// Reads a typed value in the "C" locale: optional blanks, sign, digits, point, fraction, exponent,
// stopping at the first character that does not fit; 0 when no number starts the text. The first
// "k" (else "K") is read as a decimal point and multiplies by 1000 ("2k5" is 2500). A value that is
// not finite (overflow, "inf", "nan") comes back as NaN, which ApplyEnteredText refuses.
double ParseValueText(IParam* p, const char* text);

// The font height to ask for after a font of the given height came out with lineHeight:
// height x height / lineHeight, rounded. A line height of 0 or less, or equal to height, leaves
// the height as it is.
int CorrectedFontHeight(int height, int lineHeight);

class IGraphics {
public:
  static constexpr int kDefaultFrameRate = 25;
  static constexpr int kTickPeriodMicros = 10000;
  static constexpr int kIdleTickCleanFrames = 20;  // IdleTick on the 21st consecutive clean tick
  static constexpr int kTickThreadPriority = 32;
  static constexpr int kPromptBoxHalfWidth = 20, kPromptBoxHalfHeight = 8;

  enum AlertType { kAlertOk = 0, kAlertOkCancel = 1, kAlertYesNoCancel = 3, kAlertYesNo = 4 };
  enum AlertResult { kAlertNone = 0, kAlertDefault = 1, kAlertOther = 2, kAlertAlternate = 7 };
  enum FileAction { kFileOpen = 0, kFileSave = 1 };
  enum CursorShape { kCursorArrow = 0, kCursorDiagonal = 1 };

  // A frame rate below 1 becomes 25. Starts the background thread.
  IGraphics(IPlugBase* plug, int width, int height, int fps = 0);
  // Stops the background thread, deletes the controls (last first) and the backing bitmap. A
  // platform subclass removes its view in its own destructor, which runs first.
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // ---- Ownership ----
  // The backing bitmap, width x height; IPlugBase::AttachEditor calls it under the plug-in lock.
  virtual void CreateBackingBitmaps();
  void ReleasePointerCapture();
  // Stops and joins the background thread; idempotent. The plug-in class calls it first thing in
  // its destructor, so that no tick reaches a half-destroyed plug-in.
  void StopIdleThread();
  bool IdleThreadRunning() const { return mTickRunning.load(); }

  // ---- Control list ----
  // The image as a one-frame IBitmapControl at (0, 0) with a plain copy, inserted at index 0.
  void AttachBackdrop(int resourceId, const char* name);
  // Appends and owns the control; answers its index.
  int AddControl(IControl* c);
  // The strip of a cached image. Its size comes from the PNG's header (LoadBundlePngSize); its
  // pixels are decoded when it is first painted or asked for (StripBitmap), once for the process.
  // An image that cannot be found or whose header is unusable gives a strip without a bitmap and
  // zero sizes (IsLoaded false), and is looked for again by the next load. frames below 1 count as 1.
  IImageStrip LoadImageStrip(int resourceId, const char* name, int frames = 1, bool sideBySide = false);
  // The strip's bitmap: the one it carries, else its cache entry's, decoded through this editor's
  // LoadBundlePng on the first call (other threads asking meanwhile wait for it). Null when the
  // image is missing or its pixels failed to decode (then, or a bitmap of another size than its
  // header said): the strip stays without a bitmap from then on.
  LICE_IBitmap* StripBitmap(IImageStrip* strip);
  int ControlCount() const { return mControlList.GetSize(); }
  IControl* GetControl(int idx) const { return mControlList.Get(idx); }

  // ---- Parameter forwarding (caller's thread; virtual so that tests can watch them) ----
  // ApplyPlugValue on every control bound to the parameter (normalised first unless isNormalised),
  // ApplyAuxValue on every auxiliary binding.
  virtual void ForwardParamValue(int paramIdx, double value, bool isNormalised);
  // ApplyPlugValue on one control; nothing for an index outside the list.
  virtual void ApplyPlugValueToControl(int controlIdx, double normalised);
  // ApplyUserValue on every control bound to the parameter: each sends a differing value back.
  virtual void ApplyUserValueForParam(int paramIdx, double value, bool isNormalised);
  // MarkChanged on one control; nothing for an index outside the list. The plug-in marks its
  // scope this way, also from the audio thread (with pushToPlug false).
  virtual void MarkControlChanged(int controlIdx, bool pushToPlug);
  void SetHiddenForParam(int paramIdx, bool hide);
  void MarkAllControlsChanged(bool pushToPlug);

  // ---- Frame cycle ----
  void TickPlug();
  // Merges the rectangles of dirty, visible controls into area (pass it all zero); true when one
  // was found. After 20 clean ticks, the 21st calls IdleTick on every control.
  bool CollectDirtyArea(IRECT* area);
  // Paints every visible control that intersects area, in list order, then presents the area.
  bool Repaint(IRECT* area);

  // ---- Input dispatch (editor coordinates) ----
  // A press starts the host gesture (touch) of the pressed control's parameter; the release
  // finishes exactly that parameter, whichever control it lands on. The host never sees a finish
  // without a start or a start without a finish.
  void DispatchPointerDown(int x, int y, IMouseMod* mod);
  void DispatchPointerUp(int x, int y, IMouseMod* mod);
  void DispatchPointerDrag(int x, int y, IMouseMod* mod);
  bool DispatchDoubleClick(int x, int y, IMouseMod* mod);
  void DispatchWheel(int x, int y, IMouseMod* mod, int delta);
  bool DispatchKey(int x, int y, int key);
  bool DispatchHover(int x, int y, IMouseMod* mod);
  void DispatchFileDrop(const char* path, int x, int y);
  // The parameter under a Command+Control click (-1 none, or over the backdrop); stored for the host.
  int NoteHostClickParam(int x, int y);
  // Answers the stored parameter and resets it to -1.
  virtual int TakeHostClickParam();

  // ---- Painters (draw into the backing bitmap; only the bitmap painters clip to the draw area) ----
  // A null blend is the alpha-weighted copy at opacity 1. Every painter answers true except
  // RenderText when no font can be had.
  bool PaintBitmap(IImageStrip* strip, IRECT* dest, int srcX, int srcY, IChannelBlend* blend = nullptr);
  // Frame 1..N (values outside count as the nearest frame; the copy never reads past the strip).
  bool PaintBitmapFrame(IImageStrip* strip, IRECT* dest, int frame, IChannelBlend* blend = nullptr);
  bool PaintLine(IColor* color, float x1, float y1, float x2, float y2, IChannelBlend* blend = nullptr,
                 bool antialias = false);
  bool PaintBox(IColor* color, IRECT* rect, IChannelBlend* blend = nullptr);
  // A box too small for its radius is drawn as a plain box; an empty box draws nothing.
  bool PaintRoundedBox(IColor* color, IRECT* rect, IChannelBlend* blend, int radius, bool antialias);
  // Draws str in rect, or with measure rewrites rect to the string's extent. Null or "" is true
  // and draws nothing; false when no font can be made for the style.
  bool RenderText(IText* style, const char* str, IRECT* rect, bool measure = false);
  // The cached font of the style (and stored in its mFontCache), or null.
  LICE_CachedFont* CachedFontForText(IText* style);

  // ---- Prompts ----
  // Enum (or Bool with display texts): a menu of the display texts, the current one checked;
  // a choice is applied as one host gesture. Anything else: a text entry with the value's text.
  void PromptParamValue(IControl* c, IParam* p, IRECT* area);
  // Typed text to a value: display text for Bool/Enum (0 when none matches), else ParseValueText.
  // A value that is not finite is refused; an accepted value is applied as one host gesture.
  void ApplyEnteredText(IControl* c, IParam* p, const char* text);
  // What a platform does when the user commits its text field: ApplyEnteredText with a
  // parameter, else the control's ReceiveEnteredText.
  void CommitTextEntry(IControl* c, IParam* p, const char* text);

  // ---- Accessors ----
  IPlugBase* Plug() const { return mEditorPlug; }
  int Width() const { return mEditorWidth; }
  int Height() const { return mEditorHeight; }
  int FrameRate() const { return mFrameRate; }
  LICE_IBitmap* BackingBitmap() const { return mBackingBitmap; }
  const IRECT& DrawArea() const { return mDrawArea; }
  int CapturedControl() const { return mCapturedIdx; }
  int CleanFrames() const { return mCleanFrames; }
  int TouchedParam() const { return mTouchedParam; }
  double ScaleFactor(int i) const { return i >= 0 && i < 4 ? mScaleFactors[i] : 1.0; }

  // ---- Platform operations, in slot order ----
  virtual bool PresentToScreen(IRECT* area) = 0;
  virtual bool MeasureText(IText* style, const char* str, IRECT* r) { return RenderText(style, str, r, true); }
  virtual void CancelTextEntry() = 0;
  // Stores the size; unless keepControls, cancels any text entry and deletes the controls; remakes
  // the backing bitmap; answers IPlugBase::ResizeEditorInHost.
  virtual bool SetEditorSize(int w, int h, bool keepControls);
  // Cancels any text entry, releases the capture, deletes every control, remakes the backing
  // bitmap; answers IPlugBase::HandleEditorRebuilt (true).
  virtual bool RebuildEditor();
  virtual bool HasOpenView() { return NativeView() != nullptr; }
  virtual const char* ViewApiName() { return ""; }
  // AlertType in, AlertResult out.
  virtual int ShowAlert(const char* text, const char* caption, int type) = 0;
  // Releases the pointer capture, shows the menu; answers the menu or submenu chosen from (its
  // mChosenIndex set) or null.
  virtual IPopupMenu* OpenPopupMenu(IPopupMenu* menu, IRECT* area) = 0;
  // One single-line field over area holding text; another request while one is open is ignored.
  // On commit the platform calls CommitTextEntry(c, param, text).
  virtual void OpenTextEntry(IControl* c, IText* style, IRECT* area, const char* text, IParam* param) = 0;
  virtual void GetPluginExecutablePath(WDL_String* out) = 0;
  virtual void GetBundleFolder(WDL_String* out) = 0;
  virtual void GetDesktopFolder(WDL_String* out) = 0;
  virtual void GetAppSupportFolder(WDL_String* out) = 0;
  virtual void RunFileDialog(WDL_String* file, int action, WDL_String* dir, const char* extensions) = 0;
  virtual bool RunColorPicker(IColor* c) = 0;
  virtual bool OpenLink(const char* url) = 0;
  virtual void* AttachCocoaView(void* parentView) = 0;
  virtual void* AttachCarbonView(WindowRef window, ControlRef parent, short x, short y) {
    (void)window;
    (void)parent;
    (void)x;
    (void)y;
    return nullptr;
  }
  virtual void AttachToHostWindow(WindowRef hostWindow) { (void)hostWindow; }
  virtual void DetachFromHostWindow() {}
  virtual void DetachView() = 0;
  virtual void* NativeView() = 0;
  virtual int ZeroQuery() = 0;
  virtual void ChangeFrameRate(int fps) = 0;
  virtual void SetCursorShape(int kind) = 0;
  virtual void SetViewOpacity(int alpha) = 0;
  virtual void ConcealPointer() {}
  virtual void RevealPointer() {}
  virtual void RegisterTooltipRects() = 0;
  // A new bitmap (the image cache owns it) or null.
  virtual LICE_IBitmap* LoadBundlePng(int resourceId, const char* name) = 0;
  // The width and height the PNG's header gives, reading no pixels; false (sizes untouched) when
  // the image is not there or its header is unusable.
  virtual bool LoadBundlePngSize(int resourceId, const char* name, int* width, int* height) = 0;

  // ---- State the plug-in and the platforms read directly ----
  double mScaleFactors[4] = {1.0, 1.0, 1.0, 1.0};
  int mFrameRate;
  WDL_PtrList<IControl> mControlList;
  IPlugBase* mEditorPlug;
  IRECT mDrawArea;
  bool mPointerHidden = false;
  int mHiddenPointerX = -1, mHiddenPointerY = -1;
  LICE_IBitmap* mBackingBitmap = nullptr;
  int mEditorWidth, mEditorHeight;
  int mCleanFrames = 0;
  int mCapturedIdx = -1;
  int mHoveredIdx = -1;
  int mLastX = 0, mLastY = 0;
  int mHostClickParam = -1;
  bool mHoverTracking = false;
  bool mTooltipsOn = false;
  bool mAcceptDrops = false;
  bool mPointerHeld = false;  // a press or drag is in progress
  IMouseMod mLastMods;

protected:
  void StartIdleThread();
  void IdleThreadBody();
  void DeleteControls();
  // A plain value normalised by parameter paramIdx (false when there is no such parameter).
  bool NormaliseForParam(int paramIdx, double* value, bool isNormalised) const;
  // The topmost visible, enabled control at (x, y), or -1.
  int HitSearch(int x, int y);
  // The captured control, else the hit search.
  int TargetAt(int x, int y);
  // Host gesture bookkeeping: at most one parameter is touched at a time.
  void BeginTouch(int paramIdx);
  void EndTouch();
  // ApplyUserValue on c inside one host gesture of its parameter (or inside the press's gesture
  // when that parameter is already touched).
  void ApplyUserValueAsGesture(IControl* c, double normalised);

  std::thread mTickThread;
  std::atomic<bool> mTickRunning{false};
  int mTouchedParam = -1;  // the parameter whose gesture a press started; -1 none
};
