/*
 * Checks number formatting and parsing, the XML nesting bound and UTF-8 repair. The number tests
 * take the C library's snprintf and sscanf as their reference, which gives the wanted form only
 * while the numeric locale is "C". One test switches the whole process to a comma locale and sends
 * parameter values through a state chunk under it. Because the locale is shared by all tests of
 * the process, that test restores "C" before its assertions.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "XmlPlug.h"
#include "XmlText.h"

TEST(XmlNumber, FormatsAsPrintfInTheCLocale) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 308);
  char ours[zv::kXmlNumberSize], theirs[zv::kXmlNumberSize];
  // -0.0 must keep its sign and print as "-0.000000". The largest magnitude has 309 integer
  // digits, so with sign, point, six decimals and terminator a buffer needs 318 bytes.
  const double fixed[] = {0.0,       -0.0,      -18.0,  0.5,   0.1234567,
                          0.0000004, 0.0000005, 2.5e-7, 1e300, -1.7976931348623157e308,
                          INFINITY,  -INFINITY};
  for (double v : fixed) {
    std::snprintf(theirs, sizeof theirs, "%f", v);
    EXPECT_STREQ(zv::FormatXmlNumber(v, ours), theirs);
  }
  for (int k = 0; k < 2000; ++k) {
    // The integer division narrows the power of two to -3..77 (-12 / 4 and 308 / 4), so magnitudes
    // stay within 10 * 2^77; the far larger ones come from the fixed list.
    const double v = std::ldexp(mantissa(rng), exponent(rng) / 4);
    std::snprintf(theirs, sizeof theirs, "%f", v);
    ASSERT_STREQ(zv::FormatXmlNumber(v, ours), theirs) << v;
  }
}

TEST(XmlNumber, ReadsAsScanfInTheCLocale) {
  struct Case {
    const char* text;
    // Whether a number stands at the start of the text. Trailing characters do not spoil it:
    // "1.5abc" reads as 1.5.
    bool reads;
    double value;
  } cases[] = {
      {"0.5", true, 0.5},        {" \t-18.000000", true, -18.0},
      {"+2", true, 2.0},         {"1.5abc", true, 1.5},
      {"1e3", true, 1000.0},     {"-.25", true, -0.25},
      {"7.", true, 7.0},         {"0x1p3", true, 8.0},
      {"-0X10", true, -16.0},    {"0x", false, 0},
      {"1e999", true, INFINITY}, {"-1e999", true, -INFINITY},
      {"1e-999", true, 0.0},     {"inf", true, INFINITY},
      {"abc", false, 0},         {"", false, 0},
      {"-", false, 0},           {"+-1", false, 0},
      {".", false, 0},           {"e5", false, 0},
  };
  for (const Case& c : cases) {
    // A marker value: after a refused text it must still be 42.0, which shows that a failed parse
    // leaves the output alone.
    double v = 42.0;
    EXPECT_EQ(zv::ParseXmlNumber(c.text, &v), c.reads) << c.text;
    EXPECT_EQ(v, c.reads ? c.value : 42.0) << c.text;
    // Independent check: what the C library reads from the same text.
    double ref = 0;
    // sscanf returns 0 on a mismatch but EOF on an empty text; comparing with 1 counts both as not
    // read.
    EXPECT_EQ(std::sscanf(c.text, "%lf", &ref) == 1, c.reads) << c.text;
    if (c.reads) {
      EXPECT_EQ(v, ref) << c.text;
    }
  }
  double v = 0;
  // NaN is unequal to itself, so the EXPECT_EQ of the table could not check it.
  EXPECT_TRUE(zv::ParseXmlNumber("nan", &v));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_FALSE(zv::ParseXmlNumber(nullptr, &v));
}

TEST(XmlNesting, BoundsTheParserDepth) {
  struct Case {
    const char* text;
    // The expected bound. Siblings do not add up, a self-closing element counts as a level, and
    // tags inside comments or quoted values do not count: the third text has only a, b and c, so
    // 3. Malformed text gets a bound too, as "<<<<" gives 4.
    int depth;
  } cases[] = {
      {"", 0},
      {"<a><b/><c></c></a>", 2},
      {"<?xml version=\"1.0\" ?><a><!-- <b><c> --><b x='/>' y=\">\"><c/></b></a>", 3},
      {"<a><![CDATA[x]]><b/></a>", 2},
      {"<a></a><a></a>", 1},
      {"<<<<", 4},
      {"<a x=\"unclosed", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(zv::XmlNestingBound(c.text, std::strlen(c.text)), c.depth) << c.text;
}

// Numbers stay in the "C" form under a locale whose decimal separator is a comma. The test set-up
// compiles such a locale and points LOCPATH at it.
TEST(XmlNumber, CommaLocaleChangesNothing) {
  // A failed setlocale leaves the locale as it was, and FAIL returns from the test, so there is
  // nothing to restore on this path.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    FAIL() << "no de_DE.UTF-8 locale (LOCPATH=" << (std::getenv("LOCPATH") ? std::getenv("LOCPATH") : "") << ")";
  char probe[32];
  std::snprintf(probe, sizeof probe, "%f", -18.0);
  // Kept for later instead of asserted here: a fatal assertion would return with the comma locale
  // still in force for the tests that follow. The results below are collected in the same way.
  const bool comma = std::string(probe) == "-18,000000";

  XmlPlug plug;
  DefineKinds(plug);
  plug.GetParam(0)->SetValue(-18.5);
  StateChunk chunk;
  const bool written = plug.SerializeParams(&chunk);
  // A second plug-in, so that the value read back can only have come from the chunk.
  XmlPlug other;
  DefineKinds(other);
  const int read = other.UnserializeParams(&chunk, 0, false);
  // Copied now, because the hand-written text below overwrites the same parameter.
  const double readValue = other.GetParam(0)->Value();
  // Tests reading alone: a writer and a reader that both used commas would agree with each other
  // in the round trip above.
  StateChunk handWritten = ChunkOfText(
      "<PresetXMLTree><PluginVendor>Kestravone</PluginVendor><PluginName>XmlPlug</PluginName><PluginVersion/>"
      "<Preset name=\"p\"><Parameter><Param name=\"Gain\" val=\"-0.5\"/></Parameter></Preset></PresetXMLTree>");
  const int readHand = other.UnserializeParams(&handWritten, 0, false);
  std::setlocale(LC_ALL, "C");

  ASSERT_TRUE(comma) << "the locale prints " << probe;  // the locale really is in force
  ASSERT_TRUE(written);
  EXPECT_NE(TextOfChunk(chunk).find("val=\"-18.500000\""), std::string::npos);
  EXPECT_EQ(read, chunk.Size());
  // -18.5 and -0.5 are exact in binary, so plain equality is right here.
  EXPECT_EQ(readValue, -18.5);
  EXPECT_EQ(readHand, handWritten.Size());
  EXPECT_EQ(other.GetParam(0)->Value(), -0.5);
}

TEST(XmlText, WellFormedUtf8) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
      {"a\xedz", "a?z"},             // lead byte without its continuation
      {"\xc3", "?"},                 // cut at the end
      {"\xc0\xaf", "??"},            // overlong
      {"\xed\xa0\x80", "???"},       // surrogate
      {"\xf4\x90\x80\x80", "????"},  // past U+10FFFF
      {"\x80x", "?x"},               // continuation without a lead
  };
  for (const Case& c : cases) EXPECT_EQ(zv::WellFormedUtf8(c.in), c.out) << c.in;
  EXPECT_EQ(zv::WellFormedUtf8(nullptr), "");
}
