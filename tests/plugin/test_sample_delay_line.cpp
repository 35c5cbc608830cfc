#include <gtest/gtest.h>

#include <vector>

#include "SampleDelayLine.h"

namespace {

constexpr double kSentinel = -777.0;

// Storage with sentinels after the line's capacity, to catch writes past it.
struct Storage {
  explicit Storage(int capacity, double fill = 9.0) : data(capacity + 4, fill), capacity(capacity) {
    for (int i = capacity; i < capacity + 4; ++i) data[i] = kSentinel;
  }
  bool SentinelsIntact() const {
    for (int i = capacity; i < capacity + 4; ++i)
      if (data[i] != kSentinel) return false;
    return true;
  }
  std::vector<double> data;
  int capacity;
};

// Pushes 1, 2, 3, ... and checks each output is the value pushed `delay` pushes earlier (`fill`
// before).
void ExpectDelays(SampleDelayLine& line, int delay, int pushes, double base = 1.0, double fill = 0.0) {
  for (int i = 0; i < pushes; ++i) {
    const double expected = i < delay ? fill : base + (i - delay);
    ASSERT_EQ(line.Push(base + i), expected) << "delay " << delay << " push " << i;
  }
}

}  // namespace

// The storage is not cleared (that would be work proportional to the delay on whatever thread
// restarts the line); the line answers silence until it has stored a whole length.
TEST(SampleDelayLine, ConstructionStartsSilentAtFullLengthWithoutClearing) {
  Storage s(8);
  SampleDelayLine line(s.data.data(), 8);
  EXPECT_EQ(line.buffer, s.data.data());
  EXPECT_EQ(line.capacity, 8);
  EXPECT_EQ(line.length, 8);
  EXPECT_EQ(line.position, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.data[i], 9.0);
  EXPECT_TRUE(s.SentinelsIntact());
  ExpectDelays(line, 8, 30);
  EXPECT_TRUE(s.SentinelsIntact());
}

TEST(SampleDelayLine, DelaysByItsLength) {
  for (int length : {1, 2, 5, 99, 100}) {
    Storage s(100);
    SampleDelayLine line(s.data.data(), 100);
    line.SetLength(length);
    EXPECT_EQ(line.length, length);
    ExpectDelays(line, length, 350);
    EXPECT_TRUE(s.SentinelsIntact());
  }
}

TEST(SampleDelayLine, LengthZeroIsTransparent) {
  Storage s(4);
  SampleDelayLine line(s.data.data(), 4);
  line.Push(5.0);
  line.SetLength(0);
  const std::vector<double> before = s.data;
  for (double x : {1.5, -2.0, 0.0, 1e300}) EXPECT_EQ(line.Push(x), x);
  EXPECT_EQ(line.position, 0);
  EXPECT_EQ(s.data, before);  // nothing stored
}

TEST(SampleDelayLine, SetLengthIsLimitedToZeroAndCapacity) {
  struct Case {
    int request, expected;
  };
  const Case cases[] = {{3, 3}, {16, 16}, {17, 16}, {1000000, 16}, {0, 0}, {-1, 0}, {-1000, 0}};
  for (const Case& c : cases) {
    Storage s(16);
    SampleDelayLine line(s.data.data(), 16);
    line.SetLength(5);
    line.SetLength(c.request);
    EXPECT_EQ(line.length, c.expected) << c.request;
    ExpectDelays(line, c.expected, 40);
    EXPECT_TRUE(s.SentinelsIntact());
  }
}

TEST(SampleDelayLine, SameLengthChangesNothing) {
  Storage s(10);
  SampleDelayLine line(s.data.data(), 10);
  line.SetLength(4);
  for (double x : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) line.Push(x);
  const std::vector<double> before(s.data.begin(), s.data.begin() + 10);
  const int position = line.position;
  line.SetLength(4);
  EXPECT_EQ(line.position, position);
  EXPECT_EQ(std::vector<double>(s.data.begin(), s.data.begin() + 10), before);
  EXPECT_EQ(line.Push(7.0), 3.0);  // continues seamlessly

  // Asking beyond the capacity of a full-length line is no change either.
  SampleDelayLine full(s.data.data(), 10);
  full.Push(1.0);
  full.SetLength(25);
  EXPECT_EQ(full.position, 1);
  EXPECT_EQ(s.data[0], 1.0);
}

