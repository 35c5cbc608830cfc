#include "StreamRender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "ChunkQueue.h"
#include "DaeEngine.h"
#include "HostFailure.h"

namespace {

constexpr int kQueueDepth = 8;  // chunks in flight each way: about 2.7 s of audio at 48 kHz
constexpr auto kObserverPeriod = std::chrono::milliseconds(200);

// Which thread failed first: its failure is the one reported, the others only followed the abort.
enum class Stage : int { None, Reader, Audio, Writer, Stopped };

class Stream {
 public:
  Stream(IHostProcess* p, AudioReader& in, AudioReader* key, AudioWriter& out, const StreamSettings& s)
      : mProcess(p), mIn(in), mKey(key), mOut(out), mSettings(s),
        mInQueue(kQueueDepth, s.mainChannels + (key ? 1 : 0), s.chunkFrames),
        mOutQueue(kQueueDepth, s.mainChannels, s.chunkFrames),
        mReadScratch(Samples(s.chunkFrames, in.Channels())),
        mKeyScratch(Samples(s.chunkFrames, key ? key->Channels() : 0)),
        mWriteScratch(Samples(s.chunkFrames, s.mainChannels)),
        mInBlock(static_cast<size_t>(s.mainChannels + (key ? 1 : 0)), std::vector<float>(static_cast<size_t>(s.block))),
        mOutBlock(static_cast<size_t>(s.mainChannels), std::vector<float>(static_cast<size_t>(s.block))) {
    for (auto& b : mInBlock) mInPtrs.push_back(b.data());
    for (auto& b : mOutBlock) mOutPtrs.push_back(b.data());
  }

  RenderResult Run(RenderObserver* observer) {
    const auto start = std::chrono::steady_clock::now();
    const long long expected = mIn.Frames() + mSettings.skip;
    std::promise<void> written;
    std::future<void> done = written.get_future();
    std::thread reader([this] { ReadAll(); });
    std::thread audio([this] { RenderAll(); });
    std::thread writer([this, &written] {
      WriteAll();
      written.set_value();
    });
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    while (done.wait_for(kObserverPeriod) != std::future_status::ready) {
      if (mSettings.stop && mSettings.stop->load()) Failed(Stage::Stopped);
      if (observer) observer->Progress(mRendered.load(std::memory_order_relaxed), expected, seconds());
    }
    writer.join();
    audio.join();
    reader.join();
    const double elapsed = seconds();
    if (observer) observer->Progress(mRendered.load(), expected, elapsed);
    switch (mFailed.load()) {
      case Stage::None: break;
      case Stage::Reader: Fail(ExitCode::Input, mReaderError);
      case Stage::Audio: Fail(ExitCode::PlugIn, "rendering failed with code " + std::to_string(mRenderError));
      case Stage::Writer: Fail(ExitCode::Output, mWriterError);
      case Stage::Stopped: Fail(ExitCode::Interrupted, "interrupted; no output was written");
    }
    return {mWrittenFrames, elapsed};
  }

