// Host controls. A control holds its value as a 32-bit signed code that spans
// the control's range; the scales below turn plain values into codes and back
// exactly as the host does, in double:
//   discrete (integer v clamped to [min, max]):
//     code = trunc((v - min) / (max - min) * 4294967295.0 - 2147483648.0)
//     v    = floor(min + (code + 2147483648.0) / 4294967295.0 * (max - min) + 0.5)
//   continuous (v clamped to [min, max]):
//     code = floor((v - min) / (max - min) * 4294967295.0 - 2147483648.0 + 0.5)
//     v    = min + (code + 2147483648.0) / 4294967295.0 * (max - min)
// A zero range maps every value to the lowest code and every code to min; a
// NaN value counts as min; codes are clamped into int32. On/off and list
// controls are discrete over 0..1 and over item indices 0..count-1.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "FicTypes.h"

int DiscreteValueToControl(int value, int minimum, int maximum);
int ControlToDiscreteValue(int code, int minimum, int maximum);
int ContinuousValueToControl(double value, double minimum, double maximum);
double ControlToContinuousValue(int code, double minimum, double maximum);

// What the host received for one control.
struct HostControlLog {
  int32_t setCount = 0;  // set-value calls
  int32_t touchCount = 0;
  int32_t releaseCount = 0;
  int32_t touchDepth = 0;                       // touches not yet released; never below 0
  std::vector<HostAutomationPoint> automation;  // values set while touched
};

// Unit-prefix span (powers of ten) a continuous control may display with.
struct UnitPrefixRange {
  int lowestExponent;
  int highestExponent;
};
inline constexpr UnitPrefixRange kStandardUnitPrefixRange{-3, 3};

inline constexpr char kDefaultOffText[] = "off";
inline constexpr char kDefaultOnText[] = "on";

class CPluginControl {
public:
  virtual ~CPluginControl() = default;
  CPluginControl(const CPluginControl&) = delete;
  CPluginControl& operator=(const CPluginControl&) = delete;

  FicControlKind GetKind() const { return mKind; }
  bool IsDiscrete() const { return mKind != FicControlKind::Linear; }
  OSType GetID() const { return mId; }
  // The full name and its shorter forms, separated by line feeds.
  const std::string& GetName() const { return mName; }
  int GetNameFormCount() const;
  std::string GetNameForm(int form) const;  // 0 is the full name; "" outside
  // The first (longest) form of at most maxChars characters, else the last
  // form cut to maxChars.
  std::string GetNameOfLength(int maxChars) const;
  bool IsAutomatable() const { return mAutomatable; }

  double GetMinimum() const { return mMinimum; }
  double GetMaximum() const { return mMaximum; }
  double GetStep() const { return mStep; }
  double GetDefaultPlain() const { return mDefaultPlain; }
  int GetDefaultValue() const { return mDefaultCode; }

  int GetValue() const { return mValue.load(std::memory_order_relaxed); }
  void SetValue(int code) { mValue.store(code, std::memory_order_relaxed); }

  // Plain value to code on this control's scale (discrete kinds take the value
  // truncated to an integer), and back (discrete kinds answer an integer).
  int ValueToControl(double value) const;
  double ControlToValue(int code) const;

  int GetItemCount() const { return static_cast<int>(mItems.size()); }
  std::string GetItem(int item) const;  // "" outside 0..count-1

  const HostControlLog& GetHostLog() const { return mLog; }
  HostControlLog& HostLog() { return mLog; }

protected:
  CPluginControl(FicControlKind kind, OSType id, const char* name, double minimum, double maximum, double step,
                 double defaultPlain, bool automatable, std::vector<std::string> items);

private:
  FicControlKind mKind;
  OSType mId;
  std::string mName;
  double mMinimum, mMaximum, mStep, mDefaultPlain;
  bool mAutomatable;
  std::vector<std::string> mItems;
  int mDefaultCode;
  std::atomic<int> mValue;
  HostControlLog mLog;
};

class CPluginControl_OnOff : public CPluginControl {
public:
  CPluginControl_OnOff(OSType id, const char* name, bool defaultOn, bool automatable,
                       const char* offText = kDefaultOffText, const char* onText = kDefaultOnText);
};

class CPluginControl_Discrete : public CPluginControl {
public:
  CPluginControl_Discrete(OSType id, const char* name, int minimum, int maximum, int defaultValue, bool automatable);
};

class CPluginControl_Linear : public CPluginControl {
public:
  CPluginControl_Linear(OSType id, const char* name, double minimum, double maximum, double step, double defaultValue,
                        bool automatable, UnitPrefixRange prefixes = kStandardUnitPrefixRange);
  UnitPrefixRange GetUnitPrefixRange() const { return mPrefixes; }

private:
  UnitPrefixRange mPrefixes;
};

class CPluginControl_List : public CPluginControl {
public:
  CPluginControl_List(OSType id, const char* name, std::vector<std::string> items, int defaultItem, bool automatable);
};