// A new length restarts from silence: no stale samples from before the change,
// whether the line grows over old contents or shrinks below its position.
TEST(SampleDelayLine, ChangedLengthStartsFromSilence) {
  struct Case {
    int from, to;
  };
  const Case cases[] = {{3, 12}, {12, 3}, {12, 1}, {5, 6}, {16, 2}, {0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    Storage s(16);
    SampleDelayLine line(s.data.data(), 16);
    line.SetLength(c.from);
    for (int i = 0; i < 16 + 7; ++i) line.Push(-50.0 - i);  // leaves position inside
    line.SetLength(c.to);
    EXPECT_EQ(line.position, 0);
    ExpectDelays(line, c.to, 60, 1000.0);
    EXPECT_TRUE(s.SentinelsIntact());
  }
}

TEST(SampleDelayLine, ClearSilencesAndKeepsTheLength) {
  Storage s(6);
  SampleDelayLine line(s.data.data(), 6);
  line.SetLength(4);
  for (double x : {1.0, 2.0, 3.0}) line.Push(x);
  line.Clear();
  EXPECT_EQ(line.length, 4);
  EXPECT_EQ(line.position, 0);
  EXPECT_EQ(s.data[0], 1.0);  // not cleared: silence comes from the restart
  EXPECT_TRUE(s.SentinelsIntact());
  ExpectDelays(line, 4, 12);
}

TEST(SampleDelayLine, AttachGrowsOntoNewStorage) {
  Storage small(4), large(32);
  SampleDelayLine line(small.data.data(), 4);
  line.SetLength(2);
  line.Push(1.0);
  line.Attach(large.data.data(), 32);
  EXPECT_EQ(line.buffer, large.data.data());
  EXPECT_EQ(line.capacity, 32);
  EXPECT_EQ(line.length, 32);
  EXPECT_EQ(line.position, 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(large.data[i], 9.0);  // new storage need not be cleared
  ExpectDelays(line, 32, 40);
  line.SetLength(20);
  ExpectDelays(line, 20, 70);
  EXPECT_TRUE(large.SentinelsIntact());
}

TEST(SampleDelayLine, WithoutStorageTheLineIsTransparent) {
  struct Case {
    bool null;
    int capacity;
  };
  const Case cases[] = {{true, 0}, {true, 100}, {false, 0}, {false, -5}};
  for (const Case& c : cases) {
    std::vector<double> dummy(1, 3.0);
    SampleDelayLine line(c.null ? nullptr : dummy.data(), c.capacity);
    EXPECT_EQ(line.capacity, 0);
    EXPECT_EQ(line.length, 0);
    line.SetLength(10);
    EXPECT_EQ(line.length, 0);
    line.Clear();
    EXPECT_EQ(line.Push(2.5), 2.5);
    EXPECT_EQ(dummy[0], 3.0);
  }
  SampleDelayLine unattached;
  EXPECT_EQ(unattached.buffer, nullptr);
  EXPECT_EQ(unattached.Push(-1.0), -1.0);
}

// A restart value stands in for what the line has not stored yet: SetLength passes it on a change,
// Restart at any time; once a whole length is stored the line reads its own samples again.
TEST(SampleDelayLine, RestartValueFillsUntilAWholeLengthIsStored) {
  struct Case {
    int from, to;
    double value;
  };
  const Case cases[] = {{3, 12, 0.25}, {12, 3, -4.0}, {16, 1, 1.0}, {0, 7, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    Storage s(16);
    SampleDelayLine line(s.data.data(), 16);
    line.SetLength(c.from);
    for (int i = 0; i < 20; ++i) line.Push(-50.0 - i);
    line.SetLength(c.to, c.value);
    ExpectDelays(line, c.to, 60, 1000.0, c.value);
    line.Restart(c.value * 3.0);
    ExpectDelays(line, c.to, 60, 1000.0, c.value * 3.0);
    EXPECT_TRUE(s.SentinelsIntact());
  }
  Storage s(4);
  SampleDelayLine same(s.data.data(), 4);
  same.Push(1.0);
  same.SetLength(4, 7.0);  // no change of length, no restart
  EXPECT_EQ(same.restartValue, 0.0);
}