 private:
  static std::vector<float> Samples(int frames, int channels) {
    return std::vector<float>(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  }

  void Failed(Stage stage) {
    Stage none = Stage::None;
    mFailed.compare_exchange_strong(none, stage);
    mInQueue.Abort();
    mOutQueue.Abort();
  }

  // Reads until a chunk comes short. libsndfile answers fewer frames than asked only at the end.
  static long long ReadFull(AudioReader& r, float* interleaved, long long frames) {
    long long got = 0;
    while (got < frames) {
      const long long n = r.Read(interleaved + got * r.Channels(), frames - got);
      if (n < 0) return -1;
      if (n == 0) break;
      got += n;
    }
    return got;
  }

  void ReadAll() {
    const int frames = mSettings.chunkFrames;
    const int nIn = mIn.Channels();
    const int nKey = mKey ? mKey->Channels() : 0;
    std::vector<float>& in = mReadScratch;
    std::vector<float>& key = mKeyScratch;
    long long total = 0;
    for (;;) {
      AudioChunk* c = mInQueue.AcquireFree();
      if (!c) return;
      const long long got = ReadFull(mIn, in.data(), frames);
      if (got < 0 || (got == 0 && total == 0)) {
        mReaderError = "cannot read the samples of '" + mIn.Path() + "'";
        return Failed(Stage::Reader);
      }
      const size_t n = static_cast<size_t>(got);
      for (int ch = 0; ch < mSettings.mainChannels; ++ch) {
        float* dst = c->channels[static_cast<size_t>(ch)].data();
        const size_t src = nIn == 1 ? 0 : static_cast<size_t>(ch);
        for (size_t t = 0; t < n; ++t) dst[t] = in[t * static_cast<size_t>(nIn) + src];
      }
      if (mKey) {
        if (ReadFull(*mKey, key.data(), got) != got) {
          mReaderError = "cannot read the samples of the key file '" + mKey->Path() + "'";
          return Failed(Stage::Reader);
        }
        // The key is one channel: a multi-channel key file is mixed down.
        float* dst = c->channels.back().data();
        const float share = static_cast<float>(nKey);
        for (size_t t = 0; t < n; ++t) {
          float sum = 0.0f;
          for (int ch = 0; ch < nKey; ++ch) sum += key[t * static_cast<size_t>(nKey) + static_cast<size_t>(ch)] / share;
          dst[t] = sum;
        }
      }
      c->frames = static_cast<int>(got);
      c->last = got < frames;
      total += got;
      mInQueue.Publish();
      if (got < frames) return;
    }
  }

  void RenderAll() {
    const int block = mSettings.block;
    const int nMain = mSettings.mainChannels;
    const int nIn = nMain + (mKey ? 1 : 0);
    const int chunkFrames = mSettings.chunkFrames;
    std::vector<float*>& inPtrs = mInPtrs;
    std::vector<float*>& outPtrs = mOutPtrs;

    AudioChunk* cur = nullptr;
    int curPos = 0;
    bool inputEnded = false;
    long long tail = mSettings.skip;
    long long toDrop = mSettings.skip;
    AudioChunk* outChunk = nullptr;
    int outPos = 0;
    long long rendered = 0;
    for (;;) {
      int n = 0;
      while (n < block && !inputEnded) {
        if (!cur) {
          cur = mInQueue.AcquireFilled();
          if (!cur) return;
          curPos = 0;
        }
        const int take = std::min(block - n, cur->frames - curPos);
        for (int ch = 0; ch < nIn; ++ch)
          std::memcpy(inPtrs[static_cast<size_t>(ch)] + n, cur->channels[static_cast<size_t>(ch)].data() + curPos,
                      static_cast<size_t>(take) * sizeof(float));
        n += take;
        curPos += take;
        if (curPos == cur->frames) {
          inputEnded = cur->last;
          mInQueue.Release();
          cur = nullptr;
        }
      }
      if (inputEnded) {
        const int silence = static_cast<int>(std::min<long long>(block - n, tail));
        for (int ch = 0; ch < nIn; ++ch)
          std::fill(inPtrs[static_cast<size_t>(ch)] + n, inPtrs[static_cast<size_t>(ch)] + n + silence, 0.0f);
        n += silence;
        tail -= silence;
      }
      if (n == 0) break;
      const int r = mProcess->Render(inPtrs.data(), outPtrs.data(), n);
      if (r != kFicNoErr) {
        mRenderError = r;
        return Failed(Stage::Audio);
      }
      if (mSettings.playing) dae::AdvanceTransport(n);
      rendered += n;
      mRendered.store(rendered, std::memory_order_relaxed);

      int from = static_cast<int>(std::min<long long>(toDrop, n));
      toDrop -= from;
      while (from < n) {
        if (!outChunk) {
          outChunk = mOutQueue.AcquireFree();
          if (!outChunk) return;
          outPos = 0;
        }
        const int put = std::min(n - from, chunkFrames - outPos);
        for (int ch = 0; ch < nMain; ++ch)
          std::memcpy(outChunk->channels[static_cast<size_t>(ch)].data() + outPos,
                      outPtrs[static_cast<size_t>(ch)] + from, static_cast<size_t>(put) * sizeof(float));
        from += put;
        outPos += put;
        if (outPos == chunkFrames) {
          outChunk->frames = outPos;
          outChunk->last = false;
          mOutQueue.Publish();
          outChunk = nullptr;
        }
      }
    }
    if (!outChunk) {
      outChunk = mOutQueue.AcquireFree();
      if (!outChunk) return;
      outPos = 0;
    }
    outChunk->frames = outPos;
    outChunk->last = true;
    mOutQueue.Publish();
  }

  void WriteAll() {
    const size_t nMain = static_cast<size_t>(mSettings.mainChannels);
    std::vector<float>& interleaved = mWriteScratch;
    for (;;) {
      AudioChunk* c = mOutQueue.AcquireFilled();
      if (!c) return;
      const size_t n = static_cast<size_t>(c->frames);
      for (size_t ch = 0; ch < nMain; ++ch) {
        const float* src = c->channels[ch].data();
        for (size_t t = 0; t < n; ++t) interleaved[t * nMain + ch] = src[t];
      }
      const bool last = c->last;
      const bool ok = n == 0 || mOut.Write(interleaved.data(), static_cast<long long>(n));
      mOutQueue.Release();
      if (!ok) {
        mWriterError = "cannot write '" + mOut.Name() + "': " + mOut.Error();
        return Failed(Stage::Writer);
      }
      mWrittenFrames += static_cast<long long>(n);
      if (last) break;
    }
    if (!mOut.Close()) {
      mWriterError = "cannot complete '" + mOut.Name() + "'";
      return Failed(Stage::Writer);
    }
  }

  IHostProcess* mProcess;
  AudioReader& mIn;
  AudioReader* mKey;
  AudioWriter& mOut;
  const StreamSettings mSettings;
  ChunkQueue mInQueue;
  ChunkQueue mOutQueue;
  // Every buffer the threads use is made here, on the main thread, so they never allocate.
  std::vector<float> mReadScratch, mKeyScratch, mWriteScratch;
  std::vector<std::vector<float>> mInBlock, mOutBlock;
  std::vector<float*> mInPtrs, mOutPtrs;
  std::atomic<long long> mRendered{0};
  std::atomic<Stage> mFailed{Stage::None};
  // Each written by its own thread only, read by the main thread after the joins.
  std::string mReaderError, mWriterError;
  int mRenderError = 0;
  long long mWrittenFrames = 0;
};

}  // namespace

RenderResult RenderStream(IHostProcess* p, AudioReader& in, AudioReader* key, AudioWriter& out,
                          const StreamSettings& settings, RenderObserver* observer) {
  Stream stream(p, in, key, out, settings);
  return stream.Run(observer);
}
