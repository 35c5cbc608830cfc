#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "TestPlug.h"

namespace {

// Running sum per channel: its output depends on every earlier sample, so any lost, repeated or
// reordered sample shows.
class SumPlug : public TestPlug {
public:
  SumPlug(const char* io, int latency = 0) : TestPlug(0, io, 0, latency) {}
  void ProcessDoubles(double** in, double** out, int n) override {
    ++calls;
    lastFrames = n;
    for (int c = 0; c < NOutChannels(); ++c)
      for (int t = 0; t < n; ++t) {
        sum[c] += (in && c < NInChannels() && in[c]) ? in[c][t] : 0.0;
        out[c][t] = sum[c];
      }
  }
  double sum[8] = {};
  int calls = 0;
  int lastFrames = -1;
};

struct HostBlock {
  HostBlock(int channels, int frames) : data(channels, std::vector<float>(frames)), ptrs(channels) {
    for (int c = 0; c < channels; ++c) ptrs[c] = data[c].data();
  }
  std::vector<std::vector<float>> data;
  std::vector<float*> ptrs;
  float** get() { return ptrs.data(); }
};

// A mono plug-in with its ring, every slot connected, ready for blocks of up to blockSize.
void WireMono(SumPlug& plug, int blockSize) {
  plug.CreateDelayRing();
  plug.ChangeBlockSize(blockSize);
  plug.ConnectInputRange(0, 1, true);
  plug.ConnectOutputRange(0, 1, true);
}

void Render(IPlugBase& plug, HostBlock& in, HostBlock& out, int n, bool bypass) {
  plug.FeedFloatInputs(0, plug.NInChannels(), in.get(), n);
  plug.RouteFloatOutputs(0, plug.NOutChannels(), out.get());
  if (bypass)
    plug.BypassFloatBlock(n);
  else
    plug.RunFloatBlock(n);
}

}  // namespace

TEST(Channels, ChannelStringParsing) {
  struct Case {
    const char* io;
    std::vector<ChannelCountPair> pairs;
    int ins, outs;
  } cases[] = {
      {"2-1 3-2", {{2, 1}, {3, 2}}, 3, 2},
      {"", {{0, 0}}, 0, 0},
      {"4", {{4, 0}}, 4, 0},
      {"1-1 x 2-2", {{1, 1}, {0, 0}, {2, 2}}, 2, 2},
      {"1-1 ", {{1, 1}, {0, 0}}, 1, 1},
  };
  for (const Case& c : cases) {
    TestPlug plug(0, c.io, 0);
    ASSERT_EQ(plug.NChannelPairs(), static_cast<int>(c.pairs.size())) << c.io;
    for (size_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(plug.GetChannelPair(static_cast<int>(i))->nIn, c.pairs[i].nIn) << c.io;
      EXPECT_EQ(plug.GetChannelPair(static_cast<int>(i))->nOut, c.pairs[i].nOut) << c.io;
    }
    EXPECT_EQ(plug.NInChannels(), c.ins) << c.io;
    EXPECT_EQ(plug.NOutChannels(), c.outs) << c.io;
  }
  TestPlug none(0, nullptr, 0);
  EXPECT_EQ(none.NChannelPairs(), 0);
  EXPECT_EQ(none.NInChannels(), 0);
}

TEST(Channels, WithoutSlotsProcessingGetsNullArrays) {
  struct NullCheck : TestPlug {
    NullCheck() : TestPlug(0, "", 0) {}
    void ProcessDoubles(double** in, double** out, int n) override {
      sawNull = !in && !out;
      frames = n;
    }
    bool sawNull = false;
    int frames = -1;
  } plug;
  plug.RunDoubles(0);
  EXPECT_TRUE(plug.sawNull);
  EXPECT_EQ(plug.frames, 0);
}

