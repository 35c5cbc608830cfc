// The hidden preset dump: the current settings as the source lines of a factory preset, written
// to "preset.txt" beside the plug-in bundle.
#include <clocale>
#include <cstdio>
#include <string>

#include "FileReplace.h"
#include "IGraphics.h"
#include "Zarvolint2.h"

namespace {

enum DumpKind : int { kDumpInt = 2, kDumpDouble = 4 };

struct PresetDumpEntry {
  const char* name;
  int paramIdx;
  int kind;
  const char* format;
};

constexpr PresetDumpEntry kPresetDumpTable[] = {
    {"kFiltermode", kFiltermode, kDumpInt, "%d"},
    {"kLowCut", kLowCut, kDumpDouble, "%.1lf"},
    {"kHighCut", kHighCut, kDumpDouble, "%.1lf"},
    {"kInputmode", kInputmode, kDumpInt, "%d"},
    {"kTargetLevel", kTargetLevel, kDumpDouble, "%.1lf"},
    {"kSensitivityMode", kSensitivityMode, kDumpDouble, "%.1lf"},
    {"kPreDelay", kPreDelay, kDumpDouble, "%.1lf"},
    {"kRangeMin", kRangeMin, kDumpDouble, "%.1lf"},
    {"kRangeMax", kRangeMax, kDumpDouble, "%.1lf"},
    {"kVolume", kVolume, kDumpDouble, "%.1lf"},
    {"kAB", kAB, kDumpInt, "%d"},
    {"kAutomation", kAutomation, kDumpInt, "%d"},
    {"kSync", kSync, kDumpInt, "%d"},
    {"kXScale", kXScale, kDumpDouble, "%.1lf"},
    {"kXOffset", kXOffset, kDumpDouble, "%.1lf"},
    {"kYScale", kYScale, kDumpDouble, "%.1lf"},
    {"kYOffset", kYOffset, kDumpDouble, "%.1lf"},
    {"kInputOnOff", kInputOnOff, kDumpInt, "%d"},
    {"kOutputOnOff", kOutputOnOff, kDumpInt, "%d"},
    {"kGainOnOff", kGainOnOff, kDumpInt, "%d"},
    {"kRideOnOff", kRideOnOff, kDumpInt, "%d"},
    {"kPauseOnOff", kPauseOnOff, kDumpInt, "%d"},
    {"kScreenOn", kScreenOn, kDumpInt, "%d"},
};
constexpr int kPresetDumpRows = static_cast<int>(sizeof(kPresetDumpTable) / sizeof(kPresetDumpTable[0]));
constexpr char kTab7[] = "\t\t\t\t\t\t\t";
constexpr char kTab4[] = "\t\t\t\t";

// One value as the "C" locale prints it, whatever the host's locale: the text is source code.
std::string FormatValue(const PresetDumpEntry& e, double v) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
  char buf[64];
  if (e.kind == kDumpInt)
    std::snprintf(buf, sizeof buf, e.format, static_cast<int>(v));
  else
    std::snprintf(buf, sizeof buf, e.format, v);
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
    const PresetDumpEntry& e = kPresetDumpTable[i];
    text += kTab7;
    text += e.name;
    text += ",";
    text += kTab4;
    text += FormatValue(e, GetParam(e.paramIdx)->Value());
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
