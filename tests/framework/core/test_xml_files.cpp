#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PresetFolderTest.h"

namespace {

class PresetFiles : public PresetFolderTest {
protected:
  bool Save(const char* file, WDL_String* presetName, bool onlyRestorable = false, const char* data = nullptr) {
    WDL_String path, fileName(file), dataText(data ? data : "");
    return plug.SavePresetFile(&vendor, &name, &version, &path, &folder, &fileName, presetName, onlyRestorable,
                               data != nullptr, &dataText);
  }
  bool Load(const char* file, WDL_String* presetName, WDL_String* data = nullptr, bool onlyRestorable = false) {
    WDL_String path, fileName(file);
    return plug.LoadPresetFile(&vendor, &name, &version, &path, &folder, &fileName, presetName, onlyRestorable,
                               data != nullptr, data);
  }
  bool LoadInto(const char* file, PresetRecord* record, bool onlyRestorable = false) {
    WDL_String path, fileName(file);
    return plug.LoadPresetFileIntoPreset(&vendor, &name, &version, record, &path, &folder, &fileName, onlyRestorable);
  }
  bool Probe(const char* file) {
    WDL_String path, fileName(file);
    return plug.ProbePresetFile(&vendor, &name, &version, &path, &folder, &fileName);
  }
};

const char* const kFileDocument =
    "<?xml version=\"1.0\" ?>\n"
    "<PresetXMLTree version=\"1\">\n"
    "    <PluginVendor>Kestravone</PluginVendor>\n"
    "    <PluginName>XmlPlug</PluginName>\n"
    "    <PluginVersion>1.0.18</PluginVersion>\n"
    "    <Data>a &amp; b</Data>\n"
    "    <Preset name=\"Saved\">\n"
    "        <Parameter>\n"
    "            <Param name=\"Gain\" val=\"-6.000000\" />\n"
    "            <Param name=\"Count\" val=\"3.000000\" />\n"
    "            <Param name=\"Mode\" val=\"2.000000\" />\n"
    "            <Param name=\"\" val=\"0.000000\" />\n"
    "        </Parameter>\n"
    "    </Preset>\n"
    "</PresetXMLTree>\n";

}  // namespace

TEST_F(PresetFiles, SaveJoinsThePathAndWritesTheDocument) {
  plug.GetParam(0)->SetValue(-6);
  plug.GetParam(2)->SetValue(2);
  WDL_String path, fileName("a.xml"), presetName("Saved"), data("a & b");
  ASSERT_TRUE(
      plug.SavePresetFile(&vendor, &name, &version, &path, &folder, &fileName, &presetName, false, true, &data));
  EXPECT_EQ(std::string(path.Get()), dir + "a.xml");
  EXPECT_EQ(Read("a.xml"), kFileDocument);

  // Without the separator the folder and the name run together: <dir>b.xml beside the folder.
  const std::string bare = dir.substr(0, dir.size() - 1);
  WDL_String noSlash(bare.c_str()), b("b.xml"), path2;
  ASSERT_TRUE(plug.SavePresetFile(&vendor, &name, &version, &path2, &noSlash, &b, &presetName, false, false, nullptr));
  EXPECT_EQ(std::string(path2.Get()), bare + "b.xml");
  EXPECT_EQ(std::remove((bare + "b.xml").c_str()), 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"a.xml"});  // no temporary file left behind
}

TEST_F(PresetFiles, EmptyPresetNameTakesTheCurrentRecord) {
  plug.mCurrentPresetIdx = 1;
  WDL_String presetName;
  ASSERT_TRUE(Save("a.xml", &presetName));
  EXPECT_STREQ(presetName.Get(), "empty 1");
  EXPECT_NE(Read("a.xml").find("<Preset name=\"empty 1\">"), std::string::npos);
  plug.mCurrentPresetIdx = 5;  // no such record: an empty name
  WDL_String none;
  ASSERT_TRUE(Save("b.xml", &none));
  EXPECT_NE(Read("b.xml").find("<Preset name=\"\">"), std::string::npos);
}

