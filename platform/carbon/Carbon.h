// Carbon stand-in: windows with pixel surfaces (composited or not), the HIView
// tree with user panes, root controls and the edit-text control, Carbon events
// with handler chains and call-next-handler, event-loop timers on the desktop
// clock, menus and popup menus, help tags, the colour picker, theme cursors,
// Gestalt and font families.
//
// Coordinates: window and content bounds are global points (y down); a window
// mouse location is measured from the window's top-left corner, title bar
// included; view frames are relative to the parent view. Drawing happens when
// the window is updated: after the timers of a clock instant fired, or on
// HIViewRender / UpdateControls. A composited window's draw event carries a
// context whose origin is the view's top-left corner, y down, scaled by the
// display's backing scale; a non-composited window's draw event carries none.
// The edit-text control draws its frame, text, selection and caret (a steady caret
// while it has the keyboard focus) with the raster text services.
//
// The user's mouse goes through carbon::PostMouseEvent, as the event loop delivers
// it: a popup menu opened during a press tracks the rest of that press, so its drags
// and its release never reach a window.
//
// Threads: main thread only, like the real event loop.
#pragma once

#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "CoreGraphics.h"
#include "MacTypes.h"

typedef CGPoint HIPoint;
typedef CGRect HIRect;
typedef CGSize HISize;

// ---- Events ----
typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef, EventRef, void*);
typedef EventHandlerProcPtr EventHandlerUPP;
inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }
inline void DisposeEventHandlerUPP(EventHandlerUPP) {}
typedef UInt32 EventParamName;
typedef UInt32 EventParamType;
typedef double EventTime;
typedef double EventTimeout;
typedef double EventTimerInterval;
typedef UInt32 EventAttributes;
typedef UInt16 EventMouseButton;
typedef UInt16 EventMouseWheelAxis;

struct EventTypeSpec {
  UInt32 eventClass;
  UInt32 eventKind;
};

inline constexpr UInt32 kEventClassMouse = FourCC("mous");
inline constexpr UInt32 kEventClassKeyboard = FourCC("keyb");
inline constexpr UInt32 kEventClassWindow = FourCC("wind");
inline constexpr UInt32 kEventClassControl = FourCC("cntl");
inline constexpr UInt32 kEventMouseDown = 1;
inline constexpr UInt32 kEventMouseUp = 2;
inline constexpr UInt32 kEventMouseMoved = 5;
inline constexpr UInt32 kEventMouseDragged = 6;
inline constexpr UInt32 kEventMouseWheelMoved = 10;
inline constexpr UInt32 kEventRawKeyDown = 1;
inline constexpr UInt32 kEventRawKeyRepeat = 2;
inline constexpr UInt32 kEventRawKeyUp = 3;
inline constexpr UInt32 kEventWindowDeactivated = 6;
inline constexpr UInt32 kEventControlDraw = 4;

inline constexpr EventParamName kEventParamDirectObject = FourCC("----");
inline constexpr EventParamName kEventParamWindowRef = FourCC("wind");
inline constexpr EventParamName kEventParamCGContextRef = FourCC("cntx");
inline constexpr EventParamName kEventParamMouseLocation = FourCC("mloc");
inline constexpr EventParamName kEventParamWindowMouseLocation = FourCC("wmou");
inline constexpr EventParamName kEventParamKeyModifiers = FourCC("kmod");
inline constexpr EventParamName kEventParamMouseButton = FourCC("mbtn");
inline constexpr EventParamName kEventParamClickCount = FourCC("ccnt");
inline constexpr EventParamName kEventParamMouseWheelAxis = FourCC("mwax");
inline constexpr EventParamName kEventParamMouseWheelDelta = FourCC("mwdl");
inline constexpr EventParamName kEventParamKeyCode = FourCC("kcod");
inline constexpr EventParamName kEventParamKeyMacCharCodes = FourCC("kchr");
inline constexpr EventParamName kEventParamKeyUnicodes = FourCC("kuni");

inline constexpr EventParamType typeWindowRef = FourCC("wind");
inline constexpr EventParamType typeControlRef = FourCC("ctrl");
inline constexpr EventParamType typeCGContextRef = FourCC("cntx");
inline constexpr EventParamType typeHIPoint = FourCC("hipt");
inline constexpr EventParamType typeUInt32 = FourCC("magn");
inline constexpr EventParamType typeSInt32 = FourCC("long");
inline constexpr EventParamType typeMouseButton = FourCC("mbtn");
inline constexpr EventParamType typeMouseWheelAxis = FourCC("mwax");
inline constexpr EventParamType typeChar = FourCC("TEXT");
inline constexpr EventParamType typeUTF8Text = FourCC("utf8");

