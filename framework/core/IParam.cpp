/*
 * Holds one parameter and converts its value between the plain range, the 0..1 scale and text. A
 * definer sets range, step and precision; the shape is the exponent of a power curve, applied one
 * way by ValueFromNormalised and inverted by NormaliseValue. Display texts are added after the
 * definer, which empties the list. No lock is taken here, so callers sharing a parameter between
 * threads must hold their own.
 */
#include "IParam.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "TextUtil.h"

// The first definer fixes the kind; a later one replaces texts, default and range but leaves the
// kind alone.
void IParam::BeginDefinition(ParamKind kind, const char* name, const char* label, const char* group,
                             double defaultValue) {
  if (mKind == kTypeNone) mKind = kind;
  if (mDisplayTexts.GetSize() > 0) mDisplayTexts.Resize(0);
  zv::CopyText(mName, name);
  zv::CopyText(mLabel, label);
  zv::CopyText(mGroup, group);
  mValue = mDefault = defaultValue;
}

void IParam::DefineEnum(const char* name, int defaultValue, int count, const char* label, const char* group) {
  BeginDefinition(kTypeEnum, name, label, group, defaultValue);
  mMin = 0.0;
  // Values run from 0 to count - 1, so 5 entries give a maximum of 4. Fewer than 2 still give 1,
  // which keeps the range from being empty.
  mMax = count >= 2 ? static_cast<double>(count - 1) : 1.0;
  mStep = 1.0;
  mDisplayPrecision = 0;
  mShape = 1.0;
}

void IParam::DefineInt(const char* name, int defaultValue, int min, int max, const char* label, const char* group) {
  BeginDefinition(kTypeInt, name, label, group, defaultValue);
  mMin = min;
  // At least one step wide: min 3 and max 3 give 3..4. The sum is made in double, so it cannot
  // overflow an int.
  mMax = std::fmax(static_cast<double>(max), static_cast<double>(min) + 1.0);
  mStep = 1.0;
  mDisplayPrecision = 0;
  mShape = 1.0;
}

void IParam::DefineDouble(const char* name, double defaultValue, double min, double max, double step, const char* label,
                          const char* group, double shape) {
  BeginDefinition(kTypeDouble, name, label, group, defaultValue);
  mMin = min;
  mMax = std::fmax(max, min + step);
  mStep = step;
  int p = 0;
  // Counts the decimals the step needs: 0.25 goes to 2.5, then 25, giving 2. The limit of 6 ends
  // the loop for steps such as 1/3 that never become whole.
  for (double s = step; std::floor(s) != s && p < 6; s *= 10.0) ++p;
  mDisplayPrecision = p;
  ChangeShape(shape);
}

void IParam::AppendDisplayText(int value, const char* text) {
  DisplayText entry{};
  entry.value = value;
  zv::CopyText(entry.text, text);
  mDisplayTexts.Add(entry);
}

// Zero is ignored, since NormaliseValue divides by the shape.
void IParam::ChangeShape(double shape) {
  if (shape != 0.0) mShape = shape;
}

// With range 0..100 and shape 2, 0.5 gives 0.25 of the range, 25. Other kinds than double are
// rounded to a step: an enum of 4 entries turns 0.5 into 1.5, then 2.
double IParam::ValueFromNormalised(double x) const {
  if (!std::isfinite(x)) return ClampPlain(mDefault);  // as a non-finite plain value
  x = x < 0.0 ? 0.0 : std::fmin(1.0, x);
  double v = mMin + (mMax - mMin) * std::pow(x, mShape);
  if (mKind != kTypeDouble) v = mStep * std::floor(v / mStep + 0.5);
  return std::fmin(v, mMax);
}

double IParam::NormaliseValue(double v) const {
  if (!std::isfinite(v)) v = mDefault;  // as StorePlain takes it
  double w = v < mMin ? mMin : std::fmin(mMax, v);
  double range = mMax - mMin;
  if (!(range > 0.0)) return 0.0;  // an empty range has no position on the scale
  return std::pow((w - mMin) / range, 1.0 / mShape);
}

// A NaN would come out as the maximum, because fmin drops it; StorePlain therefore replaces it
// beforehand.
double IParam::ClampPlain(double v) const { return v < mMin ? mMin : std::fmin(mMax, v); }

void IParam::StorePlain(double v) {
  if (!std::isfinite(v)) v = mDefault;
  mValue = ClampPlain(v);
}

void IParam::FormatValue(double v, bool isNormalised, char* out, size_t outSize, bool useDisplayTexts) const {
  if (!out || outSize == 0) return;
  if (isNormalised) v = mMin + (mMax - mMin) * std::pow(v, mShape);
  // The limits keep the cast to int defined; a value outside them is printed as a number.
  if (useDisplayTexts && std::isfinite(v) && std::fabs(v) < 2147483647.0) {
    const char* text = DisplayTextFor(static_cast<int>(v));
    if (text[0]) {
      zv::CopyText(out, outSize, text);
      return;
    }
  }
  if (mDisplayPrecision > 0) {
    std::snprintf(out, outSize, "%.*f", mDisplayPrecision, v);
  } else {
    // Halves round upwards: 2.5 prints 3 and -1.5 prints -1.
    double r = std::floor(v + 0.5);
    // Out-of-range values saturate instead of overflowing the integer conversion.
    long long n = !std::isfinite(r)    ? 0
                  : r >= 2147483647.0  ? 2147483647LL
                  : r <= -2147483648.0 ? -2147483648LL
                                       : static_cast<long long>(r);
    std::snprintf(out, outSize, "%d", static_cast<int>(n));
  }
}

// Of several texts for one value the first added wins. The pointer leads into the list's storage,
// which a later AppendDisplayText may move.
const char* IParam::DisplayTextFor(int value) const {
  const DisplayText* t = mDisplayTexts.Get();
  for (int i = 0, n = mDisplayTexts.GetSize(); i < n; ++i)
    if (t[i].value == value) return t[i].text;
  return "";
}

// A value shown as a text takes no unit, so the label is left empty for it.
const char* IParam::HostLabel() const {
  if (std::isfinite(mValue) && std::fabs(mValue) < 2147483647.0 && DisplayTextFor(static_cast<int>(mValue))[0])
    return "";
  return mLabel;
}

// An index out of range gives an empty text and leaves valueOut untouched.
const char* IParam::DisplayTextAt(int i, int* valueOut) const {
  if (i < 0 || i >= mDisplayTexts.GetSize()) return "";
  const DisplayText& t = mDisplayTexts.Get()[i];
  if (valueOut) *valueOut = t.value;
  return t.text;
}

// The match is exact, including case, and valueOut is written only on success.
bool IParam::ValueForDisplayText(const char* text, int* valueOut) const {
  if (!text) return false;
  const DisplayText* t = mDisplayTexts.Get();
  for (int i = 0, n = mDisplayTexts.GetSize(); i < n; ++i) {
    if (std::strcmp(t[i].text, text) == 0) {
      if (valueOut) *valueOut = t[i].value;
      return true;
    }
  }
  return false;
}
