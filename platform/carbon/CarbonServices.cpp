// Help tags, the colour picker, theme cursors and Gestalt.
#include "CarbonInternal.h"
#include "Desktop.h"

namespace {
// Hiding clears only the shown flag, so the last tag's text, rectangle and display count can still
// be read afterwards.
HelpTagRecord gTag;
ThemeCursor gCursor = kThemeArrowCursor;
}  // namespace

OSStatus HMDisplayTag(const HMHelpContentRec* content) {
  if (!content) return paramErr;
  gTag.shown = true;
  gTag.hotRect = content->absHotRect;
  // Only the first content entry is used, and any type other than a localized CFString shows as
  // empty text.
  gTag.text = content->content[0].contentType == kHMCFStringLocalizedContent
                  ? CFStringUTF8(content->content[0].tagCFString)
                  : "";
  ++gTag.displayCount;
  return noErr;
}
OSStatus HMHideTag() {
  gTag.shown = false;
  return noErr;
}
const HelpTagRecord& CurrentHelpTag() { return gTag; }

Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor) {
  desktop::Desktop& desk = desktop::TheDesktop();
  desktop::ShownColorPicker shown;
  // The prompt is a Pascal string: its first byte is the length and the characters follow.
  if (prompt) shown.prompt.assign(reinterpret_cast<const char*>(prompt + 1), prompt[0]);
  if (inColor) {
    shown.red = inColor->red;
    shown.green = inColor->green;
    shown.blue = inColor->blue;
  }
  shown.x = where.h;
  shown.y = where.v;
  bool chosen = false;
  if (!desk.colorAnswers.empty()) {
    shown.answered = true;
    const desktop::ColorAnswer a = desk.colorAnswers.front();
    // The answer is used up even when it is a cancel or outColor is null; in both cases the
    // function returns false and writes no colour.
    desk.colorAnswers.pop_front();
    if (a.chosen && outColor) {
      *outColor = RGBColor{a.red, a.green, a.blue};
      chosen = true;
    }
  }
  desk.shownColorPickers.push_back(std::move(shown));
  return chosen;
}

OSStatus SetThemeCursor(ThemeCursor cursor) {
  gCursor = cursor;
  return noErr;
}
ThemeCursor CurrentThemeCursor() { return gCursor; }

OSErr Gestalt(OSType selector, SInt32* response) {
  if (!response) return paramErr;
  // The system version is the only selector answered; for others the response is left untouched.
  if (selector != gestaltSystemVersion) return gestaltUndefSelectorErr;
  *response = static_cast<SInt32>(desktop::TheDesktop().systemVersion);
  return noErr;
}
