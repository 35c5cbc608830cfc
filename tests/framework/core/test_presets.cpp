/*
 * Checks how preset records are made from named pairs, value lists and defaults, and how they are
 * replaced, appended and dropped. A record holds one 8-byte double per parameter in index order,
 * the same bytes that SerializeParams writes, and ValuesOf turns them back into numbers. Makers
 * without an index fill the records in order and do nothing once none is left.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "TestPlug.h"

namespace {

class PresetPlug : public TestPlug {
public:
  // Gain and Mode stay at their defaults, 1.5 and 1. Only Count differs, 6 against 4, and so shows
  // whether a maker took current values or defaults.
  explicit PresetPlug(int nPresets = 2) : TestPlug(3, "1-1", nPresets) {
    GetParam(0)->DefineDouble("Gain", 1.5, -10, 10, 0.1);
    GetParam(1)->DefineEnum("Mode", 1, 3);
    GetParam(2)->DefineInt("Count", 4, 0, 10);
    GetParam(2)->SetValue(6);  // current value differs from the default
  }
};

std::vector<double> ValuesOf(const PresetRecord* r) {
  std::vector<double> v(static_cast<size_t>(r->mData.Size() / 8));
  // An empty chunk can have a null data pointer, so the copy is skipped for it.
  if (!v.empty()) std::memcpy(v.data(), r->mData.Data(), v.size() * 8);
  return v;
}

}  // namespace

TEST(Presets, NamedMakersFillRecordsInOrder) {
  PresetPlug plug;
  plug.MakePresetFromNamedParams("Default", 0);
  // The number after the name counts the index and value pairs that follow: Gain becomes -2.5 and
  // Mode 2, while Count is not named and takes its current 6.
  plug.MakePresetFromNamedParams("Reset", 2, 0, -2.5, 1, 2);
  plug.MakePresetFromNamedParams("Third", 0);  // no record left: nothing changes
  EXPECT_STREQ(plug.GetPreset(0)->mName, "Default");
  EXPECT_STREQ(plug.GetPreset(1)->mName, "Reset");
  EXPECT_TRUE(plug.GetPreset(1)->mInitialised);
  EXPECT_FALSE(plug.GetPreset(1)->mUserAdded);
  EXPECT_EQ(ValuesOf(plug.GetPreset(0)), (std::vector<double>{1.5, 1, 6}));
  EXPECT_EQ(ValuesOf(plug.GetPreset(1)), (std::vector<double>{-2.5, 2, 6}));

  StateChunk state;
  plug.SerializeParams(&state);
  ASSERT_EQ(state.Size(), plug.GetPreset(0)->mData.Size());
  EXPECT_EQ(std::memcmp(state.Data(), plug.GetPreset(0)->mData.Data(), state.Size()), 0);
}

// The marker given as a value means "not set", so Gain keeps 1.5 in "A". The neighbouring 1e-07 is
// an ordinary value and is stored.
TEST(Presets, UnsetMarkerTakesTheCurrentValue) {
  EXPECT_EQ(std::bit_cast<uint64_t>(kPresetUnsetValue), 0x3E7AD742AEBDA37DULL);
  PresetPlug plug;
  plug.MakePresetFromNamedParams("A", 1, 0, 9.999e-08);
  plug.MakePresetFromNamedParams("B", 2, 0, 1e-07, 0, 2.0);  // a later pair overwrites an earlier one
  EXPECT_EQ(ValuesOf(plug.GetPreset(0))[0], 1.5);
  EXPECT_EQ(ValuesOf(plug.GetPreset(1))[0], 2.0);
  // Both records of the first object are used up, so this case needs a new one.
  PresetPlug other;
  other.MakePresetFromNamedParams("C", 1, 0, 1e-07);
  EXPECT_EQ(ValuesOf(other.GetPreset(0))[0], 1e-07);
}

TEST(Presets, FromValuesAndDefaults) {
  PresetPlug plug(3);
  plug.MakePresetFromValues("Values", 2.5, 2, 7);
  plug.MakePresetFromDefaults("Defaults");
  EXPECT_EQ(ValuesOf(plug.GetPreset(0)), (std::vector<double>{2.5, 2, 7}));
  EXPECT_EQ(ValuesOf(plug.GetPreset(1)), (std::vector<double>{1.5, 1, 4}));
  plug.FillPresetFromDefaults(nullptr, "ignored");
  plug.FillPresetFromNamedParams(plug.GetPreset(2), "Filled", 1, 2, 3);
  EXPECT_EQ(ValuesOf(plug.GetPreset(2)), (std::vector<double>{1.5, 1, 3}));
}

TEST(Presets, MakeAtReplacesTheRecordOrDoesNothing) {
  PresetPlug plug;
  plug.MakePresetAtFromNamedParams(0, "First", 0);
  plug.MakePresetAtFromNamedParams(0, "Again", 1, 1, 0);
  EXPECT_STREQ(plug.GetPreset(0)->mName, "Again");
  // Three doubles make 24 bytes; more would mean that the second call had appended to the old
  // data.
  EXPECT_EQ(plug.GetPreset(0)->mData.Size(), 24);
  EXPECT_EQ(ValuesOf(plug.GetPreset(0))[1], 0.0);
  // These are the indexes just outside the two records.
  for (int idx : {-1, 2}) {
    plug.MakePresetAtFromNamedParams(idx, "Nope", 0);
    EXPECT_STREQ(plug.GetPreset(1)->mName, "empty 1");
    EXPECT_FALSE(plug.GetPreset(1)->mInitialised);
  }
}

// Appending adds a third record even though the two existing ones are still unused, and marks it
// as added by the user.
TEST(Presets, AppendAddsAUserRecord) {
  PresetPlug plug;
  plug.AppendPresetFromNamedParams("User", 0);
  ASSERT_EQ(plug.NPresets(), 3);
  EXPECT_STREQ(plug.GetPreset(2)->mName, "User");
  EXPECT_TRUE(plug.GetPreset(2)->mInitialised);
  EXPECT_TRUE(plug.GetPreset(2)->mUserAdded);
  EXPECT_EQ(ValuesOf(plug.GetPreset(2)), (std::vector<double>{1.5, 1, 6}));
}

// The remaining records move up, "B" from index 3 to 1, so an index held from before the call no
// longer fits.
TEST(Presets, DropUnusedKeepsMadeRecordsInOrder) {
  PresetPlug plug(4);
  plug.MakePresetAtFromNamedParams(0, "A", 0);
  plug.MakePresetAtFromNamedParams(3, "B", 0);
  plug.DropUnusedPresets();
  ASSERT_EQ(plug.NPresets(), 2);
  EXPECT_STREQ(plug.GetPreset(0)->mName, "A");
  EXPECT_STREQ(plug.GetPreset(1)->mName, "B");
}

TEST(Presets, LongNamesAreCut) {
  PresetPlug plug;
  std::string name(1000, 'p');
  plug.MakePresetFromNamedParams(name.c_str(), 0);
  EXPECT_EQ(std::strlen(plug.GetPreset(0)->mName), static_cast<size_t>(PresetRecord::kNameSize - 1));
}

TEST(Presets, RefreshEditorPushesPlainValues) {
  PresetPlug plug;
  plug.RefreshEditorFromParams();  // no editor: nothing to do
  auto* editor = new FakeEditor;
  plug.AttachEditor(editor);
  // Attaching has already pushed normalised values; clearing them leaves only what the refresh
  // sends.
  editor->forwarded.clear();
  plug.RefreshEditorFromParams();
  ASSERT_EQ(editor->forwarded.size(), 3u);
  // Count arrives as plain 6, not as the normalised 0.6.
  EXPECT_EQ(editor->forwarded[2].v, 6.0);
  EXPECT_FALSE(editor->forwarded[2].normalised);
}
