// The vendor and plug-in name of an XML state or preset file are compared as they were written,
// white space and all, while documents that matched before still match.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "XmlPlug.h"

namespace {

// Identity texts with white space that the parser would condense away.
const struct {
  const char* vendor;
  const char* name;
} kSpacedIdentities[] = {
    {" Kestravone", "XmlPlug"},       {"Kestravone ", "XmlPlug"}, {"Kestra  vone", "XmlPlug"},
    {"Kestravone", "  Xml   Plug  "}, {" ", "XmlPlug"},           {"Kestravone", "\t"},
    {"Kestra \t vone", "Xml\n Plug"},
};

// The XML test plug-in with parameters of every kind, under this identity.
class Plug : public XmlPlug {
public:
  Plug(const char* vendor, const char* name) : XmlPlug(4, 2, vendor, name) { DefineKinds(*this); }
};

TEST(XmlIdentity, AStateWithSpacedIdentityReadsBack) {
  for (const auto& id : kSpacedIdentities) {
    SCOPED_TRACE(std::string("[") + id.vendor + "] [" + id.name + "]");
    Plug writer(id.vendor, id.name);
    writer.GetParam(0)->SetValue(-6.5);
    writer.GetParam(1)->SetValue(7);
    zv::CopyText(writer.GetPreset(0)->mName, "Spaced");
    StateChunk chunk;
    ASSERT_TRUE(writer.SerializeParams(&chunk));
    Plug reader(id.vendor, id.name);
    EXPECT_EQ(reader.UnserializeParams(&chunk, 0, false), chunk.Size());
    EXPECT_EQ(reader.GetParam(0)->Value(), -6.5);
    EXPECT_EQ(reader.GetParam(1)->Value(), 7.0);
    EXPECT_STREQ(reader.GetPreset(0)->mName, "Spaced");
  }
}

// Kept white space is compared exactly; only the condensed text matches besides, as it always did.
TEST(XmlIdentity, OtherWhiteSpaceIsAnotherIdentity) {
  Plug writer("Kestra   vone", "XmlPlug");
  StateChunk chunk;
  ASSERT_TRUE(writer.SerializeParams(&chunk));
  const struct {
    const char* vendor;
    bool reads;
  } kReaders[] = {{"Kestra   vone", true},
                  {"Kestra vone", true},
                  {"Kestra  vone", false},
                  {"Kestravone", false},
                  {"Kestra    vone", false}};
  for (const auto& r : kReaders) {
    SCOPED_TRACE(r.vendor);
    Plug reader(r.vendor, "XmlPlug");
    EXPECT_EQ(reader.UnserializeParams(&chunk, 0, false), r.reads ? chunk.Size() : 0);
    EXPECT_EQ(reader.ChangeCount(), r.reads ? 4 : 0);
  }
}

class XmlIdentityFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/zv-xml-identity-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = std::string(templ) + "/";
    folder.Set(dir.c_str());
  }
  void TearDown() override {
    std::remove((dir + "p.xml").c_str());
    rmdir(dir.c_str());
  }
  std::string dir;
  WDL_String folder;
};

TEST_F(XmlIdentityFiles, APresetFileWithSpacedIdentityLoadsBack) {
  for (const auto& id : kSpacedIdentities) {
    SCOPED_TRACE(std::string("[") + id.vendor + "] [" + id.name + "]");
    const WDL_String vendor(id.vendor), name(id.name), version("1.0"), fileName("p.xml");
    Plug writer(id.vendor, id.name);
    writer.GetParam(0)->SetValue(-12.0);
    WDL_String path, presetName("Saved");
    ASSERT_TRUE(
        writer.SavePresetFile(&vendor, &name, &version, &path, &folder, &fileName, &presetName, false, false, nullptr));
    Plug reader(id.vendor, id.name);
    WDL_String none, readName;
    ASSERT_TRUE(
        reader.LoadPresetFile(&vendor, &name, &version, &none, &folder, &fileName, &readName, false, false, nullptr));
    EXPECT_EQ(reader.GetParam(0)->Value(), -12.0);
    EXPECT_STREQ(readName.Get(), "Saved");
    PresetRecord* record = reader.GetPreset(1);
    ASSERT_TRUE(reader.LoadPresetFileIntoPreset(&vendor, &name, &version, record, &none, &folder, &fileName, false));
    EXPECT_STREQ(record->mName, "Saved");
  }
}

// A document laid out by hand, its texts on lines of their own, read as it always was: identity
// texts condensed, and the data text too.
TEST_F(XmlIdentityFiles, DocumentsThatMatchedCondensedStillMatch) {
  std::ofstream(dir + "p.xml", std::ios::binary) << "<?xml version=\"1.0\" ?>\n"
                                                    "<PresetXMLTree version=\"1\">\n"
                                                    "    <PluginVendor>\n        Kestra   vone\n    </PluginVendor>\n"
                                                    "    <PluginName>  XmlPlug </PluginName>\n"
                                                    "    <PluginVersion>1.0.18</PluginVersion>\n"
                                                    "    <Data>\n  a    b \n</Data>\n"
                                                    "    <Preset name=\" Kept  as is \">\n"
                                                    "        <Parameter>\n"
                                                    "            <Param name=\"Gain\" val=\"-6.000000\" />\n"
                                                    "        </Parameter>\n"
                                                    "    </Preset>\n"
                                                    "</PresetXMLTree>\n";
  const WDL_String vendor("Kestra vone"), name("XmlPlug"), version(""), fileName("p.xml");
  Plug plug("Kestra vone", "XmlPlug");
  WDL_String none, presetName, data;
  ASSERT_TRUE(
      plug.LoadPresetFile(&vendor, &name, &version, &none, &folder, &fileName, &presetName, false, true, &data));
  EXPECT_EQ(plug.GetParam(0)->Value(), -6.0);
  EXPECT_STREQ(data.Get(), "a b");
  EXPECT_STREQ(presetName.Get(), " Kept  as is ");  // attribute values were never condensed
}

// A file larger than any preset document is not read at all; one just within the bound is.
TEST_F(XmlIdentityFiles, APresetFileIsReadOnlyUpToItsBound) {
  const WDL_String vendor("Kestravone"), name("XmlPlug"), version(""), fileName("p.xml");
  Plug plug("Kestravone", "XmlPlug");
  WDL_String none, path, presetName("p");
  ASSERT_TRUE(
      plug.SavePresetFile(&vendor, &name, &version, &path, &folder, &fileName, &presetName, false, false, nullptr));
  constexpr std::uintmax_t kBound = 16 << 20;
  for (const auto& [size, reads] : {std::pair{kBound, true}, std::pair{kBound + 1, false}}) {
    SCOPED_TRACE(size);
    std::filesystem::resize_file(dir + "p.xml", size);  // the document, then zeros after it
    EXPECT_EQ(plug.ProbePresetFile(&vendor, &name, &version, &none, &folder, &fileName), reads);
    EXPECT_EQ(
        plug.LoadPresetFile(&vendor, &name, &version, &none, &folder, &fileName, &presetName, false, false, nullptr),
        reads);
  }
}

}  // namespace
