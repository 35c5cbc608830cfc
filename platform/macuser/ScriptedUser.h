// The scripted user of the macOS stand-ins: a window of a host, pointer, wheel
// and key events posted at editor coordinates, answers to the next menu, alert,
// panel and colour picker, the window's pixels, the clock.
//
// Editor coordinates are relative to the editor's top-left corner, which sits at
// editorOrigin inside the window's content area; the events carry the window
// location (title bar included) as the system would. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AppKit.h"
#include "Carbon.h"
#include "Desktop.h"

// A host's document window with a pixel surface.
class HostWindow {
public:
  // Content area of width x height points at global (left, top).
  HostWindow(int width, int height, bool composited, int left = 100, int top = 100);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  WindowRef Window() const { return mWindow; }
  CGrafPtr Port() const { return GetWindowPort(mWindow); }

private:
  WindowRef mWindow = nullptr;
};

struct UserMods {
  bool shift = false, control = false, option = false, command = false;
  UInt32 Bits() const;
};

class ScriptedUser {
public:
  explicit ScriptedUser(WindowRef window, CGPoint editorOrigin = CGPointMake(0, 0));

  // Pointer. button 1 is the primary button, 2 the secondary.
  OSStatus Press(int x, int y, UserMods mods = {}, int button = 1, int clicks = 1);
  OSStatus Drag(int x, int y, UserMods mods = {}, int button = 1);
  OSStatus Release(int x, int y, UserMods mods = {}, int button = 1);
  OSStatus Move(int x, int y, UserMods mods = {});
  OSStatus Click(int x, int y, UserMods mods = {}, int button = 1);  // press and release
  OSStatus Wheel(int x, int y, int delta, UserMods mods = {}, bool vertical = true);
  // Keys go to the window's keyboard focus. keyCode is the virtual key code,
  // character the Mac character (0: none); text rides along as the typed Unicode.
  OSStatus Key(UInt32 keyCode, char character, UserMods mods = {}, const std::string& text = "");
  // Holds a key down: its press, then `repeats` auto-repeat events, then its release, all to
  // the keyboard focus.
  void HoldKey(UInt32 keyCode, char character, int repeats, UserMods mods = {});
  // Types UTF-8 text key by key (printable characters as themselves).
  void Type(const std::string& utf8);
  OSStatus PressReturn() { return Key(36, 13); }
  OSStatus Backspace() { return Key(51, 8); }
  // The window loses its activation (as when the user clicks another window).
  OSStatus Deactivate();

  // Answers to what the system asks next.
  static void AnswerMenu(std::vector<int> itemPath);  // item indexes from 0, top menu first
  static void CancelMenu();
  static void AnswerAlert(desktop::AlertButton button);
  static void AnswerPanel(std::optional<std::string> path);  // nullopt: cancel
  static void AnswerColor(std::optional<RGBColor> color);    // nullopt: cancel
  static const std::vector<desktop::OpenedLink>& OpenedLinks();

  // Pixels of the window's content, and a PNG of them.
  const CGPixelSurface& Pixels() const;
  bool SavePng(const std::string& path, std::string* error = nullptr) const;
  // The display's backing scale (pixel doubling of the editor above 1.9).
  static void SetDisplayScale(double scale);
  static void AdvanceSeconds(double seconds) { desktop::TheDesktop().AdvanceSeconds(seconds); }

  WindowRef Window() const { return mWindow; }

private:
  OSStatus Mouse(UInt32 kind, int x, int y, UserMods mods, int button, int clicks);
  OSStatus KeyEvent(UInt32 kind, UInt32 keyCode, char character, UserMods mods, const std::string& text);
  WindowRef mWindow;
  CGPoint mOrigin;
};
