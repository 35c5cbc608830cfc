/*
 * Checks what a plug-in object does by default: its identity and initial state, edits arriving
 * from the editor, the editor's attachment and deletion, and the MIDI and audio hooks. TestPlug
 * lists its "send" and "change" calls in order, and FakeEditor lists the values pushed to it, so
 * the tests can check the order and scale of what goes out as well as the stored value. Parameters
 * are defined before an edit or an attach, since both convert through the parameter's range.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <string>

#include "TestPlug.h"

TEST(PlugBase, NewObjectDefaults) {
  TestPlug plug(4, "2-1 3-2", 2);
  // Before a host is set the kind is -1, which differs from the 0 that LookupHostKind gives for an
  // unrecognised name.
  EXPECT_EQ(plug.QueryHostKind(), -1);
  EXPECT_EQ(plug.GetSampleRate(), 44100.0);
  EXPECT_EQ(plug.GetBlockSize(), 0);
  EXPECT_EQ(plug.GetEditor(), nullptr);
  EXPECT_EQ(plug.GetLatency(), 0);
  EXPECT_EQ(plug.NParams(), 4);
  ASSERT_EQ(plug.NPresets(), 2);
  EXPECT_STREQ(plug.GetPreset(0)->mName, "empty 0");
  EXPECT_STREQ(plug.GetPreset(1)->mName, "empty 1");
  EXPECT_FALSE(plug.GetPreset(0)->mInitialised);
  EXPECT_STREQ(plug.EffectTitle(), "Effect");
  EXPECT_STREQ(plug.ProductTitle(), "Product");
  EXPECT_STREQ(plug.MakerTitle(), "Maker");
  EXPECT_EQ(plug.VersionCode(), 0x10012);
  EXPECT_EQ(plug.PluginId(), 'QKVD');
  EXPECT_EQ(plug.MakerId(), 'QKVA');
  plug.ChangeSampleRate(48000.0);
  EXPECT_EQ(plug.GetSampleRate(), 48000.0);
}

TEST(PlugBase, EmptyCounts) {
  TestPlug plug(0, "1-1", 0);
  EXPECT_EQ(plug.NParams(), 0);
  EXPECT_EQ(plug.NPresets(), 0);
}

namespace {

// A plug-in object with the identity it is given and nothing else.
struct Identity {
  // These pointers are borrowed, so the text must outlive the Identity, as longName does in
  // TitlesAreCutToTheirFields.
  const char *effect, *product, *maker;
  int version, pluginId, makerId;
};

// Every other base argument is a fixed value, so two Bare objects can differ only in their
// identity.
struct Bare : NullHostPlug {
  explicit Bare(const Identity& id)
      : NullHostPlug(0, nullptr, 0, id.effect, id.product, id.maker, id.version, id.pluginId, id.makerId, 0, false,
                     false, false, 3) {}
};

}  // namespace

// Each identity getter answers its own constructor argument: two objects with different identities,
// no two fields alike, tell a getter that answers a constant or another field's value.
TEST(PlugBase, IdentityComesFromTheConstructorArguments) {
  const Identity ids[] = {{"E1", "P1", "M1", 0x10012, 'AAAA', 'BBBB'}, {"E2", "P2", "M2", 0x20304, 'CCCC', 'DDDD'}};
  for (const Identity& id : ids) {
    Bare plug(id);
    EXPECT_STREQ(plug.EffectTitle(), id.effect);
    EXPECT_STREQ(plug.ProductTitle(), id.product);
    EXPECT_STREQ(plug.MakerTitle(), id.maker);
    EXPECT_EQ(plug.VersionCode(), id.version);
    EXPECT_EQ(plug.PluginId(), id.pluginId);
    EXPECT_EQ(plug.MakerId(), id.makerId);
  }
}

// A title keeps 127 characters, and the rest of a longer one is dropped.
TEST(PlugBase, TitlesAreCutToTheirFields) {
  std::string longName(300, 'x');
  const char* n = longName.c_str();
  Bare titled(Identity{n, n, n, 0, 0, 0});
  EXPECT_EQ(std::strlen(titled.EffectTitle()), 127u);
  EXPECT_EQ(std::strlen(titled.ProductTitle()), 127u);
  EXPECT_EQ(std::strlen(titled.MakerTitle()), 127u);
}

TEST(PlugBase, GuiEditSendsTheReceivedValueThenNotifiesOnce) {
  TestPlug plug(2);
  plug.GetParam(1)->DefineInt("I", 0, 0, 10);
  // 0.33 of 0 .. 10 is 3.3, which the Int stores as 3.
  plug.SetParameterFromGUI(1, 0.33);
  EXPECT_EQ(plug.GetParam(1)->Value(), 3.0);
  // ASSERT stops the test here, because indexing a shorter list below would read past its end.
  ASSERT_EQ(plug.calls.size(), 2u);
  EXPECT_EQ(plug.calls[0].what, "send");
  EXPECT_EQ(plug.calls[0].value, 0.33);  // what it received, not the stepped value
  EXPECT_EQ(plug.calls[1].what, "change");
  EXPECT_EQ(plug.calls[1].paramIdx, 1);
}

TEST(PlugBase, GuiEditWithPlainValueNeverNotifies) {
  TestPlug plug(1);
  plug.GetParam(0)->DefineDouble("D", 0, 0, 100, 0.1);
  // The last argument names the scale: false means plain, true means normalised. Plain 25 on 0 ..
  // 100 is therefore sent as 0.25, and normalised 0.5 is stored as 50.
  plug.SetParameterFromGUI1(0, 25.0, false);
  EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), 25.0);
  ASSERT_EQ(plug.calls.size(), 1u);
  EXPECT_EQ(plug.calls[0].what, "send");
  EXPECT_DOUBLE_EQ(plug.calls[0].value, 0.25);
  plug.SetParameterFromGUI1(0, 0.5, true);
  EXPECT_DOUBLE_EQ(plug.GetParam(0)->Value(), 50.0);
  EXPECT_EQ(plug.calls.size(), 2u);
}

// Editor edits carrying a non-finite value store the default, not the maximum.
TEST(PlugBase, GuiEditWithANonFiniteValueStoresTheDefault) {
  TestPlug plug(1);
  plug.GetParam(0)->DefineDouble("D", 20.0, 0, 100, 0.1);
  for (double x : {std::nan(""), HUGE_VAL}) {
    plug.SetParameterFromGUI(0, x);
    EXPECT_EQ(plug.GetParam(0)->Value(), 20.0) << x;
    // Moves the value off the default, so that 20 after the next call can only come from storing
    // x.
    plug.SetParameterFromGUI1(0, 90.0, false);
    plug.SetParameterFromGUI1(0, x, false);
    EXPECT_EQ(plug.GetParam(0)->Value(), 20.0) << x;
    plug.SetParameterFromGUI1(0, x, true);
    EXPECT_EQ(plug.GetParam(0)->Value(), 20.0) << x;
  }
}

// An index past the end or below zero must cause neither a send nor a change notification.
TEST(PlugBase, GuiEditOfAnUnknownParameterIsIgnored) {
  TestPlug plug(1);
  plug.SetParameterFromGUI(5, 0.5);
  plug.SetParameterFromGUI1(-1, 0.5, true);
  EXPECT_TRUE(plug.calls.empty());
}

TEST(PlugBase, AttachEditorPushesNormalisedValuesInOrder) {
  TestPlug plug(3);
  plug.GetParam(0)->DefineDouble("A", 25, 0, 100, 1);
  plug.GetParam(1)->DefineEnum("B", 1, 3);
  // Attaching null is accepted and leaves the object without an editor.
  plug.AttachEditor(nullptr);
  EXPECT_EQ(plug.GetEditor(), nullptr);

  // The object takes ownership and deletes the editor in its destructor, so the test must not
  // delete it.
  auto* editor = new FakeEditor;
  plug.AttachEditor(editor);
  EXPECT_EQ(plug.GetEditor(), editor);
  EXPECT_EQ(editor->bitmaps, 1);
  ASSERT_EQ(editor->forwarded.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(editor->forwarded[i].i, i);
    EXPECT_TRUE(editor->forwarded[i].normalised);
  }
  // 25 on 0 .. 100 is 0.25, and entry 1 of an Enum running 0 .. 2 is 0.5.
  EXPECT_DOUBLE_EQ(editor->forwarded[0].v, 0.25);
  EXPECT_DOUBLE_EQ(editor->forwarded[1].v, 0.5);
}

TEST(PlugBase, DestructionDeletesTheEditor) {
  // The flag is declared outside the block because the editor sets it while the plug-in is being
  // destroyed.
  bool deleted = false;
  {
    TestPlug plug(1);
    plug.AttachEditor(new FakeEditor(&deleted));
  }
  EXPECT_TRUE(deleted);
}

TEST(PlugBase, DefaultMidiHookForwardsEveryEvent) {
  TestPlug plug(1);
  MidiShortEvent ev{3, 0x90, 60, 100};
  plug.HandleMidiMessage(&ev);
  plug.HandleMidiMessage(&ev);
  EXPECT_EQ(plug.forwarded, 2);
}

TEST(PlugBase, DefaultProcessingCopiesAndSilences) {
  TestPlug plug(0, "1-2", 0);
  double in0[3] = {1, 2, 3};
  // The outputs start at 9 so that an untouched sample shows. Output 0 receives the input, and
  // output 1, which has no matching input, must be written with zeros.
  double out0[3] = {9, 9, 9}, out1[3] = {9, 9, 9};
  double* ins[] = {in0};
  double* outs[] = {out0, out1};
  plug.ProcessDoubles(ins, outs, 3);
  EXPECT_EQ(out0[2], 3.0);
  EXPECT_EQ(out1[0], 0.0);
  EXPECT_EQ(out1[2], 0.0);
}
