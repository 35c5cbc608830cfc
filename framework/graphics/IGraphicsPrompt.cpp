// Value prompts: a menu of display texts or a typed value, and how typed text becomes a value.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "IGraphics.h"
#include "IParam.h"
#include "XmlText.h"

namespace {

constexpr int kValueTextSize = 128;
constexpr double kThousands = 1000.0;

}  // namespace

// The result feeds ApplyEnteredText: text that is null or no number gives 0, which is still
// applied, while a number too large to hold gives NaN, which is refused there.
double ParseValueText(IParam*, const char* text) {
  std::string copy = text ? text : "";
  size_t k = copy.find('k');
  if (k == std::string::npos) k = copy.find('K');
  const bool thousands = k != std::string::npos;
  // The k stands where the decimal point goes: "4k7" becomes "4.7", and the multiplication below
  // makes it 4700. Only one k is replaced, a small one before a capital one.
  if (thousands) copy[k] = '.';

  // Only decimal numbers are read: no hexadecimal, so "0x10" reads 0 as the decimal grammar would.
  const char* s = copy.c_str();
  const char* p = s;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return 0.0;

  double v = 0.0;
  if (!zv::ParseXmlNumber(s, &v)) return 0.0;
  if (thousands) v *= kThousands;
  // Infinity becomes NaN too, so the caller needs a single isfinite test.
  return std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
}

void IGraphics::PromptParamValue(IControl* c, IParam* p, IRECT* area) {
  if (!c || !p || !area) return;
  const bool menu = p->Kind() == kTypeEnum || (p->Kind() == kTypeBool && p->DisplayTextCount() > 0);
  char current[kValueTextSize];
  if (menu) {
    p->FormatValue(p->Value(), false, current, true);
    IPopupMenu local;
    for (int i = 0; i < p->DisplayTextCount(); ++i) {
      const char* text = p->DisplayTextFor(i);
      // The current value is found by its text, so two entries with the same text are both
      // checked.
      local.InsertItemText(text, -1, std::strcmp(text, current) == 0 ? IPopupMenuItem::kChecked : 0);
    }
    // The index itself is the value: choosing the third entry applies 2.0, normalised. A menu
    // closed without a choice leaves mChosenIndex at -1 and changes nothing.
    if (OpenPopupMenu(&local, area) && local.mChosenIndex >= 0 && local.mChosenIndex < local.ItemCount())
      ApplyUserValueAsGesture(c, p->NormaliseValue(static_cast<double>(local.mChosenIndex)));
    return;
  }
  p->FormatValue(p->Value(), false, current, false);
  // Nothing is applied here; the typed text comes back later through CommitTextEntry.
  OpenTextEntry(c, &c->mTextStyle, area, current, p);
}

void IGraphics::ApplyEnteredText(IControl* c, IParam* p, const char* text) {
  if (!c || !p) return;
  double value = 0.0;
  if (p->Kind() == kTypeBool || p->Kind() == kTypeEnum) {
    int v = 0;
    // A text that matches no entry leaves value at 0.
    if (p->ValueForDisplayText(text, &v)) value = v;
  } else {
    value = ParseValueText(p, text);
    if (!std::isfinite(value)) return;  // refused: the parameter keeps its value
  }
  ApplyUserValueAsGesture(c, p->NormaliseValue(value));
}

void IGraphics::CommitTextEntry(IControl* c, IParam* p, const char* text) {
  if (p)
    ApplyEnteredText(c, p, text);
  else if (c)
    c->ReceiveEnteredText(text);
}
