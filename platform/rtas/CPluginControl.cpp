/*
 * Converts between a control's plain values and the signed 32-bit codes the host handles, where
 * the minimum maps to INT32_MIN and the maximum to INT32_MAX. Discrete kinds round back to whole
 * numbers, while the continuous kind keeps fractions. CPluginControl picks the conversion by kind,
 * and the derived classes only supply its constructor with a suitable range, step and item texts.
 * It also chooses among alternative names of different lengths.
 */
#include "CPluginControl.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The span is the distance from INT32_MIN to INT32_MAX, and the offset moves a code to start at
// zero. Both are doubles, so adding the offset to a code cannot overflow an int.
constexpr double kCodeSpan = 4294967295.0;
constexpr double kCodeOffset = 2147483648.0;

// Casting an out-of-range double to int is undefined, so the limits are tested first.
int ClampToInt32(double x) {
  if (!(x > -2147483648.0)) return INT32_MIN;  // also NaN
  if (x >= 2147483647.0) return INT32_MAX;
  return static_cast<int>(x);
}

// Clamped into the interval between the two bounds; NaN becomes the minimum.
double ClampPlain(double v, double minimum, double maximum) {
  // std::clamp would let NaN through. Sorting the bounds below allows a range whose minimum
  // exceeds its maximum.
  if (std::isnan(v)) return minimum;
  return std::clamp(v, std::min(minimum, maximum), std::max(minimum, maximum));
}

double LastItemIndex(const std::vector<std::string>& items) {
  return items.empty() ? 0.0 : static_cast<double>(items.size() - 1);
}

// Forms are separated by line feeds: "Gain\nGn" has form 0 "Gain" and form 1 "Gn"; form 2 is
// empty.
std::string NameForm(const std::string& name, int form) {
  size_t start = 0;
  for (int i = 0; i < form; ++i) {
    const size_t lf = name.find('\n', start);
    if (lf == std::string::npos) return {};
    start = lf + 1;
  }
  // Without a further line feed the count is huge, and substr stops at the end of the name.
  return name.substr(start, name.find('\n', start) - start);
}

}  // namespace

int DiscreteValueToControl(int value, int minimum, int maximum) {
  const double lo = minimum, hi = maximum;
  // Avoids a division by zero; every value of an empty range gets the lowest code.
  if (lo == hi) return INT32_MIN;
  const double v = ClampPlain(value, lo, hi);
  // Cuts toward zero: value 1 in 0 to 2 gives -0.5 and so code 0, which ControlToDiscreteValue
  // rounds back to 1.
  return ClampToInt32(std::trunc((v - lo) / (hi - lo) * kCodeSpan - kCodeOffset));
}

int ControlToDiscreteValue(int code, int minimum, int maximum) {
  const double lo = minimum, hi = maximum;
  const double v = std::floor(lo + (code + kCodeOffset) / kCodeSpan * (hi - lo) + 0.5);
  return ClampToInt32(ClampPlain(v, lo, hi));
}

int ContinuousValueToControl(double value, double minimum, double maximum) {
  // The finite test also refuses NaN bounds and a span too large for a double.
  if (!(minimum != maximum) || !std::isfinite(maximum - minimum)) return INT32_MIN;
  const double v = ClampPlain(value, minimum, maximum);
  // Rounds to the nearest code: 0.25 in 0 to 1 gives -1073741824.25 before rounding, hence
  // -1073741824.
  return ClampToInt32(std::floor((v - minimum) / (maximum - minimum) * kCodeSpan - kCodeOffset + 0.5));
}

double ControlToContinuousValue(int code, double minimum, double maximum) {
  return minimum + (code + kCodeOffset) / kCodeSpan * (maximum - minimum);
}

