#pragma once
// A bounded queue of preallocated chunks of planar audio between one producer thread and one
// consumer thread: how the reader feeds the audio thread and the audio thread feeds the writer.
// After construction neither side allocates or takes a lock: each waits on the other's counter
// (a futex) only while the queue is full or empty, and then until half the queue has turned (or the
// last chunk came), so that a side much faster than the other is woken once per half queue rather
// than once per chunk. Abort, from any thread, wakes both sides, which then answer null; it cannot
// be undone.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

struct AudioChunk {
  std::vector<std::vector<float>> channels;  // each of the queue's chunk length
  int frames = 0;                            // valid frames
  bool last = false;                         // nothing follows this chunk
};

class ChunkQueue {
public:
  ChunkQueue(int depth, int channels, int frames)
      : mSlots(static_cast<size_t>(depth)), mBatch(std::max<uint32_t>(1, static_cast<uint32_t>(depth) / 2)) {
    for (AudioChunk& c : mSlots)
      c.channels.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
  }
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  int ChunkFrames() const {
    return mSlots.empty() || mSlots[0].channels.empty() ? 0 : static_cast<int>(mSlots[0].channels[0].size());
  }

  // Producer: the next chunk to fill, waiting while every chunk is full; null once aborted.
  AudioChunk* AcquireFree() {
    const uint32_t written = mWritten.load(std::memory_order_relaxed) & kCount;
    bool waited = false;
    // One free chunk will do, but once this side has slept it waits for a batch.
    for (uint32_t want = 1;; want = mBatch, waited = true) {
      const uint32_t taken = mTaken.load(std::memory_order_seq_cst);
      if (Aborted()) return nullptr;
      if (Free(written, taken) >= want) {
        if (waited) mProducerWaits.store(false, std::memory_order_relaxed);
        return &mSlots[written % mSlots.size()];
      }
      // Full: sleep until a batch is free. The flag is raised before the counter is read again and
      // the consumer reads it after counting up, so one of the two sees the other; only this side
      // lowers it (a notifier lowering it could clobber a newer wait, which would then sleep on).
      mProducerWaits.store(true, std::memory_order_seq_cst);
      if (mTaken.load(std::memory_order_seq_cst) == taken) mTaken.wait(taken, std::memory_order_acquire);
    }
  }
  // Producer: hands the chunk acquired to the consumer.
  void Publish() {
    const uint32_t written = mWritten.load(std::memory_order_relaxed) & kCount;
    if (mSlots[written % mSlots.size()].last) mLastPublished.store(true, std::memory_order_relaxed);
    mWritten.fetch_add(1, std::memory_order_seq_cst);
    if (mConsumerWaits.load(std::memory_order_seq_cst) &&
        (Filled(written + 1, mTaken.load(std::memory_order_acquire)) >= mBatch ||
         mLastPublished.load(std::memory_order_relaxed)))
      mWritten.notify_one();
  }
  // Consumer: the oldest filled chunk, waiting while there is none; null once aborted.
  AudioChunk* AcquireFilled() {
    const uint32_t taken = mTaken.load(std::memory_order_relaxed) & kCount;
    bool waited = false;
    for (uint32_t want = 1;; want = mBatch, waited = true) {
      const uint32_t written = mWritten.load(std::memory_order_seq_cst);
      if (Aborted()) return nullptr;
      const uint32_t filled = Filled(written, taken);
      if (filled >= want || (filled > 0 && mLastPublished.load(std::memory_order_relaxed))) {
        if (waited) mConsumerWaits.store(false, std::memory_order_relaxed);
        return &mSlots[taken % mSlots.size()];
      }
      // Empty: sleep until a batch is filled or the last chunk came (as in AcquireFree).
      mConsumerWaits.store(true, std::memory_order_seq_cst);
      if (mWritten.load(std::memory_order_seq_cst) == written) mWritten.wait(written, std::memory_order_acquire);
    }
  }
  // Consumer: gives the chunk acquired back to the producer.
  void Release() {
    const uint32_t taken = mTaken.load(std::memory_order_relaxed) & kCount;
    mTaken.fetch_add(1, std::memory_order_seq_cst);
    if (mProducerWaits.load(std::memory_order_seq_cst) &&
        Free(mWritten.load(std::memory_order_acquire), taken + 1) >= mBatch)
      mTaken.notify_one();
  }
  void Abort() {
    mAborted.store(true, std::memory_order_release);
    mWritten.fetch_or(kAbortBit, std::memory_order_acq_rel);
    mTaken.fetch_or(kAbortBit, std::memory_order_acq_rel);
    mWritten.notify_all();
    mTaken.notify_all();
  }
  bool Aborted() const { return mAborted.load(std::memory_order_acquire); }

private:
  uint32_t Filled(uint32_t written, uint32_t taken) const { return (written & kCount) - (taken & kCount); }
  uint32_t Free(uint32_t written, uint32_t taken) const {
    return static_cast<uint32_t>(mSlots.size()) - Filled(written, taken);
  }

  // The counters run modulo 2^31 (a day of audio is far fewer chunks); the top bit marks an abort,
  // so a waiter sees its counter change and wakes.
  static constexpr uint32_t kAbortBit = 1u << 31;
  static constexpr uint32_t kCount = kAbortBit - 1;

  std::vector<AudioChunk> mSlots;
  uint32_t mBatch;  // what a waiting side waits for: half the queue, at least one chunk
  std::atomic<uint32_t> mWritten{0};
  std::atomic<uint32_t> mTaken{0};
  std::atomic<bool> mAborted{false};
  std::atomic<bool> mLastPublished{false};
  std::atomic<bool> mProducerWaits{false}, mConsumerWaits{false};
};
