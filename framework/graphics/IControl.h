#pragma once
// The editor's control base and the basic controls: a bitmap shown by value, a switch that steps
// through its frames, a text. Controls run on the editor's thread; the one exception is the dirty
// flag, which the plug-in may set from the audio thread (MarkChanged(false) on a control without a
// parameter only clamps an out-of-range value and sets that flag).
#include <atomic>
#include <vector>

#include <wdl/wdlstring.h>

#include "IGraphicsStructs.h"

class IPlugBase;
class IGraphics;
class IParam;

// Scaling record at the root of every control; nothing in this system reads it.
class IResize {
public:
  struct IRECTp {
    int a = 0, b = 0;
  };
  struct IRECTp1 {
    int a = 0, b = 0;
  };
  struct IRECTResize {
    IRECTp p[4];
    IRECTp1 p1[4];
    int n = 0;
  };

  virtual void StoreScaleFactors(double x, double y) {
    mScaleFactorX = x;
    mScaleFactorY = y;
  }
  virtual ~IResize() = default;

protected:
  int mWidthPercent = 100, mHeightPercent = 100;
  double mScaleFactorX = 1.0, mScaleFactorY = 1.0;
  IRECTResize mResizeRecord;
  bool mResizing = false;
};

class IControl : public IResize {
public:
  struct AuxParam {
    double mAuxValue = 0.0;
    int mAuxParamIdx = -1;
  };
  static constexpr int kDefaultEntryMaxChars = 7;

  // With paramIdx >= 0 the reset value is that parameter's normalised default; otherwise none (-1).
  IControl(IPlugBase* plug, IRECT r, int paramIdx = -1, IChannelBlend blend = IChannelBlend());
  ~IControl() override;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // ---- Events (Part of input dispatch); defaults as documented ----
  // A right press opens the value prompt (PromptForValue).
  virtual void HandlePointerDown(int x, int y, IMouseMod* mod);
  virtual void HandlePointerUp(int x, int y, IMouseMod* mod) {
    (void)x;
    (void)y;
    (void)mod;
  }
  virtual void HandlePointerDrag(int x, int y, int dx, int dy, IMouseMod* mod) {
    (void)x;
    (void)y;
    (void)dx;
    (void)dy;
    (void)mod;
  }
  // Restores the reset value and sends it, when there is one.
  virtual void HandleDoubleClick(int x, int y, IMouseMod* mod);
  virtual void HandleWheel(int x, int y, IMouseMod* mod, int delta) {
    (void)x;
    (void)y;
    (void)mod;
    (void)delta;
  }
  // True when handled.
  virtual bool HandleKey(int x, int y, int key) {
    (void)x;
    (void)y;
    (void)key;
    return false;
  }
  virtual void HandleHover(int x, int y, IMouseMod* mod) {
    (void)x;
    (void)y;
    (void)mod;
  }
  virtual void HandleHoverEnd() {}
  virtual void HandleFileDrop(const char* path) { (void)path; }

  virtual bool Paint(IGraphics* g) = 0;

  // ---- Values ----
  // A value from the plug-in or host; never sent back. The first value given to a control without
  // a reset value becomes its reset value too.
  virtual void ApplyPlugValue(double normalised);
  virtual double CurrentValue() { return mNormValue; }
  // A value from a menu or typed entry: when it differs, it is stored and sent to the plug-in.
  virtual void ApplyUserValue(double normalised);
  virtual void ChangeDefaultValue(double v) { mResetValue = v; }
  virtual void SetBounds(IRECT r) { mBounds = mHitArea = r; }
  // Text typed into an entry opened without a parameter.
  virtual void ReceiveEnteredText(const char* text) { (void)text; }

  // ---- Visibility ----
  virtual void SetHidden(bool hide);
  virtual void SetPaintSuppressed(bool suppress);
  virtual void SetDimmed(bool dim);
  virtual void SetDimmedLook(bool dim);
  // Inside mHitArea (left and top inside, right and bottom outside); the empty area never hits.
  virtual bool HitTest(int x, int y) { return mHitArea.Contains(x, y); }

  // ---- Dirty state ----
  // Clamps the value to [low, high] (a value that is not finite becomes the low limit), marks the
  // control dirty and, with pushToPlug and a bound parameter, sends the value to the plug-in.
  virtual void MarkChanged(bool pushToPlug);
  virtual void MarkPainted() {
    mNeedsPaint.store(mRepaintAgain, std::memory_order_relaxed);
    mRepaintAgain = false;
  }
  virtual bool NeedsPaint() { return mNeedsPaint.load(std::memory_order_relaxed); }
  virtual void IdleTick() {}
  virtual void ApplyAuxValue(int auxIndex, double normalised);

