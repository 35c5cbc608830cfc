/*
 * Checks a parameter from its initial state through its definition, the conversions between
 * normalised and plain values, and the texts made from them. A test defines the parameter first,
 * because the definers set the range, step, shape and default that later conversions and stores
 * depend on. The expected numbers pin down where a value is rounded, clamped, truncated or
 * replaced by the default.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "IParam.h"

TEST(Param, NewParameterHasItsInitialState) {
  IParam p;
  EXPECT_EQ(p.Kind(), kTypeNone);
  EXPECT_EQ(p.Value(), 0.0);
  EXPECT_EQ(p.Min(), 0.0);
  EXPECT_EQ(p.Max(), 1.0);
  EXPECT_EQ(p.Step(), 1.0);
  EXPECT_EQ(p.Shape(), 1.0);
  EXPECT_EQ(p.Default(), 0.0);
  EXPECT_EQ(p.DisplayPrecision(), 0);
  EXPECT_STREQ(p.ParamName(), "");
  EXPECT_STREQ(p.Label(), "");
  EXPECT_TRUE(p.HostAutomatable());
  EXPECT_TRUE(p.Restorable());
  EXPECT_EQ(p.DisplayTextCount(), 0);
}

// A maximum that does not lie above the minimum is raised to the minimum plus one step: Int 5 .. 3
// becomes 5 .. 6, and Double 0 .. 0 with step 0.5 becomes 0 .. 0.5.
TEST(Param, DefinersSetRangesAndKeepTheFirstKind) {
  IParam i;
  i.DefineInt("I", 5, 5, 3, "ms", "g");
  EXPECT_EQ(i.Kind(), kTypeInt);
  EXPECT_EQ(i.Min(), 5.0);
  EXPECT_EQ(i.Max(), 6.0);
  EXPECT_EQ(i.Value(), 5.0);
  EXPECT_STREQ(i.Label(), "ms");
  EXPECT_STREQ(i.Group(), "g");

  IParam d;
  d.DefineDouble("D", 0.0, 0.0, 0.0, 0.5, "", "", 0.0);
  EXPECT_EQ(d.Max(), 0.5);
  EXPECT_EQ(d.Shape(), 1.0);  // shape 0 keeps the previous one

  struct {
    int count;
    double max;
  } enums[] = {{3, 2.0}, {2, 1.0}, {1, 1.0}, {0, 1.0}};
  // The maximum is the count minus one, so 3 gives 2. Counts of 1 and 0 would leave no range and
  // end at 1 instead.
  for (auto c : enums) {
    IParam e;
    e.DefineEnum("E", 0, c.count);
    EXPECT_EQ(e.Kind(), kTypeEnum);
    EXPECT_EQ(e.Min(), 0.0);
    EXPECT_EQ(e.Max(), c.max) << c.count;
  }

  // Defined as Double first, an Int redefinition keeps Double: values are not stepped.
  IParam twice;
  twice.DefineDouble("T", 0.0, 0.0, 10.0, 0.1);
  twice.DefineInt("T", 0, 0, 10);
  EXPECT_EQ(twice.Kind(), kTypeDouble);
  // 0.33 of 0 .. 10 is 3.3; an Int would have stepped it to 3.
  EXPECT_DOUBLE_EQ(twice.ValueFromNormalised(0.33), 3.3);
}

// Display texts belong to one definition, so they have to be appended after the last definer call.
TEST(Param, RedefinitionEmptiesDisplayTexts) {
  IParam e;
  e.DefineEnum("E", 0, 2);
  e.AppendDisplayText(0, "Off");
  e.DefineEnum("E", 0, 2);
  EXPECT_EQ(e.DisplayTextCount(), 0);
}

// The precision is the number of decimals needed to write the step, 0.125 needing 3, and it stops
// at 6 even for 1e-7.
TEST(Param, PrecisionFollowsTheStep) {
  struct {
    double step;
    int precision;
  } cases[] = {{1, 0}, {0.5, 1}, {0.1, 1}, {0.25, 2}, {0.01, 2}, {0.125, 3}, {0.001, 3}, {1e-7, 6}, {2.0, 0}};
  for (auto c : cases) {
    IParam p;
    p.DefineDouble("P", 0, 0, 100, c.step);
    EXPECT_EQ(p.DisplayPrecision(), c.precision) << c.step;
  }
}

TEST(Param, NormalisedToPlainWithShapeStepAndBounds) {
  IParam i;
  // On -5 .. 5, 0.55 is plain 0.5 and goes up to 1, while 0.45 is -0.5 and goes up to 0. Inputs
  // outside 0 .. 1 end at the bounds.
  i.DefineInt("I", 0, -5, 5);
  struct {
    double x;
    double v;
  } ints[] = {{0.55, 1.0}, {0.45, 0.0}, {-1.0, -5.0}, {2.0, 5.0}, {0.5, 0.0}, {1.0, 5.0}};
  for (auto c : ints) EXPECT_EQ(i.ValueFromNormalised(c.x), c.v) << c.x;

  // Step counted from 0, not from the minimum: 0.5 .. 3.5 with step 1 lands on whole numbers.
  IParam e;
  e.DefineEnum("E", 0, 4);
  EXPECT_EQ(e.ValueFromNormalised(0.5), 2.0);  // 1.5 goes to the upper multiple

  IParam d;
  d.DefineDouble("D", 0, 0, 100, 0.1, "", "", 2.0);
  // Shape 2 squares the input: 0.5 becomes 0.25, a quarter of 0 .. 100. Normalising takes the
  // root, so 25 gives 0.5 again.
  EXPECT_DOUBLE_EQ(d.ValueFromNormalised(0.5), 25.0);
  EXPECT_DOUBLE_EQ(d.NormaliseValue(25.0), 0.5);
  for (double v : {0.0, 3.3, 50.0, 99.9, 100.0}) EXPECT_NEAR(d.ValueFromNormalised(d.NormaliseValue(v)), v, 1e-9) << v;
  EXPECT_EQ(d.NormaliseValue(-10.0), 0.0);
  EXPECT_EQ(d.NormaliseValue(1000.0), 1.0);
}

// Minimum equal to maximum would make the normalising division zero by zero; the answer has to be
// 0 rather than NaN.
TEST(Param, NormaliseOnAnEmptyRangeAnswersZero) {
  IParam p;
  p.DefineDouble("Empty", 3.0, 3.0, 3.0, 0.0);  // a zero step leaves max at min
  ASSERT_EQ(p.Max(), p.Min());
  EXPECT_EQ(p.NormaliseValue(3.0), 0.0);
  EXPECT_EQ(p.CurrentNormalised(), 0.0);
}

// Finite values outside the range go to the nearer bound, but an infinity becomes the default
// 0.25, not the bound on its side.
TEST(Param, PlainStoresClampAndReplaceNonFiniteValues) {
  IParam p;
  p.DefineDouble("P", 0.25, -1.0, 1.0, 0.01);
  struct {
    double in;
    double stored;
  } cases[] = {{0.5, 0.5}, {1.5, 1.0}, {-3.0, -1.0}, {NAN, 0.25}, {INFINITY, 0.25}, {-INFINITY, 0.25}};
  for (auto c : cases) {
    p.StorePlain(c.in);
    EXPECT_EQ(p.Value(), c.stored) << c.in;
  }
}

TEST(Param, ValueTexts) {
  IParam whole;
  whole.DefineDouble("W", 0, -10, 10, 1);
  struct {
    double v;
    // Halves go upward, not away from zero: -2.5 gives -2 and 2.5 gives 3.
    const char* text;
  } wholes[] = {{-2.5, "-2"}, {2.5, "3"}, {0.4, "0"}, {-0.6, "-1"}};
  char out[32];
  for (auto c : wholes) {
    whole.FormatValue(c.v, false, out, false);
    EXPECT_STREQ(out, c.text) << c.v;
  }

  IParam two;
  two.DefineDouble("T", 0, 0, 10, 0.01);
  two.FormatValue(3.14159, false, out, false);
  EXPECT_STREQ(out, "3.14");
  two.FormatValue(0.5, true, out, false);  // normalised: min + range * x^shape
  EXPECT_STREQ(out, "5.00");

  IParam e;
  e.DefineEnum("E", 0, 3);
  e.AppendDisplayText(0, "Zero");
  e.AppendDisplayText(1, "One");
  e.AppendDisplayText(1, "Second one");
  e.AppendDisplayText(2, "");
  e.FormatValue(1.9, false, out, true);
  EXPECT_STREQ(out, "One");  // truncated value, first entry
  e.FormatValue(2.0, false, out, true);
  EXPECT_STREQ(out, "2");  // empty text falls back to the number
  e.FormatValue(1.0, false, out, false);
  EXPECT_STREQ(out, "1");
}

TEST(Param, ValueTextsNeverOverrunTheirBuffer) {
  IParam p;
  p.DefineDouble("P", 0, -1e300, 1e300, 0.000001);
  char small[8];
  // The non-zero fill keeps a leftover zero byte from passing for the terminator that FormatValue
  // has to write.
  std::memset(small, 'x', sizeof small);
  // The full text needs 17 characters; 8 bytes leave room for 7 and the terminator.
  p.FormatValue(-123456789.123456, false, small, false);
  EXPECT_EQ(std::strlen(small), 7u);

  IParam e;
  e.DefineEnum("E", 0, 2);
  e.AppendDisplayText(0, "A display text far longer than any buffer");
  char tiny[5];
  e.FormatValue(0, false, tiny, true);
  EXPECT_STREQ(tiny, "A di");

  IParam huge;
  huge.DefineDouble("H", 0, -1e300, 1e300, 1);
  char out[32];
  huge.FormatValue(1e300, false, out, false);  // saturates instead of overflowing the conversion
  EXPECT_STREQ(out, "2147483647");
}

TEST(Param, TextsAreCutToTheirFields) {
  std::string longName(100, 'n');
  IParam p;
  p.DefineDouble(longName.c_str(), 0, 0, 1, 0.1, longName.c_str(), longName.c_str());
  EXPECT_EQ(std::strlen(p.ParamName()), 31u);
  EXPECT_EQ(std::strlen(p.Label()), 31u);
  EXPECT_EQ(std::strlen(p.Group()), 31u);
  p.AppendDisplayText(1, longName.c_str());
  EXPECT_EQ(std::strlen(p.DisplayTextFor(1)), 31u);
}

TEST(Param, LabelsAndDisplayTextLookups) {
  IParam d;
  d.DefineDouble("D", 0, 0, 1, 0.1, "dB");
  EXPECT_STREQ(d.HostLabel(), "dB");

  IParam e;
  e.DefineEnum("E", 1, 3, "unit");
  e.AppendDisplayText(0, "Off");
  e.AppendDisplayText(1, "On");
  // An Enum gives the host its label only when the current value has no display text. Value 1
  // reads "On", so the label is empty; value 2 has no text and gets "unit".
  EXPECT_STREQ(e.HostLabel(), "");
  e.SetValue(2);
  EXPECT_STREQ(e.HostLabel(), "unit");
  EXPECT_EQ(e.DisplayTextCount(), 2);
  int v = -1;
  // DisplayTextAt takes the position of an entry and reports its value, if a pointer is given,
  // whereas DisplayTextFor takes the value itself.
  EXPECT_STREQ(e.DisplayTextAt(1, &v), "On");
  EXPECT_EQ(v, 1);
  EXPECT_STREQ(e.DisplayTextAt(0, nullptr), "Off");
  EXPECT_STREQ(e.DisplayTextFor(5), "");

  // The text must match exactly, in case and trailing space too, and a failed lookup leaves the
  // caller's 42 in place.
  v = 42;
  EXPECT_TRUE(e.ValueForDisplayText("On", &v));
  EXPECT_EQ(v, 1);
  v = 42;
  EXPECT_FALSE(e.ValueForDisplayText("on", &v));
  EXPECT_FALSE(e.ValueForDisplayText("On ", &v));
  EXPECT_EQ(v, 42);
}

// A non-finite value on the normalised scale is taken as a non-finite plain value is: the default.
TEST(Param, NonFiniteNormalisedValuesGiveTheDefault) {
  IParam d, i, e;
  d.DefineDouble("Gain", 3.0, -24.0, 24.0, 0.1, "dB", "", 2.0);
  i.DefineInt("Count", 2, 0, 5, "", "");
  e.DefineEnum("Mode", 1, 3, "", "");
  for (IParam* p : {&d, &i, &e}) {
    for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
      EXPECT_EQ(p->ValueFromNormalised(x), p->Default()) << p->ParamName() << " " << x;
      EXPECT_EQ(p->NormaliseValue(x), p->NormaliseValue(p->Default())) << p->ParamName() << " " << x;
      // Moving to the maximum first makes a store that does nothing visible, as no default here is
      // the maximum.
      p->AssignNormalised(1.0);
      p->AssignNormalised(x);
      EXPECT_EQ(p->Value(), p->Default()) << p->ParamName() << " " << x;
    }
    // Were the default the maximum, clamping +infinity would give the same result and the checks
    // above could not tell the two apart.
    EXPECT_NE(p->NormaliseValue(p->Default()), 1.0);  // the default is not the maximum here
  }
}