TEST_F(PresetFiles, SaveProbeLoadRoundTrip) {
  plug.GetParam(0)->SetValue(-7.25);
  plug.GetParam(1)->SetValue(8);
  plug.GetParam(2)->SetRestorable(false);
  plug.GetParam(2)->SetValue(2);
  WDL_String presetName("Mine <&>");
  ASSERT_TRUE(Save("p.xml", &presetName, true, "line one"));
  EXPECT_EQ(Read("p.xml").find("name=\"Mode\""), std::string::npos);  // not restorable: not written
  EXPECT_TRUE(Probe("p.xml"));

  for (int i = 0; i < 3; ++i) {
    plug.GetParam(i)->SetValue(0);
  }
  const size_t changesBefore = plug.calls.size();
  WDL_String loadedName, data("unchanged");
  ASSERT_TRUE(Load("p.xml", &loadedName, &data));
  EXPECT_EQ(plug.GetParam(0)->Value(), -7.25);
  EXPECT_EQ(plug.GetParam(1)->Value(), 8.0);
  EXPECT_EQ(plug.GetParam(2)->Value(), 0.0);  // absent from the file: unchanged
  EXPECT_STREQ(loadedName.Get(), "Mine <&>");
  EXPECT_STREQ(data.Get(), "line one");
  EXPECT_EQ(plug.calls.size(), changesBefore);  // a file load runs no change handler

  // A file without Data leaves the caller's data as it was.
  ASSERT_TRUE(Save("q.xml", &presetName));
  WDL_String kept("kept");
  ASSERT_TRUE(Load("q.xml", &loadedName, &kept));
  EXPECT_STREQ(kept.Get(), "kept");
}

TEST_F(PresetFiles, LoadClampsAndLoadIntoPresetDoesNot) {
  Write("big.xml",
        "<PresetXMLTree><PluginVendor>Kestravone</PluginVendor><PluginName>XmlPlug</PluginName>"
        "<PluginVersion/><Preset name=\"Big\"><Parameter><Param name=\"Mode\" val=\"7.5\"/>"
        "<Param name=\"\" val=\"0.5\"/><Param val=\"9\"/></Parameter></Preset></PresetXMLTree>");
  WDL_String presetName;
  ASSERT_TRUE(Load("big.xml", &presetName));
  EXPECT_EQ(plug.GetParam(2)->Value(), 2.0);  // 7.5 clamped into 0 .. 2
  EXPECT_EQ(plug.GetParam(3)->Value(), 0.0);  // an empty name matches nothing on a load

  // Into a record, in the binary form: defaults, the unclamped 7.5, and the empty name matched.
  TestPlug binary(4);
  DefineKinds(binary);
  PresetRecord record;
  WDL_String path, fileName("big.xml");
  ASSERT_TRUE(binary.LoadPresetFileIntoPreset(&vendor, &name, &version, &record, &path, &folder, &fileName, false));
  EXPECT_TRUE(record.mInitialised);
  EXPECT_STREQ(record.mName, "Big");
  ASSERT_EQ(record.mData.Size(), 32);
  const double expected[] = {-18.0, 3.0, 7.5, 0.5};
  for (int i = 0; i < 4; ++i) {
    double v;
    record.mData.GetDouble(&v, 8 * i);
    EXPECT_EQ(v, expected[i]) << i;
  }

  // In XML mode the record holds the chunk form, which reads back as a state.
  PresetRecord xmlRecord;
  ASSERT_TRUE(LoadInto("big.xml", &xmlRecord));
  EXPECT_NE(TextOfChunk(xmlRecord.mData).find("<Param name=\"Mode\" val=\"7.500000\" />"), std::string::npos);
  EXPECT_EQ(plug.UnSerializeXMLString2Params(&xmlRecord.mData, 0, false), xmlRecord.mData.Size());
  EXPECT_FALSE(LoadInto("big.xml", nullptr));
}