TEST(Channels, FeedTakesHostBuffersOnlyForConnectedSlots) {
  struct Capture : TestPlug {
    Capture() : TestPlug(0, "3-2", 0) {}
    void ProcessDoubles(double** in, double**, int) override {
      for (int c = 0; c < 3; ++c) seen[c] = in[c];
    }
    double* seen[3] = {};
  } plug;
  plug.ChangeBlockSize(4);
  plug.ConnectInputRange(0, 3, true);
  plug.ConnectInputRange(2, 5, false);  // clipped to the slot count
  plug.ConnectOutputRange(0, 2, true);
  EXPECT_TRUE(plug.InputIsConnected(1));
  EXPECT_FALSE(plug.InputIsConnected(2));
  EXPECT_FALSE(plug.InputIsConnected(3));
  HostBlock in(2, 4), out(2, 4);
  for (int t = 0; t < 4; ++t) in.data[0][t] = 1.0f, in.data[1][t] = 2.0f;
  Render(plug, in, out, 4, false);
  ASSERT_NE(plug.seen[2], nullptr);
  EXPECT_EQ(plug.seen[0][3], 1.0);
  EXPECT_EQ(plug.seen[1][3], 2.0);
  EXPECT_EQ(plug.seen[2][0], 0.0);  // its own zeroed scratch
}

TEST(Channels, DisconnectedOutputsAreNotWritten) {
  SumPlug plug("2-2");
  plug.ChangeBlockSize(4);
  plug.ConnectInputRange(0, 2, true);
  plug.ConnectOutputRange(0, 1, true);
  plug.ConnectOutputRange(1, 1, false);
  HostBlock in(2, 4), out(1, 4);
  in.data[0] = {1, 1, 1, 1};
  Render(plug, in, out, 4, false);
  EXPECT_EQ(out.data[0][3], 4.0f);
  EXPECT_FALSE(plug.OutputIsConnected(1));
}

TEST(Channels, UnlatencedBypassCopiesAndSilences) {
  struct Case {
    const char* io;
  } cases[] = {{"2-1"}, {"1-2"}};
  for (auto c : cases) {
    SumPlug plug(c.io);
    plug.CreateDelayRing();
    plug.ChangeBlockSize(3);
    plug.ConnectInputRange(0, 8, true);
    plug.ConnectOutputRange(0, 8, true);
    HostBlock in(plug.NInChannels(), 3), out(plug.NOutChannels(), 3);
    for (int ch = 0; ch < plug.NInChannels(); ++ch) in.data[ch] = {1.0f + ch, 2.0f + ch, 3.0f + ch};
    for (auto& o : out.data) o = {7, 7, 7};
    Render(plug, in, out, 3, true);
    EXPECT_EQ(plug.calls, 0);
    EXPECT_EQ(out.data[0], (std::vector<float>{1, 2, 3})) << c.io;
    if (plug.NOutChannels() == 2) {
      EXPECT_EQ(out.data[1], (std::vector<float>{0, 0, 0}));
    }
  }
}

// The bypassed output is the input delayed by exactly the latency, across blocks and across
// switches between the processing and the bypassed path.
TEST(Channels, BypassDelaysByTheLatencyAcrossBlocksAndSwitches) {
  for (int latency : {1, 5, 7, 23}) {
    SumPlug plug("1-1", latency);
    plug.CreateDelayRing();
    plug.ChangeBlockSize(8);
    plug.ConnectInputRange(0, 1, true);
    plug.ConnectOutputRange(0, 1, true);
    std::vector<float> input(200), output;
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i + 1);
    const bool bypassOf[] = {false, true, true, false, false, true, true, true, false, true};
    size_t pos = 0;
    for (int b = 0; pos + 8 <= input.size(); ++b) {
      bool bypass = bypassOf[b % 10];
      HostBlock in(1, 8), out(1, 8);
      std::copy(input.begin() + pos, input.begin() + pos + 8, in.data[0].begin());
      Render(plug, in, out, 8, bypass);
      if (bypass) {
        for (int t = 0; t < 8; ++t) {
          long src = static_cast<long>(pos) + t - latency;
          EXPECT_EQ(out.data[0][t], src >= 0 ? input[src] : 0.0f) << "latency " << latency << " at " << pos + t;
        }
      }
      pos += 8;
    }
  }
}

