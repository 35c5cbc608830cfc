// The hidden preset dump: the current settings as the source lines of a factory preset, written
// to "preset.txt" beside the plug-in bundle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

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

// Writes text to a new temporary file in folder and renames it onto name there. The rename
// replaces whatever entry is at the target (a planted symbolic link included) without following
// it; the temporary file is made exclusively with a fresh name, so nothing planted is opened.
bool ReplaceFileInFolder(const std::string& folder, const char* name, const std::string& text, std::string* error) {
  std::string tmpl = folder + "." + name + ".XXXXXX";
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) {
    *error = std::string("cannot create a file in ") + folder + ": " + std::strerror(errno);
    return false;
  }
  fchmod(fd, 0644);
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    *error = std::string("cannot write ") + tmpl + ": " + std::strerror(errno);
    unlink(tmpl.c_str());
    return false;
  }
  const std::string target = folder + name;
  if (std::rename(tmpl.c_str(), target.c_str()) != 0) {
    *error = std::string("cannot replace ") + target + ": " + std::strerror(errno);
    unlink(tmpl.c_str());
    return false;
  }
  return true;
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
