// Host control scales and control objects. Expected codes are worked out by
// hand from the host's formulas (see CPluginControl.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "CPluginControl.h"

namespace {

// The minimum maps to INT32_MIN and the maximum to INT32_MAX. Between them the code is (value -
// minimum) / (maximum - minimum) x 4294967295 - 2147483648, truncated toward 0.
struct DiscreteCase {
  int value, minimum, maximum;
  int code;
};

TEST(ControlScale, DiscreteCodesAndBack) {
  const DiscreteCase cases[] = {
      {0, 0, 10, INT32_MIN},     // lowest end
      {10, 0, 10, INT32_MAX},    // 4294967295 - 2147483648
      {5, 0, 10, 0},             // 2147483647.5 - 2147483648 = -0.5, truncated toward 0
      {3, 0, 10, -858993459},    // 1288490188.5 - 2147483648 = -858993459.5
      {4, 0, 7, 306783377},      // 2454267025.71 - 2147483648
      {-3, -5, 5, -1288490189},  // 858993459 - 2147483648
      {0, -5, 5, 0},
      {1, 0, 2, 0},
      {99, 0, 10, INT32_MAX},  // clamped to max
      {-7, 0, 10, INT32_MIN},  // clamped to min
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in " << c.minimum << ".." << c.maximum);
    EXPECT_EQ(DiscreteValueToControl(c.value, c.minimum, c.maximum), c.code);
    // The way back must round to the nearest value, not truncate: 4 in 0..7 has code 306783377,
    // which gives 2454267025 / 4294967295 x 7, just under 4. Values outside the range come back as
    // the end they were clamped to.
    const int clamped = std::clamp(c.value, c.minimum, c.maximum);
    EXPECT_EQ(ControlToDiscreteValue(c.code, c.minimum, c.maximum), clamped);
  }
}

TEST(ControlScale, DiscreteRoundTripsEveryValueOfWideAndExtremeRanges) {
  // Neighbouring values lie 4294967295 / 200, about 21 million codes, apart, so the fraction lost
  // in truncation cannot reach the next value.
  for (int v = -100; v <= 100; ++v)
    EXPECT_EQ(ControlToDiscreteValue(DiscreteValueToControl(v, -100, 100), -100, 100), v);
  // The range itself does not overflow int.
  EXPECT_EQ(DiscreteValueToControl(INT32_MAX, INT32_MIN, INT32_MAX), INT32_MAX);
  // The width is 4294967295, which needs more than 32 signed bits, yet both ends must come back
  // exactly.
  EXPECT_EQ(ControlToDiscreteValue(INT32_MIN, INT32_MIN, INT32_MAX), INT32_MIN);
  EXPECT_EQ(ControlToDiscreteValue(INT32_MAX, INT32_MIN, INT32_MAX), INT32_MAX);
}

struct ContinuousCase {
  double value, minimum, maximum;
  int code;
  double back;  // unrounded
};

TEST(ControlScale, ContinuousCodesAndBack) {
  const ContinuousCase cases[] = {
      {0.0, 0.0, 1.0, INT32_MIN, 0.0},                             // floor(-2147483647.5)
      {1.0, 0.0, 1.0, INT32_MAX, 1.0},                             // floor(2147483647.5)
      {0.5, 0.0, 1.0, 0, 2147483648.0 / 4294967295.0},             // floor(-0.5 + 0.5)
      {0.25, 0.0, 1.0, -1073741824, 1073741824.0 / 4294967295.0},  // floor(-1073741823.75)
      {0.1, 0.0, 1.0, -1717986918, 429496730.0 / 4294967295.0},    // floor(-1717986918.0)
      {-6.0, -24.0, 12.0, 0, -24.0 + 2147483648.0 / 4294967295.0 * 36.0},
      {50.0, 0.0, 1.0, INT32_MAX, 1.0},  // clamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in " << c.minimum << ".." << c.maximum);
    EXPECT_EQ(ContinuousValueToControl(c.value, c.minimum, c.maximum), c.code);
    EXPECT_DOUBLE_EQ(ControlToContinuousValue(c.code, c.minimum, c.maximum), c.back);
  }
}

TEST(ControlScale, ContinuousRoundTripIsWithinOneCodeStep) {
  // One step is 19980 / 4294967295, about 0.0000047. Rounding to the nearest code is off by half
  // of that at most, so a whole step leaves room for floating-point error.
  const double lo = 20.0, hi = 20000.0, step = (hi - lo) / 4294967295.0;
  for (double v : {20.0, 99.9, 440.0, 1234.5678, 19999.0, 20000.0})
    EXPECT_NEAR(ControlToContinuousValue(ContinuousValueToControl(v, lo, hi), lo, hi), v, step);
}

// A range of zero width would divide by zero, so a value answers the lowest code and a code
// answers the minimum.
TEST(ControlScale, ZeroRangesAndNaNAreGuarded) {
  EXPECT_EQ(DiscreteValueToControl(4, 4, 4), INT32_MIN);
  EXPECT_EQ(ControlToDiscreteValue(12345, 4, 4), 4);
  EXPECT_EQ(ContinuousValueToControl(1.0, 1.0, 1.0), INT32_MIN);
  EXPECT_EQ(ControlToContinuousValue(777, 1.0, 1.0), 1.0);
  // NaN fails every ordered comparison and has no defined conversion to int, so it needs an answer
  // of its own.
  EXPECT_EQ(ContinuousValueToControl(std::nan(""), -1.0, 1.0), INT32_MIN);
  EXPECT_EQ(ContinuousValueToControl(1.0, 0.0, std::numeric_limits<double>::infinity()), INT32_MIN);
}

TEST(PluginControl, ListAndOnOffAreDiscreteOverTheirItems) {
  CPluginControl_List list(MakeOSType("mode"), "Mode", {"Soft", "Medium", "Hard"}, 1, true);
  EXPECT_EQ(list.GetKind(), FicControlKind::List);
  EXPECT_EQ(list.GetMaximum(), 2.0);
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetItem(2), "Hard");
  EXPECT_EQ(list.GetItem(3), "");
  // Three items span 0..2, so the middle one is 1 / 2 x 4294967295 - 2147483648 = -0.5, truncated
  // to code 0.
  EXPECT_EQ(list.ValueToControl(0), INT32_MIN);
  EXPECT_EQ(list.ValueToControl(1), 0);
  EXPECT_EQ(list.ValueToControl(2), INT32_MAX);
  EXPECT_EQ(list.GetDefaultValue(), 0);
  EXPECT_EQ(list.GetValue(), 0);  // starts at the default
  EXPECT_EQ(list.ControlToValue(INT32_MAX), 2.0);