TEST(Channels, LatencyChangeRestartsTheRingFromSilence) {
  SumPlug plug("1-1", 4);
  WireMono(plug, 4);
  HostBlock in(1, 4), out(1, 4);
  in.data[0] = {1, 2, 3, 4};
  Render(plug, in, out, 4, false);
  plug.ChangeLatency(3);
  EXPECT_EQ(plug.GetLatency(), 3);
  in.data[0] = {5, 6, 7, 8};
  Render(plug, in, out, 4, true);
  EXPECT_EQ(out.data[0], (std::vector<float>{0, 0, 0, 5}));
}

TEST(Channels, LatencyChangeWithinTheReserveDoesNotAllocate) {
  SumPlug plug("2-2", 0);
  plug.CreateDelayRing();
  ASSERT_TRUE(plug.ReserveLatency(4800));
  const ChannelDelayRing* ring = plug.GetDelayRing();
  plug.ChangeLatency(4800);
  const double* storage = ring->ring.Get();
  int capacity = ring->ring.GetCapacity();
  for (int frames : {1, 4800, 17, 0, 2400, 4800}) {
    plug.ChangeLatency(frames);
    EXPECT_EQ(ring->latency, frames);
    EXPECT_EQ(ring->ring.GetSize(), frames * 2);
    EXPECT_EQ(ring->ring.GetCapacity(), capacity);
    if (frames) {
      EXPECT_EQ(ring->ring.Get(), storage);
    }
  }
}

TEST(Channels, BlockSizeChange) {
  SumPlug plug("1-1");
  plug.ChangeBlockSize(4);
  plug.ConnectInputRange(0, 1, true);
  plug.ConnectOutputRange(0, 1, true);
  HostBlock in(1, 4), out(1, 4);
  in.data[0] = {1, 1, 1, 1};
  Render(plug, in, out, 4, false);
  plug.ConnectInputRange(0, 1, false);  // now reads the scratch, which still holds the last block
  plug.ChangeBlockSize(4);              // same size: contents untouched
  plug.RunDoubles(4);
  EXPECT_EQ(plug.sum[0], 8.0);
  plug.ChangeBlockSize(6);  // new size: zeros
  plug.ConnectInputRange(0, 1, false);
  plug.RunDoubles(6);
  EXPECT_EQ(plug.sum[0], 8.0);
  EXPECT_EQ(plug.GetBlockSize(), 6);
}

// A block size whose storage cannot be had keeps the previous one, and a host block longer than
// that is rendered in pieces of what the buffers really hold.
TEST(Channels, BlockSizeThatCannotBeHadKeepsThePreviousSize) {
  constexpr int kUnallocatable = 400'000'000;  // 3.2 GB of doubles per slot: more than a buffer may hold
  constexpr int n = 8192;
  SumPlug plug("2-2"), reference("2-2");
  for (SumPlug* p : {&plug, &reference}) {
    p->ConnectInputRange(0, 2, true);
    p->ConnectOutputRange(0, 2, true);
  }
  plug.ChangeBlockSize(1024);
  plug.ChangeBlockSize(kUnallocatable);
  EXPECT_EQ(plug.GetBlockSize(), 1024);
  reference.ChangeBlockSize(n);
  HostBlock in(2, n), out(2, n), expected(2, n);
  for (int t = 0; t < n; ++t) in.data[0][t] = static_cast<float>(t % 7), in.data[1][t] = static_cast<float>(t % 3);
  Render(plug, in, out, n, false);
  Render(reference, in, expected, n, false);
  EXPECT_EQ(out.data, expected.data);
  EXPECT_EQ(plug.calls, n / 1024);
}

