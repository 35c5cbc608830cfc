/*
 * Renders a whole audio input through the process as a pipeline: ReadAll fills input chunks,
 * RenderAll turns them into output chunks block by block, and WriteAll sends those to the writer.
 * Two queues of fixed depth join the stages and recycle their chunks, and a chunk marked last
 * carries the end of the input down the line. A stage that fails stores its error and calls
 * Failed, which aborts both queues so that the others return. Run joins the threads and only then
 * reports the result or the failure.
 */
#include "StreamRender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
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
  // The key adds one channel after the main ones in the input queue and block buffers, whatever
  // the key file's own count. The scratch buffers hold one interleaved chunk each.
  Stream(IHostProcess* p, AudioReader& in, AudioReader* key, AudioWriter& out, const StreamSettings& s)
      : mProcess(p),
        mIn(in),
        mKey(key),
        mOut(out),
        mSettings(s),
        mInQueue(kQueueDepth, s.mainChannels + (key ? 1 : 0), s.chunkFrames),
        mOutQueue(kQueueDepth, s.mainChannels, s.chunkFrames),
        mReadScratch(Samples(s.chunkFrames, in.Channels())),
        mKeyScratch(Samples(s.chunkFrames, key ? key->Channels() : 0)),
        mWriteScratch(Samples(s.chunkFrames, s.mainChannels)),
        mInBlock(static_cast<size_t>(s.mainChannels + (key ? 1 : 0)), std::vector<float>(static_cast<size_t>(s.block))),
        mOutBlock(static_cast<size_t>(s.mainChannels), std::vector<float>(static_cast<size_t>(s.block))) {
    for (auto& b : mInBlock) mInPtrs.push_back(b.data());
    for (auto& b : mOutBlock) mOutPtrs.push_back(b.data());
    mInPlace.resize(mInPtrs.size());
    mOutPlace.resize(mOutPtrs.size());
  }

  // Reading and writing have their own threads in both modes; rendering gets one only when there
  // is no work between blocks. An input of 48000 frames with a skip of 64 expects 48064 rendered
  // frames, and the test before the sum keeps it from overflowing.
  RenderResult Run(RenderObserver* observer) {
    const auto start = std::chrono::steady_clock::now();
    // A file read from a pipe declares no length: then nothing is expected.
    const long long expected =
        mIn.Frames() < std::numeric_limits<long long>::max() - mSettings.skip ? mIn.Frames() + mSettings.skip : 0;
    std::promise<void> written;
    std::future<void> done = written.get_future();
    BetweenBlocks* between = mSettings.between;
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::thread reader([this] { ReadAll(); });
    std::thread writer([this, &written] {
      WriteAll();
      written.set_value();
    });
    std::thread audio;
    if (between) {
      // With work between blocks the main thread renders itself: the work runs on the host's
      // user-interface thread while no block is in flight, with no hand-over between threads.
      mStopAt = between->NextStopFrame();
      double lastProgress = 0;
      mBetween = [&](long long rendered) {
        // A stop is met at the first block end at or after it: with blocks of 512 a stop at 1000
        // runs at 1024. A negative stop means no work is due.
        if (mStopAt >= 0 && rendered >= mStopAt) {
          between->RunUntilFrame(rendered);
          mStopAt = between->NextStopFrame();
        }
        const double now = seconds();
        if (now - lastProgress < std::chrono::duration<double>(kObserverPeriod).count()) return;
        lastProgress = now;
        if (mSettings.stop && mSettings.stop->load()) Failed(Stage::Stopped);
        if (observer) observer->Progress(rendered, expected, now);
      };
      RenderAll();
      done.wait();
    } else {
      audio = std::thread([this] { RenderAll(); });
      while (done.wait_for(kObserverPeriod) != std::future_status::ready) {
        if (mSettings.stop && mSettings.stop->load()) Failed(Stage::Stopped);
        if (observer) observer->Progress(mRendered.load(std::memory_order_relaxed), expected, seconds());
      }
    }
    writer.join();
    if (audio.joinable()) audio.join();
    reader.join();
    const double elapsed = seconds();
    if (observer) observer->Progress(mRendered.load(), expected, elapsed);
    // Read after the joins, so the error fields are complete. Fail throws, so these cases do not
    // run into each other.
    switch (mFailed.load()) {
      case Stage::None: break;
      case Stage::Reader: Fail(ExitCode::Input, mReaderError);
      case Stage::Audio: Fail(ExitCode::PlugIn, "rendering failed with code " + std::to_string(mRenderError));
      case Stage::Writer: Fail(ExitCode::Output, mWriterError);
      case Stage::Stopped: Fail(ExitCode::Interrupted, kInterruptedMessage);
    }
    return {mWrittenFrames, elapsed};
  }