TEST_F(PresetFiles, FailedLoadsChangeNothing) {
  const std::string good = kFileDocument;
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  auto replacedAll = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
    return s;
  };
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"wrong vendor", replaced("Kestravone", "Other")},
      {"wrong plug-in name", replaced("<PluginName>XmlPlug", "<PluginName>Xml")},
      {"no version", replaced("<PluginVersion>1.0.18</PluginVersion>", "")},
      {"name not first", replaced("<Preset name=\"Saved\">", "<Preset id=\"2\" name=\"Saved\">")},
      {"missing Parameter", replacedAll("Parameter>", "Params>")},
      {"an element not a Param", replaced("<Param name=\"Mode\"", "<Other name=\"Mode\"")},
      {"truncated", good.substr(0, good.size() - 40)},
      {"garbage", "\xff\xfe<<<&&&"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("bad.xml", c.text);
    const auto before =
        std::vector<double>{plug.GetParam(0)->Value(), plug.GetParam(1)->Value(), plug.GetParam(2)->Value()};
    WDL_String presetName("before"), data("before");
    EXPECT_FALSE(Load("bad.xml", &presetName, &data));
    EXPECT_EQ((std::vector<double>{plug.GetParam(0)->Value(), plug.GetParam(1)->Value(), plug.GetParam(2)->Value()}),
              before);
    EXPECT_STREQ(presetName.Get(), "before");
    EXPECT_STREQ(data.Get(), "before");
    PresetRecord record;
    zv::CopyText(record.mName, "kept");
    record.mData.PutDouble(1.0);
    EXPECT_FALSE(LoadInto("bad.xml", &record));
    EXPECT_FALSE(record.mInitialised);
    EXPECT_STREQ(record.mName, "kept");
    EXPECT_EQ(record.mData.Size(), 8);
  }
  Write("good.xml", good);
  WDL_String presetName;
  EXPECT_TRUE(Load("good.xml", &presetName));  // the untouched document loads
  EXPECT_FALSE(Probe("missing.xml"));
  Write("garbage.xml", "not < xml");
  EXPECT_FALSE(Probe("garbage.xml"));
  EXPECT_FALSE(plug.ProbePresetFile(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(Load("missing.xml", &presetName));
  // A folder or a device is no preset file.
  EXPECT_FALSE(plug.ProbePresetFile(nullptr, nullptr, nullptr, &folder, nullptr, nullptr));
  WDL_String device("/dev/zero");
  EXPECT_FALSE(plug.ProbePresetFile(nullptr, nullptr, nullptr, &device, nullptr, nullptr));
}

TEST_F(PresetFiles, CarriageReturnsReadAsLineBreaks) {
  std::string crlf;
  for (const char* p = kFileDocument; *p; ++p) {
    if (*p == '\n') crlf += '\r';
    crlf += *p;
  }
  Write("crlf.xml", crlf);
  WDL_String presetName, data;
  ASSERT_TRUE(Load("crlf.xml", &presetName, &data));
  EXPECT_STREQ(data.Get(), "a & b");
  EXPECT_EQ(plug.GetParam(0)->Value(), -6.0);
}

// A save that fails part-way leaves the previous file as it was, and no temporary beside it.
TEST_F(PresetFiles, FailedSaveKeepsThePreviousFile) {
  Write("keep.xml", kFileDocument);
  chmod((dir + "keep.xml").c_str(), 0640);
  plug.GetParam(0)->SetValue(-1);

  // Files may grow no further than 64 bytes: writing the document fails with EFBIG.
  WDL_String presetName("New");
  bool limited = false;
  const bool saved = WithFileSizeLimit(64, [&] {
    limited = true;
    return Save("keep.xml", &presetName);
  });
  ASSERT_TRUE(limited);

  EXPECT_FALSE(saved);
  EXPECT_EQ(Read("keep.xml"), kFileDocument);
  EXPECT_EQ(Files(), std::vector<std::string>{"keep.xml"});

  // A save that succeeds replaces it and keeps its mode.
  ASSERT_TRUE(Save("keep.xml", &presetName));
  EXPECT_NE(Read("keep.xml").find("<Preset name=\"New\">"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat((dir + "keep.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A missing folder or a path naming a folder fails, and nothing is created.
  WDL_String missing((dir + "no/such/").c_str()), fileName("x.xml"), path;
  EXPECT_FALSE(
      plug.SavePresetFile(&vendor, &name, &version, &path, &missing, &fileName, &presetName, false, false, nullptr));
  EXPECT_EQ(std::string(path.Get()), dir + "no/such/x.xml");  // the caller's path holds the full path
  mkdir((dir + "sub").c_str(), 0755);
  EXPECT_FALSE(Save("sub", &presetName));
  rmdir((dir + "sub").c_str());
  WDL_String nothing;
  EXPECT_FALSE(
      plug.SavePresetFile(nullptr, nullptr, nullptr, &nothing, nullptr, nullptr, nullptr, false, false, nullptr));
  EXPECT_EQ(Files(), std::vector<std::string>{"keep.xml"});
}

// The parser condenses white space in text elements: leading and trailing white space goes, runs
// shorten. Everything else of the data text comes back as it was.
TEST_F(PresetFiles, DataTextComesBackAsXmlReadsIt) {
  WDL_String presetName("p");
  ASSERT_TRUE(Save("d.xml", &presetName, false, "  a\n   b <&> \"c\"  "));
  WDL_String data;
  ASSERT_TRUE(Load("d.xml", &presetName, &data));
  EXPECT_STREQ(data.Get(), "a\n b <&> \"c\"");
}

// A load without data keeps the caller's data text even when the file holds a Data element.
TEST_F(PresetFiles, ALoadWithoutDataKeepsTheCallersDataText) {
  Write("d.xml", kFileDocument);
  WDL_String path, fileName("d.xml"), presetName, data("mine");
  ASSERT_TRUE(
      plug.LoadPresetFile(&vendor, &name, &version, &path, &folder, &fileName, &presetName, false, false, &data));
  EXPECT_STREQ(data.Get(), "mine");
  EXPECT_STREQ(presetName.Get(), "Saved");
  EXPECT_EQ(plug.GetParam(0)->Value(), -6.0);
  ASSERT_TRUE(
      plug.LoadPresetFile(&vendor, &name, &version, &path, &folder, &fileName, &presetName, false, true, &data));
  EXPECT_STREQ(data.Get(), "a & b");
}

// A record made from a file starts from every parameter's default, not its current value: a
// parameter the file does not name holds its default.
TEST_F(PresetFiles, ARecordFromAFileHoldsDefaultsForWhatTheFileDoesNotName) {
  Write("one.xml",
        "<PresetXMLTree><PluginVendor>Kestravone</PluginVendor><PluginName>XmlPlug</PluginName>"
        "<PluginVersion/><Preset name=\"One\"><Parameter><Param name=\"Count\" val=\"9\"/>"
        "</Parameter></Preset></PresetXMLTree>");
  TestPlug binary(4);
  DefineKinds(binary);
  binary.GetParam(0)->SetValue(-40.0);
  binary.GetParam(2)->SetValue(0.0);
  binary.GetParam(3)->SetValue(0.9);
  PresetRecord record;
  WDL_String path, fileName("one.xml");
  ASSERT_TRUE(binary.LoadPresetFileIntoPreset(&vendor, &name, &version, &record, &path, &folder, &fileName, false));
  ASSERT_EQ(record.mData.Size(), 32);
  const double expected[] = {-18.0, 9.0, 1.0, 0.0};  // the defaults but Count
  for (int i = 0; i < 4; ++i) {
    double v = -1.0;
    record.mData.GetDouble(&v, 8 * i);
    EXPECT_EQ(v, expected[i]) << i;
  }
  EXPECT_EQ(binary.GetParam(0)->Value(), -40.0) << "the parameters themselves keep their values";
}

// A probe answers whether the file is a well-formed XML document, whatever it holds.
TEST_F(PresetFiles, AProbeAsksOnlyForAWellFormedDocument) {
  struct Case {
    const char* file;
    const char* text;
    bool answer;
  } cases[] = {
      {"other.xml", "<?xml version=\"1.0\" ?><Other><x/></Other>", true},
      {"bare.xml", "<PresetXMLTree/>", true},
      {"foreign.xml", "<PresetXMLTree><PluginVendor>Someone else</PluginVendor></PresetXMLTree>", true},
      {"broken.xml", "<PresetXMLTree><Preset></PresetXMLTree>", false},
      {"text.xml", "not a document", false},
      {"empty.xml", "", false},
  };
  for (const auto& c : cases) {
    Write(c.file, c.text);
    EXPECT_EQ(Probe(c.file), c.answer) << c.file;
  }
  EXPECT_FALSE(Probe("missing.xml"));
}