inline constexpr EventMouseWheelAxis kEventMouseWheelAxisX = 0;
inline constexpr EventMouseWheelAxis kEventMouseWheelAxisY = 1;
inline constexpr EventMouseButton kEventMouseButtonPrimary = 1;
inline constexpr EventMouseButton kEventMouseButtonSecondary = 2;

// Modifier bits of kEventParamKeyModifiers.
inline constexpr UInt32 cmdKey = 0x100;
inline constexpr UInt32 shiftKey = 0x200;
inline constexpr UInt32 optionKey = 0x800;
inline constexpr UInt32 controlKey = 0x1000;

OSStatus CreateEvent(CFAllocatorRef alloc, UInt32 eventClass, UInt32 kind, EventTime when, EventAttributes flags,
                     EventRef* outEvent);
EventRef RetainEvent(EventRef event);
void ReleaseEvent(EventRef event);
UInt32 GetEventClass(EventRef event);
UInt32 GetEventKind(EventRef event);
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size, const void* data);
// eventParameterNotFoundErr when absent; the type must match when it is not typeWildCard.
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType, EventParamType* actualType,
                           ByteCount bufferSize, ByteCount* actualSize, void* data);
inline constexpr EventParamType typeWildCard = FourCC("****");

// Handlers run most recently installed first; a handler that answers
// eventNotHandledErr, or calls CallNextEventHandler, passes the event down the
// chain to the target's standard handler (the system's, for a window the host's
// part, which takes every event). A control's unhandled event goes on to its window.
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, UInt32 numTypes,
                             const EventTypeSpec* types, void* userData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef handler);
OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event);
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);

// ---- Event-loop timers (on the desktop clock) ----
typedef struct OpaqueEventLoopRef* EventLoopRef;
typedef struct OpaqueEventLoopTimerRef* EventLoopTimerRef;
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef, void*);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;
inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) { return proc; }
inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}
inline constexpr EventTimerInterval kEventDurationSecond = 1.0;
inline constexpr EventTimerInterval kEventDurationNoWait = 0.0;
EventLoopRef GetMainEventLoop();
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval firstFire, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);

// ---- Windows ----
typedef UInt32 WindowClass;
typedef UInt32 WindowAttributes;
typedef UInt16 WindowRegionCode;
inline constexpr WindowClass kDocumentWindowClass = 6;
inline constexpr WindowAttributes kWindowCompositingAttribute = 1u << 19;
inline constexpr WindowRegionCode kWindowTitleBarRgn = 0;
inline constexpr WindowRegionCode kWindowStructureRgn = 32;
inline constexpr WindowRegionCode kWindowContentRgn = 33;
inline constexpr short kWindowTitleBarHeight = 22;

// contentBounds: global points. The surface is the content area at the backing scale.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow);
void DisposeWindow(WindowRef window);
// Windows are reference counted: a new window holds one reference; DisposeWindow and
// ReleaseWindow each give one back and the last one disposes of the window. A window that is
// gone is a fault of the caller: the process stops, naming it.
OSStatus RetainWindow(WindowRef window);
OSStatus ReleaseWindow(WindowRef window);
ItemCount GetWindowRetainCount(WindowRef window);  // 0 for a window that is gone
// A new window is hidden until it is shown.
void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
Boolean IsWindowVisible(WindowRef window);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes);
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* outBounds);
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds);
CGrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(CGrafPtr port);  // null for a null port
EventTargetRef GetWindowEventTarget(WindowRef window);
OSStatus SetUserFocusWindow(WindowRef window);  // kUserFocusAuto gives the choice back
inline const WindowRef kUserFocusAuto = reinterpret_cast<WindowRef>(-1);
WindowRef GetUserFocusWindow();

// ---- Views and controls ----
typedef struct OpaqueControlRef* ControlRef;
typedef ControlRef HIViewRef;
typedef SInt16 ControlPartCode;
typedef UInt32 ResTypeTag;
struct HIViewID {
  OSType signature;
  SInt32 id;
};
inline constexpr HIViewID kHIViewWindowContentID{FourCC("wind"), 1};
inline constexpr UInt32 kControlSupportsEmbedding = 1u << 1;
// A view that paints every pixel of its frame: what it covers is not drawn beneath it.
inline constexpr UInt32 kHIViewFeatureIsOpaque = 1u << 25;
inline constexpr ControlPartCode kControlEditTextPart = 5;
inline constexpr ControlPartCode kControlFocusNoPart = 0;
inline constexpr ControlPartCode kControlEntireControl = 0;
inline constexpr ResTypeTag kControlEditTextCFStringTag = FourCC("cfst");
inline constexpr ResTypeTag kControlEditTextSelectionTag = FourCC("sele");
inline constexpr ResTypeTag kControlEditTextSingleLineTag = FourCC("sglc");
inline constexpr ResTypeTag kControlFontStyleTag = FourCC("font");

