#pragma once
// The editor as a Carbon user pane in a host window: its frame timer, the window's pointer,
// wheel and key events turned into the editor's dispatch, painting on the pane's draw event
// through a context flipped to y up, popup menus as Carbon menus, value prompts as one-line edit
// text with character filtering, and help tags while tooltips are on.
//
// Lifetime: made by IGraphicsMac::AttachCarbonView, deleted by DetachView or the editor's
// destructor. The destructor removes the timer, the handlers, any open text field (without
// committing) and the pane view itself, so nothing of it is left in the window.
// Threads: the handlers and the timer run on the main thread through the event loop.
#include "Carbon.h"

class IGraphicsMac;
class IControl;
class IParam;
class IPopupMenu;
struct IText;
struct IRECT;
struct IMouseMod;

class IGraphicsCarbon {
public:
  static constexpr UInt32 kCompositedPaneFeatures = 0x12000026;
  static constexpr UInt32 kPaneFeatures = 0x26;
  static constexpr int kMenuOffsetBelow = 5;    // the menu opens this far below the area
  static constexpr int kTextBufferBytes = 512;  // committed text: at most 511 bytes
  static constexpr int kTagTickOffsetY = 23;    // the tag's hot point lies this far below the pointer
  static constexpr int kTagShowTicksNum = 3, kTagShowTicksDen = 2;  // 1.5 s
  static constexpr int kTagHideSeconds = 10;

  // A null window or owner leaves the pane unmade (PaneView null).
  IGraphicsCarbon(IGraphicsMac* owner, WindowRef window, ControlRef parent, short x, short y);
  ~IGraphicsCarbon();
  IGraphicsCarbon(const IGraphicsCarbon&) = delete;
  IGraphicsCarbon& operator=(const IGraphicsCarbon&) = delete;

  static OSStatus HandleCarbonEvent(EventHandlerCallRef call, EventRef event, void* pane);
  static void HandleTimer(EventLoopTimerRef timer, void* pane);
  static OSStatus HandleTextEntryEvent(EventHandlerCallRef call, EventRef event, void* pane);

  bool ResizePane(int w, int h);
  // A Carbon menu for the model, its submenus built alike, each in the menu list; null for an
  // empty menu or when a menu cannot be made.
  MenuRef BuildMenu(IPopupMenu* menu);
  // Shows the menu 5 pixels below area, at its left edge; the model (or submenu) chosen from,
  // with its mChosenIndex set, or null. Every menu built for it is released afterwards.
  IPopupMenu* RunPopupMenu(IPopupMenu* menu, IRECT* area);
  void OpenTextEntry(IControl* control, IText* style, IRECT* area, const char* text, IParam* param);
  void EndTextEntry(bool commit);

  HIViewRef PaneView() const { return mPaneView; }
  WindowRef Window() const { return mWindow; }
  bool IsComposited() const { return mComposited; }
  CGContextRef DrawContext() const { return mDrawContext; }
  ControlRef TextControl() const { return mTextControl; }
  bool TagShown() const { return mTagShown; }
  int TagCountdown() const { return mTagCountdown; }

private:
  OSStatus OnMouseDown(EventHandlerCallRef call, EventRef event, int x, int y, IMouseMod* mod);
  void PointerPosition(EventRef event, int* x, int* y) const;
  // The mouse event's window location falls on the open text field.
  bool OnTextField(EventRef event) const;
  void TickHelpTag();
  void TrackHelpTag();
  void HideTag();
  // Deletes the menu-list entries of every menu built from menu (the menu and its submenus).
  static void ForgetBuiltMenus(MenuRef menu);
  void RemoveTextField();

  IGraphicsMac* mOwner;
  bool mComposited = false;
  WindowRef mWindow;
  ControlRef mPaneView = nullptr;
  EventLoopTimerRef mLoopTimer = nullptr;
  EventHandlerRef mPaneHandler = nullptr;
  EventHandlerRef mWindowHandler = nullptr;
  EventHandlerRef mTextHandler = nullptr;
  CGContextRef mDrawContext = nullptr;
  ControlRef mTextControl = nullptr;
  IControl* mEditControl = nullptr;
  IParam* mEditParam = nullptr;
  int mHoverX = 0, mHoverY = 0;
  SInt16 mPaneOffsetX, mPaneOffsetY;
  bool mTagShown = false;
  int mTagControlIdx = -1;
  int mTagCountdown = 0;
  const char* mTagText = nullptr;
};

// Editor key number for a raw key (virtual key code first, then the character), or -1.
int MapCarbonKey(UInt32 keyCode, char character);