private:
  static std::vector<float> Samples(int frames, int channels) {
    return std::vector<float>(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  }

  // May be called from several threads: the exchange succeeds only from None, so a later failure
  // does not replace the first. Callers set their error field before the call. Both queues are
  // aborted because a thread may be waiting on either one.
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

  static std::string Detail(const AudioReader& r) {
    return r.ReadError().empty() ? std::string() : ": " + r.ReadError();
  }

  // Ends after the first chunk that is not full, even an empty one: with chunks of 1000, an input
  // of 2000 frames gives two full chunks and a last one of 0 frames. An input without a single
  // frame is an error.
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
        mReaderError = "cannot read the samples of '" + mIn.Path() + "'" + Detail(mIn);
        return Failed(Stage::Reader);
      }
      const size_t n = static_cast<size_t>(got);
      for (int ch = 0; ch < mSettings.mainChannels; ++ch) {
        float* dst = c->channels[static_cast<size_t>(ch)].data();
        const size_t src = nIn == 1 ? 0 : static_cast<size_t>(ch);
        for (size_t t = 0; t < n; ++t) dst[t] = in[t * static_cast<size_t>(nIn) + src];
      }
      if (mKey) {
        // The key must last as long as the input: a shorter one fails here, and the rest of a
        // longer one is not read.
        if (ReadFull(*mKey, key.data(), got) != got) {
          mReaderError = "cannot read the samples of the key file '" + mKey->Path() + "'" + Detail(*mKey);
          return Failed(Stage::Reader);
        }
        // The key is one channel: a multi-channel key file is mixed down.
        float* dst = c->channels.back().data();
        const float share = static_cast<float>(nKey);
        // Dividing before adding makes this an average that stays within the range of the samples:
        // 0.5 and 1.0 give 0.25 + 0.5 = 0.75.
        for (size_t t = 0; t < n; ++t) {
          float sum = 0.0f;
          for (int ch = 0; ch < nKey; ++ch) sum += key[t * static_cast<size_t>(nKey) + static_cast<size_t>(ch)] / share;
          dst[t] = sum;
        }
      }
      c->frames = static_cast<int>(got);
      c->last = got < frames;
      total += got;
      // From here the chunk belongs to the audio side, so the test below uses got and not the
      // chunk.
      mInQueue.Publish();
      if (got < frames) return;
    }
  }

  // The audio thread. A block is read in place from its input chunk when it lies within one and
  // rendered in place into its output chunk when it fits and none of it is dropped; otherwise it
  // is gathered into (or scattered from) the block buffers: across chunks, with the silence after
  // the input, or around the frames dropped for the latency.
  void RenderAll() {
    const int block = mSettings.block;
    const int nMain = mSettings.mainChannels;
    const int nIn = nMain + (mKey ? 1 : 0);
    const int chunkFrames = mSettings.chunkFrames;

    AudioChunk* cur = nullptr;
    int curPos = 0;
    bool inputEnded = false;
    // The silence fed after the input equals the frames dropped at the start, so the output is as
    // long as the input. With skip 64, blocks of 512 and 1000 input frames, the blocks are 512,
    // 488 + 24 of silence, and 40: 1064 rendered, 64 dropped, 1000 written.
    long long tail = mSettings.skip;
    long long toDrop = mSettings.skip;
    AudioChunk* outChunk = nullptr;
    int outPos = 0;
    long long rendered = 0;
    // Each false once the render was aborted.
    auto nextInput = [&] {
      cur = mInQueue.AcquireFilled();
      curPos = 0;
      return cur != nullptr;
    };
    auto nextOutput = [&] {
      outChunk = mOutQueue.AcquireFree();
      outPos = 0;
      return outChunk != nullptr;
    };
    auto releaseIfDone = [&] {
      if (curPos < cur->frames) return;
      // The last flag is read before Release, after which the reader may refill the chunk. An
      // empty last chunk passes through here too and ends the input.
      inputEnded = cur->last;
      mInQueue.Release();
      cur = nullptr;
    };
    auto publishIfFull = [&] {
      if (outPos < chunkFrames) return;
      outChunk->frames = outPos;
      outChunk->last = false;
      mOutQueue.Publish();
      outChunk = nullptr;
    };
    for (;;) {
      if (!inputEnded && !cur && !nextInput()) return;
      float** in = mInPtrs.data();
      int n = 0;
      const bool inPlace = cur && cur->frames - curPos >= block;
      if (inPlace) {
        for (int ch = 0; ch < nIn; ++ch)
          mInPlace[static_cast<size_t>(ch)] = cur->channels[static_cast<size_t>(ch)].data() + curPos;
        in = mInPlace.data();
        n = block;
      } else {
        while (n < block && !inputEnded) {
          if (!cur && !nextInput()) return;
          const int take = std::min(block - n, cur->frames - curPos);
          for (int ch = 0; ch < nIn; ++ch)
            std::memcpy(in[ch] + n, cur->channels[static_cast<size_t>(ch)].data() + curPos,
                        static_cast<size_t>(take) * sizeof(float));
          n += take;
          curPos += take;
          releaseIfDone();
        }
        if (inputEnded) {
          const int silence = static_cast<int>(std::min<long long>(block - n, tail));
          for (int ch = 0; ch < nIn; ++ch) std::fill(in[ch] + n, in[ch] + n + silence, 0.0f);
          n += silence;
          tail -= silence;
        }
      }
      if (n == 0) break;

      float** out = mOutPtrs.data();
      bool outInPlace = false;
      // While frames remain to be dropped the block goes to the buffers, since a chunk must hold
      // just the frames that are kept.
      if (toDrop == 0) {
        if (!outChunk && !nextOutput()) return;
        // With chunks of 1000 and blocks of 512 the second block finds 488 frames of room, so it
        // is rendered to the buffers and split 488 + 24 below.
        if (chunkFrames - outPos >= n) {
          for (int ch = 0; ch < nMain; ++ch)
            mOutPlace[static_cast<size_t>(ch)] = outChunk->channels[static_cast<size_t>(ch)].data() + outPos;
          out = mOutPlace.data();
          outInPlace = true;
        }
      }

      const int r = mProcess->Render(in, out, n);
      if (r != kFicNoErr) {
        mRenderError = r;
        return Failed(Stage::Audio);
      }
      if (mSettings.playing) dae::AdvanceTransport(n);
      rendered += n;
      mRendered.store(rendered, std::memory_order_relaxed);
      if (mBetween) mBetween(rendered);

      // Released only now: the input pointers aim into this chunk, and the reader could overwrite
      // it during Render.
      if (inPlace) {
        curPos += n;
        releaseIfDone();
      }
      if (outInPlace) {
        outPos += n;
        publishIfFull();
        continue;
      }
      // With 700 to drop and blocks of 512, the first block is dropped whole; the second loses 188
      // frames and passes on 324.
      int from = static_cast<int>(std::min<long long>(toDrop, n));
      toDrop -= from;
      while (from < n) {
        if (!outChunk && !nextOutput()) return;
        const int put = std::min(n - from, chunkFrames - outPos);
        for (int ch = 0; ch < nMain; ++ch)
          std::memcpy(outChunk->channels[static_cast<size_t>(ch)].data() + outPos, out[ch] + from,
                      static_cast<size_t>(put) * sizeof(float));
        from += put;
        outPos += put;
        publishIfFull();
      }
    }
    // Without an abort or a failure the writer stops only at a chunk marked last, so one is
    // published even when it holds 0 frames, as after an output that filled its chunks exactly.
    if (!outChunk && !nextOutput()) return;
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
      // Copied before Release, since the chunk may be refilled after it.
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
    // Reached only after the last chunk; an aborted render returns above without closing the
    // output here.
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
  std::vector<float*> mInPtrs, mOutPtrs;    // the block buffers
  std::vector<float*> mInPlace, mOutPlace;  // into the chunks, for blocks read or rendered in place
  // Relaxed order is enough during the render, as the count is only shown to the observer.
  std::atomic<long long> mRendered{0};
  // Set when the main thread renders: what it does between blocks (see Run).
  std::function<void(long long)> mBetween;
  long long mStopAt = -1;
  std::atomic<Stage> mFailed{Stage::None};
  // Each written by its own thread only, read by the main thread after the joins.
  std::string mReaderError, mWriterError;
  int mRenderError = 0;
  long long mWrittenFrames = 0;
};

}  // namespace

// Reports its result or a failed stage only after the threads are joined, so they do not use the
// references beyond this call. Both key and observer may be null.
RenderResult RenderStream(IHostProcess* p, AudioReader& in, AudioReader* key, AudioWriter& out,
                          const StreamSettings& settings, RenderObserver* observer) {
  Stream stream(p, in, key, out, settings);
  return stream.Run(observer);
}