struct ControlEditTextSelectionRec {
  SInt16 selStart;
  SInt16 selEnd;
};
struct RGBColor {
  unsigned short red, green, blue;
};
typedef SInt16 FMFontFamily;
inline constexpr FMFontFamily kInvalidFontFamily = -1;
struct ControlFontStyleRec {
  SInt16 flags;
  SInt16 font;
  SInt16 size;
  SInt16 style;
  SInt16 mode;
  SInt16 just;
  RGBColor foreColor;
  RGBColor backColor;
};
inline constexpr SInt16 kControlUseFontMask = 0x0001;
inline constexpr SInt16 kControlUseSizeMask = 0x0004;
inline constexpr SInt16 kControlUseJustMask = 0x0040;
inline constexpr SInt16 teFlushDefault = 0;
inline constexpr SInt16 teCenter = 1;
inline constexpr SInt16 teFlushRight = -1;

HIViewRef HIViewGetRoot(WindowRef window);  // composited: the root view; else the root control or null
OSStatus HIViewFindByID(HIViewRef start, HIViewID id, HIViewRef* outView);
OSStatus GetRootControl(WindowRef window, ControlRef* outControl);  // errNoRootControl when none
OSStatus CreateRootControl(WindowRef window, ControlRef* outControl);
// The made control belongs to the window and sits in no parent until added or embedded.
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl);
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* outControl);
OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef child);
OSStatus EmbedControl(ControlRef control, ControlRef container);
// Takes the view out of its parent (its area is invalidated); it stays alive until disposed.
OSStatus HIViewRemoveFromSuperview(HIViewRef view);
// Takes the control out of its window and deletes it with its sub-views.
void DisposeControl(ControlRef control);
OSStatus CountSubControls(ControlRef control, UInt16* outCount);
HIViewRef HIViewGetSuperview(HIViewRef view);
WindowRef GetControlOwner(ControlRef control);
EventTargetRef GetControlEventTarget(ControlRef control);
OSStatus HIViewSetFrame(HIViewRef view, const HIRect* frame);
OSStatus HIViewGetFrame(HIViewRef view, HIRect* outFrame);
void SetControlBounds(ControlRef control, const Rect* bounds);
Rect* GetControlBounds(ControlRef control, Rect* outBounds);
void SizeControl(ControlRef control, SInt16 width, SInt16 height);
OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needsDisplay);
OSStatus HIViewSetNeedsDisplayInRect(HIViewRef view, const HIRect* rect, Boolean needsDisplay);
OSStatus HIViewSetVisible(HIViewRef view, Boolean visible);
void ShowControl(ControlRef control);
void HideControl(ControlRef control);
Boolean IsControlVisible(ControlRef control);
// Draws the window's invalid area now (composited windows).
OSStatus HIViewRender(HIViewRef view);
// Non-composited windows: sends every visible control its draw event now.
void UpdateControls(WindowRef window, void* region);
OSStatus SetControlData(ControlRef control, ControlPartCode part, ResTypeTag tag, ByteCount size, const void* data);
// For kControlEditTextCFStringTag the caller gets a retained CFStringRef it must release.
OSStatus GetControlData(ControlRef control, ControlPartCode part, ResTypeTag tag, ByteCount bufferSize, void* buffer,
                        ByteCount* actualSize);
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part);
OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl);
FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name);

typedef UInt32 HICoordinateSpace;
inline constexpr HICoordinateSpace kHICoordSpace72DPIGlobal = 1;
inline constexpr HICoordinateSpace kHICoordSpaceScreenPixel = 2;
inline constexpr HICoordinateSpace kHICoordSpaceWindow = 3;
inline constexpr HICoordinateSpace kHICoordSpaceView = 4;
// Converts a point from one view's coordinates to another's of the same window; a null
// view stands for the window's coordinates (its structure's top-left corner, title bar
// included, where mouse events are measured). paramErr for views of different windows.
OSStatus HIViewConvertPoint(HIPoint* ioPoint, HIViewRef source, HIViewRef destination);
// Converts a rectangle between a view's coordinates and the window's, the global or the screen pixels'.
void HIRectConvert(HIRect* rect, HICoordinateSpace source, void* sourceObject, HICoordinateSpace destination,
                   void* destinationObject);

// ---- Menus ----
typedef struct OpaqueMenuRef* MenuRef;
typedef MenuRef MenuHandle;
typedef SInt16 MenuID;
typedef UInt16 MenuItemIndex;
typedef UInt32 MenuAttributes;
typedef UInt32 MenuItemAttributes;
typedef UInt32 MenuCommand;
inline constexpr MenuAttributes kMenuAttrCondenseSeparators = 32;
inline constexpr MenuItemAttributes kMenuItemAttrDisabled = 1;
inline constexpr MenuItemAttributes kMenuItemAttrSeparator = 64;
inline constexpr MenuItemAttributes kMenuItemAttrSectionHeader = 128;
inline constexpr MenuItemAttributes kMenuItemAttrIgnoreMeta = 256;
inline constexpr MenuID kInsertHierarchicalMenu = -1;
inline constexpr char checkMark = 0x12;
inline constexpr char noMark = 0;