// A latency the ring cannot take is not reported, and the bypassed path then passes the input
// as it is, not what the scratch held from the block before.
TEST(Channels, LatencyTheRingCannotTakeIsNotReported) {
  SumPlug plug("1-1", 0);
  WireMono(plug, 4);
  HostBlock in(1, 4), out(1, 4);
  in.data[0] = {1, 2, 3, 4};
  Render(plug, in, out, 4, false);
  plug.ChangeLatency(400'000'000);
  EXPECT_EQ(plug.GetLatency(), 0);
  in.data[0] = {5, 6, 7, 8};
  Render(plug, in, out, 4, true);
  EXPECT_EQ(out.data[0], (std::vector<float>{5, 6, 7, 8}));
}

// A latency change touches no sample of the ring (tens of MB at high rates would be cleared on the
// audio thread): the restart is silence because nothing is read before it is written again.
TEST(Channels, LatencyChangeClearsNothingInOneGo) {
  SumPlug plug("1-1", 0);
  WireMono(plug, 8);
  ASSERT_TRUE(plug.ReserveLatency(8));
  plug.ChangeLatency(8);
  HostBlock in(1, 8), out(1, 8);
  in.data[0] = {1, 2, 3, 4, 5, 6, 7, 8};
  Render(plug, in, out, 8, false);
  plug.ChangeLatency(6);
  const double* ring = plug.GetDelayRing()->ring.Get();
  EXPECT_EQ(std::vector<double>(ring, ring + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));  // left as it was
  in.data[0] = {9, 10, 11, 12, 13, 14, 15, 16};
  Render(plug, in, out, 8, true);
  EXPECT_EQ(out.data[0], (std::vector<float>{0, 0, 0, 0, 0, 0, 9, 10}));
}

TEST(Channels, ZeroFrameBlockStillProcesses) {
  SumPlug plug("1-1", 2);
  plug.CreateDelayRing();
  plug.ChangeBlockSize(4);
  plug.ConnectInputRange(0, 1, true);
  plug.ConnectOutputRange(0, 1, true);
  HostBlock in(1, 1), out(1, 1);
  Render(plug, in, out, 0, false);
  EXPECT_EQ(plug.calls, 1);
  EXPECT_EQ(plug.lastFrames, 0);
  EXPECT_EQ(plug.GetDelayRing()->writeIndex, 0);
}

// A host block longer than the scratch buffers is rendered in pieces with the same audio.
TEST(Channels, LongHostBlocksRenderInPiecesWithTheSameAudio) {
  for (bool bypass : {false, true}) {
    const int n = 1000;
    SumPlug whole("2-2", 3), pieces("2-2", 3);
    for (SumPlug* p : {&whole, &pieces}) {
      p->CreateDelayRing();
      p->ConnectInputRange(0, 2, true);
      p->ConnectOutputRange(0, 2, true);
    }
    whole.ChangeBlockSize(n);
    pieces.ChangeBlockSize(64);
    HostBlock in(2, n), outWhole(2, n), outPieces(2, n + 16);
    for (int t = 0; t < n; ++t) in.data[0][t] = static_cast<float>(t % 17), in.data[1][t] = static_cast<float>(-t % 5);
    for (float& f : outPieces.data[0]) f = 1234.0f;
    Render(whole, in, outWhole, n, bypass);
    Render(pieces, in, outPieces, n, bypass);
    for (int c = 0; c < 2; ++c) {
      for (int t = 0; t < n; ++t)
        ASSERT_EQ(outPieces.data[c][t], outWhole.data[c][t]) << bypass << " " << c << " " << t;
    }
    EXPECT_EQ(outPieces.data[0][n], 1234.0f);  // nothing written past the block
    if (!bypass) {
      EXPECT_EQ(pieces.calls, 16);
    }
  }
}

