/*
 * Drives a small plug-in through writing its parameters as an XML document inside a state chunk
 * and reading that document back. The chunk holds a four-byte length followed by the text, and a
 * read answers the position after that text, or 0 when it refuses. The tests take either what the
 * plug-in itself wrote or text built by hand and wrapped by ChunkOfText. Writer and reader must
 * both go through DefineKinds first, because parameters are found by name and a reader with other
 * names would pass over them. Results are judged by values, the first preset record's name and the
 * count of change handler runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "XmlPlug.h"

namespace {

// The exact text a fresh plug-in prints after DefineKinds, compared byte for byte, so indentation,
// the space before "/>" and the final newline all count. Changing a default, a name or the number
// format in DefineKinds or the writer means changing this text too.
const char* const kPrinted =
    "<?xml version=\"1.0\" ?>\n"
    "<PresetXMLTree version=\"1\">\n"
    "    <PluginVendor>Kestravone</PluginVendor>\n"
    "    <PluginName>XmlPlug</PluginName>\n"
    "    <PluginVersion>1.0.18</PluginVersion>\n"
    "    <Preset name=\"empty 0\">\n"
    "        <Parameter>\n"
    "            <Param name=\"Gain\" val=\"-18.000000\" />\n"
    "            <Param name=\"Count\" val=\"3.000000\" />\n"
    "            <Param name=\"Mode\" val=\"1.000000\" />\n"
    "            <Param name=\"\" val=\"0.000000\" />\n"
    "        </Parameter>\n"
    "    </Preset>\n"
    "</PresetXMLTree>\n";

// A document in the form the writer prints, with its parts replaceable.
std::string Document(const std::string& params, const std::string& vendor = "Kestravone",
                     const std::string& name = "XmlPlug", const std::string& preset = "<Preset name=\"Doc\">") {
  // The arguments go in raw, without escaping, so a caller passes markup as markup and must escape
  // special characters itself. The preset argument replaces just the opening tag; the closing one
  // stays "</Preset>". The version is 9 although the plug-in prints 1.0.18, and the document still
  // reads, so a differing version does not refuse a state.
  return "<?xml version=\"1.0\" ?><PresetXMLTree version=\"1\"><PluginVendor>" + vendor +
         "</PluginVendor><PluginName>" + name + "</PluginName><PluginVersion>9</PluginVersion>" + preset +
         "<Parameter>" + params + "</Parameter></Preset></PresetXMLTree>";
}

// A snapshot in index order. Two snapshots are compared with ==, so even the smallest change of
// one value shows.
std::vector<double> Values(const IPlugBase& plug) {
  std::vector<double> v;
  for (int i = 0, n = plug.NParams(); i < n; ++i) v.push_back(plug.GetParam(i)->Value());
  return v;
}

}  // namespace

TEST(XmlState, PrintedFormAndLength) {
  XmlPlug plug;
  DefineKinds(plug);
  StateChunk chunk;
  ASSERT_TRUE(plug.SerializeParams(&chunk));
  const std::string text = TextOfChunk(chunk);
  EXPECT_EQ(text, kPrinted);
  // The length counts the text alone: no terminating zero byte follows it.
  EXPECT_EQ(chunk.Size(), 4 + static_cast<int>(std::strlen(kPrinted)));
}

// The three identities are an ordinary one, an entirely empty one and one full of characters that
// XML must escape. The last reads back only if escaping on writing and unescaping on reading
// agree, since the vendor and name are compared with the reader's own.
TEST(XmlState, RoundTripThroughTheStateEntries) {
  struct Case {
    const char* vendor;
    const char* name;
    const char* version;
  } cases[] = {{"Kestravone", "XmlPlug", "1.0.18"}, {"", "", ""}, {"K & <V> \"q\" 'a'", "N<&>", "v&1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor);
    XmlPlug plug(6, 2, c.vendor, c.name, c.version);
    DefineKinds(plug);
    // This name holds all five characters that XML has predefined entities for, and it stands in a
    // quoted attribute. Were one of them printed or read wrongly, the reader would not find
    // parameter 4 and its value would stay 0.
    plug.GetParam(4)->DefineDouble("A&B <\"q\"> it's", 0, -1, 1, 0.0000001);
    plug.GetParam(5)->DefineDouble("Fine", 0, -1, 1, 0.0000001);
    // The last two values are finer than the printed form: 0.1234567 is written as 0.123457, and
    // 0.0000004 as 0.000000, which reads back as 0. The 0.25 goes to the unnamed parameter, which
    // keeps its default of 0 in the reader.
    const double written[] = {-12.5, 7, 2, 0.25, 0.1234567, 0.0000004};
    for (int i = 0; i < 6; ++i) {
      plug.GetParam(i)->SetValue(written[i]);
    }
    zv::CopyText(plug.GetPreset(0)->mName, "Mine & <yours>");

    StateChunk chunk;
    chunk.Resize(56);  // the host header comes first
    ASSERT_TRUE(plug.WriteStateChunk(&chunk));

    XmlPlug other(6, 2, c.vendor, c.name, c.version);
    DefineKinds(other);
    other.GetParam(4)->DefineDouble("A&B <\"q\"> it's", 0, -1, 1, 0.0000001);
    other.GetParam(5)->DefineDouble("Fine", 0, -1, 1, 0.0000001);
    EXPECT_EQ(other.ReadStateChunk(&chunk, 56), chunk.Size());
    // Six decimals as printed; the unnamed parameter 3 is written but no name finds it on reading.
    const double expected[] = {-12.5, 7, 2, 0.0, 0.123457, 0.0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(other.GetParam(i)->Value(), expected[i]) << i;
    EXPECT_STREQ(other.GetPreset(0)->mName, "Mine & <yours>");
    // The handler runs once per parameter, six in all, and that includes the unnamed one whose
    // value the document could not set.
    EXPECT_EQ(other.ChangeCount(), 6);
    // The XML form never matches a binary comparison.
    EXPECT_FALSE(other.StateChunkMatches(expected, 0, 6));
  }
}

TEST(XmlState, PresetMakersStoreTheXmlForm) {
  XmlPlug plug;
  DefineKinds(plug);
  // Parameter 0 is "Gain", so the pair 0, -3.0 must appear in the record as Gain with -3.000000.
  // The record's data has the same layout as a state, length first, which is why the reader can
  // take it directly from position 0.
  plug.MakePresetFromNamedParams("Loud", 1, 0, -3.0);
  const PresetRecord* record = plug.GetPreset(0);
  ASSERT_TRUE(record->mInitialised);
  const std::string text = TextOfChunk(record->mData);
  EXPECT_NE(text.find("<Preset name=\"Loud\">"), std::string::npos);
  EXPECT_NE(text.find("<Param name=\"Gain\" val=\"-3.000000\" />"), std::string::npos);
  EXPECT_EQ(record->mData.Size(), 4 + static_cast<int>(text.size()));
  // And a record's data reads back as a state.
  EXPECT_EQ(plug.UnSerializeXMLString2Params(&record->mData, 0, false), record->mData.Size());
  EXPECT_EQ(plug.GetParam(0)->Value(), -3.0);
}

TEST(XmlState, ReaderPassesOverWhatItDoesNotKnow) {
  XmlPlug plug(5);
  DefineKinds(plug);
  plug.GetParam(3)->DefineDouble("Gain", 0.5, 0, 1, 0.01);  // a second "Gain": never reached
  plug.GetParam(4)->DefineDouble("Unit", 0.5, 0, 1, 0.01);
  plug.GetParam(2)->SetRestorable(false);
  // The preset comes before the identity elements, and unknown elements, attributes, comments and
  // loose text lie in between. It must still read, so the reader has to look elements up by name
  // instead of relying on the writer's order.
  const std::string doc =
      "<?xml version=\"1.0\" ?><!-- c --><PresetXMLTree><Other/>"
      "<Preset name=\"Doc\" extra=\"1\"><Parameter>"
      "<Param name=\"Gain\" val=\"-6.5\"/>text<!-- between -->"
      "<Param name=\"Nobody\" val=\"3\"/><Param val=\"4\"/><Param name=\"\" val=\"0.75\"/>"
      "<Param name=\"Unit\" val=\"7.5\"/><Param name=\"Count\"/><Param name=\"Mode\" val=\"0\"/>"
      "</Parameter></Preset><PluginVersion/><PluginName>XmlPlug</PluginName><Data>ignored</Data>"
      "<PluginVendor>Kestravone</PluginVendor></PresetXMLTree>";
  // Three bytes precede the length field, so the read starts at 3. The answer is a position in the
  // whole chunk, not a count of bytes consumed, hence the comparison with the full size.
  StateChunk chunk = ChunkOfText(doc, 3);
  EXPECT_EQ(plug.ReadStateChunkSelective(&chunk, 3, true), chunk.Size());
  EXPECT_EQ(plug.GetParam(0)->Value(), -6.5);
  EXPECT_EQ(plug.GetParam(1)->Value(), 0.0);  // no val: 0.0 clamped into 0 .. 10
  EXPECT_EQ(plug.GetParam(2)->Value(), 1.0);  // not restorable: kept
  EXPECT_EQ(plug.GetParam(3)->Value(), 0.5);  // the lower index took "Gain"
  EXPECT_EQ(plug.GetParam(4)->Value(), 1.0);  // 7.5 clamped
  EXPECT_STREQ(plug.GetPreset(0)->mName, "Doc");
  // One run for each of the five parameters, also for the non-restorable one and for the second
  // "Gain", whose values did not change.
  EXPECT_EQ(plug.ChangeCount(), 5);
}

TEST(XmlState, QuietRestoreRunsNoHandler) {
  XmlPlug plug;
  DefineKinds(plug);
  // The flag silences the handler but not the restore: the value below still changes while the
  // count stays at 0.
  plug.mQuietRestore = true;
  StateChunk chunk = ChunkOfText(Document("<Param name=\"Gain\" val=\"-1\"/>"));
  EXPECT_EQ(plug.UnSerializeXMLString2Params(&chunk, 0, false), chunk.Size());
  EXPECT_EQ(plug.GetParam(0)->Value(), -1.0);
  EXPECT_EQ(plug.ChangeCount(), 0);
}

// Every failure answers 0 and applies nothing: values, the first record's name, no handler.
TEST(XmlState, FailedReadsApplyNothing) {
  // Both values differ from the defaults of -18 and 3, so a partly applied document would show in
  // the snapshot. In the case with a bad third element these two valid ones come first, which
  // means the reader must check the whole list before it sets anything.
  const std::string good = "<Param name=\"Gain\" val=\"-1\"/><Param name=\"Count\" val=\"9\"/>";
  const std::string full = Document(good);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"wrong vendor", Document(good, "Other")},
      {"wrong plug-in name", Document(good, "Kestravone", "xmlplug")},
      {"no vendor element",
       "<PresetXMLTree><PluginName>XmlPlug</PluginName><PluginVersion/>"
       "<Preset name=\"a\"><Parameter>" +
           good + "</Parameter></Preset></PresetXMLTree>"},
      {"vendor only as a comment",
       "<PresetXMLTree><!--PluginVendor--><PluginVendor>Kestravone</PluginVendor><PluginName>XmlPlug</PluginName>"
       "<PluginVersion/><Preset name=\"a\"><Parameter>" +
           good + "</Parameter></Preset></PresetXMLTree>"},
      {"no version element",
       "<PresetXMLTree><PluginVendor>Kestravone</PluginVendor><PluginName>XmlPlug"
       "</PluginName><Preset name=\"a\"><Parameter>" +
           good +
           "</Parameter></Preset>"
           "</PresetXMLTree>"},
      {"other root", "<Tree><PluginVendor>Kestravone</PluginVendor></Tree>"},
      {"no Preset", Document(good, "Kestravone", "XmlPlug", "<NoPreset>")},
      {"name as second attribute", Document(good, "Kestravone", "XmlPlug", "<Preset id=\"1\" name=\"x\">")},
      {"Preset without attributes", Document(good, "Kestravone", "XmlPlug", "<Preset>")},
      {"no Parameter",
       "<PresetXMLTree><PluginVendor>Kestravone</PluginVendor><PluginName>XmlPlug</PluginName>"
       "<PluginVersion/><Preset name=\"a\"></Preset></PresetXMLTree>"},
      {"Parameter starting with text", Document("text" + good)},
      {"empty Parameter", Document("")},
      {"third element not a Param", Document(good + "<Bad name=\"Mode\" val=\"0\"/>")},
      {"truncated text", full.substr(0, full.size() / 2)},
      {"garbage", "\x01\x02 not xml at all <<<>>"},
      {"deep nesting", std::string(100000, '<').replace(0, 0, "<PresetXMLTree>") + std::string(100000, 'a')},
      {"nested elements",
       [] {
         // 50000 elements are opened and none is closed. The parser has to turn this down with an
         // ordinary failure, not run out of stack by descending into each level.
         std::string s;
         for (int i = 0; i < 50000; ++i) s += "<a>";
         return s;
       }()},
      {"empty text", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new plug-in for each case keeps the expected name "empty 0" and the zero count independent
    // of the cases before it.
    XmlPlug plug;
    DefineKinds(plug);
    const auto before = Values(plug);
    StateChunk chunk = ChunkOfText(c.text);
    EXPECT_EQ(plug.UnSerializeXMLString2Params(&chunk, 0, false), 0);
    EXPECT_EQ(Values(plug), before);
    EXPECT_STREQ(plug.GetPreset(0)->mName, "empty 0");
    EXPECT_EQ(plug.ChangeCount(), 0);
  }
  // The same document reads when it is whole, so each case above fails by its own fault.
  XmlPlug plug;
  DefineKinds(plug);
  StateChunk chunk = ChunkOfText(full);
  EXPECT_EQ(plug.UnSerializeXMLString2Params(&chunk, 0, false), chunk.Size());
  EXPECT_EQ(plug.GetParam(1)->Value(), 9.0);
}

TEST(XmlState, LengthsAndPositionsAreChecked) {
  XmlPlug plug;
  DefineKinds(plug);
  StateChunk written;
  ASSERT_TRUE(plug.SerializeParams(&written));
  const int size = written.Size();
  // Copies a valid state and overwrites just its first four bytes, the length in native byte
  // order. The text stays intact, so a refusal can come from the length alone. The true length is
  // size - 4.
  auto withLength = [&](int32_t length) {
    StateChunk c;
    c.PutBytes(written.Data(), size);
    std::memcpy(c.Data(), &length, 4);
    return c;
  };
  struct Case {
    const char* what;
    StateChunk chunk;
    int startPos;
  };
  std::vector<Case> cases;
  cases.push_back({"negative length", withLength(-1), 0});
  cases.push_back({"length one past the chunk", withLength(size - 4 + 1), 0});
  cases.push_back({"largest length", withLength(INT32_MAX), 0});
  cases.push_back({"zero length", withLength(0), 0});
  cases.push_back({"negative start", withLength(size - 4), -1});
  cases.push_back({"start past the end", withLength(size - 4), size});
  // Adding the four bytes of the length field to this start would exceed the int range: 2147483645
  // + 4 is past 2147483647. The bounds check must therefore not compute that sum in an int.
  cases.push_back({"start near the int limit", withLength(size - 4), INT32_MAX - 2});
  StateChunk three;
  // Three bytes are present where the length field needs four, so the length cannot be read at
  // all.
  three.PutBytes("\x05\x00\x00", 3);
  cases.push_back({"length field cut", std::move(three), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(plug.UnSerializeXMLString2Params(&c.chunk, c.startPos, false), 0);
  }
  EXPECT_EQ(plug.UnSerializeXMLString2Params(nullptr, 0, false), 0);
  // The same plug-in served every refused read above, so one check at the end covers them
  // together.
  EXPECT_EQ(plug.ChangeCount(), 0);

  // A zero byte inside the counted text ends the text there; the result is still after the length.
  StateChunk padded = ChunkOfText(TextOfChunk(written) + std::string("\0junk", 5));
  EXPECT_EQ(plug.UnSerializeXMLString2Params(&padded, 0, false), padded.Size());
}

TEST(XmlState, WritersRefuseWithoutChunkOrValues) {
  XmlPlug plug;
  DefineKinds(plug);
  StateChunk chunk;
  EXPECT_FALSE(plug.SerializeParams2XMLString(nullptr));
  EXPECT_FALSE(plug.SerializePresetParam2XMLString(nullptr, &chunk, "x"));
  // The refusal must come before anything is appended, or a caller would be left with a partial
  // state in its chunk.
  EXPECT_EQ(chunk.Size(), 0);
  // A null preset name writes an empty one; with no records the state's preset name is empty.
  const double values[] = {0, 0, 0, 0};
  ASSERT_TRUE(plug.SerializePresetParam2XMLString(values, &chunk, nullptr));
  EXPECT_NE(TextOfChunk(chunk).find("<Preset name=\"\">"), std::string::npos);
  // One parameter and no preset records. Writing has no first record to take a name from, and
  // reading has none to store it in, so both sides must cope with its absence.
  XmlPlug bare(1, 0);
  StateChunk state;
  ASSERT_TRUE(bare.SerializeParams(&state));
  EXPECT_NE(TextOfChunk(state).find("<Preset name=\"\">"), std::string::npos);
  EXPECT_EQ(bare.UnserializeParams(&state, 0, false), state.Size());
}

// The printed document is read back as UTF-8: a name with a stray byte, or one cut to fit inside
// a character, must not make the next state unreadable.
TEST(XmlState, NamesThatAreNoUtf8StillReadBack) {
  XmlPlug plug;
  DefineKinds(plug);
  // The 300-byte name is cut to 255 bytes when copied into the record: 127 whole characters fill
  // 254 bytes and the last byte is a lone \xc3.
  std::string longName;
  while (longName.size() < 300) longName += "\xc3\xa9";  // é, two bytes: 255 bytes end inside one
  // In the first name \xed announces a three-byte character but a space follows. The third name is
  // well formed and must come through unchanged, as checked at the end of the test.
  const std::string names[] = {"stray \xed byte", longName, "caf\xc3\xa9 \xe2\x82\xac"};
  for (const std::string& name : names) {
    zv::CopyText(plug.GetPreset(0)->mName, name.c_str());
    StateChunk chunk;
    ASSERT_TRUE(plug.SerializeParams(&chunk));
    XmlPlug other;
    DefineKinds(other);
    EXPECT_EQ(other.UnserializeParams(&chunk, 0, false), chunk.Size()) << name.substr(0, 20);
  }
  // A parameter name cut inside a character, and such a vendor, are still found.
  XmlPlug cut(4, 2, "Kestr\xc3");
  DefineKinds(cut);
  cut.GetParam(3)->DefineDouble(
      "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
      "\xc3\xa9\xc3\xa9",
      0, 0, 1, 0.5);
  cut.GetParam(3)->SetValue(0.5);
  StateChunk cutState;
  ASSERT_TRUE(cut.SerializeParams(&cutState));
  // Clears the value so that the 0.5 expected below can come from the document alone.
  cut.GetParam(3)->SetValue(0);
  EXPECT_EQ(cut.UnserializeParams(&cutState, 0, false), cutState.Size());
  EXPECT_EQ(cut.GetParam(3)->Value(), 0.5);

  // The loop left its last name, the well-formed one, in this record, and the final round trip
  // relies on that.
  EXPECT_STREQ(plug.GetPreset(0)->mName, "caf\xc3\xa9 \xe2\x82\xac");
  XmlPlug other;
  DefineKinds(other);
  StateChunk chunk;
  ASSERT_TRUE(plug.SerializeParams(&chunk));
  other.UnserializeParams(&chunk, 0, false);
  EXPECT_STREQ(other.GetPreset(0)->mName, "caf\xc3\xa9 \xe2\x82\xac");  // well-formed text is kept as it is
}

// The state names its preset after the first preset record, whichever preset is current; a
// preset written with a null name has the empty one.
TEST(XmlState, TheStateTakesTheFirstRecordsNameAndANullNameIsEmpty) {
  XmlPlug plug;
  DefineKinds(plug);
  zv::CopyText(plug.GetPreset(0)->mName, "First");
  zv::CopyText(plug.GetPreset(1)->mName, "Second");
  // Makes the second record current, so a writer that took the current preset's name would print
  // "Second" and fail both checks below.
  plug.mCurrentPresetIdx = 1;
  StateChunk chunk;
  ASSERT_TRUE(plug.SerializeParams2XMLString(&chunk));
  EXPECT_NE(TextOfChunk(chunk).find("<Preset name=\"First\">"), std::string::npos);
  EXPECT_EQ(TextOfChunk(chunk).find("Second"), std::string::npos);
  // The values to print come from this array, one per parameter, and not from the plug-in: Gain is
  // still -18 there, yet -1.000000 must appear.
  const double values[] = {-1.0, 2.0, 0.0, 0.5};
  StateChunk preset;
  ASSERT_TRUE(plug.SerializePresetParam2XMLString(values, &preset, nullptr));
  EXPECT_NE(TextOfChunk(preset).find("<Preset name=\"\">"), std::string::npos);
  EXPECT_NE(TextOfChunk(preset).find("<Param name=\"Gain\" val=\"-1.000000\" />"), std::string::npos);
}