// An ID no live menu uses (the smallest from 1), for theType 'MENU'.
SInt16 UniqueID(ResType theType);
OSStatus CreateNewMenu(MenuID id, MenuAttributes attributes, MenuRef* outMenu);
void ReleaseMenu(MenuRef menu);  // one reference; the last deletes it
void RetainMenu(MenuRef menu);
void DisposeMenu(MenuRef menu);
MenuID GetMenuID(MenuRef menu);
UInt16 CountMenuItems(MenuRef menu);
OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand command, MenuItemIndex* outIndex);
// Inserts after item afterItem (0 = first).
OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand command);
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText);
OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* outAttributes);
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked);
void GetItemMark(MenuRef menu, MenuItemIndex item, char* outMark);
// The item keeps a reference to the submenu.
OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu);
OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outSubmenu);
// Item 0 is the menu itself.
OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon);
OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* outRefCon);
// The menu list (keeps a reference to each menu in it); beforeID -1 inserts a hierarchical menu.
void InsertMenu(MenuRef menu, MenuID beforeID);
void DeleteMenu(MenuID id);
MenuRef GetMenuRef(MenuID id);
inline MenuRef GetMenuHandle(MenuID id) { return GetMenuRef(id); }
// Pops the menu up with item popUpItem at (left, top) and waits for the user's
// choice: (menu ID << 16) | item number from 1, or 0 when nothing was chosen. Opened
// during a press, its tracking takes the rest of the press: no window sees its release.
SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem);

// ---- Help tags, colour picker, cursor, Gestalt ----
typedef UInt32 HMContentType;
inline constexpr HMContentType kHMNoContent = FourCC("none");
inline constexpr HMContentType kHMCFStringLocalizedContent = FourCC("cfsl");
typedef SInt16 HMTagDisplaySide;
inline constexpr HMTagDisplaySide kHMOutsideBottomCenterAligned = 19;
inline constexpr SInt32 kMacHelpVersion = 3;
struct HMHelpContent {
  HMContentType contentType;
  CFStringRef tagCFString;
};
struct HMHelpContentRec {
  SInt32 version;
  Rect absHotRect;
  HMTagDisplaySide tagSide;
  HMHelpContent content[2];
};
OSStatus HMDisplayTag(const HMHelpContentRec* content);
OSStatus HMHideTag();
struct HelpTagRecord {
  bool shown = false;
  std::string text;
  Rect hotRect{0, 0, 0, 0};
  int displayCount = 0;
};
const HelpTagRecord& CurrentHelpTag();

// Shows the colour picker; the desktop's next colour answer decides. false when cancelled.
Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor);

typedef UInt32 ThemeCursor;
inline constexpr ThemeCursor kThemeArrowCursor = 0;
inline constexpr ThemeCursor kThemeIBeamCursor = 4;
OSStatus SetThemeCursor(ThemeCursor cursor);
ThemeCursor CurrentThemeCursor();

inline constexpr OSType gestaltSystemVersion = FourCC("sysv");
OSErr Gestalt(OSType selector, SInt32* response);

// ---- Stand-in views of the state, for drivers and checks ----
namespace carbon {
// Pixels of the window's content area (device pixels at the backing scale).
const CGPixelSurface* WindowSurface(WindowRef window);
// The standard window handler's log of events that reached the host's part of the chain.
struct HostEventRecord {
  UInt32 eventClass, kind;
};
const std::vector<HostEventRecord>& HostEvents(WindowRef window);
void ClearHostEvents(WindowRef window);
// Controls alive in the window (made and not disposed), views in its tree.
int LiveControlCount(WindowRef window);
// Menus alive in the process and menus in the menu list.
int LiveMenuCount();
int MenuListCount();
// Draws every window's invalid area (also run after each instant of timer firings).
void UpdateAllWindows();
// Sends a key event to the window's keyboard focus (or the window).
OSStatus SendKeyToWindow(WindowRef window, EventRef event);
// Delivers the user's mouse event to the window, as the event loop does. The drags and the
// release of a press during which a popup menu was tracked went to the menu: they answer
// noErr and reach no handler.
OSStatus PostMouseEvent(WindowRef window, EventRef event);
// Mouse events of the user that menu tracking took since the desktop was reset.
int EventsTakenByMenus();
// The edit-text control's text, UTF-8.
std::string EditText(ControlRef control);
}  // namespace carbon