TEST(Channels, InPlaceHostBuffersInPieces) {
  const int n = 300;
  SumPlug plug("1-1");
  plug.ChangeBlockSize(32);
  plug.ConnectInputRange(0, 1, true);
  plug.ConnectOutputRange(0, 1, true);
  HostBlock io(1, n);
  for (int t = 0; t < n; ++t) io.data[0][t] = 1.0f;
  Render(plug, io, io, n, false);
  for (int t = 0; t < n; ++t) ASSERT_EQ(io.data[0][t], static_cast<float>(t + 1));
}

TEST(Channels, WithoutABlockSizeTheHostGetsSilence) {
  SumPlug plug("1-1");
  plug.ConnectInputRange(0, 1, true);
  plug.ConnectOutputRange(0, 1, true);
  HostBlock in(1, 8), out(1, 8);
  for (float& f : out.data[0]) f = 5.0f;
  in.data[0] = {1, 1, 1, 1, 1, 1, 1, 1};
  Render(plug, in, out, 8, false);
  EXPECT_EQ(out.data[0], std::vector<float>(8, 0.0f));
}

// A key input the host no longer delivers reads zeros after a clear, not its last block.
TEST(Channels, ClearScratchBuffers) {
  struct KeyPlug : SumPlug {
    KeyPlug() : SumPlug("2-1") {}
    void ProcessDoubles(double** in, double**, int) override { key = in[1][0]; }
    double key = -1;
  } plug;
  plug.ChangeBlockSize(4);
  plug.ConnectInputRange(0, 2, true);
  plug.ConnectOutputRange(0, 1, true);
  HostBlock in(2, 4), out(1, 4);
  in.data[1] = {3, 3, 3, 3};
  Render(plug, in, out, 4, false);
  EXPECT_EQ(plug.key, 3.0);
  plug.ConnectInputRange(1, 1, false);
  plug.RunDoubles(4);
  EXPECT_EQ(plug.key, 3.0);
  plug.ClearScratchBuffers();
  plug.RunDoubles(4);
  EXPECT_EQ(plug.key, 0.0);
}

TEST(Channels, CopyChannelBlockSkipsMissingChannels) {
  double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  double x[5] = {}, y[5] = {9, 9, 9, 9, 9};
  double* src[] = {a, nullptr, b};
  double* dst[] = {x, y, nullptr};
  CopyChannelBlock(src, dst, 3, 3, 2);
  EXPECT_EQ(x[2], 1.0);
  EXPECT_EQ(x[4], 3.0);
  EXPECT_EQ(y[0], 9.0);
}

// A host buffer is remembered only for the block it was fed in: a later long block that feeds a
// narrower range never reads a buffer the host handed over before (and may have freed since).
TEST(Channels, LongBlocksReadOnlyTheBuffersOfThisBlock) {
  SumPlug plug("2-2");
  plug.ChangeBlockSize(16);
  plug.ConnectInputRange(0, 2, true);
  plug.ConnectOutputRange(0, 2, true);
  {
    auto first = std::make_unique<HostBlock>(2, 16);
    HostBlock out(2, 16);
    for (auto& ch : first->data) std::fill(ch.begin(), ch.end(), 1.0f);
    Render(plug, *first, out, 16, false);
  }  // the host's buffers of that block are gone
  HostBlock in(1, 100), out(2, 100);
  std::fill(in.data[0].begin(), in.data[0].end(), 2.0f);
  plug.FeedFloatInputs(0, 1, in.get(), 100);
  plug.RouteFloatOutputs(0, 2, out.get());
  plug.RunFloatBlock(100);
  // Slot 1 was not fed: it keeps reading its scratch (the first block's last piece, all ones).
  EXPECT_EQ(out.data[0][99], 16.0f + 200.0f);
  EXPECT_EQ(out.data[1][99], 16.0f + 100.0f);
}

