// The streaming render in process: its queues, and its output against a whole-file render of the
// same input in the same blocks (the way the program rendered before it streamed), sample for
// sample, across block and chunk sizes, latency with and without compensation, key, bypass,
// mono and stereo.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "AutomationLane.h"
#include "ChunkQueue.h"
#include "DaeEngine.h"
#include "HostFailure.h"
#include "HostRun.h"
#include "PlugInSession.h"
#include "StreamRender.h"

namespace {

using namespace hostrun;

TEST(HostChunkQueue, PassesEveryChunkInOrderAcrossThreads) {
  constexpr int kChunks = 1000;
  ChunkQueue q(4, 2, 3);
  std::thread producer([&] {
    for (int i = 0; i < kChunks; ++i) {
      AudioChunk* c = q.AcquireFree();
      ASSERT_NE(c, nullptr);
      c->channels[0][0] = static_cast<float>(i);
      c->channels[1][2] = static_cast<float>(-i);
      c->frames = i % 4;
      c->last = i + 1 == kChunks;
      q.Publish();
    }
  });
  int received = 0;
  bool last = false;
  while (!last) {
    AudioChunk* c = q.AcquireFilled();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->channels[0][0], static_cast<float>(received));
    EXPECT_EQ(c->channels[1][2], static_cast<float>(-received));
    EXPECT_EQ(c->frames, received % 4);
    last = c->last;
    q.Release();
    ++received;
  }
  producer.join();
  EXPECT_EQ(received, kChunks);
}

// The automation recording written while it is made: the text, in the chunks its thread writes,
// is what the whole recording formatted at the end was, line for line ("C" locale, six decimals);
// what is handed over is bounded, and it reaches the file before the recording ends.
TEST(HostAutomationWriter, WritesTheRecordingAsItComesInBoundedChunks) {
  std::vector<AutomationEvent> events{{AutomationEvent::Touch, 0, 0}};
  for (int i = 1; i <= 30000; ++i)
    events.push_back({AutomationEvent::Value, 512LL * i, std::sin(i * 0.01) * 30.0 - (i % 7 == 0 ? 1e-7 : 0.0)});
  events.push_back({AutomationEvent::Release, 512LL * 30000, 0});
  events.push_back({AutomationEvent::Touch, 512LL * 30000, 0});
  events.push_back({AutomationEvent::Release, 9000000000LL, 0});
  std::ostringstream expected;
  expected.imbue(std::locale::classic());
  expected << "# Zarvolint2 CurrentGain automation: times in frames, values in dB\nrate 48000\n";
  for (const AutomationEvent& e : events) {
    if (e.kind == AutomationEvent::Value) {
      char value[64];
      std::snprintf(value, sizeof value, "%.6f", e.value);
      expected << "value " << e.frame << " " << value << "\n";
    } else {
      expected << (e.kind == AutomationEvent::Touch ? "touch " : "release ") << e.frame << "\n";
    }
  }
  std::mutex lock;
  std::string written;
  size_t largest = 0;
  int writes = 0;
  AutomationWriter writer(48000, [&](const char* bytes, size_t n) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow file: the main side waits
    std::lock_guard<std::mutex> hold(lock);
    written.append(bytes, n);
    largest = std::max(largest, n);
    ++writes;
    return true;
  });
  for (const AutomationEvent& e : events) writer.Add(e);
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_GT(written.size(), expected.str().size() / 2);  // most of it is out before the end
  }
  EXPECT_TRUE(writer.Finish());
  EXPECT_EQ(written, expected.str());
  EXPECT_LE(largest, 64u * 1024);
  EXPECT_GT(writes, 10);
  EXPECT_EQ(ParseAutomation(written, "written").events.size(), events.size());
}

TEST(HostAutomationWriter, AFailedWriteIsAnsweredAtTheEnd) {
  int calls = 0;
  AutomationWriter writer(44100, [&](const char*, size_t) {
    ++calls;
    return false;
  });
  for (int i = 0; i < 20000; ++i) writer.Add({AutomationEvent::Value, i, 1.5});
  EXPECT_FALSE(writer.Finish());
  EXPECT_FALSE(writer.Finish());
  EXPECT_EQ(calls, 1);  // nothing more is tried after a failure
}

// A side that found the queue empty or full sleeps until half the queue has turned, and the end
// of the stream wakes a consumer that would wait for more: a short stream, and one that stops
// part-way into a batch, arrive whole whichever side is faster.
TEST(HostChunkQueue, TheLastChunkWakesAConsumerWaitingForABatch) {
  for (int chunks : {1, 3, 5, 13}) {
    for (bool slowProducer : {false, true}) {
      ChunkQueue q(8, 1, 1);
      std::thread producer([&] {
        for (int i = 0; i < chunks; ++i) {
          if (slowProducer) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          AudioChunk* c = q.AcquireFree();
          ASSERT_NE(c, nullptr);
          c->channels[0][0] = static_cast<float>(i);
          c->last = i + 1 == chunks;
          q.Publish();
        }
      });
      int received = 0;
      for (bool last = false; !last; ++received) {
        if (!slowProducer) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        AudioChunk* c = q.AcquireFilled();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->channels[0][0], static_cast<float>(received));
        last = c->last;
        q.Release();
      }
      producer.join();
      EXPECT_EQ(received, chunks) << chunks << " chunks, slow producer " << slowProducer;
    }
  }
}

