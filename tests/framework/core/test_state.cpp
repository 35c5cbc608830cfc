/*
 * Checks the byte buffer that carries plug-in state and the binary form of the parameters in it.
 * SerializeParams appends one little-endian double per parameter, and UnserializeParams reads them
 * back from a start position, clamps them, and returns the position after the last one or -1 when
 * the data runs out. Change notifications are counted through TestPlug's call list. The comparison
 * at the end works on plain arrays of doubles and has its own tolerance and length rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "TestPlug.h"

namespace {

// 38 parameters as the gain rider has: a mix of kinds, each with a distinct value.
void DefineAll(TestPlug& plug) {
  for (int i = 0, n = plug.NParams(); i < n; ++i) {
    IParam* p = plug.GetParam(i);
    if (i % 3 == 0)
      p->DefineDouble("D", i * 0.5, -100.0, 1000.0, 0.01);
    else if (i % 3 == 1)
      p->DefineInt("I", i, 0, 100);
    else
      p->DefineEnum("E", i % 2, 2);
  }
}

// The prefix puts filler bytes ahead of the values, for tests that start reading at a later
// position.
StateChunk ImageOf(const std::vector<double>& values, int prefix = 0) {
  StateChunk c;
  for (int i = 0; i < prefix; ++i) c.PutBytes("x", 1);
  for (double v : values) c.PutDouble(v);
  return c;
}

}  // namespace

TEST(StateChunk, PutAndGet) {
  StateChunk c;
  EXPECT_EQ(c.Size(), 0);
  EXPECT_EQ(c.Data(), nullptr);
  // A put returns the size after writing, 4 and then 4 + 8 = 12; a get returns the position after
  // what it read.
  EXPECT_EQ(c.PutInt32(-7), 4);
  EXPECT_EQ(c.PutDouble(1.5), 12);
  int32_t i = 0;
  double d = 0;
  EXPECT_EQ(c.GetInt32(&i, 0), 4);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(c.GetDouble(&d, 4), 12);
  EXPECT_EQ(d, 1.5);
  d = 9;
  // Eight bytes from position 5 would end at 13, past the 12 stored. The read fails and leaves the
  // 9 in d.
  EXPECT_EQ(c.GetDouble(&d, 5), -1);
  EXPECT_EQ(c.GetDouble(&d, -1), -1);
  EXPECT_EQ(d, 9.0);
  uint8_t bytes[8];
  std::memcpy(bytes, c.Data() + 4, 8);
  EXPECT_EQ(bytes[7], 0x3F);  // little-endian binary64 of 1.5: 00 .. 00 F8 3F
  EXPECT_EQ(bytes[6], 0xF8);
  c.Clear();
  EXPECT_EQ(c.Size(), 0);
}

TEST(BinaryState, RoundTripAndLayout) {
  TestPlug plug(38);
  DefineAll(plug);
  StateChunk chunk;
  // Serialising appends behind what the chunk already holds: 56 + 38 * 8 = 360.
  chunk.Resize(56);
  ASSERT_TRUE(plug.SerializeParams(&chunk));
  ASSERT_EQ(chunk.Size(), 360);
  for (int i = 0; i < 38; ++i) {
    double v;
    std::memcpy(&v, chunk.Data() + 56 + 8 * i, 8);
    EXPECT_EQ(v, plug.GetParam(i)->Value());
  }

  TestPlug other(38);
  DefineAll(other);
  // Both objects are defined alike, so without this change the comparison below would pass even if
  // nothing were restored.
  for (int i = 0; i < 38; ++i) other.GetParam(i)->SetValue(-1);
  EXPECT_EQ(other.UnserializeParams(&chunk, 56, false), 360);
  for (int i = 0; i < 38; ++i) EXPECT_EQ(other.GetParam(i)->Value(), plug.GetParam(i)->Value()) << i;
  int changes = 0;
  for (auto& c : other.calls) changes += c.what == "change";
  EXPECT_EQ(changes, 38);
}

// A restore clamps only. The Int keeps 1.5 and 3.7 as stored, although a normalised edit would
// have stepped them.
TEST(BinaryState, RestoreClampsWithoutStepping) {
  TestPlug plug(2);
  plug.GetParam(0)->DefineDouble("D", 0.5, 0.0, 1.0, 0.1);
  plug.GetParam(1)->DefineInt("I", 0, 0, 10);
  struct {
    double stored;
    double d;
    double i;
  } cases[] = {{1.5, 1.0, 1.5}, {-3.0, 0.0, 0.0}, {0.5, 0.5, 0.5}, {3.7, 1.0, 3.7}};
  for (auto c : cases) {
    StateChunk chunk = ImageOf({c.stored, c.stored});
    EXPECT_EQ(plug.UnserializeParams(&chunk, 0, false), 16);
    EXPECT_EQ(plug.GetParam(0)->Value(), c.d) << c.stored;
    EXPECT_EQ(plug.GetParam(1)->Value(), c.i) << c.stored;
  }
}

TEST(BinaryState, NonFiniteValuesRestoreAsTheDefault) {
  TestPlug plug(3);
  for (int k = 0; k < 3; ++k) plug.GetParam(k)->DefineDouble("D", 0.25, 0.0, 1.0, 0.01);
  // Moves the values off the default 0.25, which makes the replacement visible.
  for (int k = 0; k < 3; ++k) plug.GetParam(k)->SetValue(0.75);
  StateChunk chunk = ImageOf({NAN, INFINITY, -INFINITY});
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0, false), 24);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(plug.GetParam(i)->Value(), 0.25) << i;
}

TEST(BinaryState, SelectiveRestoreStillConsumesSkippedValues) {
  TestPlug plug(3);
  for (int k = 0; k < 3; ++k) plug.GetParam(k)->DefineDouble("D", 0, 0, 10, 1);
  plug.GetParam(1)->SetRestorable(false);
  plug.GetParam(1)->SetValue(9);
  StateChunk chunk = ImageOf({1, 2, 3});
  // The stored 2 is read and dropped for the parameter that is not restorable. If its 8 bytes were
  // not consumed, parameter 2 would receive 2 instead of 3.
  EXPECT_EQ(plug.ReadStateChunkSelective(&chunk, 0, true), 24);
  EXPECT_EQ(plug.GetParam(0)->Value(), 1.0);
  EXPECT_EQ(plug.GetParam(1)->Value(), 9.0);
  EXPECT_EQ(plug.GetParam(2)->Value(), 3.0);
  EXPECT_EQ(plug.ReadStateChunk(&chunk, 0), 24);
  EXPECT_EQ(plug.GetParam(1)->Value(), 2.0);
}

// A short image restores what it holds; parameters it does not hold keep their values.
TEST(BinaryState, ShortImageLeavesMissingParametersAlone) {
  TestPlug plug(38);
  DefineAll(plug);
  std::vector<double> values(38);
  for (int i = 0; i < 38; ++i) values[i] = 7.0 + (i % 2);
  StateChunk full = ImageOf(values);
  StateChunk chunk;
  chunk.PutBytes(full.Data(), 300);  // 37 whole values and half of the 38th
  std::vector<double> before(38);
  for (int k = 0; k < 38; ++k) before[k] = plug.GetParam(k)->Value();
  // The -1 does not mean that nothing changed: the 37 whole values have been applied by then.
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0, false), -1);
  // The expected value is clamped as well, since the Enums run 0 .. 1 and turn a stored 7 or 8
  // into 1.
  for (int i = 0; i < 37; ++i) EXPECT_EQ(plug.GetParam(i)->Value(), plug.GetParam(i)->ClampPlain(values[i])) << i;
  EXPECT_EQ(plug.GetParam(37)->Value(), before[37]);
  int changes = 0;
  for (auto& c : plug.calls) changes += c.what == "change";
  // Parameter 37 is announced too, although its value was not restored.
  EXPECT_EQ(changes, 38);
}

TEST(BinaryState, StartPositions) {
  TestPlug plug(38);
  DefineAll(plug);
  std::vector<double> values(38, 1.0);
  StateChunk chunk = ImageOf(values, 8);
  // 8 bytes of prefix and 38 * 8 bytes of values end at 312.
  EXPECT_EQ(plug.UnserializeParams(&chunk, 8, false), 312);
  plug.calls.clear();
  EXPECT_EQ(plug.UnserializeParams(&chunk, -4, false), -4);
  EXPECT_EQ(plug.calls.size(), 38u);  // every parameter is still announced

  TestPlug empty(0);
  // With no parameters nothing is consumed, and the start position comes back unchanged.
  EXPECT_EQ(empty.UnserializeParams(&chunk, 3, false), 3);
  StateChunk none;
  EXPECT_TRUE(empty.SerializeParams(&none));
  EXPECT_EQ(none.Size(), 0);
}

TEST(BinaryState, QuietRestoreSkipsTheNotifications) {
  TestPlug plug(2);
  plug.mQuietRestore = true;
  StateChunk chunk = ImageOf({0.5, 0.5});
  EXPECT_EQ(plug.UnserializeParams(&chunk, 0, false), 16);
  EXPECT_TRUE(plug.calls.empty());
}

TEST(BinaryState, Compare) {
  TestPlug plug(2);
  plug.GetParam(0)->DefineDouble("A", 0.5, 0, 1, 0.01);
  plug.GetParam(1)->DefineDouble("B", 1000, 0, 2000, 0.01);
  // The tolerance grows with the value: a difference of 0.00002 fails at 0.5 but passes at 1000.
  // NaN does not match.
  struct {
    double a, b;
    bool same;
  } cases[] = {{0.5, 1000.0, true},     {0.500005, 1000.0, true}, {0.50002, 1000.0, false},
               {0.5, 1000.00002, true}, {0.5, 1000.1, false},     {NAN, 1000.0, false}};
  for (auto c : cases) {
    double data[2] = {c.a, c.b};
    EXPECT_EQ(plug.StateChunkMatches(data, 0, 2), c.same) << c.a << " " << c.b;
  }
  double offset[3] = {99, 0.5, 1000};
  // The second argument is the first double to compare and the third is how many the data holds,
  // so the leading 99 is skipped.
  EXPECT_TRUE(plug.StateChunkMatches(offset, 1, 3));
  // Never reads past the data it was given.
  EXPECT_FALSE(plug.StateChunkMatches(offset, 2, 3));
  EXPECT_FALSE(plug.StateChunkMatches(offset, 0, 1));
  EXPECT_FALSE(plug.StateChunkMatches(nullptr, 0, 0));
  EXPECT_FALSE(plug.StateChunkMatches(offset, -1, 3));

  plug.mUseXmlState = true;
  // The same data matched above; with XML state in use the binary comparison refuses it.
  EXPECT_FALSE(plug.StateChunkMatches(offset, 1, 3));
  TestPlug empty(0);
  EXPECT_TRUE(empty.StateChunkMatches(nullptr, 0, 0));
}
