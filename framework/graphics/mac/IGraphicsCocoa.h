#pragma once
// The Cocoa editor view and its helpers. They only receive Cocoa callbacks and forward them to the
// editor (IGraphicsMac): frame timer, drawing, pointer, wheel, key and file-drop events, native
// popup menus and value text fields, tooltips. Every class name ends in "_v", the product name
// and the plug-in format, so that several plug-ins on this framework can share one host process.
//
// Coordinates: the view is unflipped (origin bottom left, y up); H is the editor height.
// Pointer: editor x = (int)px - 2, editor y = H - (int)py - 3. Editor {L, T, R, B} to view:
// {L, H - B - 1, R - L + 1, B - T + 1}; view (x, y, w, h) to editor when drawing:
// {(int)x, H - (int)y - (int)h, (int)x + (int)w, H - (int)y}.
//
// Lifetime: the view is bound to its editor from initWithIGraphics until removeFromSuperview or
// the editor's DetachView, whichever comes first; unbinding clears mGraphics before anything
// else, so the two detach each other exactly once. The frame timer retains the view until
// killTimer. Threads: main thread only; nothing is locked.
#include "Cocoa.h"

class IGraphicsMac;
class IControl;
class IParam;
class IPopupMenu;
struct IText;
struct IRECT;

class IGraphicsCocoa_vZarvolint2_rtas : public NSView, public NSToolTipOwner, public NSTextFieldDelegate {
public:
  static constexpr double kEntryFontScale = 0.9;
  static constexpr CGFloat kMenuDrop = 4;  // the popup opens this far below the rectangle
  static constexpr int kPointerOffsetX = 2, kPointerOffsetY = 3;

  IGraphicsCocoa_vZarvolint2_rtas* init();
  IGraphicsCocoa_vZarvolint2_rtas* initWithIGraphics(IGraphicsMac* graphics);
  ~IGraphicsCocoa_vZarvolint2_rtas() override;

  bool isOpaque() override { return mGraphics != nullptr; }
  bool acceptsFirstResponder() override { return true; }
  bool acceptsFirstMouse(NSEvent*) override { return true; }
  void viewDidMoveToWindow() override;
  void drawRect(NSRect rect) override;
  bool performAction(const std::string& selector, NSObject* sender) override;
  void onTimer(NSTimer* timer);
  // False, leaving x and y alone, when not bound.
  bool getMouseXY(NSEvent* e, int* x, int* y);

  void mouseDown(NSEvent* e) override;
  void mouseUp(NSEvent* e) override;
  void mouseDragged(NSEvent* e) override;
  void rightMouseDown(NSEvent* e) override;
  void rightMouseUp(NSEvent* e) override;
  void rightMouseDragged(NSEvent* e) override;
  void mouseMoved(NSEvent* e) override;
  void keyDown(NSEvent* e) override;
  void scrollWheel(NSEvent* e) override;

  void killTimer();
  void removeFromSuperview() override;
  void controlTextDidEndEditing(NSTextField* field) override;
  // The chosen menu (a submenu when the choice was made there) with its mChosenIndex set, or null.
  IPopupMenu* createIPopupMenu(IPopupMenu* menu, NSRect area);
  // Nothing when control is null or a field is already open.
  void createTextEntry(IControl* control, IParam* param, IText* style, const char* text, NSRect area);
  // Closes the field without committing its text.
  void endUserInput();
  void UpdateFPS(int fps);
  void SetWindowTransparency(int alpha);  // 0..255
  NSStringRef view_stringForToolTip_point_userData(NSView* view, NSInteger tag, NSPoint point, void* data) override;
  void registerToolTip(const IRECT& area);
  NSDragOperation draggingEntered(NSDraggingInfo* info) override;
  bool performDragOperation(NSDraggingInfo* info) override;

  // Editor rectangle to view rectangle, and back (the drawing direction).
  NSRect ToViewRect(const IRECT& r) const;
  IRECT ToEditorRect(NSRect r) const;

  NSTimer* mTimer = nullptr;
  NSTextField* mTextFieldView = nullptr;
  IControl* mEdControl = nullptr;
  IParam* mEdParam = nullptr;
  int mPrevX = 0;
  int mPrevY = 0;
  IGraphicsMac* mGraphics = nullptr;

private:
  void StartTimer(int fps);
  int Height() const;
  // Key code or character to the editor's key number; -1 for anything else.
  static int EditorKey(unsigned short keyCode, char32_t c);
};

class IGraphicsNSMenu_vZarvolint2_rtas : public NSMenu {
public:
  // Builds the native menu (submenus of this class, recursively) for the receiver.
  IGraphicsNSMenu_vZarvolint2_rtas* initWithIPopupMenuAndReciever(IPopupMenu* menu, NSView* receiver);
  IPopupMenu* AssociatedIPopupMenu() const { return mIPopupMenu; }

  IPopupMenu* mIPopupMenu = nullptr;
};

class IGraphicsMenuRcvr_vZarvolint2_rtas : public NSView {
public:
  ~IGraphicsMenuRcvr_vZarvolint2_rtas() override;
  bool performAction(const std::string& selector, NSObject* sender) override;
  void OnMenuSelection(NSMenuItem* sender);  // retained until the receiver goes
  NSMenuItem* MenuItem() const { return nsMenuItem; }

  NSMenuItem* nsMenuItem = nullptr;
};

class CocoaFormatter_vZarvolint2_rtas : public NSFormatter {
public:
  ~CocoaFormatter_vZarvolint2_rtas() override;
  void setAcceptableCharacterSet(NSCharacterSet* set);  // retains the new set, then releases the old
  void setMaximumLength(int length) { maxLength = length; }
  void setMaximumValue(int value) { maxValue = value; }
  bool isPartialStringValid_newEditingString_errorDescription(const NSStringRef& partial, NSStringRef* newString,
                                                              NSStringRef* error) override;
  NSStringRef stringForObjectValue(const std::any& object) override;
  bool getObjectValue_forString_errorDescription(std::any* object, const NSStringRef& text,
                                                 NSStringRef* error) override;

  NSCharacterSet* filterCharacterSet = nullptr;
  int maxLength = 0;
  int maxValue = 0;
};

// The borderless child window laid over a host window: it can take the keyboard.
class CustomCocoaWindow_vZarvolint2_rtas : public NSWindow {
public:
  bool canBecomeKeyWindow() override;
};
