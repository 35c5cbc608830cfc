#pragma once
// One plug-in parameter: its plain value, range, step, shape, texts and display texts.
#include <cstddef>
#include <cstdint>
#include <wdl/heapbuf.h>

enum ParamKind : int32_t { kTypeNone = 0, kTypeBool = 1, kTypeInt = 2, kTypeEnum = 3, kTypeDouble = 4 };

class IParam {
public:
  static constexpr int kTextSize = 32;

  struct DisplayText {
    int32_t value;
    char text[kTextSize];
  };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  void DefineEnum(const char* name, int defaultValue, int count, const char* label = "", const char* group = "");
  void DefineInt(const char* name, int defaultValue, int min, int max, const char* label = "", const char* group = "");
  void DefineDouble(const char* name, double defaultValue, double min, double max, double step, const char* label = "",
                    const char* group = "", double shape = 1.0);

  void AppendDisplayText(int value, const char* text);
  void ChangeShape(double shape);

  // x in 0..1 (clamped) to the plain value; a non-finite x gives the default, as a non-finite
  // plain value does in StorePlain.
  double ValueFromNormalised(double x) const;
  void AssignNormalised(double x) { mValue = ValueFromNormalised(x); }
  // The position of a plain value on the 0..1 scale; a non-finite value is the default's position.
  double NormaliseValue(double v) const;
  double CurrentNormalised() const { return NormaliseValue(mValue); }

  // Stores a plain value from outside a definer (state restore, host control): a non-finite
  // value becomes the default, then the value is clamped to the range. No step is applied.
  void StorePlain(double v);
  double ClampPlain(double v) const;

  // Writes the value text of v into out, which holds outSize bytes.
  void FormatValue(double v, bool isNormalised, char* out, size_t outSize, bool useDisplayTexts) const;
  template <size_t N>
  void FormatValue(double v, bool isNormalised, char (&out)[N], bool useDisplayTexts) const {
    FormatValue(v, isNormalised, out, N, useDisplayTexts);
  }

  const char* DisplayTextFor(int value) const;
  const char* ParamName() const { return mName; }
  const char* HostLabel() const;
  const char* Label() const { return mLabel; }
  const char* Group() const { return mGroup; }
  int DisplayTextCount() const { return mDisplayTexts.GetSize(); }
  const char* DisplayTextAt(int i, int* valueOut) const;
  bool ValueForDisplayText(const char* text, int* valueOut) const;

  ParamKind Kind() const { return mKind; }
  bool IsDiscrete() const { return mKind == kTypeBool || mKind == kTypeInt || mKind == kTypeEnum; }
  double Value() const { return mValue; }
  void SetValue(double v) { mValue = v; }
  double Min() const { return mMin; }
  double Max() const { return mMax; }
  double Step() const { return mStep; }
  double Shape() const { return mShape; }
  double Default() const { return mDefault; }
  int DisplayPrecision() const { return mDisplayPrecision; }
  bool HostAutomatable() const { return mHostAutomatable; }
  void SetHostAutomatable(bool b) { mHostAutomatable = b; }
  bool Restorable() const { return mRestorable; }
  void SetRestorable(bool b) { mRestorable = b; }

private:
  void BeginDefinition(ParamKind kind, const char* name, const char* label, const char* group, double defaultValue);

  ParamKind mKind = kTypeNone;
  double mValue = 0.0;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mShape = 1.0;
  double mDefault = 0.0;
  int32_t mDisplayPrecision = 0;
  char mName[kTextSize] = {};
  char mLabel[kTextSize] = {};
  char mGroup[kTextSize] = {};
  bool mHostAutomatable = true;
  bool mRestorable = true;
  WDL_TypedBuf<DisplayText> mDisplayTexts{256};
};