TEST(HostChunkQueue, AbortWakesBothSides) {
  ChunkQueue empty(2, 1, 1), full(2, 1, 1);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(full.AcquireFree(), nullptr);
    full.Publish();
  }
  std::atomic<int> woken{0};
  std::thread consumer([&] {
    EXPECT_EQ(empty.AcquireFilled(), nullptr);
    ++woken;
  });
  std::thread producer([&] {
    EXPECT_EQ(full.AcquireFree(), nullptr);
    ++woken;
  });
  empty.Abort();
  full.Abort();
  consumer.join();
  producer.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_EQ(full.AcquireFilled(), nullptr);  // aborted for good
}

// A noise-like signal with a moving level; channel c gets its own phase.
Audio Material(int channels, double seconds, uint64_t seed) {
  Audio a;
  const size_t frames = static_cast<size_t>(seconds * a.sampleRate);
  a.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
  uint64_t state = seed;
  for (size_t t = 0; t < frames; ++t) {
    const double level = 0.02 + 0.3 * (0.5 + 0.5 * std::sin(2 * M_PI * 1.7 * static_cast<double>(t) / a.sampleRate));
    for (size_t c = 0; c < a.channels.size(); ++c) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      a.channels[c][t] = static_cast<float>(level * (static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5));
    }
  }
  return a;
}

struct Case {
  const char* name;
  int inChannels;
  int effectChannels;
  int block;  // 0: the engine's
  int chunkFrames;
  double seconds;
  std::vector<std::string> sets;
  bool compensate = true;
  int keyChannels = 0;
  bool bypass = false;
};

class HostStream : public HostTest {
protected:
  // Opens a session set up as the program sets it up; latency and block size out.
  std::unique_ptr<PlugInSession> Session(const Case& k, int* latency, int* block) {
    auto s = std::make_unique<PlugInSession>(ZV_PLUGIN_BUNDLE);
    dae::SetPlaying(true);
    IHostProcess* p = s->Create(s->EffectTypeFor(k.effectChannels), 48000, k.block);
    if (k.keyChannels) Check(p->LinkSideChain(), "linking");
    for (const std::string& text : k.sets) s->Apply(ParseSetting(text));
    if (k.bypass) Check(p->SetMasterBypass(true), "bypass");
    *latency = s->Latency();
    *block = s->BlockSize();
    return s;
  }

  // The latency the plug-in must report, from its settings alone: the pre-delay in whole samples
  // at 48 kHz, none while bypassed from the start.
  static int ExpectedLatency(const Case& k) {
    if (k.bypass) return 0;
    for (const std::string& text : k.sets)
      if (text.rfind("PreDelay=", 0) == 0) return static_cast<int>(std::stod(text.substr(9)) * 0.001 * 48000.0);
    return 0;
  }

  // The whole file in memory, rendered in the same blocks, its offset from the settings.
  std::vector<std::vector<float>> Reference(const Case& k, const Audio& in, const Audio* key) {
    int latency = 0, block = 0;
    auto s = Session(k, &latency, &block);
    IHostProcess* p = s->Process();
    int reported = -1;
    EXPECT_EQ(p->GetLatency(&reported), kFicNoErr);
    EXPECT_EQ(reported, ExpectedLatency(k));
    const long long frames = static_cast<long long>(in.Frames());
    const long long skip = k.compensate ? ExpectedLatency(k) : 0;
    const int nMain = k.effectChannels, nIn = nMain + (key ? 1 : 0);
    std::vector<std::vector<float>> out(static_cast<size_t>(nMain), std::vector<float>(in.Frames()));
    std::vector<std::vector<float>> inBlock(static_cast<size_t>(nIn), std::vector<float>(static_cast<size_t>(block)));
    std::vector<std::vector<float>> outBlock(static_cast<size_t>(nMain),
                                             std::vector<float>(static_cast<size_t>(block)));
    std::vector<float*> ins, outs;
    for (auto& b : inBlock) ins.push_back(b.data());
    for (auto& b : outBlock) outs.push_back(b.data());
    for (long long pos = 0; pos < frames + skip; pos += block) {
      const int n = static_cast<int>(std::min<long long>(block, frames + skip - pos));
      for (int t = 0; t < n; ++t) {
        const long long src = pos + t;
        const bool inside = src < frames;
        for (int c = 0; c < nMain; ++c)
          inBlock[static_cast<size_t>(c)][static_cast<size_t>(t)] =
              inside ? in.channels[in.channels.size() == 1 ? 0 : static_cast<size_t>(c)][static_cast<size_t>(src)]
                     : 0.0f;
        if (key) {
          float sum = 0.0f;
          for (const auto& ch : key->channels)
            sum += inside ? ch[static_cast<size_t>(src)] / static_cast<float>(key->channels.size()) : 0.0f;
          inBlock[static_cast<size_t>(nMain)][static_cast<size_t>(t)] = sum;
        }
      }
      EXPECT_EQ(p->Render(ins.data(), outs.data(), n), kFicNoErr);
      dae::AdvanceTransport(n);
      for (int t = 0; t < n; ++t) {
        const long long dst = pos + t - skip;
        if (dst < 0 || dst >= frames) continue;
        for (int c = 0; c < nMain; ++c)
          out[static_cast<size_t>(c)][static_cast<size_t>(dst)] =
              outBlock[static_cast<size_t>(c)][static_cast<size_t>(t)];
      }
    }
    return out;
  }