  // A single item gives the range 0..0, the zero-width case: one code for the item, and any code
  // leads back to it.
  CPluginControl_List single(MakeOSType("one "), "One", {"Only"}, 0, true);
  EXPECT_EQ(single.ValueToControl(0), INT32_MIN);
  EXPECT_EQ(single.ControlToValue(INT32_MAX), 0.0);

  CPluginControl_OnOff onOff(MakeOSType("bypa"), "Bypass", true, true);
  EXPECT_EQ(onOff.GetItem(0), kDefaultOffText);
  EXPECT_EQ(onOff.GetItem(1), kDefaultOnText);
  EXPECT_EQ(onOff.GetDefaultValue(), INT32_MAX);
  EXPECT_EQ(onOff.ValueToControl(0), INT32_MIN);
  EXPECT_EQ(onOff.ControlToValue(1), 1.0);  // any code above the middle is on
}

TEST(PluginControl, DiscreteTruncatesAndLinearDoesNot) {
  CPluginControl_Discrete steps(MakeOSType("stps"), "Steps", 0, 10, 3, false);
  // 2.7 is cut to 2 before scaling, not rounded to 3.
  EXPECT_EQ(steps.ValueToControl(2.7), DiscreteValueToControl(2, 0, 10));
  EXPECT_EQ(steps.ValueToControl(-0.9), INT32_MIN);
  EXPECT_EQ(steps.GetDefaultValue(), -858993459);
  EXPECT_FALSE(steps.IsAutomatable());

  CPluginControl_Linear gain(MakeOSType("gain"), "Gain", 0.0, 1.0, 0.01, 0.25, true);
  // Same code as for 0.25 in the continuous table; the discrete scale would cut the value to 0
  // first.
  EXPECT_EQ(gain.ValueToControl(0.25), -1073741824);
  EXPECT_EQ(gain.GetDefaultValue(), -1073741824);
  EXPECT_EQ(gain.GetStep(), 0.01);
  EXPECT_EQ(gain.GetUnitPrefixRange().lowestExponent, kStandardUnitPrefixRange.lowestExponent);
}

TEST(PluginControl, NameFormsAreSeparatedByLineFeeds) {
  CPluginControl_OnOff c(MakeOSType("bypa"), "Master Bypass\nMastrByp\nMByp\nByp", false, true);
  EXPECT_EQ(c.GetNameFormCount(), 4);
  EXPECT_EQ(c.GetNameForm(0), "Master Bypass");
  EXPECT_EQ(c.GetNameForm(3), "Byp");
  EXPECT_EQ(c.GetNameForm(4), "");
  EXPECT_EQ(c.GetNameOfLength(100), "Master Bypass");
  // The longest form that fits is chosen, and an exact fit counts: "MastrByp" has 8 characters and
  // "MByp" has 4. With room for 2 none fits.
  EXPECT_EQ(c.GetNameOfLength(8), "MastrByp");
  EXPECT_EQ(c.GetNameOfLength(4), "MByp");
  EXPECT_EQ(c.GetNameOfLength(2), "By");  // the shortest, cut
}

}  // namespace
