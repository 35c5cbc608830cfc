#pragma once
// The three folders an instance knows: the one holding the plug-in bundle, the product's settings
// folder in the user's application-support folder and the format's folder inside it. Filled once,
// in the constructor; nothing reads or writes files in the settings folders yet.
//
// Safety: the settings folders are made only inside a known application-support folder (an empty
// one leaves both paths empty and creates nothing, never "/Zarvolint2" at the root), with mode
// 0755 as the process's file-mode mask allows; the mask itself is never changed. A folder that
// cannot be made is simply missing; nothing is reported.
// Threads: BuildSettingsFolders runs in the constructor; afterwards the strings do not change.
#include <wdl/wdlstring.h>

#include "IGraphicsStructs.h"

class IPlugBase;

class IPlugPathes {
public:
  static constexpr char kProductFolder[] = "Zarvolint2";
  static constexpr char kFormatFolder[] = "RTAS";

  // Needs mOwnerPlug set and its editor attached (the editor finds the bundle). Without an editor
  // the bundle folder stays empty; the settings folders are still made.
  void BuildSettingsFolders();
  // The same with the application-support folder given (null or empty: no settings folders).
  void BuildSettingsFoldersIn(const char* appSupport);

  IPlugBase* mOwnerPlug = nullptr;
  WDL_String mBundleFolder;          // ends in "/", or empty when the bundle is not found
  WDL_String mSettingsFolder;        // application support + "/Zarvolint2/", or empty
  WDL_String mFormatSettingsFolder;  // mSettingsFolder + "RTAS/", or empty
};

// Colours of the plug-in's own drawing beside the framework's named ones: the scope's dark grid
// and its light curves.
constexpr IColor kDarkGreyColor{255, 63, 63, 63};
constexpr IColor kLightYellowColor{255, 255, 255, 127};
constexpr IColor kLightGreenColor{255, 127, 255, 127};
constexpr IColor kLightRedColor{255, 255, 127, 127};
constexpr IColor kLightBlueColor{255, 127, 127, 255};