namespace {

// Writes the given doubles, in turn, to its output and keeps every input sample it received.
class ValuesPlug : public TestPlug {
public:
  explicit ValuesPlug(std::vector<double> v) : TestPlug(0, "1-1", 0), values(std::move(v)) {}
  void ProcessDoubles(double** in, double** out, int n) override {
    for (int t = 0; t < n; ++t) {
      received.push_back(in[0][t]);
      out[0][t] = values[next++ % values.size()];
    }
  }
  std::vector<double> values, received;
  size_t next = 0;
};

}  // namespace

// The conversions at the host's edge over every block length around their four-sample steps, in
// one piece and in pieces: an input float becomes the double of the same value; a processed
// double becomes the nearest float after NaN is made 0 and everything else clamped to the float
// range (so nothing rounds up to infinity); the bypass hands back every input bit.
TEST(Channels, FloatConversionsAtEveryLength) {
  constexpr double kMax = std::numeric_limits<float>::max();
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> doubles = {nan,
                                 -nan,
                                 inf,
                                 -inf,
                                 kMax,
                                 std::nextafter(kMax, inf),
                                 -std::nextafter(kMax, inf),
                                 3.4028235677973366e38,
                                 -3.4028235677973366e38,
                                 1e300,
                                 -1e300,
                                 0.0,
                                 -0.0,
                                 1e-46,
                                 -1.4e-45,
                                 2.5e-39,
                                 0.1,
                                 1.0 / 3.0,
                                 -2.0 / 3.0,
                                 1e-300};
  std::vector<float> floats = {std::bit_cast<float>(0x7fc01234u),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity(),
                               0.0f,
                               -0.0f,
                               1e-45f,
                               -3e-39f,
                               static_cast<float>(kMax),
                               0.1f,
                               -0.75f,
                               12345.678f};
  std::uint64_t state = 5;
  for (int i = 0; i < 60; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    doubles.push_back(u * std::pow(10.0, static_cast<double>(i % 7) - 3.0));
    floats.push_back(static_cast<float>(u * 3.0));
  }
  const auto expectedFloat = [&](double x) {
    return std::bit_cast<std::uint32_t>(static_cast<float>(x != x ? 0.0 : std::min(std::max(x, -kMax), kMax)));
  };
  for (int blockSize : {64, 5}) {
    for (int n = 1; n <= 13; ++n) {
      for (bool bypass : {false, true}) {
        SCOPED_TRACE(testing::Message() << "block size " << blockSize << ", " << n << " frames"
                                        << (bypass ? ", bypassed" : ""));
        ValuesPlug plug(doubles);
        plug.CreateDelayRing();
        plug.ChangeBlockSize(blockSize);
        plug.ConnectInputRange(0, 1, true);
        plug.ConnectOutputRange(0, 1, true);
        HostBlock in(1, n), out(1, n);
        for (size_t k = 0; k < floats.size(); k += static_cast<size_t>(n)) {
          for (int t = 0; t < n; ++t)
            in.data[0][static_cast<size_t>(t)] = floats[(k + static_cast<size_t>(t)) % floats.size()];
          const size_t first = plug.next;
          Render(plug, in, out, n, bypass);
          for (int t = 0; t < n; ++t) {
            const float f = in.data[0][static_cast<size_t>(t)];
            const std::uint32_t got = std::bit_cast<std::uint32_t>(out.data[0][static_cast<size_t>(t)]);
            if (bypass) {
              ASSERT_EQ(got, std::bit_cast<std::uint32_t>(f)) << "frame " << t;
            } else {
              ASSERT_EQ(std::bit_cast<std::uint64_t>(plug.received[first + static_cast<size_t>(t)]),
                        std::bit_cast<std::uint64_t>(static_cast<double>(f)))
                  << "frame " << t;
              ASSERT_EQ(got, expectedFloat(doubles[(first + static_cast<size_t>(t)) % doubles.size()]))
                  << "frame " << t << ": " << doubles[(first + static_cast<size_t>(t)) % doubles.size()];
            }
          }
        }
      }
    }
  }
}