// Members are initialised in their order of declaration. ValueToControl reads the range, so
// mMinimum and mMaximum must be declared before mDefaultCode, and that before mValue.
CPluginControl::CPluginControl(FicControlKind kind, OSType id, const char* name, double minimum, double maximum,
                               double step, double defaultPlain, bool automatable, std::vector<std::string> items)
    : mKind(kind),
      mId(id),
      mName(name ? name : ""),
      mMinimum(minimum),
      // A list spans its item indices; taken from the parameter before mItems takes it over.
      mMaximum(kind == FicControlKind::List ? LastItemIndex(items) : maximum),
      mStep(step),
      mDefaultPlain(defaultPlain),
      mAutomatable(automatable),
      mItems(std::move(items)),
      mDefaultCode(ValueToControl(defaultPlain)),
      mValue(mDefaultCode) {}

int CPluginControl::GetNameFormCount() const {
  return 1 + static_cast<int>(std::count(mName.begin(), mName.end(), '\n'));
}

std::string CPluginControl::GetNameForm(int form) const { return form < 0 ? std::string() : NameForm(mName, form); }

// Takes the first form that fits, so longer forms belong first. For "Threshold\nThresh\nThr", 6
// characters give "Thresh", while 2 fit no form and cut the last one to "Th".
std::string CPluginControl::GetNameOfLength(int maxChars) const {
  const int n = GetNameFormCount();
  for (int i = 0; i < n; ++i) {
    std::string form = NameForm(mName, i);
    if (static_cast<int>(form.size()) <= maxChars) return form;
  }
  return NameForm(mName, n - 1).substr(0, static_cast<size_t>(std::max(maxChars, 0)));
}

int CPluginControl::ValueToControl(double value) const {
  if (!IsDiscrete()) return ContinuousValueToControl(value, mMinimum, mMaximum);
  // Fractions are dropped, so 2.9 counts as 2. Clamping before the casts below keeps them in range
  // and turns NaN into the minimum.
  const double v = ClampPlain(std::trunc(value), mMinimum, mMaximum);
  return DiscreteValueToControl(static_cast<int>(v), static_cast<int>(mMinimum), static_cast<int>(mMaximum));
}

double CPluginControl::ControlToValue(int code) const {
  if (!IsDiscrete()) return ControlToContinuousValue(code, mMinimum, mMaximum);
  return ControlToDiscreteValue(code, static_cast<int>(mMinimum), static_cast<int>(mMaximum));
}

std::string CPluginControl::GetItem(int item) const {
  return item >= 0 && item < GetItemCount() ? mItems[static_cast<size_t>(item)] : std::string();
}

CPluginControl_OnOff::CPluginControl_OnOff(OSType id, const char* name, bool defaultOn, bool automatable,
                                           const char* offText, const char* onText)
    : CPluginControl(FicControlKind::OnOff, id, name, 0.0, 1.0, 1.0, defaultOn ? 1.0 : 0.0, automatable,
                     {offText ? offText : kDefaultOffText, onText ? onText : kDefaultOnText}) {}

CPluginControl_Discrete::CPluginControl_Discrete(OSType id, const char* name, int minimum, int maximum,
                                                 int defaultValue, bool automatable)
    : CPluginControl(FicControlKind::Discrete, id, name, minimum, maximum, 1.0, defaultValue, automatable, {}) {}

// The step is only stored; the conversions here do not round to it.
CPluginControl_Linear::CPluginControl_Linear(OSType id, const char* name, double minimum, double maximum, double step,
                                             double defaultValue, bool automatable, UnitPrefixRange prefixes)
    : CPluginControl(FicControlKind::Linear, id, name, minimum, maximum, step, defaultValue, automatable, {}),
      mPrefixes(prefixes) {}

// The zero maximum is ignored for a list: three items give the range 0 to 2, and a default item
// beyond it is clamped.
CPluginControl_List::CPluginControl_List(OSType id, const char* name, std::vector<std::string> items, int defaultItem,
                                         bool automatable)
    : CPluginControl(FicControlKind::List, id, name, 0.0, 0.0, 1.0, defaultItem, automatable, std::move(items)) {}