  // The streaming render of the files, written to out.wav; answers the latency.
  int Streamed(const Case& k, const std::string& inPath, const std::string& keyPath) {
    int latency = 0, block = 0;
    auto s = Session(k, &latency, &block);
    std::string error;
    AudioReader in, key;
    EXPECT_TRUE(in.Open(inPath, &error)) << error;
    if (k.keyChannels) {
      EXPECT_TRUE(key.Open(keyPath, &error)) << error;
    }
    const std::string outPath = Path("out.wav");
    const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    AudioWriter writer;
    EXPECT_TRUE(writer.Open(fd, outPath, Container::Wav, SampleFormat::Float, 48000, k.effectChannels, &error));
    StreamSettings settings;
    settings.mainChannels = k.effectChannels;
    settings.block = block;
    settings.skip = k.compensate ? latency : 0;
    settings.chunkFrames = k.chunkFrames;
    const RenderResult r = RenderStream(s->Process(), in, k.keyChannels ? &key : nullptr, writer, settings, nullptr);
    close(fd);
    EXPECT_EQ(r.frames, in.Frames());
    return latency;
  }
};

TEST_F(HostStream, StreamingGivesTheWholeFileRenderSampleForSample) {
  const Case kCases[] = {
      {"stereo, engine block, several chunks", 2, 2, 0, kDefaultChunkFrames, 1.2, {"TargetLevel=-20"}},
      {"stereo, block 37 across chunks of 1000", 2, 2, 37, 1000, 0.6, {"PreDelay=9", "TargetLevel=-30"}},
      {"stereo, latency beyond a chunk, uncompensated", 2, 2, 1024, 700, 0.6, {"PreDelay=40"}, false},
      {"mono, block 1", 1, 1, 1, 333, 0.15, {"PreDelay=1"}},
      {"mono input on the stereo type", 1, 2, 1024, 4096, 0.5, {"PreDelay=20"}},
      {"stereo key mixed down, side chain 2", 2, 2, 37, 2048, 0.6, {"Mode=SideChain2", "PreDelay=5"}, true, 2},
      {"mono key, side chain 1", 1, 1, 1024, 512, 0.6, {"Mode=SideChain1"}, true, 1},
      {"bypass with latency", 2, 2, 1024, 1500, 0.5, {"PreDelay=12"}, true, 0, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const Audio in = Material(k.inChannels, k.seconds, 11);
    ASSERT_TRUE(WriteAudio(Path("in.wav"), in));
    Audio key;
    if (k.keyChannels) {
      key = Material(k.keyChannels, k.seconds, 23);
      ASSERT_TRUE(WriteAudio(Path("key.wav"), key));
    }
    const auto expected = Reference(k, in, k.keyChannels ? &key : nullptr);
    const int latency = Streamed(k, Path("in.wav"), Path("key.wav"));
    EXPECT_EQ(latency, ExpectedLatency(k));
    // Each case exercises what it is named for (bypassed, the plug-in reports no latency).
    EXPECT_EQ(latency > 0, !k.bypass && std::find_if(k.sets.begin(), k.sets.end(), [](const std::string& s) {
                                          return s.rfind("PreDelay", 0) == 0;
                                        }) != k.sets.end());
    EXPECT_GT(in.Frames(), static_cast<size_t>(k.chunkFrames));
    Audio out;
    ASSERT_TRUE(ReadAudio(Path("out.wav"), &out));
    ASSERT_EQ(out.channels.size(), expected.size());
    EXPECT_TRUE(out.channels == expected);
    if (!k.bypass) {
      EXPECT_FALSE(out.channels == in.channels);
    }
  }
}

}  // namespace
