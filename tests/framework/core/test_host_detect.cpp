/*
 * Checks how a host name is turned into a host kind and a kind into display text. The table tests
 * call LookupHostKind and HostKindName directly, and the text streamed into each expectation tells
 * which row failed. The last test goes through a TestPlug, so the stored host name and version are
 * seen through the plug-in's own getters.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestPlug.h"

// Matching ignores case and accepts text around the key word: REAPER64 gives 1. A space matters,
// since "Pro Tools" gives 0 and "ProTools" gives 2.
TEST(HostDetect, KeyWordsInTableOrder) {
  struct {
    const char* name;
    int kind;
  } cases[] = {{"Pro Tools", 0},
               {"ProTools", 2},
               {"PROTOOLS 10", 2},
               {"Ableton Live 9", 9},
               {"LiveProfessor 2", 45},
               {"Adobe Audition", 17},
               {"GoldWave", 17},
               {"gwvst host", 31},
               {"Sony Vegas", 6},
               {"Nuendo with cubase inside", 3},
               {"Digital Audio Host", 23},
               {"Bitwig Studio", 33},
               {"Bitwig", 0},
               {"iZotope RX 7", 37},
               {"Blue Cat's VST Host", 39},
               {"", 0},
               {nullptr, 0},
               {"REAPER64", 1}};
  for (auto c : cases) EXPECT_EQ(static_cast<int>(LookupHostKind(c.name)), c.kind) << (c.name ? c.name : "(null)");
}

// The key word counts at position 0 but not behind 300 other characters.
TEST(HostDetect, LongNamesAreSearchedInTheirFirstCharacters) {
  std::string longName(300, 'a');
  EXPECT_EQ(LookupHostKind((std::string("reaper") + longName).c_str()), HostKind::Reaper);
  EXPECT_EQ(LookupHostKind((longName + "reaper").c_str()), HostKind::Unknown);
}

// A kind can be detected and still have no display name: "Sony Vegas" is looked up as 6, and 6
// reads "Unknown".
TEST(HostDetect, DisplayNames) {
  struct {
    int kind;
    const char* name;
  } cases[] = {{10, "Unknown"},         {11, "Unknown"},
               {19, "Unknown"},         {0, "Unknown"},
               {-1, "Unknown"},         {46, "Unknown"},
               {6, "Unknown"},          {2, "ProTools"},
               {33, "Bitwig"},          {37, "iZotope RX Audio Editor"},
               {45, "LiveProfessor"},   {43, "VST Plugin Analyser"},
               {23, "DigitalPerformer"}};
  for (auto c : cases) {
    char out[kHostNameSize];
    HostKindName(static_cast<HostKind>(c.kind), out);
    EXPECT_STREQ(out, c.name) << c.kind;
  }
  char small[4];
  HostKindName(HostKind::ProTools, small);
  EXPECT_STREQ(small, "Pro");
}

TEST(HostDetect, LowercaseCopyChangesOnlyAsciiLetters) {
  char out[32];
  // 0xC4 lies outside ASCII and must pass through unchanged.
  LowercaseCopy(out, sizeof out, "AbC-Z 9 \xC4");
  EXPECT_STREQ(out, "abc-z 9 \xC4");
}

TEST(HostDetect, PlugInDescriptions) {
  TestPlug plug(1);
  plug.SetHost("ProTools", 0x0A0000);
  EXPECT_EQ(plug.QueryHostKind(), 2);
  EXPECT_EQ(plug.HostVersionCode(), 0x0A0000);
  EXPECT_STREQ(plug.DescribeHost().Get(), "ProTools");
  EXPECT_STREQ(plug.DescribePluginApi(), "RTAS");
  EXPECT_STREQ(plug.DescribeArchitecture(), "x32");
  EXPECT_STREQ(PluginApiName(-1), "");
  EXPECT_STREQ(PluginApiName(6), "");
  EXPECT_STREQ(PluginApiName(5), "App");
}
