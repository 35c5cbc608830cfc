/*
 * Builds the help menu afresh on every press, opens it as a popup and carries out the choice
 * before the press handler returns. The chosen index is compared with the Item constants, so the
 * order of the insertions and the enum must change together. The About text comes from a free
 * function that joins compile-time identity with state read from the plug when there is one. The
 * tooltip switch keeps no state here: its tick is read from a plug parameter, and choosing it
 * flips that parameter.
 */
#include "IMyHelpMenuExt.h"

#include <charconv>
#include <cmath>

#include "IGraphics.h"
#include "IParam.h"
#include "IPlugBase.h"
#include "Zarvolint2Identity.h"

namespace {

constexpr char kBuildDate[] = "Jan 19 2021";
constexpr char kAboutCaption[] = "About";
constexpr int kSampleRateDecimals = 2;

std::string IntText(long long v) {
  // The longest value, -9223372036854775808, takes 20 characters, so 24 bytes are enough and the
  // error code needs no check.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// "%.2lf" as the "C" locale writes it.
std::string FixedText(double v, int decimals) {
  // At two decimals the longest finite double takes 313 characters: sign, 309 digits, point and
  // two decimals. The fallback matters only for a much larger decimals count.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0.00";
  return std::string(buf, r.ptr);
}

// Bits 16 to 31 hold the first number and one byte each the other two: 0x00010A03 gives "1.10.3".
std::string VersionText(int code) {
  return IntText((code >> 16) & 0xffff) + "." + IntText((code >> 8) & 0xff) + "." + IntText(code & 0xff);
}

void AddLine(std::string& text, const char* label, const std::string& content) {
  text += label;
  text += content;
  text += '\n';
}

}  // namespace

std::string BuildAboutText(IPlugBase* plug) {
  std::string text;
  AddLine(text, "Manufacturer: ", kPlugMakerName);
  AddLine(text, "Plugin name: ", kPlugProductName);
  AddLine(text, "Version: ", VersionText(kPlugVersionCode));
  AddLine(text, "Build date: ", kBuildDate);
  // Everything below asks the plug, so without one the text ends after the four identity lines.
  if (!plug) return text;
  AddLine(text, "Format: ", std::string(plug->DescribePluginApi()) + " " + plug->DescribeArchitecture());
  AddLine(text, "Host: ", plug->DescribeHost().Get());
  const int inputs = plug->NInChannels(), outputs = plug->NOutChannels();
  int connectedIn = 0, connectedOut = 0;
  for (int i = 0; i < inputs; ++i) connectedIn += plug->InputIsConnected(i) ? 1 : 0;
  for (int i = 0; i < outputs; ++i) connectedOut += plug->OutputIsConnected(i) ? 1 : 0;
  AddLine(text, "Channels: ",
          IntText(connectedIn) + "-" + IntText(connectedOut) + " (" + IntText(inputs) + "-" + IntText(outputs) + ")");
  AddLine(text, "Plugin delay: ", IntText(plug->GetLatency()) + " smp");
  AddLine(text, "Sample Rate: ", FixedText(plug->GetSampleRate(), kSampleRateDecimals) + " Hz");
  return text;
}

IMyHelpMenuExt::IMyHelpMenuExt(IPlugBase* plug, IRECT r, const char* manualUrl, const char* changeLogUrl,
                               int tooltipParam)
    : IControl(plug, r, -1, IChannelBlend(IChannelBlend::kBlendNone, 1.0f)),
      mManualUrl(manualUrl ? manualUrl : ""),
      mChangeLogUrl(changeLogUrl ? changeLogUrl : ""),
      mTooltipParam(tooltipParam) {}

void IMyHelpMenuExt::HandlePointerDown(int, int, IMouseMod*) {
  // Cleared before the menu opens, so code that reads the flag while the menu or a chosen action
  // runs finds no press in progress.
  if (IGraphics* editor = Editor()) editor->mPointerHeld = false;
  ShowHelpMenu();
}

void IMyHelpMenuExt::ShowHelpMenu() {
  IGraphics* editor = Editor();
  if (!editor) return;
  mMenu.ClearItems();
  // Without this, a menu closed with no choice could repeat the previous one; -1 matches no case
  // below.
  mMenu.mChosenIndex = -1;
  mMenu.InsertItemText("Info", -1, IPopupMenuItem::kTitle);
  mMenu.InsertItemText("", -1, IPopupMenuItem::kSeparator);
  mMenu.InsertItemText("About ...");
  mMenu.InsertItemText("Open Manual ...");
  mMenu.InsertItemText("Check Version ...");
  IParam* tooltips = mTooltipParam != kNoTooltipParam && mPlugRef ? mPlugRef->GetParam(mTooltipParam) : nullptr;
  if (mTooltipParam != kNoTooltipParam) {
    mMenu.InsertItemText("", -1, IPopupMenuItem::kSeparator);
    mMenu.InsertItemText("Enable Tooltips");
    // A parameter that cannot be found leaves the item visible but unticked. Truncation makes
    // values from 1.0 up to just under 2.0 count as on, the same test that ToggleTooltips uses.
    if (tooltips && std::trunc(tooltips->Value()) == 1.0) mMenu.SetItemChecked(kItemTooltips, true);
  }
  if (editor->OpenPopupMenu(&mMenu, &mBounds) != &mMenu) return;
  switch (mMenu.mChosenIndex) {
    case kItemAbout: ShowAboutBox(editor); break;
    case kItemManual:
      if (!mManualUrl.empty()) editor->OpenLink(mManualUrl.c_str());
      break;
    case kItemChangeLog:
      if (!mChangeLogUrl.empty()) editor->OpenLink(mChangeLogUrl.c_str());
      break;
    case kItemTooltips:
      if (mTooltipParam != kNoTooltipParam) ToggleTooltips();
      break;
    default: break;
  }
}

void IMyHelpMenuExt::ShowAboutBox(IGraphics* editor) {
  const std::string text = BuildAboutText(mPlugRef);
  editor->ShowAlert(text.c_str(), kAboutCaption, IGraphics::kAlertOk);
}

// Nothing else is told: no host automation, no control update.
void IMyHelpMenuExt::ToggleTooltips() {
  IParam* p = mPlugRef ? mPlugRef->GetParam(mTooltipParam) : nullptr;
  if (!p) return;
  // The new value is stored before the handler is called, so the handler finds the flipped state.
  p->AssignNormalised(std::trunc(p->Value()) == 1.0 ? 0.0 : 1.0);
  mPlugRef->HandleParamChange(mTooltipParam);
}