  // ---- Prompts ----
  // With a bound parameter and prompting enabled: a menu or text entry over the control (its
  // bounds when the parameter has display texts, else a 40 x 16 box around its centre).
  void PromptForValue();
  void PromptForValueIn(IRECT* area);
  // Takes the reset value and pushes it to the plug-in; false, doing nothing, for a control
  // without one. The caller brackets it with a host gesture where no press does.
  bool ResetToDefault();

  // ---- Accessors ----
  IPlugBase* PlugRef() const { return mPlugRef; }
  // The editor of the plug-in, or null.
  IGraphics* Editor() const;
  IParam* BoundParamObject() const;
  int BoundParam() const { return mBoundParam; }
  const IRECT& Bounds() const { return mBounds; }
  const IRECT& HitArea() const { return mHitArea; }
  void SetHitArea(IRECT r) { mHitArea = r; }
  bool IsHidden() const { return mConcealed; }
  bool IsPaintSuppressed() const { return mPaintSuppressed; }
  bool IsDimmed() const { return mDimmed; }
  bool DoubleClickAsPress() const { return mDoubleClickAsPress; }
  void SetDoubleClickAsPress(bool b) { mDoubleClickAsPress = b; }
  bool NoPrompt() const { return mNoPrompt; }
  void SetNoPrompt(bool b) { mNoPrompt = b; }
  const IChannelBlend& Blend() const { return mBlendSpec; }
  double ResetValue() const { return mResetValue; }
  const IText& TextStyle() const { return mTextStyle; }
  int AuxCount() const { return static_cast<int>(mAuxList.size()); }
  AuxParam* Aux(int i) { return i >= 0 && i < AuxCount() ? &mAuxList[static_cast<size_t>(i)] : nullptr; }
  void SetHelpText(const char* text) { mHelpText.Set(text); }
  const char* HelpText() const { return mHelpText.Get(); }

  int mEntryMaxChars = kDefaultEntryMaxChars;
  IText mTextStyle;

protected:
  IPlugBase* mPlugRef;
  IRECT mBounds;
  IRECT mHitArea;
  int mBoundParam;
  std::vector<AuxParam> mAuxList;
  double mNormValue = 0.0;
  double mResetValue = -1.0;
  double mLowLimit = 0.0;
  double mHighLimit = 1.0;
  std::atomic<bool> mNeedsPaint{true};
  bool mConcealed = false;
  bool mPaintSuppressed = false;
  bool mDimmed = false;
  bool mRepaintAgain = false;
  bool mNoPrompt = true;
  bool mDoubleClickAsPress = false;
  IChannelBlend mBlendSpec;
  WDL_String mHelpText;

  friend class IGraphics;
};

// One frame of a multi-frame image chosen by the value.
class IBitmapControl : public IControl {
public:
  // The rectangle is one frame of the strip at (x, y).
  IBitmapControl(IPlugBase* plug, int x, int y, int paramIdx, const IImageStrip& strip,
                 IChannelBlend blend = IChannelBlend());
  IBitmapControl(IPlugBase* plug, int x, int y, const IImageStrip& strip, IChannelBlend blend = IChannelBlend());
  ~IBitmapControl() override = default;

  bool Paint(IGraphics* g) override;
  const IImageStrip& Image() const { return mImage; }

protected:
  IImageStrip mImage;
};

// Steps through its frames on every press: 0, 1/(N-1), ..., 1, then back to 0.
class ISwitchControl : public IBitmapControl {
public:
  using IBitmapControl::IBitmapControl;
  void HandlePointerDown(int x, int y, IMouseMod* mod) override;
  void HandleDoubleClick(int x, int y, IMouseMod* mod) override { HandlePointerDown(x, y, mod); }
};

// A text string in the control's style.
class ITextControl : public IControl {
public:
  ITextControl(IPlugBase* plug, IRECT r, const IText& style, const char* text);
  ~ITextControl() override = default;

  bool Paint(IGraphics* g) override;
  // Stores a text that differs and marks the control changed.
  void ChangeText(const char* text);
  const char* Text() const { return mDisplayedText.Get(); }

protected:
  WDL_String mDisplayedText;
};
