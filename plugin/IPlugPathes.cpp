/*
 * Works out the bundle path from the editor, then extends the application-support path step by
 * step, requesting each settings folder before its closing slash is added.
 */
#include "IPlugPathes.h"

#include "IGraphicsMac.h"
#include "IPlugBase.h"

namespace {
void AppendSlashIfMissing(WDL_String* s) {
  const int n = s->GetLength();
  if (n == 0 || s->Get()[n - 1] != '/') s->Append("/");
}
}  // namespace

void IPlugPathes::BuildSettingsFolders() {
  WDL_String appSupport;
  AppSupportFolderPath(&appSupport);
  BuildSettingsFoldersIn(appSupport.Get());
}

void IPlugPathes::BuildSettingsFoldersIn(const char* appSupport) {
  // Cleared first, so an early return leaves empty paths, not those of a previous call.
  mSettingsFolder.Set("");
  mFormatSettingsFolder.Set("");
  mBundleFolder.Set("");
  if (mOwnerPlug)
    if (IGraphics* editor = mOwnerPlug->GetEditor()) editor->GetBundleFolder(&mBundleFolder);

  // Without an application-support folder there is no place of the user's to make folders in.
  if (!appSupport || !*appSupport) return;
  mSettingsFolder.Set(appSupport);
  // "/a" and "/a/" both become "/a/"; an empty string would become "/", which the return above
  // rules out.
  AppendSlashIfMissing(&mSettingsFolder);
  mSettingsFolder.Append(kProductFolder);
  EnsureFolderExists(&mSettingsFolder);
  mSettingsFolder.Append("/");

  mFormatSettingsFolder.Set(mSettingsFolder.Get());
  mFormatSettingsFolder.Append(kFormatFolder);
  EnsureFolderExists(&mFormatSettingsFolder);
  mFormatSettingsFolder.Append("/");
}
