// The hidden preset dump: the current settings as the source lines of a factory preset, written
// to "preset.txt" beside the plug-in bundle.
#include <clocale>
#include <cstdio>
#include <iterator>
#include <string>

#include "FileReplace.h"
#include "IGraphics.h"
#include "Zarvolint2.h"

namespace {

// The dump's rows are the "Reset" preset's list: its parameters in its order, an Int or Enum value
// as a whole number, a Double with one decimal.
constexpr int kPresetDumpRows = static_cast<int>(std::size(zv2::kResetPresetParams));
constexpr char kTab7[] = "\t\t\t\t\t\t\t";
constexpr char kTab4[] = "\t\t\t\t";

// One value as the "C" locale prints it, whatever the host's locale: the text is source code.
std::string FormatValue(const zv2::ParamRow& row, double v) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
  char buf[64];
  if (row.kind == zv2::ParamKind::Double)
    std::snprintf(buf, sizeof buf, "%.1lf", v);
  else
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
  if (cLocale) uselocale(previous);
  return buf;
}

// Replaces name in folder with text, through a temporary file renamed into place. A symbolic link
// at the target is replaced, not followed: the file beside the bundle is ours, whatever a link
// planted there points at. A new file is an ordinary source file, readable by others.
bool ReplaceFileInFolder(const std::string& folder, const char* name, const std::string& text, std::string* error) {
  const std::string target = folder + name;
  zv::ReplaceRules rules;
  rules.followLinks = false;
  rules.newMode = 0644;
  std::string why;
  if (zv::ReplaceFile(target, text.data(), text.size(), rules, &why)) return true;
  *error = "cannot write " + target + ": " + why;
  return false;
}

}  // namespace

std::string Zarvolint2::ComposePresetDump() {
  WDL_MutexLock lock(&mLock);
  std::string text = "mmax_presets++;\nMakePresetFromNamedParams(\"xxx\",\n";
  text += kTab7 + std::to_string(kPresetDumpRows) + ",\n";
  for (int i = 0; i < kPresetDumpRows; ++i) {
    const zv2::ParamRow& e = zv2::Row(zv2::kResetPresetParams[i]);
    text += kTab7;
    text += e.constant;
    text += ",";
    text += kTab4;
    text += FormatValue(e, GetParam(e.index)->Value());
    text += i + 1 < kPresetDumpRows ? ",\n" : "\n";
  }
  text += kTab7;
  text += ");\n";
  return text;
}

bool Zarvolint2::WritePresetDump(IGraphics* editor) {
  WDL_String folder;
  if (editor) editor->GetBundleFolder(&folder);
  if (folder.GetLength() == 0) {
    mLastPresetDumpError = "the plug-in bundle's folder is not known";
  } else {
    const std::string text = ComposePresetDump();
    std::string dir = folder.Get();
    if (dir.back() != '/') dir += '/';
    std::string error;
    if (ReplaceFileInFolder(dir, kPresetDumpFile, text, &error)) {
      mLastPresetDumpError.clear();
      return true;
    }
    mLastPresetDumpError = error;
  }
  if (editor) editor->ShowAlert(mLastPresetDumpError.c_str(), "Preset dump failed", IGraphics::kAlertOk);
  return false;
}
