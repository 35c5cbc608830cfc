#pragma once
// The help menu: an invisible area that opens, on any press, a menu with the About box and the
// maker's manual and change-log pages. Editor thread only.
#include <string>

#include "IControl.h"
#include "IPopupMenu.h"

class IMyHelpMenuExt : public IControl {
public:
  // Menu item indices.
  enum Item : int {
    kItemInfo = 0,
    kItemInfoSeparator = 1,
    kItemAbout = 2,
    kItemManual = 3,
    kItemChangeLog = 4,
    kItemTooltipSeparator = 5,
    kItemTooltips = 6
  };
  static constexpr int kNoTooltipParam = -1;

  // A null address is stored as empty; tooltipParam -1 leaves out the tooltip item.
  IMyHelpMenuExt(IPlugBase* plug, IRECT r, const char* manualUrl, const char* changeLogUrl, int tooltipParam);
  ~IMyHelpMenuExt() override = default;

  // Buttons and modifiers are ignored: any press shows the menu.
  void HandlePointerDown(int x, int y, IMouseMod* mod) override;
  void HandleDoubleClick(int, int, IMouseMod*) override {}
  // Invisible: draws nothing.
  bool Paint(IGraphics*) override { return true; }

  // Rebuilds the menu, shows it and performs the choice. An empty address opens nothing.
  void ShowHelpMenu();

  const IPopupMenu& Menu() const { return mMenu; }

private:
  void ShowAboutBox(IGraphics* editor);
  void ToggleTooltips();

  IPopupMenu mMenu;
  std::string mManualUrl;
  std::string mChangeLogUrl;
  int mTooltipParam;
};

// The About text of plug: identity and run-time state, one "\n"-terminated line each. Numbers are
// written in the "C" locale whatever the process locale; the text grows with its contents.
std::string BuildAboutText(IPlugBase* plug);
